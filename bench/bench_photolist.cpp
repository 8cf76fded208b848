// The photo list: folder load rate with its pauses beside one metadata tool
// run over the same folder, the cost of painting one row, of showing one
// photo (tool runs, preview decode, the rest) and the memory of a long list.
#include "engine/toolrunner.h"
#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/services/services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTableWidget>
#include <QUrl>
#include <benchmark/benchmark.h>

#include "fixtures.h"

#include <cstdio>

namespace {

constexpr int kPhotos = 1000;
// Change the version when the fixture changes; the folder is made once and reused.
const QString kCache = QStringLiteral("/tmp/tavelin-bench-photolist-v1");
QString g_folder;

// Answers the folder dialog with the fixture folder and every question with "No".
class BenchDialogs : public tavelin::Dialogs {
public:
    void message(QWidget *, const QString &) override {}
    void messageWithDetails(QWidget *, const QString &, const QString &) override {}
    bool question(QWidget *, const QString &, const QString &, const QString &) override { return false; }
    QStringList openFiles(QWidget *, const QString &, const QString &, const QList<tavelin::FileFilter> &) override
    {
        return {};
    }
    QString selectFolder(QWidget *, const QString &, const QString &) override { return g_folder; }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &,
                     const QList<tavelin::FileFilter> &) override
    {
        return {};
    }
};

using benchfix::picture;
using benchfix::runTool;

// 1,000 24-megapixel JPEGs with a position, as a camera writes them (no
// stored place texts), made once into the cache folder.
bool makeFolder()
{
    g_folder = kCache + QStringLiteral("/photos");
    const QString done = kCache + QStringLiteral("/complete");
    if (QFile::exists(done))
        return true;
    QDir(kCache).removeRecursively();
    QDir().mkpath(g_folder);
    const QString first = g_folder + QStringLiteral("/IMG_0000.jpg");
    if (!picture(QSize(6000, 4000)).save(first, "JPEG", 90))
        return false;
    if (!runTool(QStringLiteral("exiftool"),
                 {"-q", "-overwrite_original", "-GPSLatitude=48.8583701", "-GPSLatitudeRef=N",
                  "-GPSLongitude=2.2944813", "-GPSLongitudeRef=E", "-CreateDate=2021:05:06 14:30:00", first}))
        return false;
    for (int i = 1; i < kPhotos; ++i)
        if (!QFile::copy(first, g_folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))))
            return false;
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly);
}

void warmCache()
{
    // Read every file once so that the runs below measure a warm cache.
    for (const QString &name : QDir(g_folder).entryList(QDir::Files)) {
        QFile f(g_folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 20).isEmpty()) {
            }
    }
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

Window1 *g_window = nullptr;

void baselineFolderTool(benchmark::State &state)
{
    for (auto _ : state) {
        if (!runTool(QStringLiteral("exiftool"), {"-fast", "-r", "-s", "-s", "-s", "-GPSLatitude", g_folder}))
            state.SkipWithError("exiftool failed");
    }
    state.counters["photos_per_s"] = benchmark::Counter(double(kPhotos) * state.iterations(), benchmark::Counter::kIsRate);
}

void folderLoad(benchmark::State &state)
{
    Window1 &w = *g_window;
    for (auto _ : state) {
        state.PauseTiming();
        w.clearList();
        state.ResumeTiming();
        w.Loadfolders(); // the pauses of the walk included
        if (w.PhotoList->rowCount() != kPhotos)
            state.SkipWithError("not every photo was listed");
    }
    state.counters["photos_per_s"] = benchmark::Counter(double(kPhotos) * state.iterations(), benchmark::Counter::kIsRate);
}

void paintRow(benchmark::State &state, bool warm)
{
    Window1 &w = *g_window;
    if (w.PhotoList->rowCount() == 0)
        w.Loadfolders();
    QImage cell(720, 94, QImage::Format_ARGB32_Premultiplied);
    int row = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            w.clearthumbnailcache();
            state.ResumeTiming();
        }
        QPainter p(&cell);
        const bool drawn = w.PhotoList_PaintCellBackground(p, row, 0, QRect(0, 0, 120, 94));
        p.translate(120, 0);
        w.PhotoList_PaintCellText(p, row, 1, QRect(0, 0, 600, 94));
        if (!drawn)
            state.SkipWithError("no thumbnail");
        if (warm)
            row = (row + 1) % 8; // the rows in view
    }
}

void baselinePlainRow(benchmark::State &state)
{
    // The drawing alone: a ready thumbnail and four lines of text.
    QImage cell(720, 94, QImage::Format_ARGB32_Premultiplied);
    const QImage thumb(240, 160, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&cell);
        p.drawImage(QRectF(2, 2, 120, 80), thumb);
        for (int i = 0; i < 4; ++i)
            p.drawText(QPoint(121, 20 + 14 * i), QStringLiteral("IMG_0000.jpg Latitude: 48.85837"));
    }
}

