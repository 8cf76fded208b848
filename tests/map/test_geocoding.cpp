/*
 * Drives the main window against a fake geocoding server and checks what an address search, a
 * reverse lookup, a map update and a photo update leave in the fields, the cached texts, the pins
 * and the flags. A typical test opens a window, gives the shared server a handler, starts a
 * request by a click or a direct call, and then waits for requests and answers before it reads any
 * result. One table of failures feeds the search and the reverse tests, so the same faults are
 * played in both directions. Loops that open one window per case reset it before the next pass,
 * and count requests from a value taken inside the pass where the server's count runs on.
 */
#include "mainwindow/busyindicator.h"
#include "map/maptext.h"
#include "map/placemarkaddress.h"
#include "mapfixture.h"

#include "engine/batch.h"
#include "mainwindow/window1fixture.h"
#include "engine/toolrunner.h"
#include "platform/config/config.h"
#include "support/fixtures.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTableWidget>
#include <cmath>

using tavelin::Coordinate;
using tavelin::MapView;

namespace {

// The ways a geocoder can fail, as the fake server plays them.
struct Failure {
    // Label for SCOPED_TRACE, so that a failed check names the fault being played.
    const char *what;
    // Builds a fresh response for each request. It is null for the unreachable entry, so
    // closedPort has to be tested before this is called.
    std::function<FakeHttpServer::Response()> answer;
    bool closedPort = false; // the geocoder cannot be reached at all
};

// The order matters to callers that pick by index: 0 is HTTP 429, 1 is HTTP 500, 6 is the closed
// port, and the entry that depends on `search` comes last, where back() finds it. An entry
// inserted before these would shift the picks made in the FailedServiceUpdate test.
std::vector<Failure> failures(bool search)
{
    // Returns a factory and not a response. The inner lambda copies `s`, because the outer call
    // has long returned when the server asks for the answer.
    auto status = [](int s) {
        return [s] { return jsonAnswer("{\"error\":\"busy\"}", s); };
    };
    std::vector<Failure> out = {
        {"HTTP 429", status(429)},
        {"HTTP 500", status(500)},
        {"malformed JSON", [] { return jsonAnswer("[{\"lat\": \"48.8\", "); }},
        {"garbage bytes", [] {
             // The length is given because the first byte is a NUL: built from the pointer alone,
             // the array would end there and be empty.
             FakeHttpServer::Response r;
             r.raw = QByteArray("\x00\xff garbage\r\n\r\n", 14);
             return r;
         }},
        {"slower than the limit", [] {
             // The body is a good answer, so the time limit alone makes this case a failure.
             FakeHttpServer::Response r = jsonAnswer(nominatimSample("reverse-street.json"));
             r.delayMs = 1500;
             return r;
         }},
        {"hang-up", [] {
             FakeHttpServer::Response r;
             r.hangUp = true;
             return r;
         }},
        {"unreachable", nullptr, true},
    };
    // The two directions report an empty result with different bodies, hence one sample for each.
    if (search)
        out.push_back({"empty result list", [] { return jsonAnswer(nominatimSample("search-empty.json")); }});
    else
        out.push_back({"nothing found", [] { return jsonAnswer(nominatimSample("reverse-nothing.json")); }});
    return out;
}

// Appends a row with just the path in column 2 and the file name in column 3, enough for the list
// to count as filled. No file is made here, so this suits tests that do not need to read the
// photo. The table takes ownership of the items.
void addRow(Window1 &w)
{
    const int row = w.PhotoList->rowCount();
    w.PhotoList->insertRow(row);
    w.PhotoList->setItem(row, 2, new QTableWidgetItem("/tmp/a.jpg"));
    w.PhotoList->setItem(row, 3, new QTableWidgetItem("a.jpg"));
}

} // namespace

// Adds to MapTest the set-ups for a geocoder that fails and for fields that already hold text, so
// that a test can tell an emptied field from an untouched one.
class GeocodingTest : public MapTest {
protected:
    // Points the window's geocoder at a port where nothing listens.
    void makeUnreachable(Window1 &w)
    {
        QTcpServer closed;
        // Listening without a port number lets the system pick a free one. A failed ASSERT leaves
        // this helper only, not the test that called it.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        // Read before close(), because a server that no longer listens reports port 0.
        const quint16 port = closed.serverPort();
        closed.close();
        w.getcoord->setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    }

    // A fresh window whose geocoder meets the failure `f` within a short time limit.
    Window1 &openFailingWindow(const Failure &f)
    {
        Window1 &w = openWindow();
        // Set before any request goes out. The value must stay below the 1500 ms delay of the slow
        // entry, or that case would turn into a success.
        w.getcoord->setTimeout(std::chrono::milliseconds(400));
        // With a closed port no request reaches `geo`, so its handler stays as it was and the null
        // `answer` is not touched. Otherwise `answer` is copied into the handler, which may live
        // longer than `f`.
        if (f.closedPort)
            makeUnreachable(w);
        else
            geo.setHandler([answer = f.answer](const FakeHttpServer::Request &) { return answer(); });
        return w;
    }

