// What the map widget's parts share: its limits, the pin's shape and the
// grid of tiles a view needs.
#pragma once
#include "platform/mapview/mapview.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>
#include <cmath>

namespace tavelin::mapviewparts {

inline constexpr double kMaxZoom = 20.0;
inline constexpr int kMaxTileZoom = 19;
inline constexpr int kAnimationMs = 300;
inline constexpr double kWheelLevelsPerNotch = 0.5;
inline constexpr int kAncestorLevels = 4;
// Tiles this far beyond the edges are fetched with those in view, so that a
// short pan finds them there.
inline constexpr double kTileMarginPx = 64.0;

// The pin: a round head above a point whose tip marks the coordinate.
inline constexpr double kPinHeadRadius = 9.0;
inline constexpr double kPinHeight = 34.0;

inline const QColor kBackground(0xEC, 0xE9, 0xE4);
inline const QColor kGridMajor(0xC4, 0xC0, 0xB8);
inline const QColor kGridMinor(0xDC, 0xD8, 0xD1);

inline bool finite(const Coordinate &c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude);
}

inline QPainterPath pinPath(const QPointF &tip)
{
    const QPointF head(tip.x(), tip.y() - kPinHeight + kPinHeadRadius);
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(tip.x() - 2, tip.y() - 10, head.x() - kPinHeadRadius, head.y() + 6, head.x() - kPinHeadRadius,
                 head.y());
    path.arcTo(QRectF(head.x() - kPinHeadRadius, head.y() - kPinHeadRadius, 2 * kPinHeadRadius, 2 * kPinHeadRadius),
               180, -180);
    path.cubicTo(head.x() + kPinHeadRadius, head.y() + 6, tip.x() + 2, tip.y() - 10, tip.x(), tip.y());
    path.closeSubpath();
    return path;
}

inline QRectF pinHitRect(const QPointF &tip)
{
    return {tip.x() - kPinHeadRadius - 3, tip.y() - kPinHeight - 3, 2 * kPinHeadRadius + 6, kPinHeight + 5};
}

// The tiles of the level drawn at a zoom that meet a view of the size given
// about a centre (world coordinates), widened by margin pixels on every side.
struct TileGrid {
    int z;
    double tilePx;
    double left, top, right, bottom; // in pixels of the world at that zoom
    int x0, x1, y0, y1;              // columns unwrapped, rows within the world
};

inline TileGrid tileGrid(QPointF center, double zoom, QSizeF size, double margin)
{
    TileGrid g{};
    g.z = std::clamp(static_cast<int>(std::floor(zoom + 0.5)), 0, kMaxTileZoom);
    const int n = 1 << g.z;
    const double ws = mercator::worldSize(zoom);
    g.tilePx = ws / n;
    g.left = center.x() * ws - size.width() / 2 - margin;
    g.top = center.y() * ws - size.height() / 2 - margin;
    g.right = g.left + size.width() + 2 * margin;
    g.bottom = g.top + size.height() + 2 * margin;
    g.x0 = static_cast<int>(std::floor(g.left / g.tilePx));
    g.x1 = static_cast<int>(std::floor(g.right / g.tilePx));
    g.y0 = std::max(0, static_cast<int>(std::floor(g.top / g.tilePx)));
    g.y1 = std::min(n - 1, static_cast<int>(std::floor(g.bottom / g.tilePx)));
    return g;
}

inline QList<TileLayer> layersOf(MapType type)
{
    switch (type) {
    case MapType::Standard: return {TileLayer::Standard};
    case MapType::Satellite: return {TileLayer::Satellite};
    case MapType::Hybrid: return {TileLayer::Satellite, TileLayer::Labels};
    }
    return {};
}

} // namespace tavelin::mapviewparts
