/*
 * Tests the geocoder from parsing stored answers up to whole requests over HTTP. The parser tests
 * hand bytes straight to the nominatim functions. The others send requests through a Geocoder and
 * its GeocodeQueue to a local fake server, whose handler decides the reply and whose log shows
 * what was asked. Callbacks arrive through the main thread's event loop, so a test must keep that
 * loop running until the answer is in. Together they pin down that each request is answered once
 * and in order, that successes are cached and failures are not, and that requests keep their
 * distance in time.
 */
#include "platform/geocoder/geocoder.h"
#include "support/fakehttpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <cmath>
#include <future>
#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace tavelin;
using Kind = GeocodeError::Kind;

namespace {

// Reads from the source tree, so the tests do not depend on the working directory. A missing
// sample marks the test as failed but does not stop it: the caller goes on with empty bytes, and
// further failures may follow from that.
QByteArray sample(const char *name)
{
    QFile f(QStringLiteral(TAVELIN_SOURCE_DIR "/tests/platform/geocoder/samples/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "sample missing: " << name;
    return f.readAll();
}

FakeHttpServer::Response json(const QByteArray &body, int status = 200)
{
    FakeHttpServer::Response r;
    r.status = status;
    r.body = body;
    r.contentType = "application/json";
    return r;
}

// Reads a query the way a web server does: split at "&" and "=", "+" is a
// blank, then percent-decoding.
std::multimap<QString, QString> serverQuery(const QUrl &url)
{
    // A multimap keeps repeated keys, so a parameter smuggled in through a search text shows up as
    // a count of 2 instead of replacing the first.
    std::multimap<QString, QString> out;
    // Taken fully encoded, because the split has to come before the decoding: a "%26" inside a
    // value must not yet look like a separator.
    const QByteArray raw = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : raw.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Before the percent-decoding, so that a "+" sent as "%2B" survives. The other way round
        // it would turn into a blank too.
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.emplace(QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(v)));
    }
    return out;
}

// What a callback has reported so far. The placemarks and the error are those of the latest call,
// while calls counts them all.
struct Outcome {
    int calls = 0;
    Geocoder *geocoder = nullptr;
    QList<Placemark> placemarks;
    std::optional<GeocodeError> error;
    // Once false it stays false, so a single call on another thread is not covered up by a later
    // one on the right thread.
    bool onMainThread = true;
};

// Gives each test its own server, queue and geocoder, so neither cached answers nor request counts
// carry over from one test to the next.
class GeocoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be started first, since its base URL is read right after.
        ASSERT_TRUE(server.start());
        geocoder.setBaseUrl(QUrl(server.baseUrl()));
    }

    // The callback shares ownership of the outcome. If a wait runs out and the test returns early,
    // an answer that comes later still writes into living memory.
    GeocodeCallback recorder(std::shared_ptr<Outcome> out)
    {
        return [out](Geocoder *g, const QList<Placemark> &p, const std::optional<GeocodeError> &e) {
            ++out->calls;
            out->geocoder = g;
            out->placemarks = p;
            out->error = e;
            out->onMainThread = out->onMainThread && QThread::currentThread() == qApp->thread();
        };
    }

    // Sends a request and spins the event loop until its answer is there. No event has been
    // processed when the count is compared with 0, so this also checks that the callback never
    // runs inside the call itself, even for requests that need no server.
    std::shared_ptr<Outcome> reverse(double lat, double lon)
    {
        auto out = std::make_shared<Outcome>();
        geocoder.reverseGeocodeLocation(lat, lon, recorder(out));
        EXPECT_EQ(out->calls, 0) << "answered before the call returned";
        EXPECT_TRUE(QTest::qWaitFor([&] { return out->calls > 0; }, 10000));
        return out;
    }

    // The counterpart of reverse() for a text, with the same check that the answer comes later
    // than the call.
    std::shared_ptr<Outcome> search(const QString &text)
    {
        auto out = std::make_shared<Outcome>();
        geocoder.geocodeAddressString(text, recorder(out));
        EXPECT_EQ(out->calls, 0) << "answered before the call returned";
        EXPECT_TRUE(QTest::qWaitFor([&] { return out->calls > 0; }, 10000));
        return out;
    }

    FakeHttpServer server;
    // No pause between requests, so the tests run at full speed. The test of the pacing builds a
    // queue of its own.
    GeocodeQueue queue{std::chrono::milliseconds(0)};
    // Declared after the queue and so destroyed before it: the geocoder holds a pointer to the
    // queue and answers its open requests on destruction.
    Geocoder geocoder{&queue};
};

} // namespace

