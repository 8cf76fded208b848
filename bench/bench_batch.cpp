// The batch update through the window: from pressing Update with every photo
// selected to the end message, for camera-like photos (6000 x 4000 JPEGs with
// an EXIF thumbnail), beside a plain loop that runs one tool process per photo
// with the same argument vectors, before and after, in the same run. For
// reference: one tool run that writes all the photos.
#include "engine/toolrunner.h"
#include "engine/writer.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/process/process.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

#include "fixtures.h"
#include "windowbench.h"

using namespace tavelin;

namespace {

// Times writing the same metadata to fresh photo copies in three ways: one process per photo, the
// window's own update, and one process for all photos. main() builds the scratch folder, the
// dialogs and the window once and shares them through globals, then the benchmarks run in the
// order they are registered. Each calls restore() while the clock is paused and takes its values
// from snapshot(), so the ways differ in how the writing is driven, not in what is asked for. The
// per-photo loop leaves its seconds in g_baselineSeconds, which BM_Batch needs for its ratio.
int photoCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TAVELIN_BENCH_PHOTOS", &ok);
    // An unset variable, text that is not a number, zero and negative values all fall back to 40
    // photos.
    return ok && n > 0 ? n : 40;
}

QString g_camera;
// Points at a local of main(), which stays alive for the whole benchmark run.
QTemporaryDir *g_dir = nullptr;
QStringList g_photos;
Window1 *g_window = nullptr;
std::shared_ptr<benchfix::AnsweringDialogs> g_dialogs;
QList<double> g_baselineSeconds; // before and after the batch, so that a drifting load cancels out

// Every run starts from the same untouched photos.
void restore()
{
    g_photos = benchfix::copyPhotos(g_camera, g_dir->path(), photoCount());
}

// The one source of the values: the process benchmarks turn it into arguments, and BM_Batch copies
// the same fields into the widgets. klang ends up in the latitude field and klong in the longitude
// field.
BatchSnapshot snapshot()
{
    BatchSnapshot s;
    s.kapplycoords = s.kapplynotes = s.kapplykeywords = true;
    s.kapplytakenondate = false;
    s.keepdates = true;
    s.klang = "48.8583701";
    s.klong = "2.2944813";
    s.kplace = "Tour Eiffel";
    s.kaddress = "5 Avenue Anatole France";
    s.kcountry = "France";
    s.knotes = "Evening light";
    s.kkeywords = "paris";
    return s;
}

std::vector<std::string> toVector(const QStringList &list)
{
    std::vector<std::string> v;
    for (const QString &s : list)
        v.push_back(s.toStdString());
    return v;
}

