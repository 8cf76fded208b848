/*
 * Tests the map widget and its tile loader through real Qt events, painted images and a local HTTP
 * server. The first fixture gives each test a shown 400 x 300 map without tile sources, for
 * regions, gestures, pins and menus. The tile tests start a fake server whose tiles have one
 * colour per layer, paint a map to make it request tiles, wait until the loader is idle and then
 * look at the pixels or at the requests. Changes of region are reported later from the event loop,
 * so the tests wait on signal spies. Loaders are created before the maps that use them and outlive
 * them.
 */
#include "platform/mapview/mapview.h"
#include "support/fakehttpserver.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QBuffer>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tavelin;

namespace {

// The three layers have colours far apart, so a pixel shows which layer it came from even with the
// tolerance used by near().
const QColor kStandardColour(0, 200, 0);
const QColor kImageryColour(0, 0, 220);
const QColor kLabelColour(230, 0, 0);

// The buffer writes straight into the byte array, so the encoded picture is complete in it once
// save returns.
QByteArray png(const QImage &img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QByteArray solidTile(const QColor &c)
{
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(c);
    return png(img);
}

// Labels: transparent, with an opaque band across the top half.
QByteArray labelTile()
{
    // The alpha channel is needed so that the lower half stays see-through and the imagery under
    // the labels can be found in the painted map.
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(0, 0, 256, 128, kLabelColour);
    return png(img);
}

TileSource sourceFor(const QString &base)
{
    // The standard template has x before y; the other two have y before x. The first path segment
    // names the layer, and the fake server picks its answer by it.
    return {base + "/std/{z}/{x}/{y}.png", base + "/sat/{z}/{y}/{x}", base + "/lab/{z}/{y}/{x}", "Std attribution",
            "Sat attribution"};
}

bool near(const QColor &a, const QColor &b, int tol = 6)
{
    // Each channel is compared on its own, so a colour may be off by the tolerance in all three at
    // once and still count as near.
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// Looks at every step-th pixel in both directions, so the result counts samples and not pixels: a
// 300 x 200 image with step 2 gives at most 150 x 100 = 15000.
int countNear(const QImage &img, const QColor &c, int tol = 6, int step = 2)
{
    int n = 0;
    for (int y = 0; y < img.height(); y += step)
        for (int x = 0; x < img.width(); x += step)
            n += near(img.pixelColor(x, y), c, tol) ? 1 : 0;
    return n;
}

void sendWheel(QWidget *w, QPointF pos, int delta)
{
    // The delta goes in as the angle, where 120 is one notch of a usual mouse wheel. The event is
    // sent directly, so the map has handled it by the time this returns.
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

const Coordinate kParis{48.8566, 2.3522};

// A map without tiles for the geometry and gesture tests.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setRegion({kParis, {0.0213936, 0.0441409}}, false);
        // Lets the report of this first region change go out before a test attaches its spy;
        // otherwise that spy would count one report too many.
        QTest::qWait(20);
    }
    // The order of the two members matters: they are destroyed in reverse, so the map goes before
    // the loader it points to. The empty source and empty cache path leave the map without tiles.
    TileLoader loader{TileSource{}, QString()};
    MapView view{&loader};
};

void expectNear(const Coordinate &a, const Coordinate &b, double tol, const char *what = "")
{
    EXPECT_NEAR(a.latitude, b.latitude, tol) << what;
    EXPECT_NEAR(a.longitude, b.longitude, tol) << what;
}

} // namespace

// ---------------------------------------------------------------- region

TEST_F(MapViewTest, RegionRoundTrip)
{
    struct Case {
        Coordinate center;
        CoordinateSpan span;
    };
    // The rows cover the southern half, a high latitude where Mercator stretches distances about
    // 2.9 times, and centres on both sides of the date line, where a longitude span runs across
    // 180 degrees.
    const Case cases[] = {
        {kParis, {0.0213936, 0.0441409}},
        {kParis, {0.0013371, 0.0027588}},
        {{-33.8688, 151.2093}, {0.05, 0.05}},
        {{69.6492, 18.9553}, {0.5, 0.2}},
        {{0.0, 179.9999}, {1.0, 1.0}},
        {{10.0, -179.9}, {0.01, 2.0}},
    };
    for (const Case &c : cases) {
        view.setRegion({c.center, c.span}, false);
        const MapRegion r = view.region();
        expectNear(r.center, c.center, 1e-9, "centre");
        expectNear(view.centerCoordinate(), c.center, 1e-9, "centerCoordinate");
        // The whole span is shown; one side fits it exactly.
        EXPECT_GE(r.span.latitudeDelta, c.span.latitudeDelta * (1 - 1e-9));
        EXPECT_GE(r.span.longitudeDelta, c.span.longitudeDelta * (1 - 1e-9));
        // The view seldom has the shape of the span, so one direction has to show more than was
        // asked. Which one fits exactly depends on that shape, so either is accepted.
        const bool latFits = std::fabs(r.span.latitudeDelta / c.span.latitudeDelta - 1) < 1e-6;
        const bool lonFits = std::fabs(r.span.longitudeDelta / c.span.longitudeDelta - 1) < 1e-6;
        EXPECT_TRUE(latFits || lonFits) << r.span.latitudeDelta << " x " << r.span.longitudeDelta;
        // Setting what was read back changes nothing.
        view.setRegion(r, false);
        expectNear(view.region().center, r.center, 1e-9);
        // The tolerance is relative to the span, since the rows range from thousandths of a degree
        // to several degrees.
        EXPECT_NEAR(view.region().span.longitudeDelta, r.span.longitudeDelta, r.span.longitudeDelta * 1e-6);
    }
}

TEST_F(MapViewTest, CenterKeepsScaleAndBadValuesAreIgnored)
{
    const double zoom = view.zoomLevel();
    view.setCenterCoordinate({46.56, 8.55}, false);
    expectNear(view.centerCoordinate(), {46.56, 8.55}, 1e-9);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), zoom);
    // A centre that is not a number makes the whole call count for nothing, even though the span
    // is usable.
    view.setRegion({{std::nan(""), 1.0}, {1, 1}}, false);
    expectNear(view.centerCoordinate(), {46.56, 8.55}, 1e-9);
    view.setRegion({{1.0, 2.0}, {-1, std::nan("")}}, false); // no span: only the centre moves
    expectNear(view.centerCoordinate(), {1.0, 2.0}, 1e-9);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), zoom);
    view.setRegion({{89.9, 400.0}, {0.01, 0.01}}, false); // beyond the projection: clamped, no failure
    // Web Mercator ends near 85.051 degrees, so 89.9 must be pulled back to there. The longitude
    // is wrapped instead of clamped: 400 - 360 = 40.
    EXPECT_LE(view.centerCoordinate().latitude, 85.06);
    EXPECT_NEAR(view.centerCoordinate().longitude, 40.0, 1e-9);
}