// ---------------------------------------------------------------- answers

TEST(NominatimAnswers, StreetSampleMapsEveryField)
{
    const GeocodeAnswer a = nominatim::parseReverse(sample("reverse-street.json"));
    ASSERT_FALSE(a.error);
    ASSERT_EQ(a.placemarks.size(), 1);
    const Placemark &p = a.placemarks[0];
    EXPECT_EQ(p.name, "Tour Eiffel");
    EXPECT_EQ(p.subLocality, "Paris 7e Arrondissement"); // suburb before quarter
    EXPECT_EQ(p.subThoroughfare, "5");
    EXPECT_EQ(p.thoroughfare, "Avenue Anatole France");
    EXPECT_EQ(p.locality, "Paris");
    EXPECT_EQ(p.administrativeArea, QString::fromUtf8("Île-de-France")); // state before region
    EXPECT_EQ(p.postalCode, "75007");
    EXPECT_EQ(p.country, "France");
    ASSERT_TRUE(p.hasLocation);
    EXPECT_DOUBLE_EQ(p.latitude, 48.85826);
    EXPECT_DOUBLE_EQ(p.longitude, 2.2944990543196795);
}

TEST(NominatimAnswers, VillageSample)
{
    const GeocodeAnswer a = nominatim::parseReverse(sample("reverse-village.json"));
    ASSERT_FALSE(a.error);
    ASSERT_EQ(a.placemarks.size(), 1);
    const Placemark &p = a.placemarks[0];
    EXPECT_EQ(p.name, "Dorfstrasse");
    EXPECT_EQ(p.locality, "Realp");
    EXPECT_EQ(p.administrativeArea, "Uri");
    EXPECT_EQ(p.postalCode, "6491");
    EXPECT_EQ(p.subLocality, "");
    EXPECT_EQ(p.subThoroughfare, "");
    EXPECT_EQ(p.country, "Schweiz/Suisse/Svizzera/Svizra");
}

TEST(NominatimAnswers, SearchAndNothingFound)
{
    const GeocodeAnswer found = nominatim::parseSearch(sample("search-found.json"));
    ASSERT_FALSE(found.error);
    ASSERT_EQ(found.placemarks.size(), 2);
    EXPECT_EQ(found.placemarks[0].country, "France");
    EXPECT_DOUBLE_EQ(found.placemarks[0].latitude, 48.8534951);
    EXPECT_EQ(found.placemarks[1].administrativeArea, "Texas");
    EXPECT_DOUBLE_EQ(found.placemarks[1].longitude, -95.5555130);

    // No hits is reported as an error of its own kind, not as a success with an empty list, so
    // callers need not look at the list to notice it.
    const GeocodeAnswer empty = nominatim::parseSearch(sample("search-empty.json"));
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->kind, Kind::NotFound);
    EXPECT_TRUE(empty.placemarks.isEmpty());

    const GeocodeAnswer nothing = nominatim::parseReverse(sample("reverse-nothing.json"));
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->kind, Kind::NotFound);
}

TEST(NominatimAnswers, AlternativeAddressKeys)
{
    struct Case {
        const char *address;
        const char *field;
        const char *expected;
    };
    // Rows with two keys fix the precedence: village wins over hamlet, quarter over neighbourhood.
    // A city_district is expected to fill neither locality nor subLocality, hence the two rows
    // with an empty result.
    const Case cases[] = {
        {R"({"town":"T"})", "locality", "T"},
        {R"({"municipality":"M"})", "locality", "M"},
        {R"({"hamlet":"H"})", "locality", "H"},
        {R"({"village":"V","hamlet":"H"})", "locality", "V"},
        {R"({"city_district":"D"})", "locality", ""},
        {R"({"quarter":"Q","neighbourhood":"N"})", "subLocality", "Q"},
        {R"({"neighbourhood":"N"})", "subLocality", "N"},
        {R"({"city_district":"D"})", "subLocality", ""},
        {R"({"pedestrian":"P"})", "thoroughfare", "P"},
        {R"({"footway":"F"})", "thoroughfare", "F"},
        {R"({"path":"X"})", "thoroughfare", "X"},
        {R"({"region":"R"})", "administrativeArea", "R"},
        {R"({"province":"P"})", "administrativeArea", "P"},
    };
    for (const Case &c : cases) {
        // Wraps the address in the smallest complete answer. The first row becomes
        // {"lat":"1","lon":"2","name":"n","address":{"town":"T"}}.
        const QByteArray doc = QByteArray(R"({"lat":"1","lon":"2","name":"n","address":)") + c.address + "}";
        const GeocodeAnswer a = nominatim::parseReverse(doc);
        ASSERT_FALSE(a.error) << c.address;
        // value(0) gives a default Placemark for an empty list, so a missing result shows as a
        // wrong field and not as a crash.
        const Placemark &p = a.placemarks.value(0);
        const QString field = QLatin1String(c.field);
        // Any name not listed here ends up at administrativeArea, so a row for a further field
        // needs a branch of its own.
        const QString got = field == "locality"       ? p.locality
                            : field == "subLocality"  ? p.subLocality
                            : field == "thoroughfare" ? p.thoroughfare
                                                      : p.administrativeArea;
        EXPECT_EQ(got, QLatin1String(c.expected)) << c.address;
    }
}

