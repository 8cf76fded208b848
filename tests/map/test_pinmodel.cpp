/*
 * Checks that the main window's map and the large map act as one model with a single pin,
 * whichever of them places, drags or replaces it. A placement is armed by canaddpin, set directly
 * or by a call that zooms; the next region change of either map puts the pin at that map's centre,
 * centres both maps on it and disarms. Tests emit region changes by hand where the order matters,
 * and elsewhere let real moves report them through the event loop, which is why they settle before
 * reading. candoreverse decides whether such a placement also asks the geocoder, while a drag or
 * the main map's add button asks either way.
 */
#include "mapfixture.h"
#include "mainwindow/segmentedbutton.h"
#include "map/maptext.h"
#include "support/fixtures.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTableWidget>
#include <cmath>

using tavelin::Coordinate;
using tavelin::DragState;
using tavelin::MapView;
using tavelin::PointAnnotation;

namespace {

// Compares each axis on its own; 1e-6 degrees of latitude is about a tenth of a metre. It does not
// wrap around, so longitudes just either side of 180 degrees count as far apart.
bool near(const Coordinate &a, const Coordinate &b, double eps = 1e-6)
{
    return std::fabs(a.latitude - b.latitude) < eps && std::fabs(a.longitude - b.longitude) < eps;
}

// Both maps show exactly the window's one pin.
void expectOnePinOnBoth(Window1 &w)
{
    // A failure leaves only this helper, but keeps first() from being called on an empty list.
    ASSERT_EQ(w.Pins.size(), 1);
    // Comparing whole lists also catches a leftover pin that a check for the new one would miss.
    EXPECT_EQ(w.mapview->annotations(), QList<PointAnnotation *>{w.Pins.first()});
    EXPECT_EQ(w.bigmapview->annotations(), QList<PointAnnotation *>{w.Pins.first()});
}

// The map shows the span asked for at the size it is shown at: one side
// exactly, the other at least.
void expectSpan(MapView *map, tavelin::CoordinateSpan want, const char *what)
{
    const tavelin::MapRegion r = map->region();
    // A map of another shape than the span can match one side only and shows more on the other:
    // 0.02 by 0.04 may come out as 0.02 by 0.05. The factor allows for rounding.
    EXPECT_GE(r.span.latitudeDelta, want.latitudeDelta * (1 - 1e-6)) << what;
    EXPECT_GE(r.span.longitudeDelta, want.longitudeDelta * (1 - 1e-6)) << what;
    // Without this, a map zoomed out much too far would pass, since both its sides are larger than
    // asked for.
    EXPECT_TRUE(std::fabs(r.span.latitudeDelta / want.latitudeDelta - 1) < 1e-6
                || std::fabs(r.span.longitudeDelta / want.longitudeDelta - 1) < 1e-6)
        << what << ": " << r.span.latitudeDelta << " x " << r.span.longitudeDelta;
}

} // namespace

TEST_F(MapTest, OpeningMakesBothMapsAndHidesTheLargeOne)
{
    Window1 &w = openWindow();
    ASSERT_NE(w.mapview, nullptr);
    ASSERT_NE(w.bigmapview, nullptr);
    EXPECT_EQ(w.mapview->parentWidget(), w.map);
    EXPECT_EQ(w.mapview->mapType(), tavelin::MapType::Hybrid);
    EXPECT_EQ(w.bigmapview->mapType(), tavelin::MapType::Hybrid);
    EXPECT_TRUE(w.mapview->showsScale());
    EXPECT_FALSE(w.bigmapview->showsScale());
    EXPECT_TRUE(w.mapview->showsCompass() && w.mapview->showsZoomControls() && w.mapview->isZoomEnabled());
    ASSERT_NE(bigWindow(), nullptr);
    EXPECT_EQ(bigWindow()->windowTitle(), "Map View");
    EXPECT_FALSE(bigWindow()->isVisible());
    EXPECT_FALSE(bigmapIsShowing());
    // The window is put away by the toggle, so it offers no close button.
    EXPECT_FALSE(bigWindow()->windowFlags() & Qt::WindowCloseButtonHint);
    // Geocoders and the two completion handlers of the map side.
    EXPECT_NE(w.getcoord, nullptr);
    EXPECT_NE(w.getcoordcsv, nullptr);
    EXPECT_NE(w.getcoord, w.getcoordcsv);
    EXPECT_NE(w.cgeo, nullptr);
    EXPECT_NE(w.creversegeo, nullptr);
    // The opening region changes placed nothing.
    EXPECT_FALSE(w.canaddpin);
    EXPECT_TRUE(w.Pins.isEmpty());
    EXPECT_EQ(geo.requestCount(), 0);
    // Each map button carries its symbol.
    for (QPushButton *b : {w.addpin, w.centermap, w.PushButton2, bigWindow()->addpin, bigWindow()->centermap})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
}

