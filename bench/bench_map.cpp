// Map drawing while panning with every tile in memory, and a reverse geocode
// answered from the cache; each beside a baseline measured in the same run.
#include "platform/geocoder/geocoder.h"
#include "platform/mapview/mapview.h"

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
#include <cmath>

using namespace tavelin;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFramesPerLap = 120;
constexpr double kPanRadiusPx = 300.0;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// One picture serves as every tile: a template without placeholders.
QString tileFile()
{
    const QString path = scratch().filePath("tile.png");
    if (!QFile::exists(path)) {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(QColor(120, 170, 110));
        QPainter p(&img);
        p.setPen(Qt::white);
        for (int i = 0; i < 256; i += 16)
            p.drawLine(0, i, 255, 255 - i);
        p.end();
        img.save(path, "PNG");
    }
    return path;
}

void waitIdle(TileLoader &loader)
{
    QElapsedTimer t;
    t.start();
    while (!loader.isIdle() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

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
                frame(f);
                waitIdle(loader);
            }
        }
    }
    void frame(int f)
    {
        const Coordinate c = centre0();
        const QPointF p = view.convertCoordinateToPoint(c) + panOffset(f);
        view.setCenterCoordinate(view.convertPointToCoordinate(p), false);
        view.render(&image);
        view.setCenterCoordinate(c, false);
    }
    Coordinate centre0() const { return {48.8566, 2.3522}; }

    TileLoader loader;
    MapView view;
    QImage image;
    PointAnnotation *pin = nullptr;
};

void BM_PanFrame(benchmark::State &state)
{
    PanFixture fx;
    const int before = fx.loader.pendingCount();
    int f = 0;
    for (auto _ : state) {
        fx.frame(f++ % kFramesPerLap);
        benchmark::DoNotOptimize(fx.image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["misses"] = fx.loader.pendingCount() - before;
    state.SetLabel("baseline=BM_PanFrameBaseline_PlainPixmaps;goal=>= 60 fps");
}
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Baseline: the same number of tile pixmaps (two layers) drawn into an image.
void BM_PanFrameBaseline_PlainPixmaps(benchmark::State &state)
{
    const QPixmap tile(tileFile());
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const int cols = kWidth / 256 + 2;
    const int rows = kHeight / 256 + 2;
    int f = 0;
    for (auto _ : state) {
        QPainter p(&image);
        const QPointF off = panOffset(f++ % kFramesPerLap);
        const int ox = -((static_cast<int>(off.x()) % 256 + 256) % 256);
        const int oy = -((static_cast<int>(off.y()) % 256 + 256) % 256);
        for (int layer = 0; layer < 2; ++layer)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    p.drawPixmap(ox + c * 256, oy + r * 256, tile);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanFrameBaseline_PlainPixmaps)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A file standing in for the server's /reverse answer.
QUrl geocoderBase()
{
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
    if (!ask()) {
        state.SkipWithError("the first answer did not arrive");
        return;
    }
    for (auto _ : state) {
        if (!ask()) {
            state.SkipWithError("not answered from the cache");
            break;
        }
    }    state.SetLabel("baseline=BM_ReverseGeocodeBaseline_QHashLookup;goal=< 1 ms");
}
BENCHMARK(BM_ReverseGeocodeFromCache)->Unit(benchmark::kMicrosecond);

// Baseline: a plain hash lookup of the same answer.
void BM_ReverseGeocodeBaseline_QHashLookup(benchmark::State &state)
{
    QHash<QString, QList<Placemark>> cache;
    for (int i = 0; i < 500; ++i)
        cache.insert(QStringLiteral("https://x/reverse?format=jsonv2&addressdetails=1&lat=%1&lon=8.5548717").arg(i),
                     {Placemark{}});
    const QString key = QStringLiteral("https://x/reverse?format=jsonv2&addressdetails=1&lat=%1&lon=8.5548717").arg(250);
    for (auto _ : state) {
        const auto it = cache.constFind(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_ReverseGeocodeBaseline_QHashLookup)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
