// CSV export through the window, from "Export List" to the " Saved" message,
// for camera-like photos that store their place texts (no geocoding), beside
// what its tool runs alone cost (four per row) and beside one "exiftool -csv"
// run over the same photos.
#include "engine/toolrunner.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/process/process.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "fixtures.h"
#include "windowbench.h"

using namespace tavelin;

namespace {

// Times the same four metadata fields read from the same photos in three ways: separate tool
// reads, the window's CSV export, and a single tool process. main() has makeFixture() copy and tag
// the photos once, before the window exists; the benchmarks share them through g_photos and do not
// write to them, so no copy is renewed between runs. BM_FourToolRunsPerRow must run first, because
// it leaves its time in g_baselineSeconds for BM_CsvExport to compare with.
int photoCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TAVELIN_BENCH_PHOTOS", &ok);
    // The default of 40 applies unless the variable holds a whole number above zero.
    return ok && n > 0 ? n : 40;
}

QTemporaryDir *g_dir = nullptr;
QStringList g_photos;
Window1 *g_window = nullptr;
std::shared_ptr<benchfix::AnsweringDialogs> g_dialogs;
double g_baselineSeconds = 0;

bool makeFixture()
{
    const QString camera = benchfix::cameraFolder(1000);
    if (camera.isEmpty())
        return false;
    // Needs g_dir to be set already, which main() does just before calling makeFixture().
    g_photos = benchfix::copyPhotos(camera, g_dir->path(), photoCount());
    if (g_photos.isEmpty())
        return false;
    // One tool run gives them all their place texts and keywords.
    return benchfix::runTool(QStringLiteral("exiftool"),
                             {"-q", "-overwrite_original", "-Keywords=bench", "-Keywords=csv",
                              "-XMP-iptcCore:Location=Old Town", "-XMP-iptcCore:CreatorAddress=Main St 1",
                              "-XMP-iptcCore:CreatorCountry=Czechia", g_dir->path()});
}

void BM_FourToolRunsPerRow(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString &p : g_photos) {
            // Four reads per photo, one after another: 40 photos make 160 reads.
            benchmark::DoNotOptimize(toolread(p, QStringLiteral("-keywords")));
            benchmark::DoNotOptimize(toolread(p, kCountryTag));
            benchmark::DoNotOptimize(toolread(p, kPlaceTag));
            benchmark::DoNotOptimize(toolread(p, kAddressTag));
        }
        g_baselineSeconds = double(t.nsecsElapsed()) / 1e9;
    }
    // kIsRate only divides by the time, so the iterations are multiplied in here: 40 rows in one
    // pass of 10 s give 4 rows per second.
    state.counters["rows_per_s"] =
        benchmark::Counter(double(g_photos.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CsvExport(benchmark::State &state)
{
    Window1 &w = *g_window;
    // Filling the list happens ahead of the loop and is not part of the measured time.
    benchfix::listPhotos(w, g_photos);
    g_dialogs->saveTarget = g_dir->filePath(QStringLiteral("bench.csv"));
    double seconds = 0;
    for (auto _ : state) {
        // Without this, a message left by an earlier pass would be taken for the end of this one.
        g_dialogs->messages.clear();
        QElapsedTimer t;
        t.start();
        w.doexportcsv();
        // The order of the two tests matters: first() may only be called on a list that has an
        // entry, so it is reached only after the wait has succeeded.
        if (!benchfix::waitForMessage(*g_dialogs, 1) || !g_dialogs->messages.first().endsWith(QLatin1String(" Saved"))) {
            state.SkipWithError("no Saved message");
            break;
        }
        seconds = double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(g_photos.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    // A 12 s baseline and a 10 s export give 1.2, which meets the goal. If the export failed or
    // the baseline was filtered out, the result is 0 and the label says "no".
    const double ratio = seconds > 0 ? g_baselineSeconds / seconds : 0;
    state.counters["speed_vs_baseline"] = ratio;
    state.SetLabel(std::string("baseline=baseline/BM_FourToolRunsPerRow;goal=at least 0.95x the baseline's speed;met=") +
                   (ratio >= 0.95 ? "yes" : "no"));
}

void BM_OneExiftoolCsvRun(benchmark::State &state)
{
    // Built once before the loop, since the run only reads and can be repeated with the same
    // arguments.
    std::vector<std::string> args{"-q", "-csv", "-keywords", kCountryTag.toStdString(), kPlaceTag.toStdString(),
                                  kAddressTag.toStdString()};
    for (const QString &p : g_photos)
        args.push_back(p.toStdString());
    process::Options o;
    // With -csv the table goes to standard output, so capturing it is part of the cost measured.
    o.captureStdout = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(process::run(toolpresence().path.toStdString(), args, o).out);
    state.counters["rows_per_s"] =
        benchmark::Counter(double(g_photos.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("goal=for reference: one run for all rows");
}

} // namespace

// The library runs benchmarks in the order of registration, so this one stays above BM_CsvExport.
BENCHMARK(BM_FourToolRunsPerRow)->Name("baseline/BM_FourToolRunsPerRow")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CsvExport)->Name("csv/export_through_the_window")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneExiftoolCsvRun)->Name("csv/reference_one_exiftool_csv_run")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchfix::pointServicesNowhere();
    QApplication app(argc, argv);
    QTemporaryDir settings;
    if (!benchfix::useBuildFolder(settings))
        return 1;
    QTemporaryDir dir;
    g_dir = &dir;
    if (!makeFixture()) {
        std::fprintf(stderr, "bench_csv: cannot make the fixture photos\n");
        return 1;
    }
    g_dialogs = std::make_shared<benchfix::AnsweringDialogs>();
    installServices({g_dialogs, nullptr, nullptr});
    Window1 window;
    window.show();
    QCoreApplication::processEvents();
    // The pointer is valid only while window lives in main(), so it is set after construction and
    // cleared before the return.
    g_window = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    return 0;
}