TEST_F(MapTest, OpeningWithAnAppKeepsTheLargeMapThere)
{
    // Made before the window, so that the large map can be registered with it at opening.
    App app;
    Window1 &w = openWindow();
    EXPECT_EQ(app.thebigmap.data(), static_cast<QWidget *>(w.thebigmapwindow));
    EXPECT_FALSE(app.isshowing);
    w.PushButton2_Pressed();
    EXPECT_TRUE(app.isshowing);
    EXPECT_TRUE(app.thebigmap->isVisible());
    // "Yes" to the exit question closes the large map before the exit.
    services.dialogs->questionAnswers.push_back(true);
    EXPECT_FALSE(w.Event_CancelClosing(false));
    EXPECT_FALSE(app.thebigmap->isVisible());
    // The exit only leaves its code in this list, so the test goes on and can check the state
    // afterwards.
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(MapTest, RegionChangeWhileNotArmedPlacesNothing)
{
    Window1 &w = openWindow();
    w.gpslatitude->setText("1");
    for (MapView *v : {mainMap(), bigMap()}) {
        // Emitted by hand and then caused by a real move, so that neither way places a pin while
        // nothing is armed.
        emit v->regionChanged(false);
        v->setCenterCoordinate({10, 20}, false);
        settle(20);
    }
    EXPECT_TRUE(w.Pins.isEmpty());
    EXPECT_TRUE(mainMap()->annotations().isEmpty());
    EXPECT_EQ(text(w.gpslatitude), "1");
    EXPECT_EQ(geo.requestCount(), 0);
}

// Whichever map reports its region change first places the pin at its own
// centre, on both maps; the other finds the placement done.
TEST_F(MapTest, ArmedPlacementGivesExactlyOnePinWhicheverMapComesFirst)
{
    for (bool bigFirst : {false, true}) {
        SCOPED_TRACE(bigFirst ? "large map first" : "main map first");
        Window1 &w = openWindow();
        // The two centres differ, so the pin's position tells which map placed it.
        mainMap()->setCenterCoordinate({46.5, 8.5}, false);
        bigMap()->setCenterCoordinate({48.8, 2.3}, false);
        // The moves above report region changes of their own. These have to run out before the
        // placement is armed, or one of them would place the pin.
        settle(20);
        ASSERT_TRUE(w.Pins.isEmpty());
        MapView *first = bigFirst ? bigMap() : mainMap();
        MapView *second = bigFirst ? mainMap() : bigMap();
        // Read before the placement, which moves the centre of both maps.
        const Coordinate expected = first->centerCoordinate();
        w.canaddpin = true;
        emit first->regionChanged(false);
        emit second->regionChanged(true);
        settle(50);
        expectOnePinOnBoth(w);
        EXPECT_TRUE(near(w.Pins.first()->coordinate(), expected));
        EXPECT_FALSE(w.canaddpin);
        // Both maps are centred on the new pin.
        EXPECT_TRUE(near(mainMap()->centerCoordinate(), expected, 1e-5));
        EXPECT_TRUE(near(bigMap()->centerCoordinate(), expected, 1e-5));
        window.reset();
    }
}

TEST_F(MapTest, ZoomToRegionZoomsBothMapsAndLeavesOnePin)
{
    Window1 &w = openWindow();
    // Both maps as the user sees them: the large one shown at its own size.
    w.PushButton2_Pressed();
    settle();
    ASSERT_TRUE(bigWindow()->isVisible());
    ASSERT_EQ(bigMap()->size(), bigWindow()->map->size());
    // With maps of different width the same span needs a different zoom on each, which is what the
    // span checks below are after.
    ASSERT_GT(bigMap()->width(), mainMap()->width());
    // As the photo display does: centre both, then zoom.
    w.canaddpin = true;
    w.centerbothmaps(48.85826, 2.2944990543196795);
    w.zoomtoregion();
    // Still armed, because the region changes are reported later from the event loop and not
    // inside the two calls.
    EXPECT_TRUE(w.canaddpin);
    ASSERT_TRUE(waitForPlacement());
    settle();
    expectOnePinOnBoth(w);
    EXPECT_TRUE(near(w.Pins.first()->coordinate(), {48.85826, 2.2944990543196795}, 1e-5));
    const tavelin::CoordinateSpan zoomed{w.latdelta, w.longdelta};
    expectSpan(mainMap(), zoomed, "main map");
    expectSpan(bigMap(), zoomed, "large map");
    for (MapView *v : {mainMap(), bigMap()})
        EXPECT_TRUE(near(v->centerCoordinate(), {48.85826, 2.2944990543196795}, 1e-5));
    // A later region change places nothing more.
    mainMap()->setCenterCoordinate({0, 0}, false);
    // Lets the region change of this move arrive; it finds the flag down and must leave the pin
    // list as it is.
    settle(20);
    expectOnePinOnBoth(w);
}

TEST_F(MapTest, CandoreverseDecidesTheGeocodingWhicheverMapPlaces)
{
    struct Case {
        bool big;
        bool reverse;
    };
    // All four pairs of map and flag, so that neither map can ignore the flag unnoticed.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << (c.big ? "large map" : "main map") << " candoreverse " << c.reverse);
        Window1 &w = openWindow();
        const int before = geo.requestCount();
        // Words in place of numbers cannot come from a map, so finding them later proves that the
        // fields were not written.
        w.gpslatitude->setText("stored lat");
        w.gpslongitude->setText("stored long");
        w.gpsplace->setText("Stored place");
        w.gpscountry->setText("Stored country");
        MapView *placing = c.big ? bigMap() : mainMap();
        placing->setCenterCoordinate({48.85826, 2.2944990543196795}, false);
        settle(20);
        w.candoreverse = c.reverse;
        w.canaddpin = true;
        emit placing->regionChanged(false);
        ASSERT_EQ(w.Pins.size(), 1);
        if (!c.reverse) {
            // Long enough for an unwanted request to reach the server before the count is
            // compared.
            settle(200);
            EXPECT_EQ(geo.requestCount(), before);
            EXPECT_EQ(text(w.gpslatitude), "stored lat");
            EXPECT_EQ(text(w.gpslongitude), "stored long");
            EXPECT_EQ(text(w.gpsplace), "Stored place");
        } else {
            // The centre of the map that placed the pin goes into the fields at once, before the
            // geocoder has answered.
            const Coordinate centre = placing->centerCoordinate();
            EXPECT_EQ(text(w.gpslatitude), tavelin::coordinateString(centre.latitude));
            EXPECT_EQ(text(w.gpslongitude), tavelin::coordinateString(centre.longitude));
            ASSERT_TRUE(waitForRequests(before + 1));
            ASSERT_TRUE(waitForAnswers());
            EXPECT_EQ(geo.requests().last().url.path(), "/reverse");
            EXPECT_NEAR(queryValue(geo.requests().last(), "lat").toDouble(), centre.latitude, 1e-6);
            EXPECT_EQ(text(w.gpsplace), "Tour Eiffel");
            EXPECT_EQ(text(w.gpscountry), "France");
        }
        window.reset();
    }
}

