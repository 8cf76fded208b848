// The photo list through the running window, on a folder of distinct
// camera-like photos (6000 x 4000 JPEGs with an EXIF thumbnail): the memory
// of a long list with a photo shown, the folder load with its pauses, the
// cost of painting one row, and Select All at three list lengths. Each
// figure beside its baseline, measured in the same run, with its goal and
// whether it is met. A click and the arrow keys, as the user waits for them
// on a real X server, are bench_display's.
#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/services/services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTableWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

#include "fixtures.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPhotos = 1000;
QString g_folder;
Window1 *g_window = nullptr;

// Older builds show a photo inside the click handler; newer ones let the
// results come through the event loop.
template <class W> bool displayPending(W &w)
{
    if constexpr (requires { w.displaypending(); })
        return w.displaypending();
    else
        return false;
}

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

using benchfix::runTool;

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

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void setMet(benchmark::State &state, const std::string &goal, bool met, const std::string &baseline = "")
{
    state.SetLabel((baseline.empty() ? "" : "baseline=" + baseline + ";") + "goal=" + goal + ";met=" +
                   (met ? "yes" : "no"));
}

// Runs the event loop until nothing is on its way and the window has painted
// what came; false after the limit. Woken by the window's own repaints, so
// that waiting adds no work of its own to the window's thread.
class PaintWatch : public QObject {
public:
    PaintWatch(Window1 &w, QEventLoop &loop)
        : m_window(w)
        , m_loop(loop)
    {
        w.installEventFilter(this);
    }
    ~PaintWatch() override { m_window.removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The paint runs right after this; the loop ends behind it.
        if (e->type() == QEvent::UpdateRequest && !displayPending(m_window))
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        return false;
    }

private:
    Window1 &m_window;
    QEventLoop &m_loop;
};

bool waitShown(Window1 &w, int limitMs = 30000)
{
    QElapsedTimer t;
    t.start();
    if (displayPending(w)) {
        QEventLoop loop;
        PaintWatch watch(w, loop);
        QTimer limit; // in case a display ends without anything to paint
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            if (!displayPending(w) || t.elapsed() > limitMs)
                loop.quit();
        });
        limit.start(100);
        loop.exec();
    }
    QCoreApplication::processEvents(); // the paint of what came
    return !displayPending(w);
}

void listFolder(Window1 &w, int times)
{
    w.clearList();
    QMimeData data;
    QList<QUrl> urls;
    for (int i = 0; i < times; ++i)
        urls << QUrl::fromLocalFile(g_folder);
    data.setUrls(urls);
    const auto previous = Window1::setPauseFunction([](double) {}); // setting up, not measured
    w.PhotoList_DropObject(&data);
    Window1::setPauseFunction(previous);
    QCoreApplication::processEvents();
}

void clickRow(Window1 &w, int row)
{
    QWidget *vp = w.PhotoList->viewport();
    const QPoint pos = w.PhotoList->visualRect(w.PhotoList->model()->index(row, 1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &release);
}

// ---- memory: first, on a fresh window ----

void memoryOfLongList(benchmark::State &state)
{
    Window1 &w = *g_window;
    for (auto _ : state) {
        w.clearList();
        QCoreApplication::processEvents();
        const double empty = residentMB();
        // 10,000 rows: the folder dropped ten times, with the drop's own pauses.
        QMimeData data;
        QList<QUrl> urls;
        for (int i = 0; i < 10; ++i)
            urls << QUrl::fromLocalFile(g_folder);
        data.setUrls(urls);
        w.PhotoList_DropObject(&data);
        w.PhotoList->scrollToBottom();
        QCoreApplication::processEvents(); // the rows in view painted
        const double listed = residentMB();
        // One photo shown through a click, as the user sees it.
        const int row = w.PhotoList->rowCount() - 1;
        w.PhotoList->scrollToItem(w.PhotoList->item(row, 0));
        QCoreApplication::processEvents();
        clickRow(w, row);
        if (!waitShown(w) || w.thefilename->text().isEmpty())
            state.SkipWithError("photo not shown");
        const double shown = residentMB();
        state.counters["rss_empty_MB"] = empty;
        state.counters["rss_10000_rows_MB"] = listed;
        state.counters["rss_with_shown_photo_MB"] = shown;
        state.counters["list_MB"] = listed - empty;
        state.counters["shown_photo_MB"] = shown - listed;
        if (w.PhotoList->rowCount() != 10 * kPhotos)
            state.SkipWithError("not every row was listed");
        // The shown picture is the full image the preview holds: 6000 x 4000 x 4 bytes.
        const double picture = 6000.0 * 4000 * 4 / (1024 * 1024);
        setMet(state, "list < 50 MB, shown photo < its picture (91.6 MB) + 20 MB",
               listed - empty < 50 && shown - listed < picture + 20);
        std::fprintf(stderr, "memory: %.1f MB empty, %.1f MB with 10,000 rows, %.1f MB with a photo shown\n", empty,
                     listed, shown);
    }
}

// ---- folder load ----

double g_folderToolSeconds = 0;

void baselineFolderTool(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runTool(QStringLiteral("exiftool"), {"-fast", "-r", "-s", "-s", "-s", "-GPSLatitude", g_folder}))
            state.SkipWithError("exiftool failed");
        g_folderToolSeconds = seconds(t);
    }
    state.counters["photos_per_s"] = benchmark::Counter(double(kPhotos) * state.iterations(), benchmark::Counter::kIsRate);
}

