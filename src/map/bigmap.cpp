/*
 * Builds and runs the large map window, which works on the pin state held by the main window
 * instead of keeping its own. The constructor lays out the controls, registers its map view as the
 * main window's bigmapview and wires the signals to the handlers. Those that set a pin first
 * remove the old ones, then call addthepin with both maps, getgpsinfocoord and centerthemap on the
 * main window. A region change sets a pin only while canaddpin is on. When the user closes the
 * window, it is hidden and the showing flag cleared.
 */
#include "map/bigmap.h"

#include "app/app.h"
#include "mainwindow/segmentedbutton.h"
#include "mainwindow/uifont.h"
#include "mainwindow/window1.h"
#include "map/mapicons.h"
#include "platform/mapview/mapview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

using tavelin::Coordinate;
using tavelin::MapRegion;
using tavelin::MapView;
using tavelin::PointAnnotation;

namespace {
// Stands in for the App's own flag while there is no App instance.
bool g_showingWithoutApp = false;
} // namespace

// Returns a reference so that callers can assign through it, as Event_Minimized does. The storage
// is chosen anew on each call: a value written before the App exists is not carried over to it, so
// the reference should not be kept.
bool &bigmapIsShowing()
{
    if (App *app = App::instance())
        return app->isshowing;
    return g_showingWithoutApp;
}

bigmap::bigmap(Window1 *main)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint)
    , m_main(main)
{
    setObjectName(QStringLiteral("bigmap"));
    setWindowTitle(QStringLiteral("Map View"));
    setAttribute(Qt::WA_QuitOnClose, false); // the main window decides when the program ends
    setMinimumSize(700, 300);
    setMaximumSize(32000, 32000);
    // Qt holds back the resize event of a widget not yet shown, so resizeEvent does not run before
    // the controls below exist. This is also why the constructor calls layoutControls itself.
    resize(kWidth, kHeight);
    g_showingWithoutApp = false;

    // Lives as long as the main window; it is not its child, so that it is a
    // window of its own, not one kept above the main window.
    if (main)
        connect(main, &QObject::destroyed, this, [this] { delete this; });

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(uiFont(0, true));
    map = new QWidget(GroupBox1);
    map->setObjectName(QStringLiteral("map"));
    map->setAccessibleName(QStringLiteral("Map View"));
    auto *mapLayout = new QVBoxLayout(map);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    addpin = new QPushButton(QStringLiteral("Add Pin"), GroupBox1);
    addpin->setObjectName(QStringLiteral("addpin"));
    addpin->setToolTip(QStringLiteral("Place a Pin in the middle of the map view"));
    addpin->setFont(uiFont(0, false));
    addpin->setAutoDefault(false);
    centermap = new QPushButton(QStringLiteral("Center"), GroupBox1);
    centermap->setObjectName(QStringLiteral("centermap"));
    centermap->setToolTip(QStringLiteral("Centralize Map"));
    centermap->setFont(uiFont(0, false));
    centermap->setAutoDefault(false);
    Label15 = new QLabel(GroupBox1);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label15->setTextFormat(Qt::PlainText);
    Label15->setText(QStringLiteral("Map View"));
    Label15->setFont(uiFont(0, true)); // in the desktop's text colour, light or dark
    maptype = new tavelin::SegmentedButton(GroupBox1);
    maptype->setObjectName(QStringLiteral("maptype"));
    maptype->setAccessibleName(QStringLiteral("Map Type"));
    maptype->addSegment(QStringLiteral("Standard"), 78);
    maptype->addSegment(QStringLiteral("Satellite"), 78);
    maptype->addSegment(QStringLiteral("Hybrid"), 78, true);
    maptype->resizeSegmentsToFit();
    setTabOrder(map, addpin);
    setTabOrder(addpin, centermap);
    setTabOrder(centermap, maptype);
    layoutControls();

    // The controls open: the map first, then the buttons and the selector.
    auto *view = new MapView(map);
    view->setObjectName(QStringLiteral("bigmapview"));
    mapLayout->addWidget(view);
    if (m_main) {
        connect(view, &MapView::regionChanged, this,
                [this, view](bool animated) { map_regionDidChangeAnimated(view, animated); });
        connect(view, &MapView::annotationDragStateChanged, this,
                [this, view](PointAnnotation *a, tavelin::DragState n, tavelin::DragState o, Coordinate) {
                    map_annotationViewDidChangeDragState(view, a, n, o);
                });
        connect(view, &MapView::mouseMoved, this, [this](QPoint p) { map_MouseMove(p.x(), p.y()); });
        connect(view, &MapView::contextMenuActionTriggered, this,
                [this](QAction *a) { map_ContextualMenuAction(a); });
        view->setAnnotationViewProvider(
            [this](MapView &v, PointAnnotation &a) { return map_viewForAnnotation(v, a); });
        view->setContextMenuBuilder(
            [this](QMenu *menu, const QPoint &p) { return map_ConstructContextualMenu(menu, p.x(), p.y()); });
        // Must come before map_Open, which reaches the view through this pointer and returns at
        // once when it is null.
        m_main->bigmapview = view;
    }
    map_Open();
    connect(addpin, &QPushButton::clicked, this, [this] { addpin_Pressed(); });
    connect(centermap, &QPushButton::clicked, this, [this] { centermap_Pressed(); });
    connect(maptype, &tavelin::SegmentedButton::pressed, this, [this](int i) { maptype_Pressed(i); });
    addpin_Opening();
    centermap_Opening();
    maptype_Opening();
}