// A drag on either map moves the fields and asks for the new place, also
// while candoreverse is False; both maps follow the pin.
TEST_F(MapTest, DragOnEitherMapGeocodesTheDropPosition)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "large map" : "main map");
        Window1 &w = openWindow();
        w.candoreverse = false;
        w.addpin_Pressed();
        ASSERT_TRUE(waitForAnswers());
        // Counted after the new pin's lookup, so that whatever comes on top belongs to the drag.
        const int before = geo.requestCount();
        PointAnnotation *pin = w.Pins.first();
        MapView *view = big ? bigMap() : mainMap();
        const Coordinate drop{46.5621003, 8.5548717};
        // Plays the drag as a map reports it: the start at the old position, then the end and the
        // rest at the new one. The pin is moved before the end is reported, so a slot that reads
        // the pin sees the drop position.
        emit view->annotationDragStateChanged(pin, DragState::Starting, DragState::None, pin->coordinate());
        pin->setCoordinate(drop);
        emit view->annotationDragStateChanged(pin, DragState::Ending, DragState::Dragging, drop);
        emit view->annotationDragStateChanged(pin, DragState::None, DragState::Ending, drop);
        EXPECT_EQ(text(w.gpslatitude), "46.5621003");
        EXPECT_EQ(text(w.gpslongitude), "8.5548717");
        ASSERT_TRUE(waitForAnswers());
        // Every state change asks; answers come in order, the drop position last.
        EXPECT_GE(geo.requestCount(), before + 1);
        EXPECT_NEAR(queryValue(geo.requests().last(), "lat").toDouble(), drop.latitude, 1e-6);
        EXPECT_EQ(text(w.gpslatitude), "46.5621003");
        EXPECT_EQ(text(w.gpsplace), "Tour Eiffel"); // what the fake answers
        settle(20);
        EXPECT_TRUE(near(mainMap()->centerCoordinate(), drop, 1e-5));
        EXPECT_TRUE(near(bigMap()->centerCoordinate(), drop, 1e-5));
        expectOnePinOnBoth(w);
        window.reset();
    }
}

