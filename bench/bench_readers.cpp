// Per-photo cost of the readers and the photo test, beside one metadata tool
// process per photo (the cost every tool read pays) measured in the same run.
#include "engine/readers.h"
#include "engine/toolrunner.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/process/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Both paths are set by makeFixtures before any benchmark runs, and they point into the temporary
// folder that main owns, so they are usable only while that folder exists.
QString g_jpeg;
QString g_heic;

using benchfix::picture;
using benchfix::runTool;

// Stops at the first step that fails and returns false, on which main exits with status 1 before
// anything is registered or measured.
bool makeFixtures(const QString &dir)
{
    const QStringList tags{"-q", "-overwrite_original", "-GPSLatitude=48.8583701", "-GPSLatitudeRef=N",
                           "-GPSLongitude=2.2944813", "-GPSLongitudeRef=E", "-UserComment=Bench photo",
                           "-CreateDate=2021:05:06 14:30:00", "-Keywords=bench"};
    g_jpeg = dir + "/photo 24mp.jpg";
    if (!picture(QSize(6000, 4000)).save(g_jpeg, "JPEG", 90))
        return false;
    const QString thumb = dir + "/thumb.jpg";
    if (!picture(QSize(160, 107)).save(thumb, "JPEG", 80))
        return false;
    // The tags go into a copy of the list because the HEIC below starts from the same one. The
    // "<=" form makes the tool read the thumbnail's bytes from the named file.
    if (!runTool("exiftool", QStringList(tags) << "-ThumbnailImage<=" + thumb << g_jpeg))
        return false;

    // The encoder takes its picture from a file, so the pixels pass through a PNG, which is
    // lossless.
    const QString png = dir + "/pixels.png";
    g_heic = dir + "/photo 12mp.heic";
    if (!picture(QSize(4032, 3024)).save(png, "PNG"))
        return false;
    if (!runTool("heif-enc", {"-q", "50", "-o", g_heic, png}))
        return false;
    // The HEIC gets every tag but the keyword. removeAll matches the whole string, so this text
    // must stay equal to the entry in tags.
    QStringList heicTags = tags;
    heicTags.removeAll("-Keywords=bench");
    return runTool("exiftool", heicTags << g_heic);
}

const QString &photo(int which) { return which == 0 ? g_jpeg : g_heic; }

// Must give the same text as the baseline name built in registerAll, since the labels refer to
// that benchmark by name.
std::string base(int which)
{
    return std::string("baseline/exiftool_process/") + (which == 0 ? "jpeg24mp" : "heic12mp");
}

// Milliseconds per tool process, indexed like photo(). baselineTool writes an entry and fullReader
// reads it later; until then it is 0, which would leave fullReader a limit of just 2 ms.
double g_toolMs[2] = {0, 0};

// Milliseconds per iteration of the loop just run.
double perIteration(benchmark::State &state, const QElapsedTimer &t)
{
    // Nanoseconds over 1e6 give milliseconds: 3,000,000,000 ns over 40 iterations is 75 ms. The
    // lower bound of 1 keeps a run without iterations from dividing by zero.
    return double(t.nsecsElapsed()) / 1e6 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// With an empty goal the label holds the baseline alone and met is ignored. Otherwise it reads
// like "baseline=baseline/exiftool_process/jpeg24mp;goal=< 1 ms;met=yes".
void judge(benchmark::State &state, const std::string &base, const std::string &goal, bool met)
{
    state.SetLabel("baseline=" + base + (goal.empty() ? "" : ";goal=" + goal + ";met=" + (met ? "yes" : "no")));
}

void baselineTool(benchmark::State &state, int which)
{
    QElapsedTimer t;
    t.start();
    const std::string tool = tavelin::toolpresence().path.toStdString();
    const std::string path = photo(which).toStdString();
    for (auto _ : state) {
        tavelin::process::Options o;
        o.captureStdout = true;
        o.timeout = std::chrono::seconds(60);
        auto r = tavelin::process::run(tool, {"-fast", "-s", "-s", "-s", "-GPSLatitude", path}, o);
        // The output is captured so that a run which exits well but prints no latitude also counts
        // as failed.
        if (!r.succeeded() || r.out.empty())
            state.SkipWithError("the metadata tool failed");
        benchmark::DoNotOptimize(r);
    }
    g_toolMs[which] = perIteration(state, t);
}

void lightReader(benchmark::State &state, int which)
{
    const QString path = photo(which);
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        filecoord rec = tavelin::getonlygpsfromfile(path);
        if (rec.latitude.isEmpty())
            state.SkipWithError("no latitude read");
        benchmark::DoNotOptimize(rec);
    }
    // Only the JPEG has a goal; the HEIC passes an empty one, so its time is reported without a
    // verdict.
    judge(state, base(which), which == 0 ? "< 1 ms" : "", perIteration(state, t) < 1);
}

