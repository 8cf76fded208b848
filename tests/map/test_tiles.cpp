#include "mapfixture.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <cmath>
#include <cstdio>

using tavelin::MapView;
using tavelin::TileLoader;
using tavelin::TileSource;

namespace {

// One flat colour in a lossless format: whichever tile covers a pixel, and wherever in the tile it
// falls, the exact colour can be expected there.
QByteArray pngTile(QColor colour)
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Each layer has its own path prefix, so the request log tells which layer was asked for.
TileSource sourceAt(const QString &base)
{
    TileSource s;
    s.standard = base + QStringLiteral("/std/{z}/{x}/{y}.png");
    s.satellite = base + QStringLiteral("/sat/{z}/{x}/{y}.png");
    s.labels = base + QStringLiteral("/lab/{z}/{x}/{y}.png");
    s.attributionStandard = QStringLiteral("Test tiles");
    s.attributionSatellite = QStringLiteral("Test imagery");
    return s;
}

} // namespace

// Served tiles, a server that fails, one that answers garbage, and none at
// all: the maps draw what they can, and placing and moving the pin works.
TEST_F(MapTest, MapsKeepWorkingWhateverTheTileServerDoes)
{
    enum class Mode { Serves, Http500, Garbage, Down };
    for (Mode mode : {Mode::Serves, Mode::Http500, Mode::Garbage, Mode::Down}) {
        SCOPED_TRACE(int(mode));
        FakeHttpServer tiles;
        ASSERT_TRUE(tiles.start());
        QString base = tiles.baseUrl();
        const QByteArray png = pngTile(QColor(40, 140, 60));
        tiles.setHandler([mode, png](const FakeHttpServer::Request &) {
            FakeHttpServer::Response r;
            if (mode == Mode::Serves) {
                r.body = png;
                r.contentType = "image/png";
            } else if (mode == Mode::Http500) {
                r.status = 500;
                r.body = "oops";
            } else {
                r.body = "this is no picture";
                r.contentType = "image/png";
            }
            return r;
        });
        // Listening lets the system pick a free port, and closing it leaves a port where nobody
        // answers. The fake server stays up but unused, which is why its request count must be 0
        // in this mode.
        if (mode == Mode::Down) {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
            closed.close();
        }
        TileLoader loader(sourceAt(base), QString());
        Window1 &w = openWindow();
        for (MapView *v : {mainMap(), bigMap()})
            v->setTileLoader(&loader);
        w.PushButton2_Pressed(); // the large map on screen too
        w.canaddpin = true;
        w.centerbothmaps(46.5621003, 8.5548717);
        w.zoomtoregion();
        ASSERT_TRUE(waitForPlacement());
        for (MapView *v : {mainMap(), bigMap()})
            EXPECT_FALSE(v->grab().isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return loader.isIdle(); }, 5000));
        for (MapView *v : {mainMap(), bigMap()})
            EXPECT_FALSE(v->grab().isNull()); // painted again with what came
        ASSERT_EQ(w.Pins.size(), 1);
        EXPECT_EQ(bigMap()->annotations().size(), 1);
        if (mode == Mode::Down) {
            EXPECT_EQ(tiles.requestCount(), 0);
        } else {
            ASSERT_GT(tiles.requestCount(), 0);
            // Hybrid at opening: imagery and labels.
            EXPECT_TRUE(tiles.requests().first().url.path().startsWith("/sat/") ||
                        tiles.requests().first().url.path().startsWith("/lab/"));
        }
        const QPoint centre = mainMap()->rect().center();
        // Sampled 100 right and 60 below the centre, where the pin does not cover the imagery.
        const QColor pixelAwayFromPin = mainMap()->grab().toImage().pixelColor(centre + QPoint(100, 60));
        if (mode == Mode::Serves) {
            EXPECT_EQ(pixelAwayFromPin, QColor(40, 140, 60)); // the served imagery is drawn
        } else {
            EXPECT_NE(pixelAwayFromPin, QColor(40, 140, 60));
        }
        // The pin still moves.
        w.addpin_Pressed();
        EXPECT_EQ(w.Pins.size(), 1);
        ASSERT_TRUE(waitForAnswers());
        // The views hold a pointer to the loader, a local of this loop pass. The window has to go
        // first, and w must not be used after this.
        window.reset();
    }
}

namespace {

struct RequestedTile {
    QString layer;
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const RequestedTile &, const RequestedTile &) = default;
};

// "/sat/14/8192/8191.png" as the loader asks for it.
RequestedTile requestedTile(const FakeHttpServer::Request &r)
{
    const QStringList parts = r.url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return {};
    return {parts[0], parts[1].toInt(), parts[2].toInt(), QString(parts[3]).remove(QStringLiteral(".png")).toInt()};
}