TEST_F(MapViewTest, RegionChangedAfterProgrammaticChanges)
{
    QSignalSpy spy(&view, &MapView::regionChanged);
    view.setCenterCoordinate({46.0, 8.0}, false);
    view.setRegion({{46.1, 8.1}, {0.01, 0.01}}, false);
    EXPECT_EQ(spy.count(), 0) << "reported from the event loop, not inside the call";
    ASSERT_TRUE(spy.wait(1000));
    // The extra wait would let a second report arrive, so the count of one below means that both
    // changes really were merged.
    QTest::qWait(20);
    ASSERT_EQ(spy.count(), 1); // both changes of one turn in one report
    // The first argument of the signal tells whether the change was animated.
    EXPECT_FALSE(spy.at(0).at(0).toBool());

    spy.clear();
    view.setRegion({kParis, {0.0013371, 0.0027588}}, true);
    EXPECT_TRUE(view.isAnimating());
    ASSERT_TRUE(spy.wait(2000));
    // The animation passes through many regions but reports once, at its end; by then
    // isAnimating() is already false.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(view.isAnimating());
    expectNear(view.centerCoordinate(), kParis, 1e-9);
    // The width decides the scale here. 0.0027588 degrees over 400 pixels is 6.9e-6 per pixel,
    // while 0.0013371 degrees of latitude, divided by cos(48.86°) and spread over 300 pixels,
    // needs 6.8e-6. The longitude span is therefore the one that comes back.
    EXPECT_NEAR(view.region().span.longitudeDelta, 0.0027588, 1e-4);

    // An animation interrupted by a change without animation reports that one.
    spy.clear();
    view.setRegion({{46.0, 8.0}, {0.05, 0.05}}, true);
    view.setCenterCoordinate({45.0, 7.0}, false);
    ASSERT_TRUE(spy.wait(1000));
    // Waits on after the first report, so that a late one from the abandoned animation would be
    // counted as well.
    QTest::qWait(500);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    expectNear(view.centerCoordinate(), {45.0, 7.0}, 1e-9);
}

TEST_F(MapViewTest, HiddenMapStillChangesAndReports)
{
    // This map is never shown or painted, so an animated change must finish without relying on
    // paint events.
    MapView hidden(&loader);
    QSignalSpy spy(&hidden, &MapView::regionChanged);
    hidden.setRegion({kParis, {0.01, 0.02}}, true);
    ASSERT_TRUE(spy.wait(2000));
    expectNear(hidden.centerCoordinate(), kParis, 1e-9);
}

namespace {
// The view shows at least the span, and one side of it exactly.
void expectShowsSpan(const MapRegion &r, const CoordinateSpan &span, const char *what)
{
    EXPECT_GE(r.span.latitudeDelta, span.latitudeDelta * (1 - 1e-6)) << what;
    EXPECT_GE(r.span.longitudeDelta, span.longitudeDelta * (1 - 1e-6)) << what;
    // At least one side must match exactly; a map that shows too much in both directions would
    // pass the two checks above but fail here.
    const bool latFits = std::fabs(r.span.latitudeDelta / span.latitudeDelta - 1) < 1e-6;
    const bool lonFits = std::fabs(r.span.longitudeDelta / span.longitudeDelta - 1) < 1e-6;
    EXPECT_TRUE(latFits || lonFits) << what << ": " << r.span.latitudeDelta << " x " << r.span.longitudeDelta;
}
} // namespace

// A region asked of a map in a window not shown yet (the map has no size of
// its own) gives that span at the size the map is shown at, and keeps it
// when the window is resized, until the user zooms.
TEST_F(MapViewTest, SpanAskedBeforeTheMapHasItsSizeHoldsAtTheShownSize)
{
    const CoordinateSpan span{0.0213936, 0.0441409};
    // The three rows set the region at once, let an animation end before the window is shown, and
    // show the window in the middle of one.
    const struct {
        bool animated;
        int waitBeforeShow; // 0: shown while the animation runs
        const char *what;
    } cases[] = {{false, 20, "at once"}, {true, 450, "animated"}, {true, 0, "shown during the animation"}};
    for (const auto &c : cases) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the map to the layout makes it a child of the window, which deletes it at the end
        // of each round.
        auto *map = new MapView(&loader);
        layout->addWidget(map);
        window.resize(453, 270);
        // Called before the layout has given the map its place, so a scale worked out now fits the
        // wrong size. The map has to remember the span and apply it again when it is resized.
        map->setRegion({kParis, span}, c.animated);
        QTest::qWait(c.waitBeforeShow);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(450);
        ASSERT_EQ(map->size(), QSize(453, 270));
        expectNear(map->centerCoordinate(), kParis, 1e-9, c.what);
        expectShowsSpan(map->region(), span, c.what);

        // The width doubles but the height grows by 400 / 270, about 1.48. The height is the tight
        // side at both sizes, so the scale has to follow it and not the width.
        window.resize(906, 400);
        QTest::qWait(20);
        expectShowsSpan(map->region(), span, c.what);
    }

    // Once the user has zoomed, a resize keeps the scale.
    view.setShowsZoomControls(true);
    QSignalSpy spy(&view, &MapView::regionChanged);
    QTest::mouseClick(view.findChild<QToolButton *>("zoomIn"), Qt::LeftButton);
    // The button zooms with an animation, so the level may be read only after its report; reading
    // it earlier would give a value on the way.
    ASSERT_TRUE(spy.wait(2000));
    const double zoom = view.zoomLevel();
    view.resize(600, 500);
    QTest::qWait(20);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), zoom);
}

