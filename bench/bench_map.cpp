// Map drawing while panning with every tile in memory, and a reverse geocode
// answered from the cache; each beside a baseline measured in the same run.
#include "platform/geocoder/geocoder.h"
#include "platform/mapview/mapview.h"

#include "fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>

using namespace tavelin;

namespace {

// Measures a pan across a hybrid map and a repeated reverse geocode, with local files in place of
// the network. PanFixture builds the map view and draws the whole circular path in advance, so the
// tiles are loaded before the clock starts; BM_PanFrame then replays that path. PlainTiles follows
// the same view but paints bare pixmaps, which shows the cost of drawing alone. For the geocoder,
// a first request fills the cache and the timed loop repeats it, beside a lookup in a plain hash.
// The pairs share no results; their figures are compared by the names in the labels.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFramesPerLap = 120;
constexpr double kPanRadiusPx = 300.0;

QTemporaryDir &scratch()
{
    // Created on first use and removed at program exit, so the tile and the geocoder answer stay
    // available to every benchmark.
    static QTemporaryDir dir;
    return dir;
}

// One picture serves as every tile: a template without placeholders.
QString tileFile()
{
    const QString path = scratch().filePath("tile.png");
    if (!QFile::exists(path))
        benchfix::tilePicture().save(path, "PNG");
    return path;
}

void waitIdle(TileLoader &loader)
{
    QElapsedTimer t;
    t.start();
    // Gives up quietly after 20 s, so a tile that never arrives cannot hang the set-up. Each turn
    // handles events for at most about 10 ms before looking at the loader again.
    while (!loader.isIdle() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A point on a circle around the centre, 3 degrees further per frame: frame 0 gives (300, 0) and
// frame 30 gives (0, 300). Neighbouring frames lie about 16 pixels apart, and frame 120 would be
// frame 0 again.
QPointF panOffset(int frame)
{
    const double a = 2 * M_PI * frame / kFramesPerLap;
    return {kPanRadiusPx * std::cos(a), kPanRadiusPx * std::sin(a)};
}

struct PanFixture {
    PanFixture()
        : loader(TileSource{QUrl::fromLocalFile(tileFile()).toString(), QUrl::fromLocalFile(tileFile()).toString(),
                            QUrl::fromLocalFile(tileFile()).toString(), "OSM", "Imagery"},
                 QString())
        , view(&loader)
        , image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied)
    {
        view.resize(kWidth, kHeight);
        view.setMapType(MapType::Hybrid); // two layers: the most drawing
        view.setShowsScale(true);
        view.setShowsCompass(true);
        view.setRegion({{48.8566, 2.3522}, {0.0213936, 0.0441409}}, false);
        pin = new PointAnnotation(view.centerCoordinate(), &view);
        view.addAnnotation(pin);
        // Every tile of the path into memory before measuring.
        for (int lap = 0; lap < 2; ++lap) {
            for (int f = 0; f < kFramesPerLap; ++f) {
                // Drawing comes before waiting, so that the tiles this position needs are asked
                // for and then awaited. The second lap passes the same positions with the first
                // lap's tiles already fetched.
                frame(f);
                waitIdle(loader);
            }
        }
    }
    // Draws one position of the path. It starts from the fixed centre and puts it back at the end,
    // so the picture depends on f alone and rounding errors cannot add up over thousands of
    // frames.
    void frame(int f)
    {
        const Coordinate c = centre0();
        // With the centre at (400, 300), frame 0 gives the point (700, 300); the coordinate under
        // that point becomes the new centre.
        const QPointF p = view.convertCoordinateToPoint(c) + panOffset(f);
        view.setCenterCoordinate(view.convertPointToCoordinate(p), false);
        view.render(&image);
        view.setCenterCoordinate(c, false);
    }
    Coordinate centre0() const { return {48.8566, 2.3522}; }

    // Declared ahead of view, which receives its address: members are built in this order and
    // destroyed in reverse, so the loader outlives the view.
    TileLoader loader;
    MapView view;
    QImage image;
    PointAnnotation *pin = nullptr;
};

double g_panSeconds = 0;

void BM_PanFrame(benchmark::State &state)
{
    PanFixture fx;
    const int before = fx.loader.pendingCount();
    int f = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        // The remainder keeps f on the 120 positions that the constructor has already drawn.
        fx.frame(f++ % kFramesPerLap);
        benchmark::DoNotOptimize(fx.image.constBits());
    }
    g_panSeconds = double(t.nsecsElapsed()) / 1e9;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // How much the count of pending tiles grew during the run; 0 means that no additional tiles
    // were outstanding at the end.
    state.counters["misses"] = fx.loader.pendingCount() - before;
    // The lower bound avoids a division by zero. For example, 240 frames in 2 s are 120 fps and
    // meet the goal.
    const double fps = state.iterations() / std::max(1e-9, g_panSeconds);
    state.SetLabel(std::string("baseline=baseline/BM_PanFrameBaseline_PlainPixmaps;goal=>= 60 fps;met=") +
                   (fps >= 60 ? "yes" : "no"));
}
BENCHMARK(BM_PanFrame)->Name("map/pan_frame_hybrid")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Baseline: the same work without the map's own: a plain widget of the same
// size, rendered the same way, draws the same tile picture for both layers at
// the places and sizes the map draws its tiles for that frame.
class PlainTiles : public QWidget {
public:
    PlainTiles(const MapView &view, const QPixmap &tile)
        : m_view(view)
        , m_tile(tile)
    {
        resize(view.size());
    }

protected:
    // Reads zoom and centre from the map view at each paint, so moving the view is enough to move
    // these tiles.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xE8, 0xE4, 0xDA));
        const double zoom = m_view.zoomLevel();
        // Picks the nearest whole tile level and scales its tiles: zoom 14.6 uses level 15, with
        // tiles drawn somewhat smaller than their own size.
        const int tz = std::clamp(static_cast<int>(std::floor(zoom + 0.5)), 0, 19);
        const int n = 1 << tz;
        const double ws = mercator::worldSize(zoom);
        const double tilePx = ws / n;
        const QPointF centre = mercator::toWorld(m_view.centerCoordinate()) * ws;
        // The widget's top left corner in world pixels, from which the visible tile indexes and
        // the drawing positions are derived.
        const double left = centre.x() - width() / 2.0, top = centre.y() - height() / 2.0;
        // Smoothing costs time and is needed only when a tile is not drawn at its own size.
        if (std::fabs(tilePx - mercator::kTileSize) > 0.01)
            p.setRenderHint(QPainter::SmoothPixmapTransform);
        // With left at 1000, a width of 800 and 256 pixel tiles, this gives columns 3 to 7.
        // Columns are not limited to the world's width, while the rows below are kept within 0 to
        // n - 1.
        const int ix0 = static_cast<int>(std::floor(left / tilePx)), ix1 = static_cast<int>(std::floor((left + width()) / tilePx));
        const int iy0 = std::max(0, static_cast<int>(std::floor(top / tilePx)));
        const int iy1 = std::min(n - 1, static_cast<int>(std::floor((top + height()) / tilePx)));
        for (int iy = iy0; iy <= iy1; ++iy)
            for (int ix = ix0; ix <= ix1; ++ix) {
                // Both edges are rounded, not the width, so a tile's right edge is the same number
                // as its neighbour's left edge and no gap or overlap appears. Widths may therefore
                // differ by a pixel.
                const double x0 = std::round(ix * tilePx - left), x1 = std::round((ix + 1) * tilePx - left);
                const double y0 = std::round(iy * tilePx - top), y1 = std::round((iy + 1) * tilePx - top);
                // Two passes, to match the two layers of the hybrid map type.
                for (int layer = 0; layer < 2; ++layer)
                    p.drawPixmap(QRectF(x0, y0, x1 - x0, y1 - y0), m_tile, QRectF(m_tile.rect()));
            }
    }

private:
    // A reference, not a copy: the view must outlive this widget. The baseline ensures this by
    // declaring its fixture first.
    const MapView &m_view;
    QPixmap m_tile;
};

