#include "platform/mapview/mapview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace tavelin {

namespace {
constexpr double kMaxZoom = 20.0;
constexpr int kMaxTileZoom = 19;
constexpr int kAnimationMs = 300;
constexpr double kWheelLevelsPerNotch = 0.5;
constexpr int kAncestorLevels = 4;
// Tiles this far beyond the edges are fetched with those in view, so that a
// short pan finds them there.
constexpr double kTileMarginPx = 64.0;

// The pin: a round head above a point whose tip marks the coordinate.
constexpr double kPinHeadRadius = 9.0;
constexpr double kPinHeight = 34.0;

const QColor kBackground(0xEC, 0xE9, 0xE4);
const QColor kGridMajor(0xC4, 0xC0, 0xB8);
const QColor kGridMinor(0xDC, 0xD8, 0xD1);

bool finite(const Coordinate &c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude);
}

QPainterPath pinPath(const QPointF &tip)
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

QRectF pinHitRect(const QPointF &tip)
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

TileGrid tileGrid(QPointF center, double zoom, QSizeF size, double margin)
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

QList<TileLayer> layersOf(MapType type)
{
    switch (type) {
    case MapType::Standard: return {TileLayer::Standard};
    case MapType::Satellite: return {TileLayer::Satellite};
    case MapType::Hybrid: return {TileLayer::Satellite, TileLayer::Labels};
    }
    return {};
}
} // namespace

// ---------------------------------------------------------------- annotation

PointAnnotation::PointAnnotation(QObject *parent)
    : QObject(parent)
{
}

PointAnnotation::PointAnnotation(const Coordinate &coordinate, QObject *parent)
    : QObject(parent)
    , m_coordinate(coordinate)
{
}

void PointAnnotation::setCoordinate(const Coordinate &coordinate)
{
    if (coordinate == m_coordinate)
        return;
    m_coordinate = coordinate;
    emit coordinateChanged(coordinate);
}

// ---------------------------------------------------------------- view

MapView::MapView(QWidget *parent)
    : MapView(TileLoader::shared(), parent)
{
}

MapView::MapView(TileLoader *loader, QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Map"));
    setMinimumSize(64, 64);

    m_animation.setDuration(kAnimationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        const QPointF c = m_animFromCenter + (m_animToCenter - m_animFromCenter) * t;
        setState(c, m_animFromZoom + (m_animToZoom - m_animFromZoom) * t);
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        setState(m_animToCenter, m_animToZoom);
        emit regionChanged(true);
    });

    auto makeButton = [this](const QString &name, const QString &text, const QString &accessible, double levels) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        b->setFixedSize(26, 26);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, levels] {
            if (m_zoomEnabled)
                zoomBy(levels, true);
        });
        return b;
    };
    m_zoomIn = makeButton(QStringLiteral("zoomIn"), QStringLiteral("+"), tr("Zoom In"), 1.0);
    m_zoomOut = makeButton(QStringLiteral("zoomOut"), QString(QChar(0x2212)), tr("Zoom Out"), -1.0);
    setTileLoader(loader);
}

MapView::~MapView()
{
    // Pins that are children of this map are destroyed after its members:
    // they must not report to it then.
    for (const Pin &pin : std::as_const(m_pins))
        if (PointAnnotation *a = pin.annotation.data())
            a->disconnect(this);
    if (TileLoader *loader = m_loader.data())
        loader->forget(this);
}

void MapView::setTileLoader(TileLoader *loader)
{
    if (TileLoader *old = m_loader.data()) {
        old->disconnect(this);
        old->forget(this);
    }
    m_loader = loader;
    if (loader) {
        connect(loader, &TileLoader::tileReady, this, [this] { update(); });
        connect(loader, &TileLoader::tileFailed, this, [this] { update(); });
    }
    update();
}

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

// ---------------------------------------------------------------- settings

void MapView::setMapType(MapType type)
{
    if (type == m_mapType)
        return;
    m_mapType = type;
    update();
}

void MapView::setMapType(int type)
{
    if (type >= 0 && type <= 2)
        setMapType(static_cast<MapType>(type));
}

void MapView::setZoomEnabled(bool on)
{
    m_zoomEnabled = on;
    m_zoomIn->setEnabled(on);
    m_zoomOut->setEnabled(on);
}

void MapView::setShowsCompass(bool on)
{
    m_showsCompass = on;
    update();
}

void MapView::setShowsScale(bool on)
{
    m_showsScale = on;
    update();
}

void MapView::setShowsZoomControls(bool on)
{
    m_showsZoomControls = on;
    m_zoomIn->setVisible(on);
    m_zoomOut->setVisible(on);
    layoutControls();
}

QString MapView::attributionText() const
{
    const TileLoader *loader = m_loader.data();
    if (!loader)
        return {};
    const TileSource &src = loader->tileSource();
    return m_mapType == MapType::Standard ? src.attributionStandard : src.attributionSatellite;
}