TEST(NominatimAnswers, WithoutAddressDetailsOrName)
{
    const GeocodeAnswer a =
        nominatim::parseReverse(R"({"lat":"-33.5","lon":"151.25","name":"","display_name":"Far Beach, Somewhere, Land"})");
    ASSERT_FALSE(a.error);
    const Placemark &p = a.placemarks.value(0);
    // An empty name falls back to display_name, cut at the first comma: "Far Beach, Somewhere,
    // Land" gives "Far Beach".
    EXPECT_EQ(p.name, "Far Beach");
    EXPECT_TRUE(p.country.isEmpty());
    EXPECT_TRUE(p.locality.isEmpty());
    EXPECT_TRUE(p.hasLocation);
    EXPECT_DOUBLE_EQ(p.latitude, -33.5);

    // The latitude is no number and the longitude is absent. The entry is still kept, only without
    // a location, so hasLocation has to be checked before the coordinates are used.
    const GeocodeAnswer noPlace = nominatim::parseSearch(R"([{"name":"X","lat":"abc"}])");
    ASSERT_FALSE(noPlace.error);
    EXPECT_FALSE(noPlace.placemarks.value(0).hasLocation);
}

TEST(NominatimAnswers, GarbageIsABadAnswer)
{
    // Not only broken text: the last entry is a complete JSON string, which is neither the object
    // nor the list that the parsers need. Both have to turn down every one of these.
    for (const QByteArray &bad : {QByteArray("<html>busy</html>"), QByteArray("{\"lat\":"), QByteArray(""),
                                  QByteArray("[1,2"), QByteArray("\"text\"")}) {
        const GeocodeAnswer r = nominatim::parseReverse(bad);
        ASSERT_TRUE(r.error) << bad.constData();
        EXPECT_EQ(r.error->kind, Kind::BadAnswer) << bad.constData();
        const GeocodeAnswer s = nominatim::parseSearch(bad);
        ASSERT_TRUE(s.error) << bad.constData();
        EXPECT_EQ(s.error->kind, Kind::BadAnswer) << bad.constData();
    }
    // An object where a list is expected is not read as a place.
    EXPECT_EQ(nominatim::parseSearch(sample("reverse-street.json")).error->kind, Kind::BadAnswer);
}

// ---------------------------------------------------------------- requests

TEST_F(GeocoderTest, ReverseRequestAndAnswer)
{
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("reverse-street.json")); });
    const auto out = reverse(48.85826, 2.2945);
    ASSERT_FALSE(out->error);
    EXPECT_EQ(out->geocoder, &geocoder);
    EXPECT_TRUE(out->onMainThread);
    ASSERT_EQ(out->placemarks.size(), 1);
    EXPECT_EQ(out->placemarks[0].name, "Tour Eiffel");

    ASSERT_EQ(server.requestCount(), 1);
    const FakeHttpServer::Request req = server.requests().at(0);
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.url.path(), "/reverse");
    const auto q = serverQuery(req.url);
    EXPECT_EQ(q.count("format"), 1u);
    EXPECT_EQ(q.find("format")->second, "jsonv2");
    EXPECT_EQ(q.find("addressdetails")->second, "1");
    // Compared as numbers, since the number of digits sent is left open.
    EXPECT_DOUBLE_EQ(q.find("lat")->second.toDouble(), 48.85826);
    EXPECT_DOUBLE_EQ(q.find("lon")->second.toDouble(), 2.2945);
    EXPECT_TRUE(req.headers.value("user-agent").startsWith("Tavelin/")) << req.headers.value("user-agent").constData();
}