void BM_PanFrameBaseline_PlainPixmaps(benchmark::State &state)
{
    PanFixture fx;
    PlainTiles plain(fx.view, QPixmap(tileFile()));
    int f = 0;
    for (auto _ : state) {
        // The map moved as in the figure, then the plain widget draws its tiles.
        const int frame = f++ % kFramesPerLap;
        const Coordinate c = fx.centre0();
        const QPointF pt = fx.view.convertCoordinateToPoint(c) + panOffset(frame);
        // Repeats the steps of PanFixture::frame(), except that the map view is only moved and the
        // plain widget is rendered into the same image. The coordinate conversions thus count in
        // both figures.
        fx.view.setCenterCoordinate(fx.view.convertPointToCoordinate(pt), false);
        plain.render(&fx.image);
        fx.view.setCenterCoordinate(c, false);
        benchmark::DoNotOptimize(fx.image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanFrameBaseline_PlainPixmaps)->Name("baseline/BM_PanFrameBaseline_PlainPixmaps")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A file standing in for the server's /reverse answer.
QUrl geocoderBase()
{
    // The folder serves as the base address, and the file in it is named "reverse" to match the
    // request path below that base.
    const QString dir = scratch().filePath("geo");
    QDir().mkpath(dir);
    QFile f(dir + "/reverse");
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"lat":"46.5621003","lon":"8.5548717","name":"Dorfstrasse","display_name":"Dorfstrasse, Realp",)"
                R"("address":{"road":"Dorfstrasse","village":"Realp","state":"Uri","postcode":"6491",)"
                R"("country":"Schweiz/Suisse/Svizzera/Svizra"}})");
    return QUrl::fromLocalFile(dir);
}