    // Gives all five place fields recognisable old values, so that later checks show whether an
    // operation emptied, replaced or kept them.
    void fillFields(Window1 &w)
    {
        w.gpsplace->setText("Old place");
        w.gpscountry->setText("Old country");
        w.gpsaddress->setPlainText("Old address");
        w.gpslatitude->setText("1.5");
        w.gpslongitude->setText("2.5");
    }
};

// ---- address search ----

TEST_F(GeocodingTest, SearchFlowMovesBothMapsAndPutsTheSearchLineFirst)
{
    Window1 &w = openWindow();
    w.searchaddress2->setText("  paris, île-de-france ");
    w.pbSearch->click();
    // Flags and spinner are set within the click, before any answer: fromsearch marks the coming
    // reverse answer as part of a search, and canaddpin arms a pin for the next region change.
    EXPECT_TRUE(w.fromsearch);
    EXPECT_TRUE(w.canaddpin);
    EXPECT_TRUE(w.searchprogress->isVisible());
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(geo.requests().first().url.path(), "/search");
    EXPECT_EQ(queryValue(geo.requests().first(), "q"), "paris, île-de-france"); // trimmed
    EXPECT_EQ(text(w.searchaddress2), "  paris, île-de-france "); // the field keeps its text
    // The forward answer, then the reverse one it asks for.
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(waitForAnswers());
    // Lets the map moves and the placement that follow the answers run before maps and pins are
    // read.
    settle(50);
    EXPECT_FALSE(w.searchprogress->isVisible());
    EXPECT_EQ(geo.requests().at(1).url.path(), "/reverse");
    // The reverse request asks for the position the search found, not for the one the map showed
    // before.
    EXPECT_NEAR(queryValue(geo.requests().at(1), "lat").toDouble(), 48.8534951, 1e-6);
    // Both maps on the first place found; the pin followed.
    EXPECT_TRUE(std::fabs(mainMap()->centerCoordinate().latitude - 48.8534951) < 1e-5);
    EXPECT_TRUE(std::fabs(bigMap()->centerCoordinate().longitude - 2.3483915) < 1e-5);
    ASSERT_EQ(w.Pins.size(), 1);
    // Placing the pin uses up the arming, so a later region change adds no second one.
    EXPECT_FALSE(w.canaddpin);
    EXPECT_EQ(text(w.gpslatitude), "48.8534951");
    EXPECT_EQ(text(w.gpslongitude), "2.3483915");
    // Reverse answer (the street sample) behind the search line.
    EXPECT_EQ(text(w.gpsaddress),
              "Paris, Île-de-france\nParis 7e Arrondissement, 5 Avenue Anatole France, Paris, Île-de-France 75007");
    EXPECT_EQ(text(w.gpsplace), "Tour Eiffel");
    EXPECT_EQ(text(w.gpscountry), "France");
    // The reverse answer uses up the flag. Left set, it would put the search line in front of the
    // next reverse answer as well.
    EXPECT_FALSE(w.fromsearch);
    // The cached texts equal the fields, search line included.
    EXPECT_EQ(w.cgpsaddress, text(w.gpsaddress));
    EXPECT_EQ(w.cgpsplace, text(w.gpsplace));
    EXPECT_EQ(w.cgpscountry, text(w.gpscountry));
}

// After a photo that needs its place geocoded, a search still gets one
// answer only: the pin it places asks for no reverse geocoding of its own,
// whose answer would rewrite the address without the search line.
TEST_F(GeocodingTest, SearchWithReverseGeocodingOnKeepsItsOneAnswer)
{
    Window1 &w = openWindow();
    // Lets a placed pin start a reverse lookup of its own, which is what could add a third request
    // here.
    w.candoreverse = true;
    w.searchaddress2->setText("paris");
    w.pbSearch->click();
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(waitForAnswers());
    // Gives an unwanted third request time to go out, and the wait after it gives its answer time
    // to arrive. Without both, the checks could pass too early.
    settle(300);
    ASSERT_TRUE(waitForAnswers());
    ASSERT_EQ(w.Pins.size(), 1);
    EXPECT_FALSE(w.canaddpin);
    EXPECT_EQ(text(w.gpsaddress),
              "Paris\nParis 7e Arrondissement, 5 Avenue Anatole France, Paris, Île-de-France 75007");
    EXPECT_FALSE(w.fromsearch);

    // A placement armed afterwards (the next photo) geocodes its pin again.
    w.centerbothmaps(46.5, 8.5);
    w.zoomtoregion();
    // canaddpin was false just before, so the two calls above have to arm the placement
    // themselves. The pin they lead to then sends the third request, for latitude 46.5.
    ASSERT_TRUE(waitForPlacement());
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(geo.requests().last().url.path(), "/reverse");
    EXPECT_NEAR(queryValue(geo.requests().last(), "lat").toDouble(), 46.5, 1e-6);
}