TEST_F(MapTest, RealMouseDragOnTheMainMap)
{
    Window1 &w = openWindow();
    w.addpin_Pressed();
    ASSERT_TRUE(waitForAnswers());
    const int before = geo.requestCount();
    MapView *view = mainMap();
    const QPoint tip = view->convertCoordinateToPoint(w.Pins.first()->coordinate()).toPoint();
    const QPoint grab = tip + QPoint(0, -12); // on the pin's head
    QSignalSpy drags(view, &MapView::annotationDragStateChanged);
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    // Five steps of (8, 6) end at (40, 30), the point where the button is released, so the release
    // itself moves nothing further.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(view, grab + QPoint(8 * i, 6 * i));
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab + QPoint(40, 30));
    // A press that missed the pin would give no drag signals, and the checks below would then
    // compare the wrong thing.
    ASSERT_GE(drags.count(), 2) << "the pin was not dragged";
    ASSERT_TRUE(waitForAnswers());
    EXPECT_GT(geo.requestCount(), before);
    // Taken from the pin and not worked out from pixels: the request has to match wherever the pin
    // really ended up.
    const Coordinate dropped = w.Pins.first()->coordinate();
    EXPECT_NEAR(queryValue(geo.requests().last(), "lat").toDouble(), dropped.latitude, 1e-6);
}

TEST_F(MapTest, PinLocationBeforeAnyMouseMoveUsesTheTopLeftCorner)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "large map" : "main map");
        Window1 &w = openWindow();
        MapView *view = big ? bigMap() : mainMap();
        bigmap *bw = bigWindow();
        // The main map's mouse position never counts for the large map.
        if (big)
            w.map_MouseMove(120, 90);
        QMenu menu;
        // The 55 and 66 given to the menu do not decide where the pin goes. That is the last mouse
        // position seen on the same map, which is (0, 0) as long as there was none.
        EXPECT_TRUE(big ? bw->map_ConstructContextualMenu(&menu, 55, 66) : w.map_ConstructContextualMenu(&menu, 55, 66));
        ASSERT_EQ(menu.actions().size(), 1);
        QAction *item = menu.actions().first();
        EXPECT_EQ(item->text(), "Pin Location");
        const Coordinate corner = view->convertPointToCoordinate(QPointF(0, 0));
        w.canaddpin = true; // left as it is
        EXPECT_FALSE(big ? bw->map_ContextualMenuAction(item) : w.map_ContextualMenuAction(item));
        expectOnePinOnBoth(w);
        EXPECT_TRUE(near(w.Pins.first()->coordinate(), corner));
        // Unlike the add button, this command leaves an armed placement armed.
        EXPECT_TRUE(w.canaddpin);
        EXPECT_EQ(text(w.gpslatitude), tavelin::coordinateString(corner.latitude));
        ASSERT_TRUE(waitForRequests(1));
        window.reset();
    }
}