void baselineToolRun(benchmark::State &state)
{
    const QString photo = g_folder + QStringLiteral("/IMG_0000.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(tavelin::toolread(photo, QStringLiteral("-XMP-iptcCore:Location")));
}

// Showing one photo from the click to the filled fields, in its parts.
enum class Part { ToolRuns, PreviewDecode, Rest };

void showPhoto(benchmark::State &state, Part part)
{
    Window1 &w = *g_window;
    if (w.PhotoList->rowCount() == 0)
        w.Loadfolders();
    const QString photo = w.PhotoList->item(0, 2)->text();
    // The rest is measured with the tool away, so that the variation of four
    // process runs does not swamp it.
    const QString noTool = kCache + QStringLiteral("/no-tool");
    QDir().mkpath(noTool);
    for (auto _ : state) {
        if (part == Part::Rest)
            tavelin::appfolder::setContentsDir(noTool);
        QElapsedTimer t;
        t.start();
        w.isclicked = true;
        w.PhotoList->clearSelection();
        w.PhotoList->selectRow(0); // the selection handler shows the photo
        const double total = t.nsecsElapsed() / 1e9;
        tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
        if (w.thefilename->text().isEmpty())
            state.SkipWithError("photo not shown");

        t.restart();
        // As the program runs them: the keywords, then the three place reads side by side.
        benchmark::DoNotOptimize(tavelin::toolread(photo, QStringLiteral("-keywords")));
        benchmark::DoNotOptimize(tavelin::toolreadplaces(photo));
        const double tools = t.nsecsElapsed() / 1e9;
        t.restart();
        benchmark::DoNotOptimize(w.loadpicturepreview(photo));
        const double decode = t.nsecsElapsed() / 1e9;
        switch (part) {
        case Part::ToolRuns: state.SetIterationTime(tools); break;
        case Part::PreviewDecode: state.SetIterationTime(decode); break;
        case Part::Rest: state.SetIterationTime(std::max(0.0, total - decode)); break;
        }
    }
}

void memoryOfLongList(benchmark::State &state)
{
    Window1 &w = *g_window;
    for (auto _ : state) {
        w.clearList();
        w.clearthumbnailcache();
        QCoreApplication::processEvents();
        const double empty = residentMB();
        // 10,000 rows: the folder dropped ten times.
        QMimeData data;
        QList<QUrl> urls;
        for (int i = 0; i < 10; ++i)
            urls << QUrl::fromLocalFile(g_folder);
        data.setUrls(urls);
        const auto previous = Window1::setPauseFunction([](double) {});
        w.PhotoList_DropObject(&data);
        Window1::setPauseFunction(previous);
        w.PhotoList->scrollToBottom();
        benchmark::DoNotOptimize(w.grab()); // the rows in view painted
        const double listed = residentMB();
        state.counters["rss_empty_MB"] = empty;
        state.counters["rss_10000_MB"] = listed;
        state.counters["more_MB"] = listed - empty;
        if (w.PhotoList->rowCount() != 10 * kPhotos)
            state.SkipWithError("not every row was listed");
        std::fprintf(stderr, "memory: %.1f MB with an empty list, %.1f MB with 10,000 rows (%.1f MB more)\n", empty,
                     listed, listed - empty);
    }
}

void registerAll()
{
    const std::string folderBase = "baseline/exiftool_fast_gps_folder/1000_jpeg24mp";
    benchmark::RegisterBenchmark(folderBase.c_str(), baselineFolderTool)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
    benchmark::RegisterBenchmark("photolist/folder_load/1000_jpeg24mp", [=](benchmark::State &s) {
        s.SetLabel("baseline=" + folderBase + ";goal=>= 600 photos/s and faster than the baseline");
        folderLoad(s);
    })->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

    const std::string rowBase = "baseline/draw_ready_row";
    benchmark::RegisterBenchmark(rowBase.c_str(), baselinePlainRow)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("photolist/paint_row/cached_thumbnail", [=](benchmark::State &s) {
        s.SetLabel("baseline=" + rowBase + ";goal=< 3 ms");
        paintRow(s, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("photolist/paint_row/first_paint", [=](benchmark::State &s) {
        s.SetLabel("baseline=" + rowBase + ";goal=< 3 ms once cached");
        paintRow(s, false);
    })->Unit(benchmark::kMillisecond)->Iterations(10);

    const std::string toolBase = "baseline/exiftool_one_read";
    benchmark::RegisterBenchmark(toolBase.c_str(), baselineToolRun)->Unit(benchmark::kMillisecond)->Iterations(10);
    const struct {
        const char *name;
        Part part;
        const char *goal;
    } parts[] = {{"photolist/show_photo/tool_runs", Part::ToolRuns, ""},
                 {"photolist/show_photo/preview_decode", Part::PreviewDecode, ""},
                 {"photolist/show_photo/rest", Part::Rest, ";goal=< 20 ms"}};
    for (const auto &p : parts) {
        const Part part = p.part;
        const std::string label = "baseline=" + toolBase + p.goal;
        benchmark::RegisterBenchmark(p.name, [=](benchmark::State &s) {
            s.SetLabel(label);
            showPhoto(s, part);
        })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    }
    benchmark::RegisterBenchmark("photolist/memory/10000_rows", [](benchmark::State &s) {
        s.SetLabel("goal=< 50 MB more than an empty list (see counters)");
        memoryOfLongList(s);
    })->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

int main(int argc, char **argv)
{
    // Never reach the public tile and geocoding services from a benchmark.
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    if (!qEnvironmentVariableIsSet("TAVELIN_GEOCODER_URL"))
        qputenv("TAVELIN_GEOCODER_URL", "http://127.0.0.1:9/");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tavelin::imagesource::initialize();
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    if (!makeFolder()) {
        std::fprintf(stderr, "bench_photolist: cannot make the fixture folder\n");
        return 1;
    }
    warmCache();
    tavelin::installServices({std::make_shared<BenchDialogs>(), nullptr, nullptr});
    Window1 window;
    window.show();
    QCoreApplication::processEvents();
    g_window = &window;

    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    return 0;
}