bigmap::~bigmap() = default;

// Places the controls by how far the window differs from its designed size. At 100 wider and 50
// taller, the map grows from 502 to 552 lines, Center moves from x 550 to 650 and the bottom row
// goes down by 50.
void bigmap::layoutControls()
{
    const int w = width();
    const int h = height();
    const int dw = w - kWidth;
    const int dh = h - kHeight;
    GroupBox1->setGeometry(0, 0, w, h);
    map->setGeometry(0, 30, std::max(0, kWidth + dw), std::max(0, 502 + dh));
    // Once the window has been resized, Event_Resizing owns the left edge, so only the height on
    // the window is set anew here.
    addpin->setGeometry(m_resized ? addpin->x() : kAddPinLeft, 533 + dh, kAddPinWidth, 29);
    centermap->setGeometry(550 + dw, 533 + dh, 96, 29);
    Label15->setGeometry(8, 4, 104, 18);
    maptype->setGeometry(30, 535 + dh, 235, 24);
}

// ---- the map's events: twins of the main window's, on its pin state ----

void bigmap::map_Open()
{
    if (!m_main || !m_main->bigmapview)
        return;
    MapView *view = m_main->bigmapview;
    view->setZoomEnabled(true);
    // The same numbering as the selector's segment index, which maptype_Pressed hands on
    // unchanged.
    view->setMapType(2);
    view->setShowsCompass(true);
    view->setShowsZoomControls(true);
    // No scale on the large map.
    const MapRegion region{view->region().center, {0.0213936, 0.0441409}};
    // Cleared before setRegion: the signals are already connected, and the region change would
    // otherwise pass the check in map_regionDidChangeAnimated and replace the pin.
    m_main->canaddpin = false;
    view->setRegion(region, true);
}

void bigmap::map_regionDidChangeAnimated(MapView *view, bool animated)
{
    Q_UNUSED(view)
    Q_UNUSED(animated)
    Window1 *w = m_main;
    // Ordinary panning and zooming end here; only an armed placement goes on.
    if (!w || !w->canaddpin || !w->bigmapview)
        return;
    w->removepins();
    const Coordinate c = w->placementposition(w->bigmapview);
    w->addthepin(c.latitude, c.longitude, w->bigmapview, w->mapview);
    // Disarmed before centerthemap, so that a region change that follows from it does not place
    // another pin.
    w->canaddpin = false;
    // A set placementgeocoded skips one lookup and is cleared by the same test. With candoreverse
    // off the test stops early and the flag keeps its value.
    if (w->candoreverse && !std::exchange(w->placementgeocoded, false)) {
        const Coordinate again = w->placementposition(w->bigmapview);
        w->getgpsinfocoord(again.latitude, again.longitude);
    }
    w->centerthemap(false);
}

void bigmap::map_annotationViewDidChangeDragState(MapView *view, PointAnnotation *annotation,
                                                  tavelin::DragState newState, tavelin::DragState oldState)
{
    Q_UNUSED(view)
    Q_UNUSED(annotation)
    Q_UNUSED(newState)
    Q_UNUSED(oldState)
    Window1 *w = m_main;
    if (!w)
        return;
    // The position comes from the first entry of Pins, not from the annotation passed in. Without
    // a pin the lookup is skipped, but centerthemap is still called.
    if (!w->Pins.isEmpty() && w->Pins.first()) {
        const Coordinate pin = w->Pins.first()->coordinate();
        w->getgpsinfocoord(pin.latitude, pin.longitude);
    }
    w->centerthemap(false);
}

