// Batch throughput: photos per second for 200 photos through the batch worker,
// beside a plain loop that runs one tool process per photo with the same
// argument vector. For reference: one tool run that writes all 200 photos.
#include "engine/batch.h"
#include "engine/toolrunner.h"
#include "engine/writer.h"
#include "platform/config/config.h"
#include "platform/process/process.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace tavelin;

namespace {

constexpr int kPhotos = 200;

struct Fixture {
    QTemporaryDir dir;
    QStringList photos;
    QList<QByteArray> pristine;
    BatchSnapshot snapshot;

    // Every run starts from the same untouched photos.
    void restore() const
    {
        for (int i = 0; i < photos.size(); ++i) {
            QFile f(photos[i]);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(pristine[i]);
        }
    }

    Fixture()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
        QImage img(640, 480, QImage::Format_RGB32);
        for (int i = 0; i < kPhotos; ++i) {
            img.fill(QColor::fromHsv((i * 7) % 360, 160, 200));
            QPainter(&img).drawText(20, 40, QString::number(i));
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            img.save(path, "JPEG", 85);
            photos << path;
            QFile f(path);
            pristine << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        snapshot.kapplycoords = snapshot.kapplynotes = snapshot.kapplykeywords = snapshot.kapplytakenondate = true;
        snapshot.keepdates = true;
        snapshot.klang = "48.8583701";
        snapshot.klong = "2.2944813";
        snapshot.kplace = "Tour Eiffel";
        snapshot.kaddress = "5 Avenue Anatole France";
        snapshot.kcountry = "France";
        snapshot.knotes = "Evening light";
        snapshot.kkeywords = "paris";
        snapshot.ktakenondate = QDateTime(QDate(2021, 3, 5), QTime(18, 7, 0));
    }
};

Fixture *fixture = nullptr;
double batchSeconds = 0, oneProcessSeconds = 0;
QList<double> baselineSeconds; // before and after the batch, so that a drifting machine load cancels out

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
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
    std::vector<std::vector<std::string>> vectors;
    for (const QString &p : fixture->photos)
        vectors.push_back(toVector(buildwritevector(fixture->snapshot, p)));
    process::Options options;
    options.captureStderr = true;
    options.timeout = kToolWriteTimeout;
    for (auto _ : state) {
        fixture->restore();
        const auto start = std::chrono::steady_clock::now();
        for (const auto &v : vectors)
            benchmark::DoNotOptimize(process::run(tool, v, options).exitCode);
        baselineSeconds << seconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["photos_per_s"] = benchmark::Counter(kPhotos, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Batch(benchmark::State &state)
{
    QList<int> all;
    for (int i = 0; i < kPhotos; ++i)
        all << i;
    const FileList list = populatelist(fixture->photos, all);
    for (auto _ : state) {
        fixture->restore();
        BatchUpdate batch;
        const auto start = std::chrono::steady_clock::now();
        if (!batch.Updatelist(list, fixture->snapshot).isEmpty()) {
            state.SkipWithError("refused");
            break;
        }
        batch.waitForWorker();
        batchSeconds = seconds(std::chrono::steady_clock::now() - start);
        const ProgressTick t = batch.processtimer_Action();
        if (!t.allWritten) {
            state.SkipWithError(t.message.toStdString().c_str());
            break;
        }
    }
    state.counters["photos_per_s"] = benchmark::Counter(kPhotos, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("baseline=BM_Baseline_OneProcessPerPhoto;goal=at least 0.95x the baseline");
}

// The baseline once more after the batch, to show how far the machine drifted.
void BM_Baseline_Again(benchmark::State &state)
{
    BM_Baseline_OneProcessPerPhoto(state);
    state.SetLabel("baseline=BM_Baseline_OneProcessPerPhoto;goal=the baseline again, for drift");
}

void BM_Reference_OneProcessForAll(benchmark::State &state)
{
    const std::string tool = toolpresence().path.toStdString();
    QStringList v = buildwritevector(fixture->snapshot, fixture->photos.first());
    v.removeFirst();
    v.removeLast();
    v += fixture->photos;
    v << QStringLiteral("-overwrite_original_in_place");
    const std::vector<std::string> args = toVector(v);
    process::Options options;
    options.captureStderr = true;
    options.timeout = std::chrono::minutes(10);
    for (auto _ : state) {
        fixture->restore();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(process::run(tool, args, options).exitCode);
        oneProcessSeconds = seconds(std::chrono::steady_clock::now() - start);
    }
    state.counters["photos_per_s"] = benchmark::Counter(kPhotos, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("baseline=BM_Baseline_OneProcessPerPhoto;goal=for reference only");
}

BENCHMARK(BM_Baseline_OneProcessPerPhoto)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Batch)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Baseline_Again)->Name("BM_Baseline_OneProcessPerPhoto_again")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Reference_OneProcessForAll)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    fixture = &f;
    if (!toolpresence().exists) {
        std::fprintf(stderr, "the metadata tool is missing from %s\n", TAVELIN_TEST_APPDIR);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double baseline = 0;
    for (double b : baselineSeconds)
        baseline += b / baselineSeconds.size();
    if (batchSeconds > 0 && baseline > 0) {
        std::printf("\n%d photos\n", kPhotos);
        std::printf("  batch                      %7.2f photos/s\n", kPhotos / batchSeconds);
        std::printf("  baseline, plain loop       %7.2f photos/s (mean of %lld runs, before and after)\n",
                    kPhotos / baseline, static_cast<long long>(baselineSeconds.size()));
        std::printf("  batch / baseline           %7.3fx (goal: at least 0.95x)\n", baseline / batchSeconds);
        if (oneProcessSeconds > 0)
            std::printf("  reference, one run for all %7.2f photos/s\n", kPhotos / oneProcessSeconds);
    }
    return 0;
}