TEST_F(GeocoderTest, TinyCoordinatesAreSentWithoutExponent)
{
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("reverse-village.json")); });
    // Qt's default number format would write these as 1e-05 and -2e-07. The tolerance of 1e-7
    // below leaves room for a fixed number of decimals.
    reverse(0.00001, -0.0000002);
    ASSERT_EQ(server.requestCount(), 1);
    const auto q = serverQuery(server.requests().at(0).url);
    EXPECT_FALSE(q.find("lat")->second.contains('e')) << q.find("lat")->second.toStdString();
    EXPECT_FALSE(q.find("lon")->second.contains('e')) << q.find("lon")->second.toStdString();
    EXPECT_NEAR(q.find("lat")->second.toDouble(), 0.00001, 1e-7);
}

TEST_F(GeocoderTest, BaseUrlWithPath)
{
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("search-found.json")); });
    // The path of the base URL has to be kept and its closing slash not doubled, giving
    // "/nominatim/search".
    geocoder.setBaseUrl(QUrl(server.baseUrl() + "/nominatim/"));
    const auto out = search("Paris");
    ASSERT_FALSE(out->error);
    EXPECT_EQ(out->placemarks.size(), 2);
    EXPECT_EQ(server.requests().at(0).url.path(), "/nominatim/search");
}

TEST_F(GeocoderTest, SearchTextsAreEncodedIntoTheRequest)
{
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("search-found.json")); });
    // Each text breaks a different careless encoding. Unescaped, "Marks & Spencer&format=xml"
    // would end the value at "Marks " and add a second format, "a+b" would arrive as "a b", "#1"
    // would cut off the rest as a fragment, and "%20" would be decoded to a blank.
    const QString texts[] = {
        QString::fromUtf8("Zürich Bahnhofstraße 1"),
        QString::fromUtf8("Rue de l'\"Église\" 3"),
        QStringLiteral("Marks & Spencer&format=xml"),
        QStringLiteral("a+b=c #1 ?x %20 /y"),
        QString::fromUtf8("東京都 渋谷区"),
        QString::fromUtf8("Ελλάδα ; , \\ \t"),
    };
    for (const QString &text : texts) {
        // The count runs on over the whole test, so each pass compares with its own start. All the
        // texts differ, so none is answered from the cache.
        const int before = server.requestCount();
        const auto out = search(text);
        EXPECT_FALSE(out->error) << text.toStdString();
        ASSERT_EQ(server.requestCount(), before + 1) << text.toStdString();
        const FakeHttpServer::Request req = server.requests().last();
        EXPECT_EQ(req.url.path(), "/search");
        const auto q = serverQuery(req.url);
        EXPECT_EQ(q.count("q"), 1u) << text.toStdString();
        EXPECT_EQ(q.find("q")->second, text);
        EXPECT_EQ(q.count("format"), 1u) << text.toStdString();
        EXPECT_EQ(q.find("format")->second, "jsonv2");
        // A text that leaked into the query would add parameters and push the total above three.
        EXPECT_EQ(q.size(), 3u) << text.toStdString();
    }
}

TEST_F(GeocoderTest, FailuresAnswerAnErrorOnce)
{
    // The status is set only for Kind::HttpStatus. For the other kinds 0 is expected, even where
    // the server did answer with 200.
    struct Case {
        const char *what;
        FakeHttpServer::Response response;
        Kind kind;
        int status;
    };
    FakeHttpServer::Response slow = json(sample("reverse-street.json"));
    // Far beyond the 400 ms set below, so the timeout is certain to come first even on a slow
    // machine.
    slow.delayMs = 3000;
    FakeHttpServer::Response hang;
    hang.hangUp = true;
    FakeHttpServer::Response silent;
    silent.neverAnswer = true;
    const Case cases[] = {
        {"slower than the limit", slow, Kind::Timeout, 0},
        {"never answers", silent, Kind::Timeout, 0},
        {"too many requests", json("{\"error\":\"slow down\"}", 429), Kind::HttpStatus, 429},
        {"server error", json("oops", 500), Kind::HttpStatus, 500},
        {"malformed JSON", json("{\"place_id\": 12, \"lat\": "), Kind::BadAnswer, 0},
        {"HTML instead of JSON", json("<html><body>Bandwidth limit</body></html>"), Kind::BadAnswer, 0},
        {"nothing there", json(sample("reverse-nothing.json")), Kind::NotFound, 0},
        {"connection dropped", hang, Kind::Network, 0},
    };
    geocoder.setTimeout(std::chrono::milliseconds(400));
    for (const Case &c : cases) {
        // Each pass asks for the same position. With the cache emptied, the outcome can only come
        // from the response of this case.
        queue.clearCache();
        // Holding c by reference is fine: it refers to an element of cases, which lives until the
        // end of the test, and the handler is replaced after the loop.
        server.setHandler([&c](const FakeHttpServer::Request &) { return c.response; });
        const auto out = reverse(46.5, 8.5);
        ASSERT_EQ(out->calls, 1) << c.what;
        ASSERT_TRUE(out->error) << c.what;
        EXPECT_EQ(out->error->kind, c.kind) << c.what << ": " << out->error->message.toStdString();
        EXPECT_EQ(out->error->httpStatus, c.status) << c.what;
        EXPECT_TRUE(out->placemarks.isEmpty()) << c.what;
    }
    // Errors are not cached: the next request asks again and can succeed.
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("reverse-street.json")); });
    // A difference again, since the failed requests above are already in the count.
    const int before = server.requestCount();
    const auto ok = reverse(46.5, 8.5);
    EXPECT_FALSE(ok->error);
    EXPECT_EQ(server.requestCount(), before + 1);
}