void MapView::layoutControls()
{
    const int attributionHeight = fontMetrics().height() + 4;
    const int x = width() - m_zoomIn->width() - 8;
    const int y = height() - attributionHeight - 8 - 2 * m_zoomIn->height() - 2;
    m_zoomIn->move(x, y);
    m_zoomOut->move(x, y + m_zoomIn->height() + 2);
}

// ---------------------------------------------------------------- annotations

void MapView::setAnnotationViewProvider(AnnotationViewProvider provider)
{
    m_viewProvider = std::move(provider);
}

void MapView::addAnnotation(PointAnnotation *annotation)
{
    if (!annotation)
        return;
    for (const Pin &pin : std::as_const(m_pins))
        if (pin.annotation == annotation)
            return;
    Pin pin{annotation, false};
    if (m_viewProvider) {
        if (const std::optional<PinView> v = m_viewProvider(*this, *annotation))
            pin.draggable = v->draggable;
    }
    m_pins.append(pin);
    connect(annotation, &PointAnnotation::coordinateChanged, this, [this] { update(); });
    connect(annotation, &QObject::destroyed, this, [this] {
        m_pins.removeIf([](const Pin &p) { return p.annotation.isNull(); });
        update();
    });
    update();
}

void MapView::removeAnnotation(PointAnnotation *annotation)
{
    if (!annotation)
        return;
    const auto removed = m_pins.removeIf([annotation](const Pin &p) { return p.annotation == annotation; });
    if (removed == 0)
        return;
    annotation->disconnect(this);
    if (m_dragPin == annotation) {
        m_dragPin = nullptr;
        m_dragState = DragState::None;
    }
    update();
}

QList<PointAnnotation *> MapView::annotations() const
{
    QList<PointAnnotation *> out;
    for (const Pin &pin : m_pins)
        if (pin.annotation)
            out.append(pin.annotation.data());
    return out;
}

bool MapView::isDraggable(PointAnnotation *annotation) const
{
    for (const Pin &pin : m_pins)
        if (pin.annotation == annotation)
            return pin.draggable;
    return false;
}

MapView::Pin *MapView::pinAt(const QPointF &point)
{
    for (qsizetype i = m_pins.size() - 1; i >= 0; --i) {
        Pin &pin = m_pins[i];
        const PointAnnotation *a = pin.annotation.data();
        if (a && pinHitRect(convertCoordinateToPoint(a->coordinate())).contains(point))
            return &pin;
    }
    return nullptr;
}

void MapView::setDragState(DragState state)
{
    const DragState old = m_dragState;
    m_dragState = state;
    if (PointAnnotation *a = m_dragPin.data())
        emit annotationDragStateChanged(a, state, old, a->coordinate());
}

void MapView::endPinDrag(bool cancelled)
{
    if (PointAnnotation *a = m_dragPin.data(); m_dragState != DragState::None && a) {
        if (cancelled)
            a->setCoordinate(m_dragStartCoordinate);
        setDragState(cancelled ? DragState::Canceling : DragState::Ending);
        if (m_dragPin)
            setDragState(DragState::None);
    }
    m_dragPin = nullptr;
    m_dragState = DragState::None;
    unsetCursor();
}

// ---------------------------------------------------------------- input

void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    m_pressPos = pos;
    if (Pin *pin = pinAt(pos); pin && pin->draggable && pin->annotation) {
        PointAnnotation *a = pin->annotation.data();
        m_dragPin = a;
        m_dragState = DragState::None;
        m_dragStartCoordinate = a->coordinate();
        m_grabOffset = convertCoordinateToPoint(m_dragStartCoordinate) - pos;
        event->accept();
        return;
    }
    stopAnimation();
    m_panning = true;
    m_panMoved = false;
    m_lastPos = pos;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    emit mouseMoved(event->position().toPoint());
    if (m_dragPin) {
        if (m_dragState == DragState::None) {
            if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance() / 2.0 + 1)
                return;
            setDragState(DragState::Starting);
            if (!m_dragPin)
                return;
            setDragState(DragState::Dragging);
        }
        if (PointAnnotation *a = m_dragPin.data())
            a->setCoordinate(convertPointToCoordinate(pos + m_grabOffset));
        return;
    }
    if (m_panning) {
        const QPointF d = pos - m_lastPos;
        m_lastPos = pos;
        if (d.isNull())
            return;
        m_panMoved = true;
        const double ws = mercator::worldSize(m_zoom);
        setState(m_center - d / ws, m_zoom);
    }
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (PointAnnotation *a = m_dragPin.data()) {
        if (m_dragState != DragState::None)
            a->setCoordinate(convertPointToCoordinate(event->position() + m_grabOffset));
        endPinDrag(false);
        return;
    }
    if (m_panning) {
        m_panning = false;
        unsetCursor();
        if (m_panMoved)
            scheduleRegionChanged();
    }
}

void MapView::wheelEvent(QWheelEvent *event)
{
    if (!m_zoomEnabled) {
        event->ignore();
        return;
    }
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    zoomBy(notches * kWheelLevelsPerNotch, false, event->position());
    event->accept();
}