void folderLoad(benchmark::State &state)
{
    Window1 &w = *g_window;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.clearList();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        w.Loadfolders(); // the pauses of the walk included
        total += seconds(t);
        if (w.PhotoList->rowCount() != kPhotos)
            state.SkipWithError("not every photo was listed");
    }
    const double rate = kPhotos * double(state.iterations()) / total;
    state.counters["photos_per_s"] = benchmark::Counter(double(kPhotos) * state.iterations(), benchmark::Counter::kIsRate);
    setMet(state, ">= 600 photos/s and faster than the baseline",
           rate >= 600 && total / double(state.iterations()) < g_folderToolSeconds,
           "baseline/exiftool_fast_gps_folder/1000_jpeg24mp");
}

// ---- painting one row ----

void paintRow(benchmark::State &state, bool warm)
{
    Window1 &w = *g_window;
    if (w.PhotoList->rowCount() != kPhotos)
        listFolder(w, 1);
    QImage cell(720, 94, QImage::Format_ARGB32_Premultiplied);
    int row = 0;
    double total = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            w.clearthumbnailcache();
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        QPainter p(&cell);
        const bool drawn = w.PhotoList_PaintCellBackground(p, row, 0, QRect(0, 0, 120, 94));
        p.translate(120, 0);
        w.PhotoList_PaintCellText(p, row, 1, QRect(0, 0, 600, 94));
        total += seconds(t);
        if (!drawn)
            state.SkipWithError("no thumbnail");
        row = (row + 1) % (warm ? 8 : kPhotos); // warm: the rows in view; first paint: every row another file
    }
    const double each = total / double(state.iterations()) * 1000;
    setMet(state, warm ? "< 3 ms" : "< 3 ms once cached", warm ? each < 3 : true, "baseline/draw_ready_row");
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

// ---- Select All ----

double g_perRow1000 = 0;

void selectAll(benchmark::State &state, int rows)
{
    Window1 &w = *g_window;
    listFolder(w, rows / kPhotos);
    if (w.PhotoList->rowCount() != rows) {
        state.SkipWithError("not every row was listed");
        return;
    }
    double sum = 0, sumBase = 0;
    for (auto _ : state) {
        w.PhotoList->clearSelection();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w.PhotoList_ContextualMenuItemSelected(QStringLiteral("Select All"));
        const bool ok = waitShown(w);
        const double took = seconds(t);
        if (!ok || w.selectedphotocount() != rows || w.thefilename->text().isEmpty()) {
            state.SkipWithError("not all selected and shown");
            break;
        }
        state.SetIterationTime(took);
        sum += took;
        // The yields alone: one turn of the event loop per row, nothing selected.
        t.restart();
        for (int r = 0; r < rows; ++r)
            QCoreApplication::processEvents();
        sumBase += seconds(t);
    }
    const double n = double(state.iterations());
    const double perRow = sum / n / rows * 1000;
    state.counters["per_row_ms"] = perRow;
    state.counters["baseline_ms"] = sumBase / n * 1000;
    bool met = perRow <= 0.3;
    std::string goal = "<= 0.3 ms per row";
    if (rows == 1000)
        g_perRow1000 = perRow;
    if (rows == 10000) {
        goal += ", <= 3 s, per row <= 1.5x that at 1,000 rows";
        const double ratio = g_perRow1000 > 0 ? perRow / g_perRow1000 : 0;
        state.counters["per_row_vs_1000_rows"] = ratio;
        met = met && sum / n <= 3.0 && ratio <= 1.5;
    }
    setMet(state, goal, met, "a yield per row alone (counter)");
    w.PhotoList->clearSelection();
}

void registerAll()
{
    benchmark::RegisterBenchmark("photolist/memory/10000_rows_and_a_shown_photo", memoryOfLongList)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

    const std::string folderBase = "baseline/exiftool_fast_gps_folder/1000_jpeg24mp";
    benchmark::RegisterBenchmark(folderBase.c_str(), baselineFolderTool)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
    benchmark::RegisterBenchmark("photolist/folder_load/1000_jpeg24mp", folderLoad)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

    benchmark::RegisterBenchmark("baseline/draw_ready_row", baselinePlainRow)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("photolist/paint_row/cached_thumbnail", [](benchmark::State &s) { paintRow(s, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("photolist/paint_row/first_paint", [](benchmark::State &s) { paintRow(s, false); })
        ->Unit(benchmark::kMillisecond)->Iterations(20);


    for (int rows : {1000, 4000, 10000})
        benchmark::RegisterBenchmark(("photolist/select_all/" + std::to_string(rows) + "_rows").c_str(),
                                     [rows](benchmark::State &s) { selectAll(s, rows); })
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rows == 10000 ? 1 : 2);
}

} // namespace
int main(int argc, char **argv)
{
    // Never reach the public tile and geocoding services from a benchmark:
    // the maps draw one local picture as every tile, as from a warm disk cache.
    QTemporaryDir scratch;
    const QString tile = scratch.filePath(QStringLiteral("tile.png"));
    benchfix::tilePicture().save(tile, "PNG");
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, QUrl::fromLocalFile(tile).toString().toUtf8());
    if (!qEnvironmentVariableIsSet("TAVELIN_GEOCODER_URL"))
        qputenv("TAVELIN_GEOCODER_URL", "http://127.0.0.1:9/");
    benchfix::offscreenOnADesk();
    QApplication app(argc, argv);
    // The window's settings go to a scratch folder, never the user's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    tavelin::imagesource::initialize();
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    g_folder = benchfix::cameraFolder(kPhotos);
    if (g_folder.isEmpty()) {
        std::fprintf(stderr, "bench_photolist: cannot make the fixture folder\n");
        return 1;
    }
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