// The most a server may get out to a geocoder that stops reading at its
// ceiling: the ceiling and what the system's socket buffers take.
constexpr qint64 kMostSentPerRequest = Geocoder::maxAnswerBytes + 4 * 1024 * 1024;

TEST_F(GeocoderTest, HostileServersAnswerAnErrorOnce)
{
    using Hostile = FakeHttpServer::Response::Hostile;
    using std::chrono::milliseconds;
    struct Case {
        const char *what;
        FakeHttpServer::Response response;
        Kind kind;
        milliseconds timeout; // long where only the ceiling may end the request
    };
    // A valid answer that never ends, or ends after 200 MB of blanks.
    FakeHttpServer::Response endless = json(sample("reverse-street.json"));
    endless.hostile = Hostile::Endless;
    // Copied from endless to keep the same valid body. Only the way it goes on after that body
    // differs.
    FakeHttpServer::Response huge = endless;
    huge.hostile = Hostile::Huge;
    // A byte every 100 ms: never silent for long, never done.
    FakeHttpServer::Response trickle = json(sample("reverse-street.json"));
    trickle.hostile = Hostile::Trickle;
    // With a limit of 1000 ms about ten bytes get through. A timer restarted by every byte would
    // never run out here, so the limit has to cover the request as a whole.
    trickle.trickleMs = 100;
    FakeHttpServer::Response midway = json(sample("reverse-street.json"));
    midway.hostile = Hostile::CloseMidway;
    const Case cases[] = {
        {"endless answer", endless, Kind::TooLarge, milliseconds(3000)},
        {"200 MB answer", huge, Kind::TooLarge, milliseconds(3000)},
        {"one byte at a time", trickle, Kind::Timeout, milliseconds(1000)},
        {"garbage", json(FakeHttpServer::garbage(4000)), Kind::BadAnswer, milliseconds(3000)},
        {"closed mid-answer", midway, Kind::Network, milliseconds(3000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        geocoder.setTimeout(c.timeout);
        server.setHandler([&c](const FakeHttpServer::Request &) { return c.response; });
        // bytesSent() adds up over all the cases, so only the growth during this one may be
        // compared with the ceiling.
        const qint64 sentBefore = server.bytesSent();
        int ticks = 0;
        // Shows whether the main thread stays responsive. A limit of 1000 ms leaves time for about
        // 50 ticks of 20 ms, and asking for more than 5 allows for a busy machine. Had the
        // geocoder blocked while reading, hardly any would be counted.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        // The same position each time and no clearCache(): an error kept from the case before
        // would show up here as the wrong kind.
        const auto out = reverse(46.5, 8.5);
        ticker.stop();
        ASSERT_EQ(out->calls, 1);
        ASSERT_TRUE(out->error);
        EXPECT_EQ(out->error->kind, c.kind) << out->error->message.toStdString();
        EXPECT_TRUE(out->placemarks.isEmpty());
        EXPECT_TRUE(out->onMainThread);
        // Looks at the server's side, because the error alone does not prove that reading stopped.
        // A client that took in the whole answer and complained afterwards would fail here.
        EXPECT_LT(server.bytesSent() - sentBefore, kMostSentPerRequest);
        if (c.kind == Kind::Timeout) {
            EXPECT_GT(ticks, 5); // the event loop ran while the answer dribbled in
        }
    }
    // The queue goes on: the next request is sent and answered.
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("reverse-street.json")); });
    const auto ok = reverse(46.5, 8.5);
    EXPECT_FALSE(ok->error);
}

TEST_F(GeocoderTest, EmptySearchResultIsNotFound)
{
    // The HTTP exchange itself succeeds. The error comes from the content of the answer alone.
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("search-empty.json")); });
    const auto out = search("Nowhere at all");
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->kind, Kind::NotFound);
    EXPECT_EQ(out->calls, 1);
}