void MapView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden map keeps no tiles waiting that another map could use the places for.
    if (TileLoader *loader = m_loader.data())
        loader->forget(this);
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dragPin) {
        endPinDrag(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MapView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_menuBuilder) {
        event->ignore();
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAccessibleName(accessibleName()); // the map's menu, by the map's name
    if (!m_menuBuilder(menu, event->pos()) || menu->isEmpty()) {
        delete menu;
        return;
    }
    connect(menu, &QMenu::triggered, this, &MapView::contextMenuActionTriggered);
    // Deleted from the event loop, after a chosen item has been reported.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(event->globalPos());
    event->accept();
}

void MapView::setContextMenuBuilder(ContextMenuBuilder builder)
{
    m_menuBuilder = std::move(builder);
}

// ---------------------------------------------------------------- painting

void MapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    paintTiles(p);
    paintPins(p);
    paintOverlays(p);
}

void MapView::paintGrid(QPainter &p, const QRectF &r, double tilePixels) const
{
    p.save();
    p.setClipRect(r);
    const double step = tilePixels / 4;
    if (step >= 6) {
        p.setPen(QPen(kGridMinor, 1));
        for (int i = 1; i < 4; ++i) {
            p.drawLine(QPointF(r.left() + i * step, r.top()), QPointF(r.left() + i * step, r.bottom()));
            p.drawLine(QPointF(r.left(), r.top() + i * step), QPointF(r.right(), r.top() + i * step));
        }
    }
    p.setPen(QPen(kGridMajor, 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.restore();
}

void MapView::paintTiles(QPainter &p)
{
    const TileGrid g = tileGrid(m_center, m_zoom, size(), 0.0);
    const int tz = g.z, n = 1 << g.z;
    const double tilePx = g.tilePx, left = g.left, top = g.top;
    const int ix0 = g.x0, ix1 = g.x1, iy0 = g.y0, iy1 = g.y1;
    const QList<TileLayer> layers = layersOf(m_mapType);
    TileLoader *loader = m_loader.data();
    if (std::fabs(tilePx - mercator::kTileSize) > 0.01)
        p.setRenderHint(QPainter::SmoothPixmapTransform);

    for (int iy = iy0; iy <= iy1; ++iy) {
        for (int ix = ix0; ix <= ix1; ++ix) {
            // Whole pixels, so that neighbouring tiles meet without seams.
            const double x0 = std::round(ix * tilePx - left), x1 = std::round((ix + 1) * tilePx - left);
            const double y0 = std::round(iy * tilePx - top), y1 = std::round((iy + 1) * tilePx - top);
            const QRectF target(x0, y0, x1 - x0, y1 - y0);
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
                if (!drawn && li == 0)
                    paintGrid(p, target, tilePx);
            }
        }
    }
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
    const QPointF middle((g.left + g.right) / 2 / g.tilePx, (g.top + g.bottom) / 2 / g.tilePx);
    struct Place {
        int ix, iy;
        double distance;
    };
    QList<Place> places;
    for (int iy = g.y0; iy <= g.y1; ++iy)
        for (int ix = g.x0; ix <= g.x1; ++ix)
            places.append({ix, iy, std::hypot(ix + 0.5 - middle.x(), iy + 0.5 - middle.y())});
    // The middle first: that is where the pin is.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place &a, const Place &b) { return a.distance < b.distance; });
    QList<TileKey> keys;
    const QList<TileLayer> layers = layersOf(m_mapType);
    for (const Place &place : std::as_const(places))
        for (const TileLayer layer : layers)
            keys.append({layer, g.z, ((place.ix % n) + n) % n, place.iy});
    return keys;
}

void MapView::paintPins(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const Pin &pin : std::as_const(m_pins)) {
        const PointAnnotation *a = pin.annotation.data();
        if (!a)
            continue;
        const QPointF tip = convertCoordinateToPoint(a->coordinate());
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
        p.drawEllipse(QPointF(tip.x(), tip.y() - kPinHeight + kPinHeadRadius), 3.5, 3.5);
    }
    p.restore();
}

void MapView::paintOverlays(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    const QFontMetricsF fm(small);

    // The providers' attribution, always.
    const QString text = attributionText();
    if (!text.isEmpty()) {
        const QString shown = fm.elidedText(text, Qt::ElideLeft, width() - 8);
        const QRectF box(width() - fm.horizontalAdvance(shown) - 8, height() - fm.height() - 4,
                         fm.horizontalAdvance(shown) + 8, fm.height() + 4);
        p.fillRect(box, QColor(255, 255, 255, 190));
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

    if (m_showsScale) {
        const double mpp = mercator::metresPerPixel(centerCoordinate().latitude, m_zoom);
        const bool imperial = QLocale().measurementSystem() != QLocale::MetricSystem;
        const double unit = imperial ? 0.3048 : 1.0; // feet or metres
        const double maxLen = 100.0 * mpp / unit;
        const double big = imperial ? 5280.0 : 1000.0;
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