TEST_F(MapTest, PinLocationFollowsTheMouseAndIgnoresOtherItems)
{
    Window1 &w = openWindow();
    MapView *view = mainMap();
    // A real mouse event, which has to arrive in mousexx and mouseyy as pixels of the map itself.
    QTest::mouseMove(view, QPoint(100, 80));
    EXPECT_EQ(w.mousexx, 100);
    EXPECT_EQ(w.mouseyy, 80);
    const Coordinate there = view->convertPointToCoordinate(QPointF(100, 80));
    QAction other(QStringLiteral("Something Else"));
    EXPECT_FALSE(w.map_ContextualMenuAction(&other));
    EXPECT_TRUE(w.Pins.isEmpty());
    QMenu menu;
    // Built at (0, 0), yet the pin lands at (100, 80), where the mouse was last seen.
    w.map_ConstructContextualMenu(&menu, 0, 0);
    w.map_ContextualMenuAction(menu.actions().first());
    expectOnePinOnBoth(w);
    EXPECT_TRUE(near(w.Pins.first()->coordinate(), there));
    // The pin is draggable on both maps.
    EXPECT_TRUE(mainMap()->isDraggable(w.Pins.first()));
    EXPECT_TRUE(bigMap()->isDraggable(w.Pins.first()));
}

TEST_F(MapTest, AddPinOnTheMainMapCancelsTheArmedPlacement)
{
    Window1 &w = openWindow();
    mainMap()->setCenterCoordinate({48.85826, 2.2944990543196795}, false);
    bigMap()->setCenterCoordinate({10, 10}, false);
    settle(20);
    // Off, so the request awaited below can only come from the button's own lookup.
    w.candoreverse = false;
    // If the button left this set, the next region change of either map would replace the new pin
    // with one at that map's centre.
    w.canaddpin = true;
    w.addpin->click();
    EXPECT_FALSE(w.canaddpin);
    expectOnePinOnBoth(w);
    EXPECT_TRUE(near(w.Pins.first()->coordinate(), {48.85826, 2.2944990543196795}));
    settle(50);
    // The large map keeps its own centre.
    EXPECT_TRUE(near(bigMap()->centerCoordinate(), {10, 10}, 1e-5));
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitForAnswers());
    EXPECT_EQ(text(w.gpscountry), "France");
    // A second press replaces the pin.
    PointAnnotation *old = w.Pins.first();
    w.addpin_Pressed();
    expectOnePinOnBoth(w);
    EXPECT_NE(w.Pins.first(), old);
}

// Differs from the main map's button in one point: this one brings the other map to the new pin,
// while the main map's button leaves the large map where it is.
TEST_F(MapTest, AddPinOnTheLargeMapCentresTheMainMap)
{
    Window1 &w = openWindow();
    mainMap()->setCenterCoordinate({10, 10}, false);
    bigMap()->setCenterCoordinate({46.5621003, 8.5548717}, false);
    settle(20);
    w.canaddpin = true;
    bigWindow()->addpin->click();
    EXPECT_FALSE(w.canaddpin);
    expectOnePinOnBoth(w);
    EXPECT_TRUE(near(w.Pins.first()->coordinate(), {46.5621003, 8.5548717}));
    // Lets the centring of the main map take effect before its position is read.
    settle(50);
    EXPECT_TRUE(near(mainMap()->centerCoordinate(), {46.5621003, 8.5548717}, 1e-5));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_NEAR(queryValue(geo.requests().first(), "lon").toDouble(), 8.5548717, 1e-6);
}