TEST_F(GeocoderTest, ResultWithoutAddressDetails)
{
    server.setHandler([](const FakeHttpServer::Request &) {
        return json(R"({"lat":"10.5","lon":"-20.25","display_name":"Open Sea","name":""})");
    });
    const auto out = reverse(10.5, -20.25);
    ASSERT_FALSE(out->error);
    ASSERT_EQ(out->placemarks.size(), 1);
    // There is no comma in the display_name, so the whole of it becomes the name.
    EXPECT_EQ(out->placemarks[0].name, "Open Sea");
    EXPECT_TRUE(out->placemarks[0].thoroughfare.isEmpty());
    EXPECT_TRUE(out->placemarks[0].country.isEmpty());
}

TEST_F(GeocoderTest, Unreachable)
{
    // Listening on port 0 makes the system choose a free port. Once closed, a connection to it is
    // refused, which must be reported as a network error and well before any timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    geocoder.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const auto out = reverse(46.5, 8.5);
    ASSERT_EQ(out->calls, 1);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->kind, Kind::Network);
}

TEST_F(GeocoderTest, OutOfRangeAnswersWithoutARequest)
{
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("reverse-street.json")); });
    // Values just past an edge stand beside far ones. NaN needs its own care: every comparison
    // with it is false, so a test like "lat < -90 || lat > 90" would let it pass.
    const std::pair<double, double> positions[] = {
        {95.0, 0.0}, {0.0, 200.0}, {-90.0001, 0.0}, {0.0, -180.5}, {std::nan(""), 0.0}, {0.0, INFINITY}};
    for (const auto &[lat, lon] : positions) {
        // Though no server is involved, the answer still comes through the event loop: reverse()
        // checks that nothing was called before the return.
        const auto out = reverse(lat, lon);
        ASSERT_EQ(out->calls, 1);
        ASSERT_TRUE(out->error) << lat << "," << lon;
        EXPECT_EQ(out->error->kind, Kind::InvalidRequest);
    }
    // Blanks alone count as no text at all.
    const auto blank = search("   ");
    ASSERT_TRUE(blank->error);
    EXPECT_EQ(blank->error->kind, Kind::InvalidRequest);
    // Shows that all of the above were turned down locally. The handler would have answered with a
    // good sample.
    EXPECT_EQ(server.requestCount(), 0);
    // The edges themselves are positions.
    EXPECT_FALSE(reverse(90.0, -180.0)->error);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(GeocoderTest, AnswersAreCached)
{
    // Replies by path, since a search expects a list and a reverse request a single object.
    server.setHandler([](const FakeHttpServer::Request &req) {
        return json(sample(req.url.path() == "/search" ? "search-found.json" : "reverse-village.json"));
    });
    const auto first = reverse(46.5621003, 8.5548717);
    const auto second = reverse(46.5621003, 8.5548717);
    EXPECT_EQ(server.requestCount(), 1);
    ASSERT_FALSE(second->error);
    EXPECT_EQ(second->placemarks, first->placemarks);

    const auto s1 = search("Paris");
    const auto s2 = search("Paris");
    // Two in total: one for the position and one for the text. The repeats added none.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(s2->placemarks, s1->placemarks);

    // Another position or text asks the server again.
    reverse(46.0, 8.0);
    search("paris texas");
    EXPECT_EQ(server.requestCount(), 4);

    // Two geocoders on one queue share its answers.
    Geocoder other(&queue);
    other.setBaseUrl(QUrl(server.baseUrl()));
    auto out = std::make_shared<Outcome>();
    other.reverseGeocodeLocation(46.5621003, 8.5548717, recorder(out));
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->calls > 0; }, 5000));
    EXPECT_EQ(out->geocoder, &other);
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(GeocoderTest, SameRequestTwiceInFlightAsksOnce)
{
    server.setHandler([](const FakeHttpServer::Request &) {
        auto r = json(sample("reverse-street.json"));
        r.delayMs = 100;
        return r;
    });
    // Both requests are made before the event loop runs again, so the second cannot find a
    // finished answer in the cache. It has to be served by the one request under way, and both
    // callbacks must still be called.
    auto a = std::make_shared<Outcome>();
    auto b = std::make_shared<Outcome>();
    geocoder.reverseGeocodeLocation(48.85826, 2.2945, recorder(a));
    geocoder.reverseGeocodeLocation(48.85826, 2.2945, recorder(b));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->calls > 0 && b->calls > 0; }, 5000));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(b->error);
}

