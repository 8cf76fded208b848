// Painting: the grid, the tiles, the pins, and what is drawn over the map
// (attribution, compass, scale).
#include "platform/mapview/mapviewparts.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace tavelin {

using namespace mapviewparts;

// ---------------------------------------------------------------- painting

void MapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Covers every pixel, as the opaque-paint attribute set in the constructor requires. The
    // layers above follow from back to front: tiles, pins, overlays.
    p.fillRect(rect(), kBackground);
    paintTiles(p);
    paintPins(p);
    paintOverlays(p);
}

void MapView::paintGrid(QPainter &p, const QRectF &r, double tilePixels) const
{
    p.save();
    // Keeps the pen's width from spilling onto neighbouring tiles that are already painted.
    p.setClipRect(r);
    // Splits the tile into four by four cells: 64 pixels each for a 256 pixel tile. Below 6 pixels
    // a cell, the minor lines would merge and are left out.
    const double step = tilePixels / 4;
    if (step >= 6) {
        p.setPen(QPen(kGridMinor, 1));
        for (int i = 1; i < 4; ++i) {
            p.drawLine(QPointF(r.left() + i * step, r.top()), QPointF(r.left() + i * step, r.bottom()));
            p.drawLine(QPointF(r.left(), r.top() + i * step), QPointF(r.right(), r.top() + i * step));
        }
    }
    // Only the top and left edges are drawn; the right and bottom ones come from the next tiles,
    // so no line is doubled.
    p.setPen(QPen(kGridMajor, 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.restore();
}

void MapView::paintTiles(QPainter &p)
{
    // No margin here: only tiles that touch the view are painted, while wantedTiles looks a little
    // further.
    const TileGrid g = tileGrid(m_center, m_zoom, size(), 0.0);
    const int tz = g.z, n = 1 << g.z;
    const double tilePx = g.tilePx, left = g.left, top = g.top;
    const int ix0 = g.x0, ix1 = g.x1, iy0 = g.y0, iy1 = g.y1;
    const QList<TileLayer> layers = layersOf(m_mapType);
    TileLoader *loader = m_loader.data();
    // Tiles shown at their own size stay sharp; smoothing is used only when they are scaled, as at
    // a fractional zoom.
    if (std::fabs(tilePx - mercator::kTileSize) > 0.01)
        p.setRenderHint(QPainter::SmoothPixmapTransform);

    for (int iy = iy0; iy <= iy1; ++iy) {
        for (int ix = ix0; ix <= ix1; ++ix) {
            // Whole pixels, so that neighbouring tiles meet without seams.
            const double x0 = std::round(ix * tilePx - left), x1 = std::round((ix + 1) * tilePx - left);
            const double y0 = std::round(iy * tilePx - top), y1 = std::round((iy + 1) * tilePx - top);
            const QRectF target(x0, y0, x1 - x0, y1 - y0);
            // The world repeats from west to east, so the column wraps. C++ keeps the sign in a
            // remainder, hence the added n: with 4 columns, -1 becomes 3. Rows do not wrap.
            const int x = ((ix % n) + n) % n;
            for (int li = 0; li < layers.size(); ++li) {
                const TileKey key{layers[li], tz, x, iy};
                const QPixmap *pix = loader ? loader->cachedTile(key) : nullptr;
                if (pix) {
                    p.drawPixmap(target, *pix, QRectF(pix->rect()));
                    continue;
                }
                // While it loads, or where it cannot be had, a coarser tile
                // already in memory stands in, else the grid.
                bool drawn = false;
                // Climbs towards level 0, nearest ancestor first, and cuts out the part that
                // covers this tile. For tile (5, 3) one level up, the parent is (2, 1); with a 256
                // pixel parent, part is 128 and the source starts at (128, 128), its lower right
                // quarter.
                for (int up = 1; up <= kAncestorLevels && up <= tz && loader; ++up) {
                    const TileKey parent{layers[li], tz - up, x >> up, iy >> up};
                    if (const QPixmap *pp = loader->cachedTile(parent)) {
                        const double part = double(pp->width()) / (1 << up);
                        const QRectF src((x - (parent.x << up)) * part, (iy - (parent.y << up)) * part, part, part);
                        p.drawPixmap(target, *pp, src);
                        drawn = true;
                        break;
                    }
                }
                // Only the bottom layer falls back to the grid. Drawn for an upper layer, it would
                // cover the imagery beneath.
                if (!drawn && li == 0)
                    paintGrid(p, target, tilePx);
            }
        }
    }
    // Each paint hands over the full current list, so panning, zooming or a change of map type
    // needs no request of its own beyond a repaint.
    if (loader)
        loader->want(this, wantedTiles());
}

QList<TileKey> MapView::wantedTiles() const
{
    // What the map shows once it comes to rest: the levels an animation
    // passes through are drawn from what is in memory, never fetched.
    const bool moving = isAnimating();
    const TileGrid g =
        tileGrid(moving ? m_animToCenter : m_center, moving ? m_animToZoom : m_zoom, size(), kTileMarginPx);
    const int n = 1 << g.z;
    // The middle of the view in tile units, to compare with tile centres at ix + 0.5. If left is
    // 512, right is 912 and tiles are 256 pixels, the middle is at 2.78, which is 0.28 from the
    // centre of column 2.
    const QPointF middle((g.left + g.right) / 2 / g.tilePx, (g.top + g.bottom) / 2 / g.tilePx);
    struct Place {
        int ix, iy;
        double distance;
    };
    // Sorted stably below, so places equally far from the middle keep their row order and the list
    // is the same from one paint to the next.
    QList<Place> places;
    for (int iy = g.y0; iy <= g.y1; ++iy)
        for (int ix = g.x0; ix <= g.x1; ++ix)
            places.append({ix, iy, std::hypot(ix + 0.5 - middle.x(), iy + 0.5 - middle.y())});
    // The middle first: that is where the pin is.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place &a, const Place &b) { return a.distance < b.distance; });
    QList<TileKey> keys;
    const QList<TileLayer> layers = layersOf(m_mapType);
    // All layers of one place stand together in the list, ahead of any place further out. Columns
    // wrap as in paintTiles, so that both name the same keys.
    for (const Place &place : std::as_const(places))
        for (const TileLayer layer : layers)
            keys.append({layer, g.z, ((place.ix % n) + n) % n, place.iy});
    return keys;
}

void MapView::paintPins(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // List order decides which pin lies on top; pinAt relies on it and searches backwards.
    for (const Pin &pin : std::as_const(m_pins)) {
        const PointAnnotation *a = pin.annotation.data();
        if (!a)
            continue;
        const QPointF tip = convertCoordinateToPoint(a->coordinate());
        // The pin stands above its tip, so one whose tip is below the lower edge can still show
        // its head. That is why the margin is widest there.
        if (!rect().adjusted(-30, -10, 30, 50).contains(tip.toPoint()))
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(tip, 5.0, 2.0);
        p.setPen(QPen(QColor(0x8E, 0x1B, 0x12), 1.0));
        p.setBrush(QColor(0xE0, 0x3B, 0x2C));
        p.drawPath(pinPath(tip));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Sits at the centre of the head, which is one head radius below the pin's top.
        p.drawEllipse(QPointF(tip.x(), tip.y() - kPinHeight + kPinHeadRadius), 3.5, 3.5);
    }
    p.restore();
}

void MapView::paintOverlays(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    // A font set in pixels reports a point size of -1; the lower limit then gives 7 points instead
    // of an invalid size.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    const QFontMetricsF fm(small);

    // The providers' attribution, always.
    const QString text = attributionText();
    if (!text.isEmpty()) {
        // Shortened at its start when the view is too narrow, which keeps the end of the text
        // readable.
        const QString shown = fm.elidedText(text, Qt::ElideLeft, width() - 8);
        const QRectF box(width() - fm.horizontalAdvance(shown) - 8, height() - fm.height() - 4,
                         fm.horizontalAdvance(shown) + 8, fm.height() + 4);
        p.fillRect(box, QColor(255, 255, 255, 190));
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

    if (m_showsScale) {
        // Mercator stretches the ground with latitude, so the bar is true for the centre of the
        // view and changes as the map moves north or south.
        const double mpp = mercator::metresPerPixel(centerCoordinate().latitude, m_zoom);
        // Any system other than metric, British as well as American, gets feet and miles.
        const bool imperial = QLocale().measurementSystem() != QLocale::MetricSystem;
        const double unit = imperial ? 0.3048 : 1.0; // feet or metres
        const double maxLen = 100.0 * mpp / unit;
        const double big = imperial ? 5280.0 : 1000.0;
        // Finds the longest round length, 1, 2 or 5 times a power of ten, that fits in 100 pixels.
        // At 4.777 metres per pixel, 477.7 metres fit: the power is 100, 500 is too long, 200
        // fits, and the bar is about 42 pixels wide. Factor 1 fits by the way the power is chosen,
        // so the loop always settles.
        double nice = std::pow(10.0, std::floor(std::log10(maxLen)));
        for (const double f : {5.0, 2.0, 1.0})
            if (nice * f <= maxLen) {
                nice *= f;
                break;
            }
        const double px = nice * unit / mpp;
        const QString label = nice >= big ? QStringLiteral("%1 %2").arg(nice / big).arg(imperial ? "mi" : "km")
                                          : QStringLiteral("%1 %2").arg(nice).arg(imperial ? "ft" : "m");
        const QPointF o(10, height() - fm.height() - 14);
        // A light backing keeps it readable over dark imagery.
        const double boxWidth = std::max(px, fm.horizontalAdvance(label) + 4) + 12;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawRoundedRect(QRectF(o.x() - 6, o.y() - fm.height() - 10, boxWidth, fm.height() + 16), 3, 3);
        // The same line is drawn twice, wide and white below, thin and dark above, which gives the
        // bar a light outline.
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawPolyline(QPolygonF({o + QPointF(0, -5), o, o + QPointF(px, 0), o + QPointF(px, -5)}));
        p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1.5));
        p.drawPolyline(QPolygonF({o + QPointF(0, -5), o, o + QPointF(px, 0), o + QPointF(px, -5)}));
        p.setPen(QColor(0x22, 0x22, 0x22));
        p.drawText(QPointF(o.x() + 4, o.y() - 6), label);
    }

    if (m_showsCompass) {
        // North is always up on this map.
        const QPointF c(width() - 26, 40);
        // The dial spans 24 to 56 pixels from the top and the "N" fills the 14 pixels above it.
        // The red half points north and the grey half south, with no rotation applied.
        p.setPen(QPen(QColor(0, 0, 0, 80), 1));
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawEllipse(c, 16, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x3B, 0x2C));
        p.drawPolygon(QPolygonF({c + QPointF(0, -12), c + QPointF(5, 0), c + QPointF(-5, 0)}));
        p.setBrush(QColor(0x77, 0x77, 0x77));
        p.drawPolygon(QPolygonF({c + QPointF(0, 12), c + QPointF(5, 0), c + QPointF(-5, 0)}));
        p.setPen(QColor(0x22, 0x22, 0x22));
        p.drawText(QRectF(c.x() - 16, c.y() - 30, 32, 14), Qt::AlignCenter, QStringLiteral("N"));
    }
    p.restore();
}

} // namespace tavelin
