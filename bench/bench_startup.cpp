// Start-up on a real X server (a private Xvfb): from the process start to the
// main window's first frame on screen, beside a bare Qt program that builds
// the same window of plain Qt widgets (the program's own, written down once
// at the start of the run), both measured in the same run, one after the
// other; a bare empty window is measured too, for scale. The
// program then runs on to the end of the maps' opening animation, and the
// 1.5 s after it show whether anything still runs (event-loop wake-ups and
// processor time). The update server is unreachable, as on a machine without
// network; the maps' tiles come from one local picture.
#include <QColor>
#include <QImage>
#include <QString>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "mainwindow/window1.h"
#include "widgetset.h"
#include "windowbench.h"
#include "xserver.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

extern char **environ;

namespace {

benchfix::XServer *g_server = nullptr;
std::string g_widgets; // the program's window as a widget set
// The program adds next to nothing of its own before its first frame.
constexpr double kGoalRatio = 1.1;

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string tileFile()
{
    static std::string path;
    if (path.empty()) {
        char dir[] = "/tmp/tavelin-bench-startup-XXXXXX";
        if (mkdtemp(dir))
            path = std::string(dir) + "/tile.png";
    }
    return path;
}

struct Run {
    bool ok = false;
    double frameMs = -1, settledMs = -1, quietCpuMs = -1;
    int quietWakeups = -1;
};

// Runs the program to its end with its standard output in a file; the times
// are from the moment it was started.
Run runOnce(const char *program, const std::vector<std::string> &extraEnv)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("QT_QPA_PLATFORM=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0)
            env.push_back(v);
    }
    env.emplace_back("QT_QPA_PLATFORM=xcb");
    env.emplace_back("DISPLAY=" + g_server->display());
    env.emplace_back("TAVELIN_UPDATE_SERVER=http://127.0.0.1:9");
    env.emplace_back("TAVELIN_GEOCODER_URL=http://127.0.0.1:9/");
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        env.emplace_back(std::string(name) + "=file://" + tileFile());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program;
    char *argv[] = {path.data(), nullptr};
    char out[] = "/tmp/tavelin-bench-startup-out-XXXXXX";
    const int fd = mkstemp(out);
    if (fd < 0)
        return {};
    close(fd);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The run before must be over, its exit and the X server's clean-up after
    // it included: a start right behind another program's end took up to half
    // as long again, and which of the two ran after the heavier one decided
    // the figure.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long start = nowNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Run r;
    if (rc != 0)
        return r;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::string word;
    std::map<std::string, std::string> got;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        ls >> word;
        std::string rest;
        std::getline(ls, rest);
        got[word] = rest;
    }
    unlink(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got.count("frame"))
        return r;
    r.frameMs = (std::stoll(got["frame"]) - start) / 1e6;
    if (got.count("settled"))
        r.settledMs = (std::stoll(got["settled"]) - start) / 1e6;
    if (got.count("quiet")) {
        std::istringstream q(got["quiet"]);
        q >> r.quietWakeups >> r.quietCpuMs;
    }
    r.ok = true;
    return r;
}

void measure(benchmark::State &state, bool withMenu)
{
    double sum = 0, baseSum = 0, settledSum = 0, cpuSum = 0;
    int wakeups = 0, worstWakeups = 0;
    int n = 0;
    const bool program = state.range(0) == 1;
    std::vector<std::string> baseEnv;
    if (withMenu)
        baseEnv.emplace_back("BASELINE_WITH_MENU=1");
    if (program)
        baseEnv.emplace_back("BASELINE_WIDGETS=" + g_widgets);
    // One pair first, not counted: the X server's and the system's one-time
    // costs of a first client fall on it.
    runOnce(TAVELIN_BASELINE_WINDOW, baseEnv);
    if (program)
        runOnce(TAVELIN_TEST_APPDIR "/bin/tavelin", {"TAVELIN_STARTUP_REPORT=1"});
    int pair = 0;
    for (auto _ : state) {
        // Every other pair starts with the program, so that a machine growing
        // faster or slower during the run weighs on both alike.
        Run base, run;
        const bool programFirst = program && (pair++ % 2 == 1);
        if (programFirst)
            run = runOnce(TAVELIN_TEST_APPDIR "/bin/tavelin", {"TAVELIN_STARTUP_REPORT=1"});
        base = runOnce(TAVELIN_BASELINE_WINDOW, baseEnv);
        if (!program)
            run = base;
        else if (!programFirst)
            run = runOnce(TAVELIN_TEST_APPDIR "/bin/tavelin", {"TAVELIN_STARTUP_REPORT=1"});
        if (!run.ok || !base.ok || (program && run.quietWakeups < 0)) {
            state.SkipWithError("the program did not start and end cleanly");
            break;
        }
        state.SetIterationTime(run.frameMs / 1000);
        sum += run.frameMs;
        baseSum += base.frameMs;
        settledSum += run.settledMs;
        cpuSum += run.quietCpuMs;
        wakeups += run.quietWakeups;
        worstWakeups = std::max(worstWakeups, run.quietWakeups);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["baseline_ms"] = baseSum / n;
    if (!program)
        return;
    state.counters["ratio"] = sum / baseSum;
    state.counters["animation_end_ms"] = settledSum / n;
    state.counters["after_wakeups"] = double(wakeups) / n;
    state.counters["after_worst_wakeups"] = worstWakeups;
    state.counters["after_cpu_ms"] = cpuSum / n;
    const bool met = sum / baseSum <= kGoalRatio && worstWakeups == 0;
    state.SetLabel(std::string("baseline=bare Qt program building the same widgets, same run (counter);goal=first "
                               "frame <= 1.1x the baseline, nothing runs after the opening animation;met=") +
                   (met ? "yes" : "no"));
}

// Run as `bench_startup --describe-window FILE`: starts the program's window
// the way the program does, offscreen on a desk-sized screen, and writes it
// down as a widget set once it is shown.
int describeWindow(int argc, char **argv)
{
    const QString file = QString::fromLocal8Bit(argv[2]);
    benchfix::offscreenOnADesk();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavelin"));
    QTemporaryDir settings;
    if (!benchfix::useBuildFolder(settings))
        return 1;
    _EarlyStartup();
    _LateStartup([]() -> QMainWindow * { return Window1::instance(); });
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit); // past the opening's layout passes
    loop.exec();
    const bool ok = widgetset::describeWindow(*Window1::instance(), file);
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1); // nothing of the window is needed any more
}

// The program's window as a widget set, in a file of the run's own.
bool writeWidgetSet(const char *self)
{
    char name[] = "/tmp/tavelin-bench-widgets-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return false;
    close(fd);
    g_widgets = name;
    std::string program = self;
    char flag[] = "--describe-window";
    char *argv[] = {program.data(), flag, name, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    struct stat st {};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && stat(name, &st) == 0 && st.st_size > 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--describe-window")
        return describeWindow(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!writeWidgetSet(argv[0])) {
        std::fprintf(stderr, "bench_startup: cannot write the window down as a widget set\n");
        return 1;
    }
    benchfix::XServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "bench_startup: no Xvfb to run on\n");
        return 1;
    }
    g_server = &server;
    {
        // One local picture as every map tile.
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(120, 170, 110));
        tile.save(QString::fromStdString(tileFile()), "PNG");
    }
    benchmark::RegisterBenchmark("baseline/bare_window_first_frame", [](benchmark::State &s) { measure(s, false); })
        ->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("startup/first_frame_and_after", [](benchmark::State &s) { measure(s, false); })
        ->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    unlink(g_widgets.c_str());
    return 0;
}