TEST_F(GeocoderTest, EveryRequestAnsweredOnceInOrder)
{
    int served = 0;
    server.setHandler([&served](const FakeHttpServer::Request &req) {
        ++served;
        const QString lat = QUrlQuery(req.url).queryItemValue("lat");
        if (lat.startsWith("1."))
            return json("garbage{");
        if (lat.startsWith("2."))
            return json("", 500);
        return json(sample("reverse-street.json"));
    });
    std::vector<int> order;
    std::map<GeocodeRequestId, int> calls;
    std::vector<GeocodeRequestId> ids;
    // Looks up the id by index, and ids.at() throws if the id has not been stored yet. That holds
    // because no callback runs before the call that returns its id has come back.
    auto record = [&](int index) {
        return [&, index](Geocoder *, const QList<Placemark> &, const std::optional<GeocodeError> &) {
            order.push_back(index);
            ++calls[ids.at(static_cast<size_t>(index))];
        };
    };
    // Mixes all ways to an answer: 0.5 and 3.5 succeed, 1.5 gets garbage, 2.5 a status 500, 95.0
    // and -100.0 are out of range, and the second 0.5 comes from the cache. The quick local
    // answers at 3, 4 and 7 must not overtake the slower ones before them.
    const double lats[] = {0.5, 1.5, 2.5, 95.0, 0.5, 3.5, 1.5, -100.0};
    for (int i = 0; i < 8; ++i)
        ids.push_back(geocoder.reverseGeocodeLocation(lats[i], 10.0, record(i)));
    // A null text, refused without a request, but again only after everything queued before it.
    ids.push_back(geocoder.geocodeAddressString(QString(), record(8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == ids.size(); }, 10000));
    // The wait above ends with the ninth answer. A request answered twice would be noticed only in
    // this extra time.
    QTest::qWait(300); // nothing more arrives
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(calls.size(), ids.size()); // the ids are distinct
    for (const auto &[id, n] : calls)
        EXPECT_EQ(n, 1) << "request " << id;
    EXPECT_EQ(served, 5); // 0.5 once (then cached), 1.5 twice (errors are not cached), 2.5, 3.5
}

TEST_F(GeocoderTest, AtMostOneRequestPerSecond)
{
    // Its own queue with the real pause, since the queue of the fixture has none.
    GeocodeQueue paced(std::chrono::seconds(1));
    Geocoder g(&paced);
    g.setBaseUrl(QUrl(server.baseUrl()));
    QElapsedTimer clock;
    clock.start();
    // Times are taken as the requests reach the server, because the rule is about what the server
    // sees and not about when answers are delivered.
    std::vector<qint64> received;
    server.setHandler([&](const FakeHttpServer::Request &) {
        received.push_back(clock.elapsed());
        return json(sample("reverse-village.json"));
    });
    std::vector<int> answered;
    // Latitudes 40, 41 and 42: with equal positions the cache would answer and there would be no
    // request to time.
    for (int i = 0; i < 3; ++i)
        g.reverseGeocodeLocation(40.0 + i, 8.0, [&answered, i](Geocoder *, const QList<Placemark> &,
                                                               const std::optional<GeocodeError> &) {
            answered.push_back(i);
        });
    // A second geocoder on the same queue waits its turn as well.
    Geocoder g2(&paced);
    g2.setBaseUrl(QUrl(server.baseUrl()));
    g2.geocodeAddressString("Realp", [&answered](Geocoder *, const QList<Placemark> &,
                                                 const std::optional<GeocodeError> &) { answered.push_back(3); });
    // Four requests need at least three pauses, so about 3 seconds. The limit is far above that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 4; }, 15000));
    ASSERT_EQ(received.size(), 4u);
    for (size_t i = 1; i < received.size(); ++i)
        EXPECT_GE(received[i] - received[i - 1], 1000) << "between request " << i - 1 << " and " << i;
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(GeocoderTest, CompletionHandlerObjectReceivesTheAnswer)
{
    // Receives answers through an object instead of a function. The geocoder gets a plain pointer,
    // so the handler has to outlive its open requests; the wait below sees to that. For an error
    // value(0) yields a default Placemark and an empty country.
    struct Handler : GeocodeCompletionHandler {
        int calls = 0;
        Geocoder *from = nullptr;
        QString country;
        bool error = false;
        void completed(Geocoder *g, const QList<Placemark> &p, const std::optional<GeocodeError> &e) override
        {
            ++calls;
            from = g;
            country = p.value(0).country;
            error = e.has_value();
        }
    } handler;
    server.setHandler([](const FakeHttpServer::Request &) { return json(sample("search-found.json")); });
    // One handler serves both requests. As answers keep their order, the error of the second is
    // what remains in the fields.
    geocoder.geocodeAddressString("Paris", &handler);
    geocoder.reverseGeocodeLocation(95.0, 0.0, &handler);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.calls == 2; }, 5000));
    EXPECT_EQ(handler.from, &geocoder);
    EXPECT_TRUE(handler.error); // the last answer was the out-of-range one
}

