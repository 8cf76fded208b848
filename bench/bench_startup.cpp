// Time from process start to the main window shown and idle, beside a bare
// Qt program that opens one empty window, both on the offscreen platform.
// The update server is unreachable, as on a machine without network.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// Runs the program until it ends; seconds of wall time, negative on failure.
double runOnce(const char *program, bool withMenu = false)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("TAVELIN_QUIT_WHEN_IDLE=1");
    env.emplace_back("TAVELIN_UPDATE_SERVER=http://127.0.0.1:9");
    if (withMenu)
        env.emplace_back("BASELINE_WITH_MENU=1");
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program;
    char *argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void measure(benchmark::State &state, const char *program, bool withBaseline, bool withMenu = false)
{
    double sum = 0, baseSum = 0;
    int n = 0;
    for (auto _ : state) {
        const double base = withBaseline ? runOnce(TAVELIN_BASELINE_WINDOW) : 0;
        const double t = runOnce(program, withMenu);
        if (t < 0 || base < 0) {
            state.SkipWithError("the program did not start and end cleanly");
            break;
        }
        state.SetIterationTime(t);
        sum += t;
        baseSum += base;
        ++n;
    }
    if (withBaseline && n > 0) {
        state.counters["baseline_ms"] = baseSum / n * 1000;
        state.counters["ratio"] = sum / baseSum;
        state.SetLabel("baseline=BM_BaselineWindow;goal=< 1.5x the baseline's time");
    }
}

void BM_BaselineWindow(benchmark::State &state)
{
    measure(state, TAVELIN_BASELINE_WINDOW, false);
}

// The same bare program with a menu bar and one label: the fonts and the
// menu bar's style icons that any window with text loads.
void BM_BaselineWindowWithMenu(benchmark::State &state)
{
    measure(state, TAVELIN_BASELINE_WINDOW, false, true);
}

void BM_StartupToIdle(benchmark::State &state)
{
    measure(state, TAVELIN_TEST_APPDIR "/bin/tavelin", true);
}

} // namespace

BENCHMARK(BM_BaselineWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BaselineWindowWithMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