// The tile columns and rows of a level that meet the view widened by margin
// pixels on every side, at the view's centre and zoom.
struct TileSpan {
    int z, x0, x1, y0, y1;
    int column(int ix) const { return ((ix % (1 << z)) + (1 << z)) % (1 << z); } // the world wraps east-west
    bool holds(const RequestedTile &t) const
    {
        for (int ix = x0; ix <= x1; ++ix)
            if (column(ix) == t.x && t.y >= y0 && t.y <= y1)
                return true;
        return false;
    }
};

TileSpan spanShown(const MapView &v, double margin)
{
    const int z = int(std::floor(v.zoomLevel() + 0.5));
    const double ws = tavelin::mercator::worldSize(v.zoomLevel());
    const double tilePx = ws / (1 << z);
    const QPointF c = tavelin::mercator::toWorld(v.centerCoordinate()) * ws;
    const double left = c.x() - v.width() / 2.0 - margin, top = c.y() - v.height() / 2.0 - margin;
    const double right = c.x() + v.width() / 2.0 + margin, bottom = c.y() + v.height() / 2.0 + margin;
    return {z, int(std::floor(left / tilePx)), int(std::floor(right / tilePx)),
            std::max(0, int(std::floor(top / tilePx))), std::min((1 << z) - 1, int(std::floor(bottom / tilePx)))};
}

} // namespace

// The opening and the zoom to one photo fetch what the map ends up showing:
// tiles of the level it shows, in view or just beside it, each once; none
// of the levels it passed through on its way.
TEST_F(MapTest, TilesFetchedAreTheTilesShown)
{
    FakeHttpServer tiles;
    ASSERT_TRUE(tiles.start());
    const QByteArray png = pngTile(QColor(40, 140, 60));
    tiles.setHandler([png](const FakeHttpServer::Request &) {
        FakeHttpServer::Response r;
        r.body = png;
        r.contentType = "image/png";
        return r;
    });
    TileLoader loader(sourceAt(tiles.baseUrl()), QString());
    window = std::make_unique<Window1>();
    Window1 &w = *window;
    w.openMapControls(); // the maps' opening, as showing the window starts it
    mainMap()->setTileLoader(&loader);
    w.show();
    delete w.getcoord;
    w.getcoord = new tavelin::Geocoder(queue.get(), &w);
    w.getcoord->setBaseUrl(QUrl(geo.baseUrl()));
    bigMap()->setTileLoader(&loader);

    // Settled: no animation, nothing on its way, and a fresh paint asks for nothing.
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] {
                if (mainMap()->isAnimating() || !loader.isIdle())
                    return false;
                const int before = tiles.requestCount();
                mainMap()->repaint();
                QCoreApplication::processEvents();
                return loader.isIdle() && tiles.requestCount() == before;
            },
            10000);
    };
    const auto check = [&](int from, const char *what) {
        SCOPED_TRACE(what);
        const TileSpan shown = spanShown(*mainMap(), 0);
        const TileSpan nearby = spanShown(*mainMap(), tavelin::mercator::kTileSize / 2.0);
        QList<RequestedTile> asked;
        for (int i = from; i < tiles.requestCount(); ++i)
            asked << requestedTile(tiles.requests()[i]);
        for (const RequestedTile &t : asked) {
            EXPECT_EQ(t.z, shown.z) << t.layer.toStdString() << " " << t.x << "," << t.y;
            EXPECT_TRUE(nearby.holds(t)) << t.layer.toStdString() << " " << t.z << "/" << t.x << "/" << t.y;
            EXPECT_EQ(asked.count(t), 1) << t.layer.toStdString() << " " << t.z << "/" << t.x << "/" << t.y;
        }
        // What is in view came (imagery and labels: the map opens hybrid).
        for (const char *layer : {"sat", "lab"})
            for (int x = shown.x0; x <= shown.x1; ++x)
                for (int y = shown.y0; y <= shown.y1; ++y)
                    EXPECT_TRUE(asked.contains(RequestedTile{layer, shown.z, shown.column(x), y}))
                        << layer << " " << shown.z << "/" << x << "/" << y;
        std::printf("%s: %lld tile requests, level %d, %d x %d tiles in view\n", what,
                    static_cast<long long>(asked.size()), shown.z, shown.x1 - shown.x0 + 1, shown.y1 - shown.y0 + 1);
    };

    ASSERT_TRUE(settled());
    check(0, "opening");
    const int afterOpening = tiles.requestCount();

    w.canaddpin = true;
    w.centerbothmaps(46.5621003, 8.5548717);
    w.zoomtoregion();
    ASSERT_TRUE(waitForPlacement());
    ASSERT_TRUE(settled());
    check(afterOpening, "one photo");
    ASSERT_TRUE(waitForAnswers());
}
