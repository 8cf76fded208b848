// Projection and region: where the map looks, points and coordinates both
// ways, and the moves and animations between regions.
#include "platform/mapview/mapviewparts.h"

#include <QTimer>

namespace tavelin {

using namespace mapviewparts;

// ---------------------------------------------------------------- geometry

QSizeF MapView::viewSize() const
{
    // Before it is laid out (a hidden window), a map still has a region.
    return {width() > 0 ? double(width()) : 256.0, height() > 0 ? double(height()) : 256.0};
}

double MapView::minimumZoom() const
{
    return std::max(0.0, std::log2(viewSize().height() / mercator::kTileSize));
}

QPointF MapView::worldToPoint(const QPointF &world) const
{
    const double ws = mercator::worldSize(m_zoom);
    const QSizeF s = viewSize();
    double dx = world.x() - m_center.x();
    dx -= std::round(dx); // the nearer copy of a world that wraps east-west
    return {s.width() / 2 + dx * ws, s.height() / 2 + (world.y() - m_center.y()) * ws};
}

QPointF MapView::pointToWorld(const QPointF &point) const
{
    const double ws = mercator::worldSize(m_zoom);
    const QSizeF s = viewSize();
    return {m_center.x() + (point.x() - s.width() / 2) / ws, m_center.y() + (point.y() - s.height() / 2) / ws};
}

Coordinate MapView::convertPointToCoordinate(const QPointF &point) const
{
    return mercator::fromWorld(pointToWorld(point));
}

QPointF MapView::convertCoordinateToPoint(const Coordinate &coordinate) const
{
    return worldToPoint(mercator::toWorld(coordinate));
}

MapRegion MapView::region() const
{
    const QSizeF s = viewSize();
    const double ws = mercator::worldSize(m_zoom);
    const Coordinate top = mercator::fromWorld({m_center.x(), m_center.y() - s.height() / 2 / ws});
    const Coordinate bottom = mercator::fromWorld({m_center.x(), m_center.y() + s.height() / 2 / ws});
    return {centerCoordinate(), {top.latitude - bottom.latitude, std::min(360.0, s.width() / ws * 360.0)}};
}

Coordinate MapView::centerCoordinate() const
{
    return mercator::fromWorld(m_center);
}

void MapView::setState(QPointF worldCenter, double zoom)
{
    worldCenter.setX(worldCenter.x() - std::floor(worldCenter.x()));
    worldCenter.setY(std::clamp(worldCenter.y(), 0.0, 1.0));
    m_center = worldCenter;
    m_zoom = std::clamp(zoom, minimumZoom(), kMaxZoom);
    update();
}

bool MapView::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void MapView::stopAnimation()
{
    if (isAnimating())
        m_animation.stop(); // no signal for the part done; the new change reports
}

void MapView::animateTo(QPointF worldCenter, double zoom)
{
    stopAnimation();
    m_animFromCenter = m_center;
    m_animFromZoom = m_zoom;
    double dx = worldCenter.x() - m_center.x();
    dx -= std::round(dx); // the short way round
    m_animToCenter = {m_center.x() + dx, std::clamp(worldCenter.y(), 0.0, 1.0)};
    m_animToZoom = std::clamp(zoom, minimumZoom(), kMaxZoom);
    m_animation.start();
}

void MapView::scheduleRegionChanged()
{
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        // An animation started since then reports the whole change when it ends.
        if (!isAnimating())
            emit regionChanged(false);
    });
}

std::optional<double> MapView::zoomToShow(QPointF worldCenter, const CoordinateSpan &span) const
{
    const QSizeF s = viewSize();
    double fit = kMaxZoom;
    bool spanGiven = false;
    if (std::isfinite(span.longitudeDelta) && span.longitudeDelta > 0) {
        fit = std::min(fit, std::log2(s.width() * 360.0 / (mercator::kTileSize * std::min(360.0, span.longitudeDelta))));
        spanGiven = true;
    }
    if (std::isfinite(span.latitudeDelta) && span.latitudeDelta > 0) {
        // The visible height is even about the centre in world units, not in
        // degrees: find the half height that shows the span, as region() reads it.
        const double want = std::min(span.latitudeDelta, 170.0);
        const double y = std::clamp(worldCenter.y(), 0.0, 1.0);
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 64; ++i) {
            const double h = (lo + hi) / 2;
            const double got = mercator::fromWorld({0.0, y - h}).latitude - mercator::fromWorld({0.0, y + h}).latitude;
            (got < want ? lo : hi) = h;
        }
        const double dy = lo + hi; // twice the half height
        if (dy > 0) {
            fit = std::min(fit, std::log2(s.height() / (mercator::kTileSize * dy)));
            spanGiven = true;
        }
    }
    if (!spanGiven)
        return std::nullopt;
    return fit;
}

void MapView::setRegion(const MapRegion &r, bool animated)
{
    if (!finite(r.center))
        return;
    const QPointF target = mercator::toWorld(r.center);
    // A move of the centre alone keeps the scale the map is zooming to, so
    // that it never cuts a zoom short.
    double zoom = isAnimating() ? m_animToZoom : m_zoom;
    if (const std::optional<double> fit = zoomToShow(target, r.span)) {
        zoom = *fit;
        // Asked before the view has its final size (a window not shown yet),
        // the span must still be what it shows once it has that size.
        m_heldSpan = r.span;
    }
    moveTo(target, zoom, animated);
}

void MapView::moveTo(QPointF center, double zoom, bool animated)
{
    if (animated) {
        animateTo(center, zoom);
    } else {
        stopAnimation();
        setState(center, zoom);
        scheduleRegionChanged();
    }
}

void MapView::setCenterCoordinate(const Coordinate &center, bool animated)
{
    setRegion({center, {}}, animated);
}

void MapView::zoomBy(double levels, bool animated, std::optional<QPointF> around)
{
    m_heldSpan.reset(); // the scale is the user's now
    const double target = std::clamp(m_zoom + levels, minimumZoom(), kMaxZoom);
    QPointF center = m_center;
    if (around) {
        // Keep the place under the mouse where it is.
        const QPointF anchor = pointToWorld(*around);
        const double ratio = std::exp2(m_zoom - target);
        center = anchor + (m_center - anchor) * ratio;
    }
    moveTo(center, target, animated);
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A span the program asked for stays the span shown at the new size;
    // otherwise the scale stays.
    double zoom = m_zoom;
    if (m_heldSpan && isAnimating()) {
        if (const std::optional<double> target = zoomToShow(m_animToCenter, *m_heldSpan))
            m_animToZoom = std::clamp(*target, minimumZoom(), kMaxZoom);
    } else if (m_heldSpan) {
        zoom = zoomToShow(m_center, *m_heldSpan).value_or(m_zoom);
    }
    setState(m_center, zoom);
    layoutControls();
    scheduleRegionChanged();
}

} // namespace tavelin