TEST_F(GeocoderTest, DestroyedGeocoderAnswersItsRequestsCancelled)
{
    server.setHandler([](const FakeHttpServer::Request &) {
        auto r = json(sample("reverse-street.json"));
        // Long enough that the geocoder is gone before the server replies.
        r.delayMs = 2000;
        return r;
    });
    auto a = std::make_shared<Outcome>();
    auto b = std::make_shared<Outcome>();
    auto survivor = std::make_shared<Outcome>();
    {
        // The inner block ends the life of this geocoder while the shared queue and the other
        // geocoder live on.
        Geocoder doomed(&queue);
        doomed.setBaseUrl(QUrl(server.baseUrl()));
        doomed.reverseGeocodeLocation(1.0, 1.0, recorder(a));
        doomed.reverseGeocodeLocation(2.0, 2.0, recorder(b));
        geocoder.reverseGeocodeLocation(95.0, 2.0, recorder(survivor));
        // Makes sure that a request has really gone out, so the destruction meets one under way
        // and not just waiting entries.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 5000));
    }
    // Checked straight after the block without running the event loop: the cancelled answers have
    // to be delivered by the time the destructor is done.
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);
    ASSERT_TRUE(a->error);
    EXPECT_EQ(a->error->kind, Kind::Cancelled);
    EXPECT_EQ(b->error->kind, Kind::Cancelled);
    // The other geocoder's request goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return survivor->calls > 0; }, 5000));
    EXPECT_EQ(survivor->error->kind, Kind::InvalidRequest);
    // Lets pending events run, so that a second call for a request already cancelled would show.
    QTest::qWait(100);
    EXPECT_EQ(a->calls, 1);
}

TEST_F(GeocoderTest, WorkerThreadGetsItsOwnAnswer)
{
    server.setHandler([](const FakeHttpServer::Request &req) {
        // Gives each position a different town: 48.85826 leads to Paris and 46.56 to Realp. A
        // mix-up of the two requests would therefore show in the locality.
        const double lat = QUrlQuery(req.url).queryItemValue("lat").toDouble();
        return json(sample(lat > 47 ? "reverse-street.json" : "reverse-village.json"));
    });
    // Another request in flight on the same geocoder must not be mistaken for
    // the worker's.
    auto mainOne = std::make_shared<Outcome>();
    geocoder.reverseGeocodeLocation(48.85826, 2.2945, recorder(mainOne));

    // Carries the locality and the thread check out of the callback. set_value() throws on a
    // second call, so a repeated answer would not pass unnoticed.
    std::promise<std::pair<QString, bool>> promise;
    auto future = promise.get_future();
    // This thread runs no event loop and is done as soon as the request is placed. The answer
    // therefore has to arrive on the main thread.
    std::thread worker([&] {
        geocoder.reverseGeocodeLocation(46.56, 8.55, [&promise](Geocoder *, const QList<Placemark> &p,
                                                                const std::optional<GeocodeError> &) {
            promise.set_value({p.value(0).locality, QThread::currentThread() == qApp->thread()});
        });
    });
    // Asks the future with a wait of zero instead of calling get() at once. Blocking the main
    // thread here would stop the event loop that has to deliver the answer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    worker.join();
    const auto [locality, onMain] = future.get();
    EXPECT_EQ(locality, "Realp");
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainOne->calls > 0; }, 5000));
    EXPECT_EQ(mainOne->placemarks.value(0).locality, "Paris");
}

TEST(GeocoderSettings, BaseUrlFromConfig)
{
    // Set before the geocoder is built, which must then report this address without a call of
    // setBaseUrl(). The variable holds for the whole process, so it is removed again for the tests
    // that follow; EXPECT, unlike ASSERT, lets the removal happen even after a mismatch.
    qputenv("TAVELIN_GEOCODER_URL", "http://127.0.0.1:9/geo");
    Geocoder g;
    EXPECT_EQ(g.baseUrl(), QUrl("http://127.0.0.1:9/geo"));
    qunsetenv("TAVELIN_GEOCODER_URL");
    EXPECT_TRUE(Geocoder::userAgent().startsWith("Tavelin/"));
}