void fullReader(benchmark::State &state, int which)
{
    const QString path = photo(which);
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        filecoord rec = tavelin::getgpsinfofromfile(path);
        if (rec.latitude.isEmpty() || !rec.picdatetime)
            state.SkipWithError("record incomplete");
        benchmark::DoNotOptimize(rec);
    }
    // The limit moves with the machine: if the tool took 75 ms for this photo, the reader must
    // stay under 77 ms.
    judge(state, base(which), "< baseline + 2 ms", perIteration(state, t) < g_toolMs[which] + 2);
}

// The full reader's own share: the same read with the tool missing.
void fullReaderWithoutTool(benchmark::State &state, int which)
{
    // An empty folder as the contents folder leaves no tool to be found there. It has to outlive
    // the loop.
    QTemporaryDir empty;
    tavelin::appfolder::setContentsDir(empty.path());
    const QString path = photo(which);
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        filecoord rec = tavelin::getgpsinfofromfile(path);
        // The JPEG was tagged with the keyword "bench", so an empty keyword list shows that the
        // tool took no part in the read. Position and date must still be there.
        if (rec.latitude.isEmpty() || !rec.picdatetime || !rec.keywords.isEmpty())
            state.SkipWithError("record not as expected");
        benchmark::DoNotOptimize(rec);
    }
    judge(state, base(which), "< 2 ms", perIteration(state, t) < 2);
    // The contents folder is shared by the whole process, so it is put back for the benchmarks
    // that follow, such as the HEIC baseline, which needs the tool.
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
}

void validPic(benchmark::State &state, int which)
{
    const QString path = photo(which);
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const bool ok = tavelin::isvalidpic(path);
        if (!ok)
            state.SkipWithError("photo not accepted");
        benchmark::DoNotOptimize(ok);
    }
    judge(state, base(which), which == 0 ? "< 2 ms" : "", perIteration(state, t) < 2);
}

// Names: "baseline/..." figures are baselines; every other figure names its
// baseline and goal in its label, which bench/run prints beside it.
void registerAll()
{
    struct Photo {
        int index;
        const char *name;
    };
    // For each photo the baseline is registered first, because benchmarks run in this order by
    // default and fullReader needs its figure. The lambdas capture by value since they run after
    // this loop has ended.
    for (const Photo p : {Photo{0, "jpeg24mp"}, Photo{1, "heic12mp"}}) {
        const std::string base = std::string("baseline/exiftool_process/") + p.name;
        benchmark::RegisterBenchmark(base.c_str(), [=](benchmark::State &s) { baselineTool(s, p.index); })->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark((std::string("readers/light_reader/") + p.name).c_str(), [=](benchmark::State &s) {
                lightReader(s, p.index);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("readers/full_reader/") + p.name).c_str(), [=](benchmark::State &s) {
            fullReader(s, p.index);
        })->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark((std::string("readers/full_reader_without_tool/") + p.name).c_str(), [=](benchmark::State &s) {
            fullReaderWithoutTool(s, p.index);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("readers/isvalidpic/") + p.name).c_str(), [=](benchmark::State &s) {
            validPic(s, p.index);
        })->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tavelin::imagesource::initialize();
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    // Lives until main returns, so the photos stay on disk through all the benchmarks and are
    // removed afterwards.
    QTemporaryDir dir;
    if (!dir.isValid() || !makeFixtures(dir.path())) {
        std::fprintf(stderr, "bench_readers: cannot make the fixture photos\n");
        return 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