// Centring the map while it zooms keeps the zoom it was going to, not the
// one it had reached.
TEST_F(MapViewTest, CentringDuringAZoomKeepsTheZoomsEnd)
{
    const CoordinateSpan zoomed{0.0013371, 0.0027588};
    view.setRegion({kParis, zoomed}, false);
    // The region is set once without animation just to learn the level it leads to. The map then
    // goes back, so that the animated call has some way to travel.
    const double wanted = view.zoomLevel();
    view.setRegion({kParis, {0.0213936, 0.0441409}}, false);
    view.setRegion({kParis, zoomed}, true);
    ASSERT_TRUE(view.isAnimating());
    view.setCenterCoordinate({46.56, 8.55}, false); // before the zoom has gone anywhere
    expectNear(view.centerCoordinate(), {46.56, 8.55}, 1e-9);
    EXPECT_NEAR(view.zoomLevel(), wanted, 1e-9);
}

TEST_F(MapViewTest, DragPansAndReports)
{
    QSignalSpy spy(&view, &MapView::regionChanged);
    const QPoint from(200, 150), to(260, 190);
    // The place under the mouse at the press must be under the mouse again at the release.
    // Comparing it at the end checks the distance and direction of the pan together.
    const Coordinate grabbed = view.convertPointToCoordinate(from);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&view, QPoint(230, 170));
    QTest::mouseMove(&view, to);
    EXPECT_EQ(spy.count(), 0) << "reported when the drag ends";
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    expectNear(view.convertPointToCoordinate(to), grabbed, 1e-9);

    // A click without moving is no change.
    spy.clear();
    // Press and release at one point must not count as a drag, or every click on the map would
    // report a new region.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(MapViewTest, WheelZoomsAroundTheMouse)
{
    QSignalSpy spy(&view, &MapView::regionChanged);
    const QPointF at(120, 80);
    const Coordinate under = view.convertPointToCoordinate(at);
    const double zoom = view.zoomLevel();
    sendWheel(&view, at, 120);
    // One notch of 120 is half a level and takes effect at once. The later -240 is a whole level
    // down, from +0.5 to -0.5 against the start.
    EXPECT_NEAR(view.zoomLevel(), zoom + 0.5, 1e-9);
    // Zooming moves the centre so that the place under the mouse stays where it is; zooming around
    // the middle of the view would fail here.
    expectNear(view.convertPointToCoordinate(at), under, 1e-9);
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    sendWheel(&view, at, -240);
    EXPECT_NEAR(view.zoomLevel(), zoom - 0.5, 1e-9);
    ASSERT_TRUE(spy.wait(1000));

    spy.clear();
    // With zooming disabled a wheel turn must change neither the level nor send a report.
    view.setZoomEnabled(false);
    sendWheel(&view, at, 120);
    QTest::qWait(50);
    EXPECT_NEAR(view.zoomLevel(), zoom - 0.5, 1e-9);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(MapViewTest, ZoomButtons)
{
    // The buttons exist as named children from the start and are merely hidden, so they can be
    // found before the controls are switched on.
    auto *in = view.findChild<QToolButton *>("zoomIn");
    auto *out = view.findChild<QToolButton *>("zoomOut");
    ASSERT_TRUE(in && out);
    EXPECT_FALSE(in->isVisible());
    view.setShowsZoomControls(true);
    EXPECT_TRUE(in->isVisible());
    EXPECT_TRUE(view.rect().contains(in->geometry()));
    QSignalSpy spy(&view, &MapView::regionChanged);
    const double zoom = view.zoomLevel();
    const Coordinate center = view.centerCoordinate();
    QTest::mouseClick(in, Qt::LeftButton);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    // A button moves a whole level, twice a wheel notch, and keeps the centre of the map in place.
    EXPECT_NEAR(view.zoomLevel(), zoom + 1, 1e-9);
    expectNear(view.centerCoordinate(), center, 1e-9);
    QTest::mouseClick(out, Qt::LeftButton);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_NEAR(view.zoomLevel(), zoom, 1e-9);
}

TEST_F(MapViewTest, PointAndCoordinateAreInverse)
{
    // The last point lies outside the widget. The conversion must work there too, as a drag can
    // leave the view.
    const QPointF points[] = {{0, 0}, {399, 299}, {200, 150}, {17.5, 250.25}, {-50, 400}};
    for (const QPointF &pt : points) {
        const QPointF back = view.convertCoordinateToPoint(view.convertPointToCoordinate(pt));
        EXPECT_NEAR(back.x(), pt.x(), 1e-6);
        EXPECT_NEAR(back.y(), pt.y(), 1e-6);
    }
    const QPointF c = view.convertCoordinateToPoint(view.centerCoordinate());
    EXPECT_NEAR(c.x(), 200, 1e-6);
    EXPECT_NEAR(c.y(), 150, 1e-6);
    // North is up, east is right.
    const Coordinate topLeft = view.convertPointToCoordinate({0, 0});
    EXPECT_GT(topLeft.latitude, kParis.latitude);
    EXPECT_LT(topLeft.longitude, kParis.longitude);
    // Across the date line the nearer side is used.
    view.setCenterCoordinate({0, 179.999}, false);
    // The point lies 0.002 degrees east of the centre. The view is 0.0441409 degrees wide over 400
    // pixels, so it belongs about 18 pixels to the right, near x = 218; taken the long way round
    // it would be far off to the left.
    const QPointF east = view.convertCoordinateToPoint({0, -179.999});
    EXPECT_GT(east.x(), 200);
    EXPECT_LT(east.x(), 400);
}

// ---------------------------------------------------------------- pins

TEST_F(MapViewTest, AnnotationsOnTwoMaps)
{
    MapView other(&loader);
    auto *pin = new PointAnnotation(kParis);
    view.addAnnotation(pin);
    // Adding a pin twice must leave one entry, as the next check shows.
    view.addAnnotation(pin);
    other.addAnnotation(pin);
    EXPECT_EQ(view.annotations(), QList<PointAnnotation *>{pin});
    EXPECT_EQ(other.annotations(), QList<PointAnnotation *>{pin});
    EXPECT_FALSE(view.isDraggable(pin)); // no provider: not draggable
    pin->setCoordinate({46.0, 8.0});
    // The maps keep a pointer to the pin and not a copy, so a change made to it shows through
    // both.
    EXPECT_EQ(other.annotations().at(0)->coordinate(), (Coordinate{46.0, 8.0}));
    view.removeAnnotation(pin);
    EXPECT_TRUE(view.annotations().isEmpty());
    EXPECT_EQ(other.annotations().size(), 1);
    view.removeAnnotation(pin); // not there: nothing happens
    // The test owns the pin, and deleting it must take it off the second map, where it was still
    // listed.
    delete pin;
    EXPECT_TRUE(other.annotations().isEmpty());
    other.grab(); // paints without the deleted pin
}

TEST_F(MapViewTest, PinIsDrawnAtItsCoordinate)
{
    // The pin is placed by pixel so that its tip is known to be at (100, 200). It lives on the
    // stack and goes before the fixture's map, which must then let go of it.
    PointAnnotation pin(view.convertPointToCoordinate({100, 200}));
    const QImage before = view.grab().toImage();
    view.addAnnotation(&pin);
    const QImage after = view.grab().toImage();
    // The grabbed image is in device pixels, so widget positions are multiplied by this ratio
    // before a pixel is read.
    const double dpr = after.devicePixelRatio();
    // The pin's head is above its tip.
    const QPoint head = (QPointF(100, 200 - 22) * dpr).toPoint();
    EXPECT_NE(before.pixelColor(head), after.pixelColor(head));
    EXPECT_GT(after.pixelColor(head).red(), 180);
    // A spot far from the pin must stay the same, so the difference above comes from the pin and
    // not from a repaint of the whole map.
    const QPoint away = (QPointF(300, 100) * dpr).toPoint();
    EXPECT_EQ(before.pixelColor(away), after.pixelColor(away));
}

TEST_F(MapViewTest, DraggingAPin)
{
    // The provider decides for each pin whether it can be dragged; without one, as in the test of
    // two maps, a pin is not draggable.
    view.setAnnotationViewProvider([](MapView &, PointAnnotation &) { return PinView{true}; });
    PointAnnotation pin(view.centerCoordinate());
    view.addAnnotation(&pin);
    ASSERT_TRUE(view.isDraggable(&pin));
    QSignalSpy drag(&view, &MapView::annotationDragStateChanged);
    QSignalSpy region(&view, &MapView::regionChanged);
    const Coordinate mapCenter = view.centerCoordinate();

    const QPoint grab(200, 150 - 25); // on the head
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(&view, grab + QPoint(10, 5));
    QTest::mouseMove(&view, grab + QPoint(40, 30));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, grab + QPoint(40, 30));

    // The pin keeps its distance from the mouse. It was gripped 25 pixels above its tip and moved
    // by (40, 30), so the tip goes from (200, 150) to (240, 180), although the mouse ends at (240,
    // 155).
    const Coordinate dropped = view.convertPointToCoordinate(QPointF(240, 180));
    expectNear(pin.coordinate(), dropped, 1e-9);
    using S = DragState;
    // Each pair is the new state followed by the old one, in the order of the signal's arguments.
    // Two mouse moves give a single change to Dragging, because changes of state are reported and
    // not movements.
    const std::pair<S, S> expected[] = {{S::Starting, S::None}, {S::Dragging, S::Starting}, {S::Ending, S::Dragging},
                                        {S::None, S::Ending}};
    ASSERT_EQ(drag.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(drag.at(i).at(0).value<PointAnnotation *>(), &pin);
        EXPECT_EQ(drag.at(i).at(1).value<DragState>(), expected[i].first) << i;
        EXPECT_EQ(drag.at(i).at(2).value<DragState>(), expected[i].second) << i;
    }
    expectNear(drag.at(3).at(3).value<Coordinate>(), dropped, 1e-9);
    // The map itself did not move.
    QTest::qWait(30);
    // A drag that starts on a draggable pin must not also pan the map under it.
    EXPECT_EQ(region.count(), 0);
    expectNear(view.centerCoordinate(), mapCenter, 1e-12);

    // Escape during a drag puts the pin back.
    drag.clear();
    // The pin has moved, so its head is looked up again from its present coordinate.
    const QPoint head2 = view.convertCoordinateToPoint(pin.coordinate()).toPoint() - QPoint(0, 25);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, head2);
    QTest::mouseMove(&view, head2 + QPoint(30, 30));
    QTest::keyClick(&view, Qt::Key_Escape);
    expectNear(pin.coordinate(), dropped, 1e-9);
    // A cancelled drag also has four changes: Starting, Dragging, Canceling, None. The coordinate
    // is already restored when the key press returns.
    ASSERT_EQ(drag.count(), 4);
    EXPECT_EQ(drag.at(2).at(1).value<DragState>(), S::Canceling);
    EXPECT_EQ(drag.at(3).at(1).value<DragState>(), S::None);
    // The button is still down when Escape ends the drag. Its later release must be ignored and
    // not taken as a second drop.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, head2 + QPoint(30, 30));
    EXPECT_EQ(drag.count(), 4);
}

