/*
 * Runs both map views of the window against a tile server in four states and checks that drawing
 * and pin handling carry on in each. Every pass starts a new local server, points a TileLoader at
 * it, opens a window and places a pin. It then waits for the loader to settle, looks at one pixel
 * of the main map and closes the window again.
 */
#include "mapfixture.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>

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
