// Per-photo cost of the readers and the photo test, beside one metadata tool
// process per photo (the cost every tool read pays) measured in the same run.
#include "engine/readers.h"
#include "engine/toolrunner.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/process/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "fixtures.h"

#include <cstdio>
#include <cstdlib>

namespace {

QString g_jpeg;
QString g_heic;

using benchfix::picture;
using benchfix::runTool;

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
    if (!runTool("exiftool", QStringList(tags) << "-ThumbnailImage<=" + thumb << g_jpeg))
        return false;

    const QString png = dir + "/pixels.png";
    g_heic = dir + "/photo 12mp.heic";
    if (!picture(QSize(4032, 3024)).save(png, "PNG"))
        return false;
    if (!runTool("heif-enc", {"-q", "50", "-o", g_heic, png}))
        return false;
    QStringList heicTags = tags;
    heicTags.removeAll("-Keywords=bench");
    return runTool("exiftool", heicTags << g_heic);
}

const QString &photo(int which) { return which == 0 ? g_jpeg : g_heic; }

void baselineTool(benchmark::State &state, int which)
{
    const std::string tool = tavelin::toolpresence().path.toStdString();
    const std::string path = photo(which).toStdString();
    for (auto _ : state) {
        tavelin::process::Options o;
        o.captureStdout = true;
        o.timeout = std::chrono::seconds(60);
        auto r = tavelin::process::run(tool, {"-fast", "-s", "-s", "-s", "-GPSLatitude", path}, o);
        if (!r.succeeded() || r.out.empty())
            state.SkipWithError("the metadata tool failed");
        benchmark::DoNotOptimize(r);
    }
}

void lightReader(benchmark::State &state, int which)
{
    const QString path = photo(which);
    for (auto _ : state) {
        filecoord rec = tavelin::getonlygpsfromfile(path);
        if (rec.latitude.isEmpty())
            state.SkipWithError("no latitude read");
        benchmark::DoNotOptimize(rec);
    }
}

void fullReader(benchmark::State &state, int which)
{
    const QString path = photo(which);
    for (auto _ : state) {
        filecoord rec = tavelin::getgpsinfofromfile(path);
        if (rec.latitude.isEmpty() || !rec.picdatetime)
            state.SkipWithError("record incomplete");
        benchmark::DoNotOptimize(rec);
    }
}

// The full reader's own share: the same read with the tool missing.
void fullReaderWithoutTool(benchmark::State &state, int which)
{
    QTemporaryDir empty;
    tavelin::appfolder::setContentsDir(empty.path());
    const QString path = photo(which);
    for (auto _ : state) {
        filecoord rec = tavelin::getgpsinfofromfile(path);
        if (rec.latitude.isEmpty() || !rec.picdatetime || !rec.keywords.isEmpty())
            state.SkipWithError("record not as expected");
        benchmark::DoNotOptimize(rec);
    }
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
}

void validPic(benchmark::State &state, int which)
{
    const QString path = photo(which);
    for (auto _ : state) {
        const bool ok = tavelin::isvalidpic(path);
        if (!ok)
            state.SkipWithError("photo not accepted");
        benchmark::DoNotOptimize(ok);
    }
}

// Names: "baseline/..." figures are baselines; every other figure names its
// baseline and goal in its label, which bench/run prints beside it.
void registerAll()
{
    struct Photo {
        int index;
        const char *name;
    };
    for (const Photo p : {Photo{0, "jpeg24mp"}, Photo{1, "heic12mp"}}) {
        const std::string base = std::string("baseline/exiftool_process/") + p.name;
        const bool jpeg = p.index == 0;
        benchmark::RegisterBenchmark(base.c_str(), [=](benchmark::State &s) { baselineTool(s, p.index); })->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark((std::string("readers/light_reader/") + p.name).c_str(), [=](benchmark::State &s) {
            s.SetLabel("baseline=" + base + (jpeg ? ";goal=< 1 ms" : ""));
            lightReader(s, p.index);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("readers/full_reader/") + p.name).c_str(), [=](benchmark::State &s) {
            s.SetLabel("baseline=" + base + ";goal=< baseline + 2 ms");
            fullReader(s, p.index);
        })->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark((std::string("readers/full_reader_without_tool/") + p.name).c_str(), [=](benchmark::State &s) {
            s.SetLabel("baseline=" + base + ";goal=< 2 ms");
            fullReaderWithoutTool(s, p.index);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("readers/isvalidpic/") + p.name).c_str(), [=](benchmark::State &s) {
            s.SetLabel("baseline=" + base + (jpeg ? ";goal=< 2 ms" : ""));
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