TEST_F(MapViewTest, PinNotDraggableMovesTheMapInstead)
{
    // An empty optional from the provider means that the pin cannot be dragged, just as when there
    // is no provider.
    view.setAnnotationViewProvider([](MapView &, PointAnnotation &) { return std::optional<PinView>(); });
    PointAnnotation pin(view.centerCoordinate());
    view.addAnnotation(&pin);
    QSignalSpy drag(&view, &MapView::annotationDragStateChanged);
    QSignalSpy region(&view, &MapView::regionChanged);
    const Coordinate before = pin.coordinate();
    const QPoint grab(200, 125);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(&view, grab + QPoint(40, 30));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, grab + QPoint(40, 30));
    EXPECT_EQ(drag.count(), 0);
    // Panning moves the pin on the screen together with the map, but its coordinate stays the
    // same.
    EXPECT_EQ(pin.coordinate(), before);
    ASSERT_TRUE(region.wait(1000));
}

// Pins made as children of the map go with it, after its own parts: the map
// hears nothing of them then. One pin shown on a second map leaves that one
// too.
TEST(MapViewPins, PinsThatAreChildrenOfTheMapGoWithIt)
{
    TileLoader loader{TileSource{}, QString()};
    MapView other(&loader);
    auto *view = new MapView(&loader);
    // This pin is a child of the first map although both maps show it, so the lifetime of one map
    // decides when the other loses it.
    auto *shared = new PointAnnotation(Coordinate{48.8566, 2.3522}, view);
    for (int i = 0; i < 3; ++i)
        view->addAnnotation(new PointAnnotation(Coordinate{48.0 + i, 2.0}, view));
    view->addAnnotation(shared);
    other.addAnnotation(shared);
    view->grab();
    // QObject deletes the children after the map's own destructor has run. The pins therefore go
    // when the first map can no longer be told about it, while the second map still has to drop
    // the shared pin.
    delete view;
    EXPECT_TRUE(other.annotations().isEmpty());
    EXPECT_FALSE(other.grab().isNull());
}