// One window goes through all the steps, so their order counts: the key table ends with "Realps"
// in the field, and that is the text the last Enter sends.
TEST_F(GeocodingTest, SearchTriggersAndWhatTheyLeaveAlone)
{
    Window1 &w = openWindow();
    // Blank text, button: nothing at all.
    w.searchaddress2->setText("   ");
    w.pbSearch->click();
    EXPECT_FALSE(w.fromsearch);
    EXPECT_FALSE(w.searchprogress->isVisible());
    // Blank text, Return: the flag only.
    QTest::keyClick(w.searchaddress2, Qt::Key_Return);
    EXPECT_TRUE(w.fromsearch);
    EXPECT_FALSE(w.searchprogress->isVisible());
    // Reset by hand, because no request went out whose answer could clear it, and the key loop
    // expects it to be false.
    w.fromsearch = false;
    // Other keys never search, and each does in the field what it does in any field.
    w.searchaddress2->setText("Realp");
    // The rows build on each other. The cursor starts behind "Realp" at 5, Left takes it to 4,
    // Home to 0 and End back to 5; A appends a letter for position 6, Backspace removes it, and S
    // gives "Realps". Changing the order changes the expected texts and positions.
    const struct {
        Qt::Key key;
        const char *text;
        int cursor;
    } keys[] = {
        {Qt::Key_Left, "Realp", 4},      {Qt::Key_Home, "Realp", 0}, {Qt::Key_End, "Realp", 5},
        {Qt::Key_Up, "Realp", 5},        {Qt::Key_Down, "Realp", 5}, {Qt::Key_A, "Realpa", 6},
        {Qt::Key_Backspace, "Realp", 5}, {Qt::Key_S, "Realps", 6},
    };
    for (const auto &k : keys) {
        QTest::keyClick(w.searchaddress2, k.key);
        EXPECT_EQ(text(w.searchaddress2), QString::fromUtf8(k.text)) << "key " << k.key;
        EXPECT_EQ(w.searchaddress2->cursorPosition(), k.cursor) << "key " << k.key;
        EXPECT_FALSE(w.fromsearch) << "key " << k.key;
    }
    // Requests are sent from the event loop, so wait a little before concluding that there were
    // none.
    settle(100);
    EXPECT_EQ(geo.requestCount(), 0);
    // Enter on the keypad searches.
    QTest::keyClick(w.searchaddress2, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(w.fromsearch);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(queryValue(geo.requests().first(), "q"), "Realps");
}

// Letters outside ASCII, quotation marks and ampersands are part of the
// value sent, never of the request's own structure.
TEST_F(GeocodingTest, SearchTextIsEncodedIntoTheRequest)
{
    Window1 &w = openWindow();
    // Each text holds characters with a meaning in a URL, such as & or #. Pasted in raw, they
    // would split the query or cut it short.
    const QString texts[] = {
        QStringLiteral("Café \"Zur Post\" & Bar"),
        QStringLiteral("Zürich&format=xml&q=evil"),
        QStringLiteral("東京都 'Shibuya' #1 + 2 = 3%"),
    };
    int n = 0;
    for (const QString &t : texts) {
        w.searchaddress2->setText(t);
        w.pbSearch_Pressed();
        ++n;
        ASSERT_TRUE(waitForRequests(n));
        const FakeHttpServer::Request r = geo.requests().at(n - 1);
        EXPECT_EQ(queryValue(r, "q"), t);
        EXPECT_EQ(queryValue(r, "format"), "jsonv2");
        // A single q shows that "&q=evil" in the second text stayed inside the value. The format
        // check above does the same for "&format=xml".
        EXPECT_EQ(QUrlQuery(r.url).allQueryItemValues("q").size(), 1);
        ASSERT_TRUE(waitForAnswers());
        // A search that finds a place adds a reverse request, so n is taken from the server again.
        // After the next increment, index n - 1 is the new search and not the old reverse request.
        n = geo.requestCount();
    }
    // The search line in the address, each word's first letter in upper case.
    EXPECT_TRUE(text(w.gpsaddress).startsWith(QStringLiteral("東京都 'Shibuya' #1 + 2 = 3%\n")));
    EXPECT_EQ(tavelin::titleCase(QStringLiteral("café \"zur post\" & bar")), QStringLiteral("Café \"Zur Post\" & Bar"));
}

// Each failure meets a window that already has a pin and filled fields, so the test sees both what
// the error clears and what it must leave alone.
TEST_F(GeocodingTest, FailedSearchShowsCannotFindLocation)
{
    for (const Failure &f : failures(true)) {
        SCOPED_TRACE(f.what);
        Window1 &w = openFailingWindow(f);
        w.addpin_Pressed(); // a pin that must survive the failure
        // The pin's own lookup has to end before the fields are filled, or its late failure could
        // empty them.
        ASSERT_TRUE(waitForAnswers());
        auto *pin = w.Pins.first();
        fillFields(w);
        w.searchaddress2->setText("Nowhere at all");
        w.pbSearch_Pressed();
        // Five seconds leave room for the failures that end only when the 400 ms limit runs out.
        ASSERT_TRUE(waitForAnswers(5000));
        EXPECT_EQ(text(w.gpsaddress), "Error : Cannot Find Location");
        EXPECT_EQ(text(w.gpsplace), "");
        EXPECT_EQ(text(w.gpscountry), "");
        EXPECT_EQ(text(w.gpslatitude), "");
        EXPECT_EQ(text(w.gpslongitude), "");
        EXPECT_FALSE(w.searchprogress->isVisible());
        // Nothing else changed: the pin, the flags.
        ASSERT_EQ(w.Pins.size(), 1);
        EXPECT_EQ(w.Pins.first(), pin);
        // Both flags stay as the search set them: no reverse answer came to clear fromsearch, and
        // no region change used up canaddpin.
        EXPECT_TRUE(w.fromsearch);
        EXPECT_TRUE(w.canaddpin);
        // The maps still work: the armed placement happens on the next move.
        mainMap()->setCenterCoordinate({10, 10}, false);
        ASSERT_TRUE(waitForPlacement());
        EXPECT_EQ(w.Pins.size(), 1);
        // Ends this window before the next pass opens another. `w` and `pin` must not be used
        // after this.
        window.reset();
        // Takes the failing handler away, so that it does not carry over into the next pass. The
        // unreachable entry sets no handler of its own.
        geo.setHandler([](const FakeHttpServer::Request &) { return jsonAnswer(nominatimSample("reverse-street.json")); });
    }
}

TEST_F(GeocodingTest, SearchAnswerWithoutAPositionOnlyHidesTheSpinner)
{
    Window1 &w = openWindow();
    // Valid JSON with one result, but its lat is no number. This does not count as a failed
    // search, so no error text appears and the old values stay.
    geo.setHandler([](const FakeHttpServer::Request &) {
        return jsonAnswer(R"([{"name":"Somewhere","lat":"abc","lon":"2"}])");
    });
    fillFields(w);
    // Taken before the search, to show that the map is not sent to a half-read position.
    const Coordinate before = mainMap()->centerCoordinate();
    w.searchaddress2->setText("Somewhere");
    w.pbSearch_Pressed();
    ASSERT_TRUE(waitForAnswers());
    settle(50);
    EXPECT_FALSE(w.searchprogress->isVisible());
    EXPECT_EQ(text(w.gpsaddress), "Old address");
    EXPECT_EQ(text(w.gpslatitude), "1.5");
    EXPECT_EQ(geo.requestCount(), 1); // no reverse request
    EXPECT_EQ(mainMap()->centerCoordinate(), before);
}

// ---- reverse geocoding ----

TEST_F(GeocodingTest, ReverseAnswerFillsFieldsAndCaches)
{
    // One reverse answer, the search state it arrives in, and the three texts expected in the
    // fields as well as in the caches.
    struct Case {
        const char *what;
        QByteArray answer;
        // Decides whether the search field counts: the first row has text there, which must be
        // ignored because this is false.
        bool fromsearch;
        QString search;
        QString place, country, address;
    };
    // Has a name but no address object, so country and address come out empty. After a search the
    // address is then the search line and its line break, with nothing behind them.
    const QByteArray bare = R"({"lat":"10.0","lon":"20.0","name":"Lonely Rock","display_name":"Lonely Rock"})";
    // After a search, the address is the trimmed search line with capitals, a line break and the
    // reverse address: "  dorfstrasse realp " puts "Dorfstrasse Realp" on the first line. A field
    // of blanks adds no line at all.
    const Case cases[] = {
        {"street", nominatimSample("reverse-street.json"), false, "ignored text", "Tour Eiffel", "France",
         "Paris 7e Arrondissement, 5 Avenue Anatole France, Paris, Île-de-France 75007"},
        {"village", nominatimSample("reverse-village.json"), false, "", "Dorfstrasse", "Schweiz/Suisse/Svizzera/Svizra",
         "Dorfstrasse, Realp, Uri 6491"},
        {"from a search, blanks around", nominatimSample("reverse-village.json"), true, "  dorfstrasse realp ",
         "Dorfstrasse", "Schweiz/Suisse/Svizzera/Svizra", "Dorfstrasse Realp\nDorfstrasse, Realp, Uri 6491"},
        {"from a search with an empty field", nominatimSample("reverse-village.json"), true, "   ", "Dorfstrasse",
         "Schweiz/Suisse/Svizzera/Svizra", "Dorfstrasse, Realp, Uri 6491"},
        {"no address details", bare, false, "", "Lonely Rock", "", ""},
        {"no address details, from a search", bare, true, "lonely rock", "Lonely Rock", "", "Lonely Rock\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window1 &w = openWindow();
        geo.setHandler([answer = c.answer](const FakeHttpServer::Request &) { return jsonAnswer(answer); });
        w.searchaddress2->setText(c.search);
        w.fromsearch = c.fromsearch;
        const int before = geo.requestCount();
        w.getgpsinfocoord(46.5621003, 8.5548717);
        // The coordinates show at once, without waiting for the answer.
        EXPECT_EQ(text(w.gpslatitude), "46.5621003");
        EXPECT_EQ(text(w.gpslongitude), "8.5548717");
        ASSERT_TRUE(waitForRequests(before + 1));
        ASSERT_TRUE(waitForAnswers());
        EXPECT_EQ(text(w.gpsplace), c.place);
        EXPECT_EQ(text(w.gpscountry), c.country);
        EXPECT_EQ(text(w.gpsaddress), c.address);
        EXPECT_EQ(w.cgpsplace, c.place);
        EXPECT_EQ(w.cgpscountry, c.country);
        EXPECT_EQ(w.cgpsaddress, c.address);
        EXPECT_FALSE(w.fromsearch);
        window.reset();
        // All rows ask for the same position, so without this the next pass would get the previous
        // row's answer from the cache and not from its own handler.
        queue->clearCache();
    }
}

TEST_F(GeocodingTest, ReverseFailureEmptiesTheFieldsAndKeepsTheCaches)
{
    for (const Failure &f : failures(false)) {
        SCOPED_TRACE(f.what);
        Window1 &w = openFailingWindow(f);
        fillFields(w);
        // The caches get values unlike those in the fields, so the checks can tell that a failure
        // empties the one set and keeps the other.
        w.cgpsplace = "cached place";
        w.cgpsaddress = "cached address";
        w.cgpscountry = "cached country";
        w.fromsearch = true;
        w.searchaddress2->setText("somewhere");
        w.getgpsinfocoord(48.85826, 2.2944990543196795);
        ASSERT_TRUE(waitForAnswers(5000));
        // The coordinates go too, although they came from the caller and not from the geocoder.
        for (QLineEdit *field : {w.gpsplace, w.gpscountry, w.gpslatitude, w.gpslongitude})
            EXPECT_EQ(text(field), "") << field->objectName().toStdString();
        EXPECT_EQ(text(w.gpsaddress), "");
        EXPECT_EQ(w.cgpsplace, "cached place");
        EXPECT_EQ(w.cgpsaddress, "cached address");
        EXPECT_EQ(w.cgpscountry, "cached country");
        // A failed reverse lookup clears the flag, unlike a failed forward search, which leaves it
        // set.
        EXPECT_FALSE(w.fromsearch);
        // The maps keep working after the failure.
        w.addpin_Pressed();
        EXPECT_EQ(w.Pins.size(), 1);
        // The new pin's lookup meets the same failure and has to end before the window goes away.
        ASSERT_TRUE(waitForAnswers(5000));
        window.reset();
    }
}

TEST_F(GeocodingTest, PositionsOutOfRangeSendNothing)
{
    Window1 &w = openWindow();
    // Covers the upper and lower limit of both values, plus NaN and infinity. NaN needs its own
    // row because it compares false with everything, so a plain "below -90 or above 90" would let
    // it through.
    const Coordinate positions[] = {{95, 10}, {10, 200}, {-90.0001, 0}, {0, -180.5}, {NAN, 0}, {0, INFINITY}};
    for (const Coordinate &c : positions) {
        // Filled again on each pass, so that empty fields prove this very position cleared them.
        fillFields(w);
        w.getgpsinfocoord(c.latitude, c.longitude);
        ASSERT_TRUE(waitForAnswers());
        EXPECT_EQ(text(w.gpsplace), "");
        EXPECT_EQ(text(w.gpslatitude), "");
    }
    EXPECT_EQ(geo.requestCount(), 0);
}

// ---- "Update Map" ----

TEST_F(GeocodingTest, UpdateMapWithAnEmptyListOnlyTellsSo)
{
    Window1 &w = openWindow();
    w.addpin_Pressed();
    ASSERT_TRUE(waitForAnswers());
    auto *pin = w.Pins.first();
    // Counted after the pin's lookup was answered, so only a request caused by the button could
    // raise it.
    const int requests = geo.requestCount();
    fillFields(w);
    const auto region = mainMap()->region();
    w.btnUpdateLatLng->click();
    EXPECT_EQ(services.dialogs->messages(), QStringList{"There is No Photos on the List"});
    settle(100);
    // Comparing pointers shows that the same pin object is still there, not a new one at the same
    // place.
    EXPECT_EQ(w.Pins, QList<tavelin::PointAnnotation *>{pin});
    EXPECT_FALSE(w.canaddpin);
    EXPECT_EQ(mainMap()->region(), region);
    EXPECT_EQ(geo.requestCount(), requests);
    EXPECT_EQ(text(w.gpsplace), "Old place");
}

TEST_F(GeocodingTest, UpdateMapMovesBothMapsToTheTypedPosition)
{
    Window1 &w = openWindow();
    addRow(w);
    // Off on purpose: the typed position is looked up whatever the last photo left in this flag.
    w.candoreverse = false;
    w.gpslatitude->setText("46.5621003");
    w.gpslongitude->setText("8.5548717");
    geo.setHandler([](const FakeHttpServer::Request &) { return jsonAnswer(nominatimSample("reverse-village.json")); });
    w.btnUpdateLatLng_Pressed();
    EXPECT_TRUE(w.canaddpin);
    ASSERT_TRUE(waitForPlacement());
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitForAnswers());
    settle();
    EXPECT_TRUE(services.dialogs->messages().isEmpty());
    ASSERT_EQ(w.Pins.size(), 1);
    EXPECT_NEAR(w.Pins.first()->coordinate().latitude, 46.5621003, 1e-5);
    EXPECT_NEAR(w.Pins.first()->coordinate().longitude, 8.5548717, 1e-5);
    // One request in all, although two maps move and a pin is placed.
    EXPECT_EQ(geo.requestCount(), 1);
    EXPECT_NEAR(queryValue(geo.requests().first(), "lat").toDouble(), 46.5621003, 1e-7);
    EXPECT_EQ(text(w.gpslatitude), "46.5621003"); // the typed text stays
    EXPECT_EQ(text(w.gpsplace), "Dorfstrasse");
    EXPECT_EQ(text(w.gpsaddress), "Dorfstrasse, Realp, Uri 6491");
    for (MapView *v : {mainMap(), bigMap()}) {
        EXPECT_NEAR(v->centerCoordinate().latitude, 46.5621003, 1e-5);
        EXPECT_LT(v->region().span.latitudeDelta, 0.01); // zoomed
    }
}

TEST_F(GeocodingTest, UpdateMapWithTextsThatAreNoPositions)
{
    struct Case {
        const char *lat;
        const char *lon;
        bool sends;       // a request reaches the geocoder
        double latitude;  // what it asks for
        double longitude;
        const char *refusal; // otherwise, what the user is told
    };
    // The fields are read by their leading number: "12.5abc" counts as 12.5, "7..3" as 7, and a
    // text without a number as 0, which is a valid position. Only the range leads to a refusal;
    // "1e999" is more than a double can hold and is refused as a latitude.
    const Case cases[] = {
        {"", "", true, 0, 0, ""},
        {"abc", "-", true, 0, 0, ""},
        {"12.5abc", "7..3", true, 12.5, 7, ""},
        {"95", "10", false, 0, 0, "The Latitude must be a number from -90 to 90."},
        {"-90.5", "10", false, 0, 0, "The Latitude must be a number from -90 to 90."},
        {"10", "200", false, 0, 0, "The Longitude must be a number from -180 to 180."},
        {"1e999", "5", false, 0, 0, "The Latitude must be a number from -90 to 90."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.lat << "' '" << c.lon << "'");
        Window1 &w = openWindow();
        addRow(w);
        const int before = geo.requestCount();
        w.gpslatitude->setText(c.lat);
        w.gpslongitude->setText(c.lon);
        w.gpsplace->setText("Old place");
        w.btnUpdateLatLng_Pressed();
        // The first pause lets a request go out, the wait takes in its answer, and the second
        // pause lets the effects of that answer finish.
        settle(50);
        ASSERT_TRUE(waitForAnswers());
        settle();
        if (c.sends) {
            ASSERT_EQ(geo.requestCount(), before + 1);
            EXPECT_NEAR(queryValue(geo.requests().last(), "lat").toDouble(), c.latitude, 1e-9);
            EXPECT_NEAR(queryValue(geo.requests().last(), "lon").toDouble(), c.longitude, 1e-9);
            EXPECT_EQ(text(w.gpsplace), "Tour Eiffel");
            EXPECT_TRUE(services.dialogs->messages().isEmpty());
        } else {
            // Refused before anything moves: the typed texts and the place stay.
            EXPECT_EQ(geo.requestCount(), before);
            EXPECT_EQ(services.dialogs->messages(), QStringList{QString::fromLatin1(c.refusal)});
            EXPECT_EQ(text(w.gpslatitude), c.lat);
            EXPECT_EQ(text(w.gpslongitude), c.lon);
            EXPECT_EQ(text(w.gpsplace), "Old place");
            EXPECT_TRUE(w.Pins.isEmpty());
            // And Update refuses the same text, naming the same field.
            w.PhotoList->selectRow(0);
            w.Updatelist();
            // Index 1 is the message after the refusal above. value() gives an empty text if there
            // is none, so the check fails without stopping the test.
            EXPECT_EQ(services.dialogs->messages().value(1), QString::fromLatin1(c.refusal));
            // A refused update must leave no work open in the batch.
            EXPECT_TRUE(w.batch.alldone());
        }
        // Messages add up over the passes, and each row compares the whole list.
        services.dialogs->calls.clear();
        // The maps still work: a pin can be placed and moved.
        w.addpin_Pressed();
        EXPECT_EQ(w.Pins.size(), 1);
        ASSERT_TRUE(waitForAnswers());
        window.reset();
        // The first two rows both ask for 0, 0. A cached answer would keep the second one from
        // sending the request it has to count.
        queue->clearCache();
    }
}

TEST(MapText, CoordinateStringAndLeadingNumber)
{
    EXPECT_EQ(tavelin::coordinateString(48.8534951), "48.8534951");
    // Seven decimals are kept and rounded: 2.29449905 becomes 2.2944991.
    EXPECT_EQ(tavelin::coordinateString(2.2944990543196795), "2.2944991");
    // Rounds to zero at seven decimals, and must not show as "-0".
    EXPECT_EQ(tavelin::coordinateString(-0.0000000001), "0");
    EXPECT_EQ(tavelin::coordinateString(-33.5), "-33.5");
    EXPECT_EQ(tavelin::coordinateString(120), "120");
    // The smallest step that still shows, written out and not as an exponent.
    EXPECT_EQ(tavelin::coordinateString(1e-7), "0.0000001");
    EXPECT_DOUBLE_EQ(tavelin::leadingNumber(" -12.25xyz"), -12.25);
    EXPECT_DOUBLE_EQ(tavelin::leadingNumber(".5"), 0.5);
    // Only blanks may come before the number. With any other text in front, or with a sign alone,
    // the result is 0.
    EXPECT_DOUBLE_EQ(tavelin::leadingNumber("x12"), 0.0);
    EXPECT_DOUBLE_EQ(tavelin::leadingNumber("-"), 0.0);
    EXPECT_DOUBLE_EQ(tavelin::leadingNumber("1e3"), 1000.0);
    // An opening bracket is passed over to reach the word's first letter, a hyphen starts no new
    // word, and the blanks stay as they are.
    EXPECT_EQ(tavelin::titleCase("  the (old) town-hall "), "  The (Old) Town-hall ");
}

TEST_F(GeocodingTest, AnswersAskedBeforeTheListWasClearedAreDropped)
{
    Window1 &w = openWindow();
    // Answers by path, since both kinds of request occur here, and 300 ms late, so that
    // clearList() runs while the answer is still on its way.
    geo.setHandler([](const FakeHttpServer::Request &r) {
        FakeHttpServer::Response resp =
            jsonAnswer(nominatimSample(r.url.path().endsWith(QLatin1String("/search")) ? "search-found.json"
                                                                                        : "reverse-street.json"));
        resp.delayMs = 300;
        return resp;
    });

    // A reverse answer for the position shown before must not fill the fields afterwards.
    w.getgpsinfocoord(48.8584, 2.2945);
    // The request has to be at the server before the list is cleared. Otherwise the test would not
    // show that a late answer is dropped.
    ASSERT_TRUE(waitForRequests(1));
    w.clearList();
    ASSERT_TRUE(waitForAnswers());
    settle(100);
    EXPECT_EQ(text(w.gpsplace), "");
    EXPECT_EQ(text(w.gpsaddress), "");
    EXPECT_EQ(text(w.gpscountry), "");
    EXPECT_EQ(w.cgpsplace, "");

    // Nor may a search answer move the maps or start a reverse geocoding.
    w.searchaddress2->setText("paris");
    w.pbSearch->click();
    ASSERT_TRUE(waitForRequests(2));
    w.clearList();
    ASSERT_TRUE(waitForAnswers());
    settle(100);
    // One reverse request and one search. A third would be the lookup started by a search that no
    // longer counts.
    EXPECT_EQ(geo.requestCount(), 2);
    EXPECT_FALSE(w.searchprogress->isVisible());
    EXPECT_FALSE(w.fromsearch);
    EXPECT_EQ(text(w.gpslatitude), "");
    EXPECT_EQ(text(w.gpsaddress), "");

    // An answer for what is still shown arrives as before (here from the cache).
    w.getgpsinfocoord(48.8584, 2.2945);
    ASSERT_TRUE(waitForAnswers());
    settle(100);
    EXPECT_EQ(text(w.gpsplace), "Tour Eiffel");
}

// ---- what a failed service leaves for an Update ----

namespace {

// Real photos with stored places, the real tool, and a data folder of the test's own.
class FailedServiceUpdate : public GeocodingTest {
protected:
    // The old environment value is kept for TearDown(), because the variable and the contents
    // folder belong to the whole process and would reach later tests.
    void SetUp() override
    {
        GeocodingTest::SetUp();
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
        tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    }
    // The base is torn down while the test's own data folder is still set; the process-wide
    // settings are put back after that.
    void TearDown() override
    {
        GeocodingTest::TearDown();
        tavelin::appfolder::setContentsDir(QString());
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    // Makes a photo with a position and writes three place texts into it, so that an update has
    // something it could erase. The address has two lines, to show that line breaks survive as
    // well. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString storedPhoto(const QString &name, const QString &place)
    {
        fixtures::PhotoSpec spec;
        spec.latitude = 48.85826;
        spec.latitudeRef = "N";
        spec.longitude = 2.2945;
        spec.longitudeRef = "E";
        const QString p = fixtures::makePhoto(dir.path(), name, spec);
        EXPECT_TRUE(fixtures::exiftool(p, {"-XMP-iptcCore:Location=" + place,
                                           "-XMP-iptcCore:CreatorAddress=" + place + " street\nParis",
                                           "-XMP-iptcCore:CreatorCountry=France"}));
        return p;
    }

    // Clicks Update and waits up to 30 seconds for one more message, which marks the end of the
    // run. Counting from `before` keeps earlier messages from ending the wait. The button is
    // enabled first, since a click on a disabled button does nothing.
    bool update(Window1 &w)
    {
        const qsizetype before = services.dialogs->messages().size();
        w.updatebutton->setEnabled(true);
        w.updatebutton->click();
        return QTest::qWaitFor([&] { return services.dialogs->messages().size() > before; }, 30000);
    }

private:
    QByteArray m_oldData;
};

} // namespace

TEST_F(FailedServiceUpdate, StoredPlacesAreNotErasedAndNoErrorTextIsWritten)
{
    const struct {
        const char *what;
        bool search; // the address search fails, else the reverse geocoding
        Failure failure;
    } cases[] = {
        {"search answered 500", true, failures(true)[1]},
        {"search found nothing", true, failures(true).back()},
        {"reverse answered 429", false, failures(false)[0]},
        {"reverse unreachable", false, failures(false)[6]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = storedPhoto("a.jpg", "Tour Eiffel");
        // The stored places differ, so one text written to both photos would show in at least one
        // of them.
        const QString b = storedPhoto("b.jpg", "Champ de Mars");
        Window1 &w = openFailingWindow(c.failure);
        listPhotos(w, {a, b});
        w.PhotoList->selectAll();
        ASSERT_TRUE(waitForAnswers());
        if (c.search) {
            w.searchaddress2->setText("nowhere");
            w.pbSearch_Pressed();
        } else {
            w.getgpsinfocoord(48.85826, 2.2945);
        }
        ASSERT_TRUE(waitForAnswers());
        // Conditions for the real check: the fields are empty and a failed search has left its
        // error text in the address. Neither may reach the files.
        ASSERT_EQ(text(w.gpsplace), "");
        ASSERT_EQ(text(w.gpsaddress), c.search ? "Error : Cannot Find Location" : "");

        ASSERT_TRUE(update(w));
        EXPECT_EQ(services.dialogs->messages().last(), tavelin::kAllUpdated);
        for (const QString &p : {a, b}) {
            const tavelin::PlaceTexts stored = tavelin::toolreadplaces(p);
            const QString place = p == a ? "Tour Eiffel" : "Champ de Mars";
            // The texts are read back with a line break at their end, hence the added one.
            EXPECT_EQ(stored.place, place + "\n");
            EXPECT_EQ(stored.address, place + " street\nParis\n");
            EXPECT_EQ(stored.country, "France\n");
        }

        // What the user then types is written; the field left alone still is not.
        for (const QChar ch : QString::fromUtf8("Trocadéro")) { // typed key by key, as a keyboard would
            // The line edit inserts the event's text whatever the key code is, so an unknown key
            // also serves for the accented letter.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(w.gpsplace, &press);
        }
        ASSERT_TRUE(update(w));
        for (const QString &p : {a, b}) {
            const tavelin::PlaceTexts stored = tavelin::toolreadplaces(p);
            EXPECT_EQ(stored.place, QString::fromUtf8("Trocadéro\n"));
            // The country was not typed and is still empty in the window, so the stored one has to
            // survive the second update too.
            EXPECT_EQ(stored.country, "France\n");
        }
        window.reset();
        // Removed because the next pass makes photos of the same names with the first texts again.
        QFile::remove(a);
        QFile::remove(b);
    }
}
