// The pin model and the main window's map box.
#include "app/app.h"
#include "mainwindow/segmentedbutton.h"
#include "mainwindow/window1.h"
#include "map/bigmap.h"
#include "map/mapicons.h"
#include "map/maptext.h"
#include "map/searchkeys.h"
#include "platform/mapview/geo.h"
#include "platform/mapview/mapview.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cmath>
#include <utility>

using tavelin::Coordinate;
using tavelin::CoordinateSpan;
using tavelin::MapRegion;
using tavelin::MapView;
using tavelin::PointAnnotation;

namespace {
// The span both maps open with.
constexpr CoordinateSpan kOpenSpan{0.0213936, 0.0441409};
} // namespace

// Expects the map box, with its layout, and the buttons around it to exist already, since it uses
// them without a test. The view's signals and callbacks are in place before map_Open() makes the
// first changes to the region.
void Window1::openMapControls()
{
    if (mapview) // once
        return;
    auto *view = new MapView(map);
    view->setObjectName(QStringLiteral("mapview"));
    view->setFocusPolicy(Qt::NoFocus); // the map is not in the focus chain
    map->layout()->addWidget(view);
    connect(view, &MapView::regionChanged, this,
            [this, view](bool animated) { map_regionDidChangeAnimated(view, animated); });
    connect(view, &MapView::annotationDragStateChanged, this,
            [this, view](PointAnnotation *a, tavelin::DragState n, tavelin::DragState o, Coordinate) {
                map_annotationViewDidChangeDragState(view, a, n, o);
            });
    connect(view, &MapView::mouseMoved, this, [this](QPoint p) { map_MouseMove(p.x(), p.y()); });
    connect(view, &MapView::contextMenuActionTriggered, this, [this](QAction *a) { map_ContextualMenuAction(a); });
    view->setAnnotationViewProvider(
        [this](MapView &v, PointAnnotation &a) { return map_viewForAnnotation(v, a); });
    view->setContextMenuBuilder(
        [this](QMenu *menu, const QPoint &p) { return map_ConstructContextualMenu(menu, p.x(), p.y()); });
    // Set before map_Open(), which works through mapview and returns at once while it is null.
    mapview = view;
    map_Open();

    connect(addpin, &QPushButton::clicked, this, [this] { addpin_Pressed(); });
    connect(centermap, &QPushButton::clicked, this, [this] { centermap_Pressed(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Pressed(); });
    connect(maptype, &tavelin::SegmentedButton::pressed, this, [this](int i) { maptype_Pressed(i); });
    connect(pbSearch, &QPushButton::clicked, this, [this] { pbSearch_Pressed(); });
    connect(btnUpdateLatLng, &QPushButton::clicked, this, [this] { btnUpdateLatLng_Pressed(); });
    searchkeys::watch(searchaddress2, [this](const QString &key) { return searchaddress2_KeyDown(key); });
    addpin_Opening();
    PushButton2_Opening();
    maptype_Opening();
    centermap_Opening();
}

void Window1::map_Open()
{
    MapView *view = mapview;
    if (!view)
        return;
    view->setZoomEnabled(true);
    view->setMapType(2);
    view->setShowsCompass(true);
    view->setShowsZoomControls(true);
    view->setShowsScale(true);
    // Keeps the centre the view already has and changes just the span, to about 0.021 degrees of
    // latitude by 0.044 of longitude.
    const MapRegion region{view->region().center, kOpenSpan};
    // Disarmed before setRegion(), so that the region change that follows does not drop a pin.
    canaddpin = false;
    view->setRegion(region, true);
}

// ---- the pin model ----

PointAnnotation *Window1::addthepin(double latitude, double longitude, MapView *first, MapView *second)
{
    // One annotation object serves both maps and has this window as its parent. A null map is
    // skipped, so a pin can be made while there is no large map.
    auto *pin = new PointAnnotation(Coordinate{latitude, longitude}, this);
    if (first)
        first->addAnnotation(pin);
    if (second)
        second->addAnnotation(pin);
    // Other methods take Pins.first() as the current pin. The callers here empty the list first,
    // so the new pin gets that place.
    Pins.append(pin);
    return pin;
}

void Window1::removepins()
{
    if (Pins.isEmpty())
        return;
    // No yield between the pins: a region change handled in between would
    // find the placement still armed and put a second pin on the maps.
    const QList<PointAnnotation *> pins = Pins;
    // Emptied before the maps are touched, so that code running during the removal finds no pins
    // instead of ones about to go; the loop works on the copy.
    Pins.clear();
    for (PointAnnotation *pin : pins) {
        if (!pin)
            continue;
        if (mapview)
            mapview->removeAnnotation(pin);
        // Both maps can hold the same annotation, so it leaves each of them before it is deleted.
        if (bigmapview)
            bigmapview->removeAnnotation(pin);
        pin->deleteLater(); // a drag may still be reporting it
    }
}

// Applies the span in latdelta and longdelta around the main map's centre and arms a placement:
// the next region change makes map_regionDidChangeAnimated() replace the pin.
void Window1::zoomtoregion()
{
    if (!mapview)
        return;
    const MapRegion region{mapview->region().center, {latdelta, longdelta}};
    canaddpin = true;
    // Cleared so that the coming placement asks for its address when candoreverse is set.
    placementgeocoded = false;
    mapview->setRegion(region, true);
    if (bigmapview)
        bigmapview->setRegion(region, true);
}

void Window1::centerbothmaps(double latitude, double longitude)
{
    // Stored before the maps move, so that a region change handled during the move already finds
    // the exact position in placementposition().
    centredon = std::pair{latitude, longitude};
    const Coordinate c{latitude, longitude};
    if (mapview)
        mapview->setCenterCoordinate(c, false);
    if (bigmapview)
        bigmapview->setCenterCoordinate(c, false);
}

// Moves both maps to the first pin; without a pin nothing happens. Zooming comes after centring
// because zoomtoregion() takes its centre from the main map.
void Window1::centerthemap(bool zoom)
{
    if (Pins.isEmpty() || !Pins.first())
        return;
    const Coordinate c = Pins.first()->coordinate();
    centerbothmaps(c.latitude, c.longitude);
    if (zoom)
        zoomtoregion();
}

// ---- the main map's events ----

tavelin::Coordinate Window1::placementposition(const tavelin::MapView *view) const
{
    // The pin should stand exactly where it was asked for, not at the view's slightly different
    // centre. The stored position is used while the view still shows it; once the map has moved
    // elsewhere, the view's own centre counts.
    const Coordinate centre = view->centerCoordinate();
    if (!centredon)
        return centre;
    const Coordinate wanted{centredon->first, centredon->second};
    // These adjusted copies serve the comparison alone; the position returned is the one that was
    // asked for.
    const double drawnLatitude = tavelin::mercator::clampLatitude(wanted.latitude);
    const double drawnLongitude = tavelin::mercator::normalizeLongitude(wanted.longitude);
    constexpr double kSame = 1e-7; // about a centimetre
    // The longitude difference is normalised as well, so that neighbours across the 180 degree
    // line match: 179.99999999 and -179.99999999 differ by 359.99999998, which wraps to about
    // 0.00000002 and is below kSame.
    const bool same = std::abs(centre.latitude - drawnLatitude) < kSame
                      && std::abs(tavelin::mercator::normalizeLongitude(centre.longitude - drawnLongitude)) < kSame;
    return same ? wanted : centre;
}

// Turns an armed placement into a pin. Region changes that arrive while canaddpin is false, such
// as those from plain panning, leave the pin alone.
void Window1::map_regionDidChangeAnimated(MapView *view, bool animated)
{
    Q_UNUSED(animated)
    if (!canaddpin || !view)
        return;
    removepins();
    const Coordinate c = placementposition(view);
    addthepin(c.latitude, c.longitude, view, bigmapview);
    // Disarmed before centerthemap() moves the maps again, or a further region change could place
    // another pin.
    canaddpin = false;
    // A set placementgeocoded suppresses one address lookup and is reset by the same step. With
    // candoreverse false the exchange is not reached and the flag keeps its value.
    if (candoreverse && !std::exchange(placementgeocoded, false)) {
        const Coordinate again = placementposition(view);
        getgpsinfocoord(again.latitude, again.longitude);
    }
    // No zoom here: zoomtoregion() would arm the placement again, and each region change would
    // lead to the next.
    centerthemap(false);
}

void Window1::map_annotationViewDidChangeDragState(MapView *view, PointAnnotation *annotation,
                                                   tavelin::DragState newState, tavelin::DragState oldState)
{
    Q_UNUSED(view)
    Q_UNUSED(newState)
    Q_UNUSED(oldState)
    if (!annotation)
        return;
    // The drag states are ignored, so the fields and the address lookup are refreshed at each
    // reported change of state.
    const Coordinate c = annotation->coordinate();
    gpslatitude->setText(tavelin::coordinateString(c.latitude));
    gpslongitude->setText(tavelin::coordinateString(c.longitude));
    centerthemap(false);
    if (!Pins.isEmpty() && Pins.first()) {
        const Coordinate pin = Pins.first()->coordinate();
        getgpsinfocoord(pin.latitude, pin.longitude);
    }
}

std::optional<tavelin::PinView> Window1::map_viewForAnnotation(MapView &view, PointAnnotation &annotation)
{
    Q_UNUSED(view)
    Q_UNUSED(annotation) // every annotation here is a point annotation
    tavelin::PinView pinView;
    // Lets the user move the pin, which leads to map_annotationViewDidChangeDragState().
    pinView.draggable = true;
    return pinView;
}

bool Window1::map_ConstructContextualMenu(QMenu *base, int x, int y)
{
    Q_UNUSED(x) // the position comes from the last mouse move
    Q_UNUSED(y)
    if (!base)
        return false;
    // map_ContextualMenuAction() recognises the entry by this text, so both literals have to
    // change together.
    base->addAction(QStringLiteral("Pin Location"));
    return true;
}

bool Window1::map_ContextualMenuAction(QAction *hitItem)
{
    if (!hitItem || hitItem->text() != QLatin1String("Pin Location") || !mapview)
        return false;
    removepins();
    // The pin goes to the last point that map_MouseMove() recorded, in the view's own coordinates.
    const Coordinate c = mapview->convertPointToCoordinate(QPointF(double(mousexx), double(mouseyy)));
    addthepin(c.latitude, c.longitude, mapview, bigmapview);
    getgpsinfocoord(c.latitude, c.longitude);
    centerthemap(false);
    return false;
}

void Window1::map_MouseMove(int x, int y)
{
    mousexx = x;
    mouseyy = y;
}

// ---- the map box's buttons ----

void Window1::addpin_Pressed()
{
    // A placement still armed is dropped first, otherwise a later region change would replace the
    // pin set here.
    canaddpin = false;
    placementgeocoded = false;
    removepins();
    if (!mapview)
        return;
    const Coordinate c = mapview->centerCoordinate();
    addthepin(c.latitude, c.longitude, mapview, bigmapview);
    getgpsinfocoord(c.latitude, c.longitude);
}

void Window1::addpin_Opening()
{
    mapicons::setSymbolImage(addpin, QStringLiteral("mappin.and.ellipse"));
}

void Window1::centermap_Pressed()
{
    centerthemap(true);
}

void Window1::centermap_Opening()
{
    mapicons::setSymbolImage(centermap, QStringLiteral("plus.viewfinder"));
}

void Window1::maptype_Pressed(int segmentIndex)
{
    // The segment index is used directly as the map type, so the order of the segments must follow
    // the type numbers; map_Open() starts with 2.
    if (mapview)
        mapview->setMapType(segmentIndex);
}

void Window1::maptype_Opening()
{
    mapicons::setSelectorFont(maptype, 14);
}

void Window1::PushButton2_Pressed()
{
    bigmap *window = thebigmapwindow;
    if (!window)
        return;
    // A reference, so the assignments below change the shared flag itself.
    bool &showing = bigmapIsShowing();
    if (!showing) {
        window->showFromToggle();
        showing = true;
    } else {
        window->hideFromToggle();
        showing = false;
    }
}

void Window1::PushButton2_Opening()
{
    mapicons::setSymbolImage(PushButton2, QStringLiteral("arrow.up.left.and.arrow.down.right"));
}

// ---- the large map window ----

void Window1::createbigmap()
{
    if (thebigmapwindow)
        return;
    auto *window = new bigmap(this);
    thebigmapwindow = window;
    // The application object gets the pointer too; closebigmap() tries that one first.
    if (App *app = App::instance())
        app->thebigmap = window;
    window->hide();
}

void Window1::closebigmap()
{
    if (App *app = App::instance(); app && app->thebigmap)
        app->thebigmap->close();
    else if (thebigmapwindow)
        thebigmapwindow->close();
}
