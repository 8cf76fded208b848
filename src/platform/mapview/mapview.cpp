// The map widget itself: made with its tile loader and zoom buttons, its
// settings, and the pins it shows.
#include "platform/mapview/mapviewparts.h"

#include <QEasingCurve>
#include <QToolButton>

namespace tavelin {

using namespace mapviewparts;

// ---------------------------------------------------------------- annotation

PointAnnotation::PointAnnotation(QObject *parent)
    : QObject(parent)
{
}

// The starting coordinate is stored without raising coordinateChanged; nothing can be connected to
// the object yet.
PointAnnotation::PointAnnotation(const Coordinate &coordinate, QObject *parent)
    : QObject(parent)
    , m_coordinate(coordinate)
{
}

// Raises coordinateChanged only for a real change. Every map showing the annotation repaints on
// that signal, and a pin drag calls this on each mouse move, so equal values cost nothing.
void PointAnnotation::setCoordinate(const Coordinate &coordinate)
{
    if (coordinate == m_coordinate)
        return;
    // Stored before the signal, so a slot that calls coordinate() already reads the new value.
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
    // Without tracking, move events would come only while a button is held, and mouseMoved would
    // stay silent on a plain hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Map"));
    setMinimumSize(64, 64);

    // The animation only runs a progress value from 0 to 1. The centre and zoom are worked out
    // from the m_anim fields, which must therefore be set before it starts. Going from zoom 4 to
    // 6, a progress of 0.5 gives zoom 5.
    m_animation.setDuration(kAnimationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        const QPointF c = m_animFromCenter + (m_animToCenter - m_animFromCenter) * t;
        setState(c, m_animFromZoom + (m_animToZoom - m_animFromZoom) * t);
    });
    // Runs only when the animation reaches its end; stopping it early does not raise finished. The
    // exact target is set first, so listeners read the final region.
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
        // Hidden explicitly, to match m_showsZoomControls starting as false; setShowsZoomControls
        // reveals and places the buttons.
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, levels] {
            if (m_zoomEnabled)
                zoomBy(levels, true);
        });
        return b;
    };
    m_zoomIn = makeButton(QStringLiteral("zoomIn"), QStringLiteral("+"), tr("Zoom In"), 1.0);
    m_zoomOut = makeButton(QStringLiteral("zoomOut"), QString(QChar(0x2212)), tr("Zoom Out"), -1.0);
    // Comes last because it connects the loader and asks for a repaint. A null loader is accepted
    // and leaves the map with its grid.
    setTileLoader(loader);
}

MapView::~MapView()
{
    // Pins that are children of this map are destroyed after its members:
    // they must not report to it then.
    for (const Pin &pin : std::as_const(m_pins))
        if (PointAnnotation *a = pin.annotation.data())
            a->disconnect(this);
    // The loader is shared and can outlive this map, so the map's wanted tiles are withdrawn. The
    // guarded pointer is null if the loader went first.
    if (TileLoader *loader = m_loader.data())
        loader->forget(this);
}

// The old loader is cut off completely before the new one is connected. Passing the current loader
// again is therefore harmless: each signal ends up connected once.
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
    // Checked before the cast, so that no value outside the enum's 0 to 2 reaches the painting
    // code; 3 or -1 leaves the map as it is.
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

// Hybrid shares the satellite text, since only Standard is told apart. The result is empty once
// the loader is gone, and paintOverlays then draws no attribution box.
QString MapView::attributionText() const
{
    const TileLoader *loader = m_loader.data();
    if (!loader)
        return {};
    const TileSource &src = loader->tileSource();
    return m_mapType == MapType::Standard ? src.attributionStandard : src.attributionSatellite;
}

// Stacks the two buttons in the lower right corner, above the attribution strip. In a 400 by 300
// view with a font height of 16, the strip takes 20 pixels, "+" goes to (366, 218) and "−" to
// (366, 246), which ends 8 pixels above the strip.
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
    // Affects only pins added from now on; those already shown keep the draggable flag they were
    // given.
    m_viewProvider = std::move(provider);
}

void MapView::addAnnotation(PointAnnotation *annotation)
{
    if (!annotation)
        return;
    // A second entry would draw the pin twice and double its connections.
    for (const Pin &pin : std::as_const(m_pins))
        if (pin.annotation == annotation)
            return;
    Pin pin{annotation, false};
    // The provider is called before the pin joins the list, so annotations() does not include it
    // yet at that moment.
    if (m_viewProvider) {
        if (const std::optional<PinView> v = m_viewProvider(*this, *annotation))
            pin.draggable = v->draggable;
    }
    m_pins.append(pin);
    connect(annotation, &PointAnnotation::coordinateChanged, this, [this] { update(); });
    // By the time destroyed is raised, the guarded pointers to the object are already null. The
    // entry is therefore found by its null pointer and not by comparing addresses.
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
    // Drops both connections made in addAnnotation; otherwise a later addAnnotation would connect
    // them a second time.
    annotation->disconnect(this);
    // Removing the pin in the middle of a drag ends the drag silently, with no
    // annotationDragStateChanged. Later mouse moves find no drag pin.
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
    // Searched from the end because paintPins draws in list order: where pins overlap, the one on
    // top is hit. The returned pointer points into m_pins and is good only until that list
    // changes.
    for (qsizetype i = m_pins.size() - 1; i >= 0; --i) {
        Pin &pin = m_pins[i];
        const PointAnnotation *a = pin.annotation.data();
        if (a && pinHitRect(convertCoordinateToPoint(a->coordinate())).contains(point))
            return &pin;
    }
    return nullptr;
}

// The state is stored before the signal goes out. A slot may remove or delete the annotation, so
// callers must look at m_dragPin again afterwards.
void MapView::setDragState(DragState state)
{
    const DragState old = m_dragState;
    m_dragState = state;
    if (PointAnnotation *a = m_dragPin.data())
        emit annotationDragStateChanged(a, state, old, a->coordinate());
}

// Ends a drag as Ending then None, or as Canceling then None. A press that never became a drag is
// still in state None and raises nothing.
void MapView::endPinDrag(bool cancelled)
{
    if (PointAnnotation *a = m_dragPin.data(); m_dragState != DragState::None && a) {
        // Put back first, so that the Canceling signal already carries the coordinate from before
        // the drag.
        if (cancelled)
            a->setCoordinate(m_dragStartCoordinate);
        setDragState(cancelled ? DragState::Canceling : DragState::Ending);
        if (m_dragPin)
            setDragState(DragState::None);
    }
    // Cleared even when the annotation was deleted during the drag and no signal could be sent for
    // it.
    m_dragPin = nullptr;
    m_dragState = DragState::None;
    unsetCursor();
}

} // namespace tavelin