void BM_Baseline_OneProcessPerPhoto(benchmark::State &state)
{
    const std::string tool = toolpresence().path.toStdString();
    process::Options options;
    options.captureStdout = options.captureStderr = true;
    options.timeout = kToolWriteTimeout;
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        // The argument vectors are built while the clock is paused, so only the process runs are
        // measured.
        std::vector<std::vector<std::string>> vectors;
        for (const QString &p : g_photos)
            vectors.push_back(toVector(buildwritevector(snapshot(), p)));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        for (const auto &v : vectors)
            benchmark::DoNotOptimize(process::run(tool, v, options).exitCode);
        // Appends rather than overwrites: each call with one iteration adds one figure, and
        // BM_Batch takes the mean of those it finds.
        g_baselineSeconds << double(t.nsecsElapsed()) / 1e9;
    }
    // The library multiplies this by the iterations and divides by the measured time: 40 photos in
    // 8 s give 5 per second.
    state.counters["photos_per_s"] = benchmark::Counter(photoCount(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Batch(benchmark::State &state)
{
    Window1 &w = *g_window;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        benchfix::listPhotos(w, g_photos);
        const BatchSnapshot s = snapshot();
        w.applycoord->setChecked(s.kapplycoords);
        w.applynotes->setChecked(s.kapplynotes);
        w.applykeywords->setChecked(s.kapplykeywords);
        w.applytakenondate->setChecked(s.kapplytakenondate);
        w.preservedates->setChecked(s.keepdates);
        w.gpslatitude->setText(s.klang);
        w.gpslongitude->setText(s.klong);
        w.gpsplace->setText(s.kplace);
        w.gpsaddress->setPlainText(s.kaddress);
        w.gpscountry->setText(s.kcountry);
        w.picnote->setPlainText(s.knotes);
        w.pickeywords->setPlainText(s.kkeywords);
        w.PhotoList->selectAll();
        // Drops messages of earlier runs, because the wait and the check below look at the first
        // message in the list.
        g_dialogs->messages.clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // click() does nothing on a disabled button, so the button is enabled first.
        w.updatebutton->setEnabled(true);
        w.updatebutton->click();
        if (!benchfix::waitForMessage(*g_dialogs, 1)) {
            state.SkipWithError("no end message");
            break;
        }
        seconds = double(t.nsecsElapsed()) / 1e9;
        // Any other first message means that the update did not end as planned; its text becomes
        // the benchmark's error.
        if (g_dialogs->messages.first() != QStringLiteral("All Updated")) {
            state.SkipWithError(g_dialogs->messages.first().toStdString().c_str());
            break;
        }
    }
    double baseline = 0;
    // Sums each figure's share, which gives the mean. With no baseline run the list is empty, the
    // loop is skipped, and the ratio stays 0 and reads as not met.
    for (double b : g_baselineSeconds)
        baseline += b / g_baselineSeconds.size();
    // Above 1 means the window was faster: a 10 s baseline and an 8 s batch give 1.25. After an
    // error in the only iteration, seconds is still 0 and the ratio is 0 too.
    const double ratio = seconds > 0 ? baseline / seconds : 0;
    state.counters["photos_per_s"] = benchmark::Counter(photoCount(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["speed_vs_baseline"] = ratio;
    state.SetLabel(std::string("baseline=baseline/BM_Baseline_OneProcessPerPhoto;goal=at least 0.95x the baseline's "
                               "speed;met=") +
                   (ratio >= 0.95 ? "yes" : "no"));
}

// The baseline once more after the batch, to show how far the machine drifted.
void BM_Baseline_Again(benchmark::State &state)
{
    BM_Baseline_OneProcessPerPhoto(state);
    state.SetLabel("baseline=baseline/BM_Baseline_OneProcessPerPhoto;goal=the baseline again, for drift");
}

void BM_Reference_OneProcessForAll(benchmark::State &state)
{
    const std::string tool = toolpresence().path.toStdString();
    process::Options options;
    options.captureStderr = true;
    // One process handles all the photos here, so it gets a fixed ten minutes instead of the limit
    // used for a single photo.
    options.timeout = std::chrono::minutes(10);
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        // Takes the vector for one photo, drops its first and last items and appends every photo
        // path, so the arguments in between are given once for all files.
        QStringList v = buildwritevector(snapshot(), g_photos.first());
        v.removeFirst();
        v.removeLast();
        v += g_photos;
        // This exiftool option leaves no "_original" backup copies beside the photos.
        v << QStringLiteral("-overwrite_original_in_place");
        const std::vector<std::string> args = toVector(v);
        state.ResumeTiming();
        benchmark::DoNotOptimize(process::run(tool, args, options).exitCode);
    }
    state.counters["photos_per_s"] = benchmark::Counter(photoCount(), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("baseline=baseline/BM_Baseline_OneProcessPerPhoto;goal=for reference only");
}

} // namespace

// Has to stay registered ahead of BM_Batch, which reads its figure. One iteration each, since a
// single pass already covers all the photos.
BENCHMARK(BM_Baseline_OneProcessPerPhoto)->Name("baseline/BM_Baseline_OneProcessPerPhoto")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Batch)->Name("batch/update_through_the_window_to_the_end_message")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Baseline_Again)->Name("batch/baseline_again")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Reference_OneProcessForAll)->Name("batch/reference_one_process_for_all")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchfix::pointServicesNowhere();
    QApplication app(argc, argv);
    QTemporaryDir settings;
    if (!benchfix::useBuildFolder(settings))
        return 1;
    QTemporaryDir dir;
    g_dir = &dir;
    // Set before the window is built, so that data paths resolved from this variable lead into the
    // scratch folder, which is deleted when dir goes out of scope.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    g_camera = benchfix::cameraFolder(1000);
    if (g_camera.isEmpty()) {
        std::fprintf(stderr, "bench_batch: cannot make the fixture photos\n");
        return 1;
    }
    g_dialogs = std::make_shared<benchfix::AnsweringDialogs>();
    // Done before Window1 is constructed; g_dialogs keeps a second reference, through which the
    // benchmarks read the messages.
    installServices({g_dialogs, nullptr, nullptr});
    Window1 window;
    window.show();
    QCoreApplication::processEvents();
    g_window = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    return 0;
}
