// CSV export speed for photos that store their place data (no geocoding),
// beside what its tool runs alone cost and beside one "exiftool -csv" run.
#include "engine/toolrunner.h"
#include "export/core/csvexport.h"
#include "platform/config/config.h"
#include "platform/process/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tavelin;

namespace {

int photoCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TAVELIN_BENCH_PHOTOS", &ok);
    return ok && n > 0 ? n : 200;
}

struct Fixture {
    QTemporaryDir dir;
    QStringList photos;
    CsvSnapshot rows;

    Fixture()
    {
        for (int i = 0; i < photoCount(); ++i) {
            const QString path = dir.filePath(QString("photo %1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            image.save(path, "JPEG");
            photos << path;
            rows << QStringList{"", "", path, QFileInfo(path).fileName(), "", "", "", "", ""};
        }
        // One tool run tags them all.
        std::vector<std::string> args{"-q", "-overwrite_original", "-Keywords=bench", "-Keywords=csv",
                                      "-XMP-iptcCore:Location=Old Town", "-XMP-iptcCore:CreatorAddress=Main St 1",
                                      "-XMP-iptcCore:CreatorCountry=Czechia", dir.path().toStdString()};
        process::run(toolpresence().path.toStdString(), args);
        // Warm the tool's files into the cache so that no figure pays for it.
        for (int i = 0; i < 3 && i < photos.size(); ++i)
            toolread(photos.at(i), QStringLiteral("-keywords"));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The real readers come later; this one costs what theirs costs in tool
// runs (the keywords read) and gives every photo a position.
filecoord minimalReader(const QString &path)
{
    filecoord r;
    r.latitude = QStringLiteral("50.087");
    r.longitude = QStringLiteral("14.421");
    r.datetaken = QStringLiteral("1 May 2024 10:00:00");
    r.keywords = toolread(path, QStringLiteral("-keywords"));
    return r;
}

void BM_CsvExport(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString target = f.dir.filePath("bench.csv");
    CsvExport::Options o;
    o.reader = minimalReader;
    CsvExport exporter(o);
    for (auto _ : state) {
        exporter.startmakecsv(f.rows, target);
        while (exporter.isstillcoding()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const auto outcome = exporter.csvtimer_Action();
        if (!outcome || !outcome->saved)
            state.SkipWithError("export failed");
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(f.rows.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("baseline=BM_FourToolRunsPerRow;goal=at least 0.95x the baseline");
}

void BM_FourToolRunsPerRow(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (const QString &p : f.photos) {
            benchmark::DoNotOptimize(toolread(p, QStringLiteral("-keywords")));
            benchmark::DoNotOptimize(toolread(p, kCountryTag));
            benchmark::DoNotOptimize(toolread(p, kPlaceTag));
            benchmark::DoNotOptimize(toolread(p, kAddressTag));
        }
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(f.photos.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OneExiftoolCsvRun(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<std::string> args{"-q", "-csv", "-keywords", kCountryTag.toStdString(), kPlaceTag.toStdString(),
                                  kAddressTag.toStdString()};
    for (const QString &p : f.photos)
        args.push_back(p.toStdString());
    process::Options o;
    o.captureStdout = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(process::run(toolpresence().path.toStdString(), args, o).out);
    state.counters["rows_per_s"] =
        benchmark::Counter(double(f.photos.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("goal=second baseline: one run for all rows");
}

} // namespace

BENCHMARK(BM_CsvExport)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FourToolRunsPerRow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneExiftoolCsvRun)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    if (!toolpresence().exists) {
        std::fprintf(stderr, "no metadata tool in %s\n", TAVELIN_TEST_APPDIR);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