TEST_F(MapViewTest, RemovingThePinWhileItIsDraggedIsSafe)
{
    view.setAnnotationViewProvider([](MapView &, PointAnnotation &) { return PinView{true}; });
    auto *pin = new PointAnnotation(view.centerCoordinate());
    view.addAnnotation(pin);
    int calls = 0;
    // The slot runs inside the signal, at the first change of state. It deletes the pin while the
    // map is still handling the mouse event, so the map may not use the pin after the signal
    // returns.
    QObject::connect(&view, &MapView::annotationDragStateChanged, &view, [&](PointAnnotation *a, DragState, DragState) {
        ++calls;
        view.removeAnnotation(a);
        delete a;
    });
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 125));
    QTest::mouseMove(&view, QPoint(240, 160));
    QTest::mouseMove(&view, QPoint(250, 170));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(250, 170));
    // The first report removed the pin, which ends the drag. The second move and the release must
    // find no drag and report nothing more.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(view.annotations().isEmpty());
}

// ---------------------------------------------------------------- menu and mouse

TEST_F(MapViewTest, MouseMovesAreReported)
{
    QSignalSpy spy(&view, &MapView::mouseMoved);
    QTest::mouseMove(&view, QPoint(33, 44));
    // The platform may deliver more than one move, so a minimum is checked and the last position
    // counts.
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toPoint(), QPoint(33, 44));
}

TEST_F(MapViewTest, ContextMenuHook)
{
    QPoint builtAt;
    QAction *added = nullptr;
    // The builder fills the menu and says by its return value whether it is to be shown. It is
    // given the position in the widget, not the one on the screen.
    view.setContextMenuBuilder([&](QMenu *menu, const QPoint &pos) {
        builtAt = pos;
        added = menu->addAction("Pin Location");
        return true;
    });
    QSignalSpy chosen(&view, &MapView::contextMenuActionTriggered);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(50, 60), view.mapToGlobal(QPoint(50, 60)));
    // The menu has to open without blocking: this call must return while the menu is visible, or
    // the checks after it would not be reached.
    QApplication::sendEvent(&view, &e);
    EXPECT_EQ(builtAt, QPoint(50, 60));
    auto *menu = view.findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Read by the map's name, not as an unnamed pop-up.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name), view.accessibleName());
    EXPECT_FALSE(view.accessibleName().isEmpty());
    ASSERT_NE(added, nullptr);
    // The menu is hidden before the action is triggered, the order in which Qt handles a choice.
    // The map must therefore not delete the menu while hiding it, as the action would go with it
    // and the signal would be lost.
    menu->hide();
    added->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<QAction *>(), added);
    // Gives the event loop a turn, so that a deletion put off until after the signal can take
    // place.
    QTest::qWait(20);
    EXPECT_EQ(view.findChild<QMenu *>(), nullptr) << "the menu is released after use";

    // A builder that declines shows nothing.
    view.setContextMenuBuilder([](QMenu *m, const QPoint &) {
        m->addAction("x");
        // The entry is added but the answer is no, so the menu must go away even though it is not
        // empty.
        return false;
    });
    QApplication::sendEvent(&view, &e);
    EXPECT_EQ(view.findChild<QMenu *>(), nullptr);
}

// ---------------------------------------------------------------- tiles

namespace {
class TileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The handler reads the fixture's fields at each request, so a test can switch to failing
        // answers while the server keeps running.
        server.setHandler([this](const FakeHttpServer::Request &req) {
            FakeHttpServer::Response r;
            r.contentType = "image/png";
            const QString path = req.url.path();
            if (failing)
                return failure;
            // Any path that is neither standard nor satellite gets the label tile.
            r.body = path.startsWith("/std/")   ? solidTile(kStandardColour)
                     : path.startsWith("/sat/") ? solidTile(kImageryColour)
                                                : labelTile();
            return r;
        });
    }

    // Standard tiles, each answered once the test calls release() while hold is set.
    void serveHeld(const bool &hold)
    {
        // Holds a reference to the caller's flag and reads it again at each request. The variable
        // must therefore live as long as requests can come in.
        server.setHandler([&hold](const FakeHttpServer::Request &) {
            FakeHttpServer::Response r;
            r.contentType = "image/png";
            r.body = solidTile(kStandardColour);
            r.held = hold;
            return r;
        });
    }

    // Two paints are needed: the first one asks for the tiles, and the second draws them once the
    // loader has nothing left to fetch. The wait uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QImage render(MapView &view, TileLoader &loader)
    {
        view.grab(); // asks for the visible tiles
        EXPECT_TRUE(QTest::qWaitFor([&] { return loader.isIdle(); }, 10000));
        return view.grab().toImage();
    }

    FakeHttpServer server;
    bool failing = false;
    FakeHttpServer::Response failure;
    TestDir cacheDir;
};
} // namespace