std::optional<tavelin::PinView> bigmap::map_viewForAnnotation(MapView &view, PointAnnotation &annotation)
{
    Q_UNUSED(view)
    Q_UNUSED(annotation)
    tavelin::PinView pinView;
    pinView.draggable = true;
    return pinView;
}

bool bigmap::map_ConstructContextualMenu(QMenu *base, int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    if (!base)
        return false;
    // map_ContextualMenuAction recognises the entry by this text, so both strings have to change
    // together.
    base->addAction(QStringLiteral("Pin Location"));
    return true;
}

bool bigmap::map_ContextualMenuAction(QAction *hitItem)
{
    Window1 *w = m_main;
    if (!w || !hitItem || hitItem->text() != QLatin1String("Pin Location") || !w->bigmapview)
        return false;
    w->removepins();
    // The menu hands over no position, so the pin goes to the last point map_MouseMove stored, in
    // the view's coordinates.
    const Coordinate c = w->bigmapview->convertPointToCoordinate(QPointF(double(mousexx), double(mouseyy)));
    w->addthepin(c.latitude, c.longitude, w->bigmapview, w->mapview);
    w->getgpsinfocoord(c.latitude, c.longitude);
    w->centerthemap(false);
    return false;
}

void bigmap::map_MouseMove(int x, int y)
{
    mousexx = x;
    mouseyy = y;
}

void bigmap::addpin_Pressed()
{
    Window1 *w = m_main;
    if (!w)
        return;
    // Drops a placement still pending: a later region change must neither replace this pin nor
    // find a stale placementgeocoded.
    w->canaddpin = false;
    w->placementgeocoded = false;
    w->removepins();
    if (!w->bigmapview)
        return;
    const Coordinate c = w->bigmapview->centerCoordinate();
    w->addthepin(c.latitude, c.longitude, w->mapview, w->bigmapview);
    const Coordinate again = w->bigmapview->centerCoordinate();
    w->getgpsinfocoord(again.latitude, again.longitude);
    w->centerthemap(false);
}

void bigmap::addpin_Opening()
{
    mapicons::setSymbolImage(addpin, QStringLiteral("mappin.and.ellipse"));
}

void bigmap::centermap_Pressed()
{
    if (m_main)
        m_main->centerthemap(true);
}

void bigmap::centermap_Opening()
{
    mapicons::setSymbolImage(centermap, QStringLiteral("plus.viewfinder"));
}

void bigmap::maptype_Pressed(int segmentIndex)
{
    if (m_main && m_main->bigmapview)
        m_main->bigmapview->setMapType(segmentIndex);
}

void bigmap::maptype_Opening()
{
    mapicons::setSelectorFont(maptype, 12);
}

// ---- the window ----

void bigmap::Event_Resizing()
{
    // Centres Add Pin, rounding down: 601 spare pixels give a left edge of 300.
    const int left = int(std::trunc((width() - kAddPinWidth) * 0.5));
    addpin->move(left, addpin->y());
}

bool bigmap::Event_CancelClosing(bool appQuitting)
{
    Q_UNUSED(appQuitting)
    return false;
}

void bigmap::Event_Minimized()
{
    bigmapIsShowing() = false;
}

void bigmap::showFromToggle()
{
    // Clears only the minimised bit, so a maximised or full-screen window comes back as it was.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    setVisible(true);
    raise();
    activateWindow();
}

void bigmap::hideFromToggle()
{
    // Hidden, not minimised first: the window system carries a minimise out
    // when it gets to it, which can be after the next press has shown the
    // window again, leaving it minimised out of sight.
    hide();
    // Hiding causes no window state change, so changeEvent would not clear the flag.
    Event_Minimized();
}

void bigmap::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Runs first because Event_Resizing keeps the y set here and replaces only x.
    layoutControls();
    // The designed place holds until the window is first resized (in either
    // direction); from then on every resize applies the rule.
    if (m_resized || size() != QSize(kWidth, kHeight)) {
        // Stays set: back at its designed size, the window still gets the computed centre, not
        // kAddPinLeft.
        m_resized = true;
        Event_Resizing();
    }
}

// Maximising and restoring send the same event, hence the test of the minimised bit.
void bigmap::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        Event_Minimized();
}

void bigmap::closeEvent(QCloseEvent *e)
{
    if (e->spontaneous()) {
        // The window system asked (a shortcut, the task bar): the window is
        // never closed by the user, only minimised and hidden.
        e->ignore();
        hideFromToggle();
        return;
    }
    // Reached when the program itself closes the window; Event_CancelClosing returns false, so the
    // close is accepted.
    if (Event_CancelClosing(false))
        e->ignore();
    else
        e->accept();
}