TEST_F(MapTest, CenterWithoutAPinDoesNothing)
{
    Window1 &w = openWindow();
    for (QPushButton *center : {w.centermap, bigWindow()->centermap}) {
        // Watches the main map for both buttons. Without a pin there is nothing to centre on, so
        // not even a change to the same region may be reported.
        QSignalSpy changes(mainMap(), &MapView::regionChanged);
        const auto before = mainMap()->region();
        center->click();
        settle(50);
        EXPECT_FALSE(w.canaddpin);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(mainMap()->region(), before);
    }
    // The direct call must not arm a placement either, or the next move of a map would create a
    // pin.
    w.centerthemap(true);
    EXPECT_FALSE(w.canaddpin);
}

TEST_F(MapTest, CenterWithAPinZoomsAndReplacesIt)
{
    Window1 &w = openWindow();
    w.addpin_Pressed();
    PointAnnotation *old = w.Pins.first();
    const Coordinate at = old->coordinate();
    // Half a degree away from the pin, so that centring has something to do. The settling lets
    // this move's region change pass before the placement is armed.
    mainMap()->setCenterCoordinate({at.latitude + 0.5, at.longitude}, false);
    settle(20);
    w.centermap->click();
    // The press only arms the placement. The pin is replaced once the region change arrives, which
    // is why another object is expected below.
    EXPECT_TRUE(w.canaddpin);
    ASSERT_TRUE(waitForPlacement());
    settle();
    expectOnePinOnBoth(w);
    EXPECT_NE(w.Pins.first(), old);
    EXPECT_TRUE(near(w.Pins.first()->coordinate(), at, 1e-5));
    // The map opens at a latitude span of about 0.0214, so a value below 0.01 shows that it has
    // zoomed in.
    EXPECT_LT(mainMap()->region().span.latitudeDelta, 0.01);
}

TEST_F(MapTest, RemovePinsTakesThePinOffBothMaps)
{
    Window1 &w = openWindow();
    w.removepins(); // nothing to do
    w.addpin_Pressed();
    expectOnePinOnBoth(w);
    w.removepins();
    EXPECT_TRUE(w.Pins.isEmpty());
    EXPECT_TRUE(mainMap()->annotations().isEmpty());
    EXPECT_TRUE(bigMap()->annotations().isEmpty());
}

TEST_F(MapTest, EachMapTypeSelectorChangesOnlyItsMap)
{
    Window1 &w = openWindow();
    // Segment 0 is Standard and segment 1 is Satellite. Both maps open as Hybrid, so each click
    // makes a visible change, and the other map's type shows that it was left alone.
    w.maptype->segment(0)->click();
    EXPECT_EQ(mainMap()->mapType(), tavelin::MapType::Standard);
    EXPECT_EQ(bigMap()->mapType(), tavelin::MapType::Hybrid);
    bigWindow()->maptype->segment(1)->click();
    EXPECT_EQ(bigMap()->mapType(), tavelin::MapType::Satellite);
    EXPECT_EQ(mainMap()->mapType(), tavelin::MapType::Standard);
    EXPECT_EQ(bigWindow()->maptype->segmentCount(), 3);
    EXPECT_EQ(bigWindow()->maptype->selectedSegmentIndex(), 1);
    EXPECT_EQ(w.maptype->font().pixelSize(), 14);
    EXPECT_EQ(bigWindow()->maptype->font().pixelSize(), 12);
}