TEST_F(TileTest, ServedTilesAreDrawn)
{
    TileLoader loader(sourceFor(server.baseUrl()), cacheDir.path());
    MapView view(&loader);
    view.resize(300, 200);
    view.setRegion({kParis, {0.02, 0.04}}, false);
    view.setMapType(0);
    QImage img = render(view, loader);
    EXPECT_TRUE(near(img.pixelColor(img.width() / 2, img.height() / 2), kStandardColour));
    // countNear takes every second pixel both ways, so the full number is a quarter of the area.
    // For 300 x 200 that is 15000 samples, of which 12000 must be tile; the rest is left for what
    // is drawn over the map.
    EXPECT_GT(countNear(img, kStandardColour), 0.8 * (img.width() / 2) * (img.height() / 2));
    ASSERT_GT(server.requestCount(), 0);
    for (const auto &req : server.requests()) {
        // Map type 0 must ask for standard tiles and nothing else, as the other layers are not
        // shown.
        EXPECT_TRUE(req.url.path().startsWith("/std/")) << req.url.path().toStdString();
        EXPECT_TRUE(req.headers.value("user-agent").startsWith("Tavelin/"));
    }
    EXPECT_EQ(view.attributionText(), "Std attribution");
    // The attribution box sits in the bottom-right corner, over the tiles.
    EXPECT_FALSE(near(img.pixelColor(img.width() - 3, img.height() - 3), kStandardColour, 30));

    view.setMapType(1);
    img = render(view, loader);
    EXPECT_TRUE(near(img.pixelColor(150, 100), kImageryColour));
    // Type 1 is imagery alone; the labels appear with type 2, where both colours have to be found.
    EXPECT_EQ(countNear(img, kLabelColour), 0);
    EXPECT_EQ(view.attributionText(), "Sat attribution");

    view.setMapType(2); // imagery with the labels over it
    img = render(view, loader);
    EXPECT_GT(countNear(img, kImageryColour), 100);
    EXPECT_GT(countNear(img, kLabelColour), 100);

    // A second map on the same loader draws from memory: no new requests.
    const int before = server.requestCount();
    MapView second(&loader);
    second.resize(300, 200);
    // The second map takes over the region just shown, so it needs the same tiles and can draw
    // them in its first paint.
    second.setRegion(view.region(), false);
    second.setMapType(2);
    const QImage again = second.grab().toImage();
    EXPECT_GT(countNear(again, kLabelColour), 100);
    // Leaves time for a stray request to reach the server before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(TileTest, DiskCacheServesWhenTheServerIsGone)
{
    {
        TileLoader loader(sourceFor(server.baseUrl()), cacheDir.path());
        MapView view(&loader);
        view.resize(300, 200);
        view.setRegion({kParis, {0.02, 0.04}}, false);
        render(view, loader);
    }
    // The first loader is gone, and the tiles it kept in memory with it. The server now answers
    // with an error, so a green tile can come only from the shared cache folder.
    failing = true;
    failure.status = 500;
    TileLoader fresh(sourceFor(server.baseUrl()), cacheDir.path());
    MapView view(&fresh);
    view.resize(300, 200);
    view.setRegion({kParis, {0.02, 0.04}}, false);
    const QImage img = render(view, fresh);
    EXPECT_TRUE(near(img.pixelColor(150, 100), kStandardColour));
}

TEST_F(TileTest, GridWhereNoTileCanBeHad)
{
    struct Case {
        const char *what;
        FakeHttpServer::Response response;
    };
    FakeHttpServer::Response garbage;
    garbage.body = "this is not a picture";
    garbage.contentType = "image/png";
    FakeHttpServer::Response error;
    error.status = 500;
    error.body = "oops";
    FakeHttpServer::Response hang;
    hang.hangUp = true;
    FakeHttpServer::Response rawJunk;
    rawJunk.raw = "\x01\x02garbage\r\n\r\n";
    const Case cases[] = {{"garbage", garbage}, {"server error", error}, {"hang up", hang}, {"not HTTP", rawJunk}};
    failing = true;
    for (const Case &c : cases) {
        failure = c.response;
        // Each case has its own cache folder, so nothing kept from one can fill the map of
        // another.
        TestDir dir;
        TileLoader loader(sourceFor(server.baseUrl()), dir.path());
        QSignalSpy failed(&loader, &TileLoader::tileFailed);
        MapView view(&loader);
        view.resize(300, 200);
        view.setRegion({kParis, {0.02, 0.04}}, false);
        const QImage img = render(view, loader);
        // The loader must report the failure, as well as become idle, for each kind of bad answer.
        EXPECT_GT(failed.count(), 0) << c.what;
        EXPECT_EQ(countNear(img, kStandardColour), 0) << c.what;
        EXPECT_GT(countNear(img, QColor(0xEC, 0xE9, 0xE4), 1), 1000) << c.what;   // background
        // The grid lines are thin and could fall between the samples of every second pixel, so
        // here each pixel is looked at.
        EXPECT_GT(countNear(img, QColor(0xC4, 0xC0, 0xB8), 1, 1), 0) << c.what;      // grid lines
    }
}

TEST_F(TileTest, ServerDownOrNoTemplate)
{
    QTcpServer closed;
    // Listening on port 0 lets the system choose a free port. Closing it again leaves an address
    // where connections are refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    // The three sources are a server that is down, no templates at all, and a template that is not
    // an address. Each has to end in the plain grid with the loader idle.
    for (const TileSource &src : {sourceFor(base), TileSource{}, TileSource{"not a url {z}", "", "", "", ""}}) {
        TileLoader loader(src, QString());
        MapView view(&loader);
        view.resize(300, 200);
        view.setRegion({kParis, {0.02, 0.04}}, false);
        // Scale and compass are switched on so that they are painted without any tiles under them.
        view.setShowsScale(true);
        view.setShowsCompass(true);
        const QImage img = render(view, loader);
        EXPECT_GT(countNear(img, QColor(0xEC, 0xE9, 0xE4), 1), 1000);
        // Another paint does not ask again at once.
        view.grab();
        EXPECT_TRUE(loader.isIdle());
    }
}

namespace {
// The level and place of a tile the server was asked for ("/std/14/8300/5634.png").
struct Asked {
    int z, x, y;
    friend bool operator==(const Asked &, const Asked &) = default;
};
QList<Asked> askedTiles(const FakeHttpServer &server, int from = 0)
{
    QList<Asked> out;
    const auto requests = server.requests();
    for (qsizetype i = from; i < requests.size(); ++i) {
        // The example path splits into std, 14, 8300 and 5634.png and becomes {14, 8300, 5634}.
        // The layer name is not looked at, and the x before y order fits the standard template
        // alone.
        const QStringList p = requests[i].url.path().split('/', Qt::SkipEmptyParts);
        if (p.size() == 4)
            out.append({p[1].toInt(), p[2].toInt(), QString(p[3]).remove(".png").toInt()});
    }
    return out;
}
// Every standard tile of the level that meets the view is in memory.
void expectTilesInView(const MapView &view, const TileLoader &loader, int level)
{
    // The world position times 2^level, cut to a whole number, is the tile index. For longitude
    // 2.3522 at level 14 that is 182.3522 / 360 * 16384 = 8299.05, so tile 8299.
    const QPointF topLeft = mercator::toWorld(view.convertPointToCoordinate({0, 0})) * (1 << level);
    const QPointF bottomRight =
        mercator::toWorld(view.convertPointToCoordinate({view.width() - 1.0, view.height() - 1.0})) * (1 << level);
    // Both ends are included, and the corner is the last pixel rather than the width, so a tile
    // that merely touches the edge is not demanded. The loop expects a view that does not cross
    // the date line.
    for (int x = int(topLeft.x()); x <= int(bottomRight.x()); ++x)
        for (int y = int(topLeft.y()); y <= int(bottomRight.y()); ++y)
            EXPECT_NE(loader.cachedTile({TileLayer::Standard, level, x, y}), nullptr) << x << "," << y;
}
} // namespace

// A map that moves on to another level leaves nothing queued for the level
// it left: the four tiles already on their way arrive, the rest of that
// level is never asked for; the new level comes whole, each tile once.
TEST_F(TileTest, TilesOfALevelLeftBehindAreDropped)
{
    bool hold = true;
    serveHeld(hold);
    TileLoader loader(sourceFor(server.baseUrl()), QString());
    MapView view(&loader);
    view.resize(600, 400);
    view.setMapType(0);
    view.setRegion({kParis, {0.08, 0.16}}, false);
    view.grab();
    // The loader has at most four requests under way. Holding all four answers freezes it, so the
    // rest of the level has to wait in its queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 4; }, 5000));
    // Tiles come from the whole level nearest to the zoom: 12.4 would use level 12 and 12.6 level
    // 13.
    const int firstLevel = int(std::floor(view.zoomLevel() + 0.5));
    EXPECT_GT(loader.pendingCount(), 4); // more of that level waits behind them

    view.setRegion({kParis, {0.01, 0.02}}, false); // three levels closer
    view.grab();
    // The flag is cleared before the release, because the freed places are filled at once and
    // those new requests must be answered without being held.
    hold = false;
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.isIdle(); }, 10000));
    const int shownLevel = int(std::floor(view.zoomLevel() + 0.5));
    // The span shrank from 0.16 to 0.02 degrees, a factor of 8 = 2^3, hence three levels.
    ASSERT_EQ(shownLevel, firstLevel + 3);

    const QList<Asked> asked = askedTiles(server);
    // Exactly the four requests already sent may belong to the old level; a fifth would mean that
    // its queue was still worked through.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [&](const Asked &a) { return a.z == firstLevel; }), 4);
    for (const Asked &a : asked) {
        EXPECT_TRUE(a.z == firstLevel || a.z == shownLevel) << a.z;
        EXPECT_EQ(asked.count(a), 1) << a.z << "/" << a.x << "/" << a.y;
    }
    // Every tile in view came; a paint now asks for nothing.
    expectTilesInView(view, loader, shownLevel);
    view.grab();
    EXPECT_TRUE(loader.isIdle());
}

