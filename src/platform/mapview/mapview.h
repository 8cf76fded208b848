#pragma once
#include "platform/mapview/geo.h"
#include "platform/mapview/tileloader.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QToolButton;

namespace tavelin {

// The kinds of map, numbered as the map-type selector's segments.
enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

// The drag states of a pin, in the usual numbering.
enum class DragState { None = 0, Starting = 1, Dragging = 2, Canceling = 3, Ending = 4 };

// A point on the map carrying only a coordinate. One object may be shown on
// several maps at once; each redraws it when its coordinate changes. The maps
// do not own it: whoever made it deletes it, and the maps forget it then.
class PointAnnotation : public QObject {
    Q_OBJECT
public:
    explicit PointAnnotation(QObject *parent = nullptr);
    explicit PointAnnotation(const Coordinate &coordinate, QObject *parent = nullptr);
    Coordinate coordinate() const { return m_coordinate; }
    void setCoordinate(const Coordinate &coordinate);
signals:
    void coordinateChanged(tavelin::Coordinate coordinate);

private:
    Coordinate m_coordinate;
};

// How a pin is shown; asked of the client when an annotation is added.
struct PinView {
    bool draggable = false;
};

// A map of web-mercator raster tiles with the region API, pins, a context
// menu hook, and the scale, compass and zoom controls. Tiles come from a
// TileLoader (the program's shared one unless another is given); where a tile
// cannot be had a plain grid is drawn.
//
// regionChanged is raised after every change of the visible region: by the
// program (setRegion, setCenterCoordinate; animated ones when the animation
// ends), by the user (a drag, the wheel, the zoom buttons) and by a resize.
// Changes not animated are reported once the event loop runs again, one
// signal for all that happened since; when an animation has started by then,
// its end reports them with it.
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(QWidget *parent = nullptr);
    explicit MapView(TileLoader *loader, QWidget *parent = nullptr);
    ~MapView() override;

    void setTileLoader(TileLoader *loader); // not owned
    TileLoader *tileLoader() const { return m_loader; }

    // --- region
    MapRegion region() const;         // what is visible now
    Coordinate centerCoordinate() const;
    // Shows at least the span around the centre (the view keeps its own
    // aspect, so one side of the visible span may be wider). An invalid
    // region (not a number, span not positive) only moves the centre when the
    // centre is valid, and is ignored otherwise. The span holds at whatever
    // size the view is given later (also when the view had no size of its
    // own yet), until the user zooms.
    void setRegion(const MapRegion &region, bool animated);
    // Moves the centre and keeps the scale (the one being zoomed to, while
    // an animation runs).
    void setCenterCoordinate(const Coordinate &center, bool animated);
    double zoomLevel() const { return m_zoom; }
    bool isAnimating() const;

    // --- appearance
    void setMapType(MapType type);
    void setMapType(int type); // 0 standard, 1 satellite, 2 hybrid; others ignored
    MapType mapType() const { return m_mapType; }
    void setZoomEnabled(bool on); // wheel and zoom buttons
    bool isZoomEnabled() const { return m_zoomEnabled; }
    void setShowsCompass(bool on);
    bool showsCompass() const { return m_showsCompass; }
    void setShowsScale(bool on);
    bool showsScale() const { return m_showsScale; }
    void setShowsZoomControls(bool on); // the "+" and "−" buttons
    bool showsZoomControls() const { return m_showsZoomControls; }
    QString attributionText() const; // the providers of the tiles shown

    // --- annotations
    using AnnotationViewProvider = std::function<std::optional<PinView>(MapView &view, PointAnnotation &annotation)>;
    // Asked once per annotation when it is added; without an answer (or
    // without a provider) the pin is drawn and cannot be dragged.
    void setAnnotationViewProvider(AnnotationViewProvider provider);
    void addAnnotation(PointAnnotation *annotation); // adding twice changes nothing
    void removeAnnotation(PointAnnotation *annotation);
    QList<PointAnnotation *> annotations() const;
    bool isDraggable(PointAnnotation *annotation) const;

    // --- conversion, in this widget's coordinates (origin top left, y down)
    Coordinate convertPointToCoordinate(const QPointF &point) const;
    QPointF convertCoordinateToPoint(const Coordinate &coordinate) const;

    // --- context menu: the builder adds items to the menu and returns true
    // to show it; a chosen item is reported by contextMenuActionTriggered.
    using ContextMenuBuilder = std::function<bool(QMenu *menu, const QPoint &position)>;
    void setContextMenuBuilder(ContextMenuBuilder builder);

    QSize sizeHint() const override { return {400, 300}; }

signals:
    void regionChanged(bool animated);
    void annotationDragStateChanged(tavelin::PointAnnotation *annotation, tavelin::DragState newState,
                                    tavelin::DragState oldState, tavelin::Coordinate coordinate);
    void mouseMoved(QPoint position);
    void contextMenuActionTriggered(QAction *action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Pin {
        QPointer<PointAnnotation> annotation;
        bool draggable = false;
    };

    QSizeF viewSize() const;
    // The zoom that shows at least the span around the centre; none when the
    // span gives neither side.
    std::optional<double> zoomToShow(QPointF worldCenter, const CoordinateSpan &span) const;
    double minimumZoom() const;
    void setState(QPointF worldCenter, double zoom);
    void animateTo(QPointF worldCenter, double zoom);
    void moveTo(QPointF worldCenter, double zoom, bool animated); // animated or at once, then reported
    void stopAnimation();
    void scheduleRegionChanged();
    void zoomBy(double levels, bool animated, std::optional<QPointF> around = std::nullopt);
    QPointF worldToPoint(const QPointF &world) const;
    QPointF pointToWorld(const QPointF &point) const;
    Pin *pinAt(const QPointF &point);
    void setDragState(DragState state);
    void endPinDrag(bool cancelled);

    void paintTiles(QPainter &p);
    QList<TileKey> wantedTiles() const; // in view and just beside it, the middle first
    void paintGrid(QPainter &p, const QRectF &rect, double tilePixels) const;
    void paintPins(QPainter &p);
    void paintOverlays(QPainter &p);
    void layoutControls();

    QPointer<TileLoader> m_loader;
    QPointF m_center{0.5, 0.5}; // world coordinates
    double m_zoom = 2.0;
    std::optional<CoordinateSpan> m_heldSpan; // the span last asked for, until the user zooms
    MapType m_mapType = MapType::Standard;
    bool m_zoomEnabled = true;
    bool m_showsCompass = false;
    bool m_showsScale = false;
    bool m_showsZoomControls = false;

    QVariantAnimation m_animation;
    QPointF m_animFromCenter, m_animToCenter;
    double m_animFromZoom = 0.0, m_animToZoom = 0.0;
    bool m_changePending = false;

    QList<Pin> m_pins;
    AnnotationViewProvider m_viewProvider;
    ContextMenuBuilder m_menuBuilder;

    // Gestures.
    bool m_panning = false;
    bool m_panMoved = false;
    QPointF m_lastPos;
    QPointer<PointAnnotation> m_dragPin;
    DragState m_dragState = DragState::None;
    QPointF m_pressPos;
    QPointF m_grabOffset; // from the mouse to the pin's tip
    Coordinate m_dragStartCoordinate;

    QToolButton *m_zoomIn = nullptr;
    QToolButton *m_zoomOut = nullptr;
};

} // namespace tavelin

Q_DECLARE_METATYPE(tavelin::DragState)