TEST_F(MapTest, ToggleShowsAndHidesTheLargeMap)
{
    Window1 &w = openWindow();
    bigmap *bw = bigWindow();
    w.PushButton2->click();
    EXPECT_TRUE(bw->isVisible());
    EXPECT_TRUE(bigmapIsShowing());
    w.PushButton2->click();
    EXPECT_FALSE(bw->isVisible());
    EXPECT_FALSE(bigmapIsShowing());
    w.PushButton2->click();
    EXPECT_TRUE(bw->isVisible());
    EXPECT_FALSE(bw->isMinimized());
    // Minimised by the user: the next press shows it again.
    bw->showMinimized();
    // Qt still counts a minimised window as visible, so the toggle cannot go by isVisible() alone:
    // it would hide the window where it has to show it.
    EXPECT_FALSE(bigmapIsShowing());
    w.PushButton2->click();
    EXPECT_TRUE(bw->isVisible());
    EXPECT_FALSE(bw->isMinimized());
    EXPECT_TRUE(bigmapIsShowing());
}

// Every press alternates: a hide leaves nothing for the window system to
// minimise later, so that the next press finds the window on screen.
TEST_F(MapTest, EveryPressOfTheToggleAlternates)
{
    Window1 &w = openWindow();
    bigmap *bw = bigWindow();
    for (int press = 1; press <= 9; ++press) {
        SCOPED_TRACE(press);
        // Odd presses show the window and even ones hide it.
        const bool shows = press % 2 == 1;
        w.PushButton2->click();
        // Gives a minimise that is still waiting the chance to happen before the state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(bw->isVisible(), shows);
        EXPECT_EQ(bigmapIsShowing(), shows);
        EXPECT_FALSE(bw->windowState() & Qt::WindowMinimized);
        EXPECT_FALSE(bw->isMinimized());
    }
}

TEST_F(MapTest, TheUserCannotCloseTheLargeMap)
{
    Window1 &w = openWindow();
    bigmap *bw = bigWindow();
    w.PushButton2_Pressed();
    ASSERT_TRUE(bw->isVisible());
    // As the window system sends it.
    QCloseEvent fromSystem;
    // Qt marks events from the window system as spontaneous. The mark is what sets this close
    // apart from the program's own close() further down.
    QSpontaneKeyEvent::setSpontaneous(&fromSystem);
    // notify() keeps the mark, while sendEvent() would clear it before delivery.
    QCoreApplication::instance()->notify(bw, &fromSystem);
    // The close is refused and yet the window goes out of sight: it is only hidden, and the object
    // stays for the next press of the toggle.
    EXPECT_FALSE(fromSystem.isAccepted());
    EXPECT_FALSE(bw->isVisible());
    EXPECT_FALSE(bigmapIsShowing());
    EXPECT_EQ(w.thebigmapwindow, bw);
    w.PushButton2_Pressed();
    EXPECT_TRUE(bw->isVisible());
    // The program's own close (at exit) closes it.
    EXPECT_TRUE(bw->close());
    EXPECT_FALSE(bw->isVisible());
}

// Both maps open at their span and take the zoom span, each at the size it
// is shown at; the large map is hidden when its regions are set.
TEST_F(MapTest, BothMapsShowTheirSpansAtTheSizeTheyAreShownAt)
{
    const tavelin::CoordinateSpan opening{0.0213936, 0.0441409};
    {
        // The inner block ends this reference before reset() takes the window away, and frees the
        // name for the second window.
        Window1 &w = openWindow();
        expectSpan(mainMap(), opening, "main map at opening");
        w.PushButton2_Pressed();
        settle();
        ASSERT_TRUE(bigWindow()->isVisible());
        expectSpan(bigMap(), opening, "large map at opening");
    }
    window.reset();
    Window1 &w = openWindow();
    w.centerbothmaps(48.8566, 2.3522);
    w.zoomtoregion();
    ASSERT_TRUE(waitForPlacement());
    settle();
    const tavelin::CoordinateSpan zoomed{w.latdelta, w.longdelta};
    expectSpan(mainMap(), zoomed, "main map zoomed");
    w.PushButton2_Pressed(); // first shown after the photo
    settle();
    // The zoom was set while the map was hidden. Once shown, it has to fit the span to its real
    // size and not to the one it had before.
    expectSpan(bigMap(), zoomed, "large map zoomed while hidden");
    EXPECT_EQ(bigMap()->size(), bigWindow()->map->size());

    // Shown, both maps zoom together; the placement's centring that follows
    // the first map's zoom does not cut the other's short.
    for (MapView *m : {mainMap(), bigMap()})
        m->setRegion({{46.5, 8.5}, opening}, false);
    // Both maps are back at the opening span, so the zoom that follows is a real change. Their
    // region changes run out here while nothing is armed.
    settle();
    w.zoomtoregion();
    ASSERT_TRUE(waitForPlacement());
    settle();
    expectSpan(mainMap(), zoomed, "main map zoomed again");
    expectSpan(bigMap(), zoomed, "large map zoomed while shown");
}