// Two maps share a loader: hiding one drops the tiles it still waited for,
// and the other's keep their places and come.
TEST_F(TileTest, AHiddenMapLeavesNoTilesWaiting)
{
    bool hold = true;
    serveHeld(hold);
    TileLoader loader(sourceFor(server.baseUrl()), QString());
    MapView hidden(&loader), kept(&loader);
    for (MapView *v : {&hidden, &kept}) {
        v->resize(500, 400);
        v->setMapType(0);
    }
    hidden.setRegion({kParis, {0.08, 0.16}}, false);
    kept.setRegion({{35.6762, 139.6503}, {0.01, 0.02}}, false); // Tokyo, three levels closer
    const int hiddenLevel = int(std::floor(hidden.zoomLevel() + 0.5));
    const int keptLevel = int(std::floor(kept.zoomLevel() + 0.5));
    // The levels must differ, because the level in the path is what tells the requests of the two
    // maps apart.
    ASSERT_NE(hiddenLevel, keptLevel);
    hidden.show();
    kept.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hidden));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 4; }, 5000));
    const auto atLevel = [&](int z) {
        const QList<Asked> asked = askedTiles(server);
        return std::count_if(asked.begin(), asked.end(), [z](const Asked &a) { return a.z == z; });
    };
    // The four places are shared by both maps, and how they are divided is not fixed. The number
    // is therefore recorded here and compared afterwards instead of being expected to be four.
    const auto onTheirWay = atLevel(hiddenLevel);

    hidden.hide();
    hold = false;
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.isIdle(); }, 10000));
    // No request for the hidden map may follow the ones already sent, while the visible map still
    // has to get all the tiles in its view.
    EXPECT_EQ(atLevel(hiddenLevel), onTheirWay);
    expectTilesInView(kept, loader, keptLevel);
}