void BM_ReverseGeocodeFromCache(benchmark::State &state)
{
    GeocodeQueue queue(std::chrono::seconds(1));
    Geocoder geocoder(&queue);
    geocoder.setBaseUrl(geocoderBase());
    // Turns the callback into a blocking call. The callback writes to locals by reference, which
    // is sound because ask() does not return before the callback has set done.
    auto ask = [&geocoder] {
        bool done = false;
        bool ok = false;
        geocoder.reverseGeocodeLocation(46.5621003, 8.5548717,
                                        [&](Geocoder *, const QList<Placemark> &p, const std::optional<GeocodeError> &e) {
                                            done = true;
                                            ok = !e && !p.isEmpty();
                                        });
        while (!done)
            QCoreApplication::processEvents();
        return ok;
    };
    // The first request reads the file and fills the cache; it stays outside the timing. If it
    // fails, there is nothing to measure.
    if (!ask()) {
        state.SkipWithError("the first answer did not arrive");
        return;
    }
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        if (!ask()) {
            state.SkipWithError("not answered from the cache");
            break;
        }
    }
    // Mean milliseconds per request: 2,000,000 ns over 1,000 requests are 0.002 ms. The lower
    // bound of 1 avoids a division by zero.
    const double each = double(t.nsecsElapsed()) / 1e6 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetLabel(std::string("baseline=baseline/BM_ReverseGeocodeBaseline_QHashLookup;goal=< 1 ms;met=") +
                   (each < 1 ? "yes" : "no"));
}
BENCHMARK(BM_ReverseGeocodeFromCache)->Name("map/reverse_geocode_from_cache")->Unit(benchmark::kMicrosecond);

// Baseline: a plain hash lookup of the same answer.
void BM_ReverseGeocodeBaseline_QHashLookup(benchmark::State &state)
{
    QHash<QString, QList<Placemark>> cache;
    for (int i = 0; i < 500; ++i)
        cache.insert(QStringLiteral("https://x/reverse?format=jsonv2&addressdetails=1&lat=%1&lon=8.5548717").arg(i),
                     {Placemark{}});
    // Equals the key inserted for i = 250, so the lookup is a hit. Building it before the loop
    // keeps string formatting out of the figure.
    const QString key = QStringLiteral("https://x/reverse?format=jsonv2&addressdetails=1&lat=%1&lon=8.5548717").arg(250);
    for (auto _ : state) {
        const auto it = cache.constFind(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_ReverseGeocodeBaseline_QHashLookup)->Name("baseline/BM_ReverseGeocodeBaseline_QHashLookup")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which chooses its platform plugin on construction. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