TEST_F(MapTest, LargeMapResizeCentresAddPin)
{
    openWindow();
    bigmap *bw = bigWindow();
    bw->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bw->addpin->x(), 356);
    // A change of height alone is a resize too.
    const std::pair<int, int> cases[] = {{796, 350}, {700, 302}, {1000, 452}, {797, 350}, {796, 350}};
    for (const auto &[width, left] : cases) {
        bw->resize(width, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(bw->addpin->x(), left) << "width " << width;
    }
    // The map grows with the window; "Center" keeps its distance to the right edge.
    bw->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(bw->map->width(), 1000);
    // The growth is added to the opening sizes: 136 more in height takes the map from 502 to 638,
    // and 204 more in width moves the button from 550 to 754.
    EXPECT_EQ(bw->map->height(), 502 + 136);
    EXPECT_EQ(bw->centermap->x(), 550 + 204);
}

// The maps cannot draw beyond about 85 degrees of latitude; a photo taken
// further north or south keeps its own coordinates in the fields, the pin and
// the place request.
TEST_F(MapTest, PhotoBeyondWhatTheMapDrawsKeepsItsCoordinates)
{
    // The reference letter gives the sign, so 90 with "S" is shown as "-90". The shown text also
    // serves as the expected number for the pin and the request.
    const struct {
        double latitude;
        const char *ref;
        const char *shown;
    } cases[] = {{89.9, "N", "89.9"}, {90, "S", "-90"}, {86.5, "S", "-86.5"}};
    for (const auto &c : cases) for (const bool bigFirst : {false, true}) {
        SCOPED_TRACE(c.shown);
        SCOPED_TRACE(bigFirst ? "the large map places the pin" : "the main map places the pin");
        fixtures::PhotoSpec spec;
        spec.latitude = c.latitude;
        spec.latitudeRef = c.ref;
        spec.longitude = 179.5;
        spec.longitudeRef = "W";
        const QString p = fixtures::makePhoto(dir.path(), "polar.jpg", spec);
        Window1 &w = openWindow();
        const int r = w.PhotoList->rowCount();
        w.PhotoList->insertRow(r);
        w.PhotoList->setItem(r, 2, new QTableWidgetItem(p));
        w.PhotoList->setItem(r, 3, new QTableWidgetItem("polar.jpg"));
        const int before = geo.requestCount();
        // Reads the photo of this row, fills the fields and arms the placement that is awaited
        // below.
        w.getgpsinfo(r);
        EXPECT_TRUE(w.candoreverse); // no stored place: the pin's position is geocoded
        // Emitting the large map's change at once makes it the one that places the pin, before the
        // main map's own change comes through the event loop.
        if (bigFirst)
            emit bigMap()->regionChanged(false);
        ASSERT_TRUE(waitForPlacement());
        ASSERT_TRUE(waitForRequests(before + 1));
        ASSERT_TRUE(waitForAnswers());
        EXPECT_EQ(text(w.gpslatitude), c.shown);
        EXPECT_EQ(text(w.gpslongitude), "-179.5");
        ASSERT_EQ(w.Pins.size(), 1);
        // Compared exactly and not with a tolerance: the pin has to carry the photo's own number,
        // since a position read back from the map's centre would stop near 85 degrees.
        EXPECT_EQ(w.Pins.first()->coordinate().latitude, std::stod(c.shown));
        EXPECT_EQ(queryValue(geo.requests().last(), "lat").toDouble(), std::stod(c.shown));
        window.reset();
    }
}
