#pragma once
#include <QMetaType>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavelin {

// A position in decimal degrees.
struct Coordinate {
    double latitude = 0.0;
    double longitude = 0.0;
    friend bool operator==(const Coordinate &, const Coordinate &) = default;
};

// Height and width of a region, in degrees.
struct CoordinateSpan {
    double latitudeDelta = 0.0;
    double longitudeDelta = 0.0;
    friend bool operator==(const CoordinateSpan &, const CoordinateSpan &) = default;
};

struct MapRegion {
    Coordinate center;
    CoordinateSpan span;
    friend bool operator==(const MapRegion &, const MapRegion &) = default;
};

// Web-mercator arithmetic. World coordinates run from 0 to 1 in x (west to
// east) and y (north to south); at zoom z the world is 256 * 2^z pixels wide.
namespace mercator {

constexpr double kMaxLatitude = 85.0511287798066;
constexpr int kTileSize = 256;

inline double clampLatitude(double lat)
{
    return std::clamp(lat, -kMaxLatitude, kMaxLatitude);
}

inline double normalizeLongitude(double lon)
{
    if (!std::isfinite(lon))
        return 0.0;
    double l = std::fmod(lon + 180.0, 360.0);
    if (l < 0)
        l += 360.0;
    return l - 180.0;
}

inline QPointF toWorld(const Coordinate &c)
{
    const double x = (c.longitude + 180.0) / 360.0;
    const double lat = clampLatitude(c.latitude) * std::numbers::pi / 180.0;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0;
    return {x, y};
}

inline Coordinate fromWorld(const QPointF &w)
{
    const double y = std::clamp(w.y(), 0.0, 1.0);
    const double lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
    return {lat, normalizeLongitude(w.x() * 360.0 - 180.0)};
}

inline double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

// Metres on the ground per pixel at a latitude.
inline double metresPerPixel(double latitude, double zoom)
{
    return 156543.03392804097 * std::cos(clampLatitude(latitude) * std::numbers::pi / 180.0) / std::exp2(zoom);
}

} // namespace mercator
} // namespace tavelin

Q_DECLARE_METATYPE(tavelin::Coordinate)
Q_DECLARE_METATYPE(tavelin::MapRegion)