// Hostile tile servers: four bad tiles take every place first; each fails,
// by the size ceiling where the time limit is far off and by the time limit
// for one that dribbles in, and frees its place, so the tiles behind them
// load. Little of any bad answer is taken off the server.
TEST_F(TileTest, HostileTilesFailAndFreeTheirPlaces)
{
    using Hostile = FakeHttpServer::Response::Hostile;
    using std::chrono::milliseconds;
    struct Case {
        const char *what;
        FakeHttpServer::Response response;
        milliseconds timeout;
    };
    FakeHttpServer::Response endless;
    endless.contentType = "image/png";
    // The first 64 bytes of a real PNG make the answer begin like a picture, so its first bytes
    // give no reason to reject it.
    endless.body = solidTile(kImageryColour).left(64);
    endless.hostile = Hostile::Endless;
    FakeHttpServer::Response huge = endless;
    huge.hostile = Hostile::Huge;
    FakeHttpServer::Response trickle;
    trickle.contentType = "image/png";
    trickle.body = solidTile(kImageryColour);
    trickle.hostile = Hostile::Trickle;
    trickle.trickleMs = 100; // never silent for long, never done
    FakeHttpServer::Response midway = trickle;
    midway.hostile = Hostile::CloseMidway;
    FakeHttpServer::Response garbage;
    garbage.contentType = "image/png";
    garbage.body = FakeHttpServer::garbage(4000);
    // A few kilobytes that unpack to a picture of 4096 x 4096 pixels.
    QImage vast(4096, 4096, QImage::Format_Mono);
    // At one bit per pixel this is 2 MiB unpacked, and 64 MiB once turned into 32-bit colour, yet
    // a uniform picture packs very small. A limit on the size of the download alone would let it
    // through.
    vast.fill(0);
    FakeHttpServer::Response bomb;
    bomb.contentType = "image/png";
    bomb.body = png(vast);
    // The time limit is longer than the wait below except in the trickle row, so the other rows
    // must fail for another reason. The trickle pauses 100 ms at a time, so a limit on silence of
    // 1000 ms would not end it; the limit has to cover the whole answer.
    const Case cases[] = {
        {"endless answer", endless, milliseconds(60000)},
        {"200 MB answer", huge, milliseconds(60000)},
        {"one byte at a time", trickle, milliseconds(1000)},
        {"closed mid-answer", midway, milliseconds(60000)},
        {"garbage", garbage, milliseconds(60000)},
        {"picture larger than any tile", bomb, milliseconds(60000)},
    };
    const QByteArray good = solidTile(kStandardColour);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.setHandler([&](const FakeHttpServer::Request &req) {
            if (req.url.path().startsWith("/sat/"))
                return c.response;
            FakeHttpServer::Response r;
            r.contentType = "image/png";
            r.body = good;
            return r;
        });
        TestDir dir;
        TileLoader loader(sourceFor(server.baseUrl()), dir.path());
        loader.setTimeout(c.timeout);
        QList<TileKey> ready;
        QList<TileKey> failed;
        QObject::connect(&loader, &TileLoader::tileReady, [&](TileKey k) { ready << k; });
        QObject::connect(&loader, &TileLoader::tileFailed, [&](TileKey k) { failed << k; });
        // The server is shared by all cases, so its counters are read before each one and the
        // differences are used.
        const qint64 sentBefore = server.bytesSent();
        const int asked = server.requestCount();
        // Four satellite tiles fill the four places, so the standard tiles asked for after them
        // can load only if the bad ones give their places up.
        for (int x = 0; x < 4; ++x)
            loader.tile({TileLayer::Satellite, 5, x, 7});
        // A quick failure may come before all four requests have been counted, so one failed tile
        // is enough to go on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == asked + 4 || !failed.isEmpty(); }, 5000));
        for (int x = 0; x < 4; ++x)
            loader.tile({TileLayer::Standard, 5, x, 7});
        // The timer runs on the same event loop as the loader. At 20 ms it could tick about 50
        // times during the 1000 ms limit, so more than 5 shows that the loop was not blocked, even
        // on a slow machine.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready.size() + failed.size() == 8; }, 10000));
        ticker.stop();
        // These stop the test if a count is wrong, as the loop below reads four entries from each
        // list.
        ASSERT_EQ(failed.size(), 4);
        ASSERT_EQ(ready.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(failed[i].layer, TileLayer::Satellite);
            EXPECT_EQ(ready[i].layer, TileLayer::Standard);
            // A failed tile must not leave anything in memory that a map could draw.
            EXPECT_EQ(loader.cachedTile(failed[i]), nullptr);
        }
        EXPECT_TRUE(loader.isIdle());
        // Each bad answer may cost the size ceiling plus 4 MiB, which allows for data the server
        // has already passed on to the network when the loader hangs up.
        EXPECT_LT(server.bytesSent() - sentBefore, 4 * (TileLoader::maxTileBytes + 4 * 1024 * 1024));
        if (c.timeout < milliseconds(60000)) {
            EXPECT_GT(ticks, 5); // the event loop ran while the tiles dribbled in
        }
    }
}

// A loader going away while tiles are on their way ends them quietly: no
// tile is reported and no waiting tile is asked for.
TEST_F(TileTest, DestroyedWithTilesOnTheirWay)
{
    server.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Response r;
        r.neverAnswer = true;
        return r;
    });
    auto *loader = new TileLoader(sourceFor(server.baseUrl()), QString());
    int reported = 0;
    QObject::connect(loader, &TileLoader::tileReady, [&] { ++reported; });
    QObject::connect(loader, &TileLoader::tileFailed, [&] { ++reported; });
    // Eight tiles are asked for but four places exist, so four requests are sent and four tiles
    // wait in the queue when the loader is deleted.
    for (int x = 0; x < 8; ++x)
        loader->tile({TileLayer::Standard, 5, x, 7});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 4; }, 5000));
    delete loader;
    EXPECT_EQ(reported, 0);
    QTest::qWait(200); // nothing more arrives
    // The count must still be four: ending the running requests frees their places, and the
    // waiting tiles must not move into them.
    EXPECT_EQ(server.requestCount(), 4);
}

TEST(TileSourceConfig, FromEnvironment)
{
    // The variables are set just around the call and removed straight after it, so tests that run
    // later in the process do not see them.
    qputenv("TAVELIN_TILES_STANDARD", "http://127.0.0.1:1/{z}/{x}/{y}.png");
    qputenv("TAVELIN_ATTRIBUTION_STANDARD", "Test tiles");
    const TileSource s = TileSource::fromConfig();
    qunsetenv("TAVELIN_TILES_STANDARD");
    qunsetenv("TAVELIN_ATTRIBUTION_STANDARD");
    EXPECT_EQ(s.standard, "http://127.0.0.1:1/{z}/{x}/{y}.png");
    EXPECT_EQ(s.attributionStandard, "Test tiles");
    // Satellite and labels are not set in this test and must still have a template, so setting one
    // layer does not empty the others.
    EXPECT_FALSE(s.satellite.isEmpty());
    EXPECT_FALSE(s.labels.isEmpty());
}
