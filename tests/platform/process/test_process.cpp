/*
 * Starts real programs through run() and checks what the returned Result says about output, exit
 * status, time limits and forced ends. The later tests call run() on threads of their own, because
 * it returns only when the run is over, while the test thread ends the runs through endAll() or a
 * Cancel token. The scripts and the test talk through files in a temporary folder: a script writes
 * its process ids there, and a file named gate lets it finish. A Result filled by a thread is read
 * only after that thread is joined.
 */
#include "platform/process/process.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace tavelin::process;

TEST(Process, ArgumentsReachTheProgramUnchanged)
{
    const std::vector<std::string> args{"a b", "it's", "\"quoted\"", "back\\slash", "Zürich ø", "-x", "$HOME", "*"};
    // The word after the script becomes $0, so the tested arguments start at $1 and "$@" yields
    // exactly those.
    std::vector<std::string> withScript{"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done", "sh"};
    withScript.insert(withScript.end(), args.begin(), args.end());
    Options o;
    o.captureStdout = true;
    const Result r = run("/bin/sh", withScript, o);
    ASSERT_TRUE(r.succeeded());
    std::string expected;
    for (const auto &a : args)
        expected += a + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST(Process, ReadsOutputLargerThanAPipeBufferWhole)
{
    Options o;
    o.captureStdout = true;
    o.captureStderr = true;
    // 5 MB on stdout and 1 MB on stderr at once: neither pipe may block the other.
    const Result r = run("/bin/sh", {"-c", "head -c 5000000 /dev/zero | tr '\\0' x; head -c 1000000 /dev/zero | tr '\\0' y >&2"}, o);
    ASSERT_TRUE(r.succeeded());
    EXPECT_EQ(r.out.size(), 5000000u);
    EXPECT_EQ(r.err.size(), 1000000u);
    EXPECT_EQ(r.out.find_first_not_of('x'), std::string::npos);
}

TEST(Process, ReportsExitStatusAndStartFailure)
{
    EXPECT_EQ(run("/bin/sh", {"-c", "exit 3"}).exitCode, 3);
    const Result missing = run("/nonexistent/tool", {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.succeeded());
    EXPECT_FALSE(missing.startError.empty());
}

TEST(Process, KillsARunPastItsTimeLimit)
{
    // The limit has to hold both with a pipe to read from and with none.
    for (bool capture : {true, false}) {
        Options o;
        o.captureStdout = capture;
        o.timeout = std::chrono::milliseconds(300);
        const auto t0 = std::chrono::steady_clock::now();
        const Result r = run("/bin/sleep", {"30"}, o);
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.timedOut);
        EXPECT_FALSE(r.succeeded());
        // Ten seconds lies far above the 300 ms limit and well below the 30 s sleep, so a slow
        // machine passes but a run left to finish does not.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    }
}

TEST(Process, TimeLimitHoldsWhenAChildKeepsTheOutputOpen)
{
    Options o;
    o.captureStdout = true;
    o.timeout = std::chrono::milliseconds(300);
    // The grandchild inherits the pipe and outlives the child.
    const Result r = run("/bin/sh", {"-c", "sleep 30 & echo started"}, o);
    // The shell exits right after its echo, but sleep holds the pipe open, so end of file is some
    // 30 s away. The limit has to end the reading too, and keep what had already arrived.
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.out, "started\n");
}

namespace {

// Gives the first line without its newline, or an empty string while the file is missing or still
// empty, so callers can poll until a script has written its id.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

// Neither running nor waiting to be reaped.
bool gone(const std::string &pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The program name stands in parentheses and may itself contain spaces or ')', so the last ')'
    // is the one to count from. In "412 (sleep) Z 1" it is at index 10 and the state at 12. Z, a
    // dead process not yet reaped, counts as gone.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Polls about once a millisecond, for at least 30 s before giving up. The condition is asked once
// more at the end, so it must bear being called again after it came true.
bool waitUntil(const std::function<bool()> &done)
{
    for (int i = 0; i < 30000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

// The program's end: a run that may be ended is killed with its children at
// once; a write that may not be cut goes on to its end; nothing starts after.
TEST(Process, EndAllEndsWhatMayBeEndedAndStartsNothingMore)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/tavelin-end-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    Options hung;
    hung.timeout = std::chrono::minutes(5);
    Result hungResult;
    std::thread reader([&] {
        hungResult = run("/bin/sh", {"-c", "sleep 300 & echo $! > " + dir + "/child; echo $$ > " + dir + "/shell; wait"},
                         hung);
    });
    Options write;
    write.captureStdout = true;
    write.timeout = std::chrono::minutes(5);
    // Exempts this run from endAll(); the other one keeps the default.
    write.endsWithProgram = false;
    Result writeResult;
    std::thread writer([&] {
        writeResult = run("/bin/sh",
                          {"-c", "echo $$ > " + dir + "/writer; while [ ! -e " + dir + "/gate ]; do sleep 0.01; done; "
                                 "echo written"},
                          write);
    });
    // Both scripts must be running before endAll(), or a run could be refused at its start instead
    // of being ended.
    ASSERT_TRUE(waitUntil([&] {
        return !readFile(dir + "/child").empty() && !readFile(dir + "/shell").empty() &&
               !readFile(dir + "/writer").empty();
    }));

    // This has to return while the writer still waits for its gate, which is opened only further
    // down.
    endAll();
    reader.join();
    EXPECT_TRUE(hungResult.started);
    EXPECT_EQ(hungResult.signal, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return gone(readFile(dir + "/child")); })) << "the run's own child lives on";

    const Result refused = run("/bin/true", {});
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(refused.startError, "the program is ending");

    EXPECT_FALSE(gone(readFile(dir + "/writer"))) << "the write was cut";
    std::ofstream(dir + "/gate").put('x');
    writer.join();
    EXPECT_TRUE(writeResult.succeeded());
    EXPECT_EQ(writeResult.out, "written\n");

    // The refusal lasts beyond endAll(), so without this call later runs in the same test program
    // would not start either.
    allowRunsAgain();
    EXPECT_TRUE(run("/bin/true", {}).succeeded());
    std::filesystem::remove_all(dir);
}

// A piece of work given up: its runs are killed with their children, a run
// given the same token afterwards does not start, and runs of other work,
// or of none, go on.
TEST(Process, CancelEndsItsOwnRunsOnly)
{
    char folder[] = "/tmp/tavelin-cancel-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const auto gated = [&](const std::string &name) {
        // The background sleep must not inherit the captured output, or reading would go on after
        // the script's "done". Its id is written before the script's own, so once "other" is
        // filled, "other-child" is too.
        return std::vector<std::string>{"-c", "sleep 300 >/dev/null & echo $! > " + dir + "/" + name + "-child; echo $$ > " +
                                                  dir + "/" + name + "; while [ ! -e " + dir +
                                                  "/gate ]; do sleep 0.01; done; echo done"};
    };
    Options given;
    given.captureStdout = true;
    given.timeout = std::chrono::minutes(5);
    given.cancel = std::make_shared<Cancel>();
    Options other = given;
    // The copied Options share one token through the pointer, so this run needs a new one to stay
    // apart from the first.
    other.cancel = std::make_shared<Cancel>();
    Options none = given;
    none.cancel = nullptr;
    Result givenResult, otherResult, noneResult;
    std::atomic<bool> givenEnded{false};
    std::thread a([&] {
        givenResult = run("/bin/sh", gated("given"), given);
        givenEnded = true;
    });
    std::thread b([&] { otherResult = run("/bin/sh", gated("other"), other); });
    std::thread c([&] { noneResult = run("/bin/sh", gated("none"), none); });
    ASSERT_TRUE(waitUntil([&] {
        for (const char *name : {"given", "other", "none", "given-child"})
            if (readFile(dir + "/" + name).empty())
                return false;
        return true;
    }));

    given.cancel->cancel();
    EXPECT_TRUE(waitUntil([&] { return givenEnded.load(); })) << "the run goes on";
    // If cancelling had no effect, the opened gate lets the script finish, so that the join below
    // returns and the test fails instead of hanging.
    if (!givenEnded)
        std::ofstream(dir + "/gate").put('x');
    a.join();
    EXPECT_TRUE(givenResult.started);
    EXPECT_TRUE(givenResult.cancelled);
    EXPECT_EQ(givenResult.signal, SIGKILL);
    EXPECT_FALSE(givenResult.succeeded());
    EXPECT_TRUE(waitUntil([&] { return gone(readFile(dir + "/given-child")); })) << "the run's own child lives on";
    EXPECT_FALSE(gone(readFile(dir + "/other")));
    EXPECT_FALSE(gone(readFile(dir + "/none")));

    // The token stays set after cancel(); the missing file shows that the script never ran.
    const Result after = run("/bin/sh", {"-c", "echo $$ > " + dir + "/after"}, given);
    EXPECT_FALSE(after.started);
    EXPECT_TRUE(after.cancelled);
    EXPECT_TRUE(readFile(dir + "/after").empty()) << "a run given a set token started";

    std::ofstream(dir + "/gate").put('x');
    b.join();
    c.join();
    EXPECT_TRUE(otherResult.succeeded());
    EXPECT_FALSE(otherResult.cancelled);
    EXPECT_EQ(otherResult.out, "done\n");
    EXPECT_TRUE(noneResult.succeeded());
    EXPECT_EQ(noneResult.out, "done\n");
    // The scripts that ended normally do not stop their 300 s sleeps, so any still alive are
    // killed here.
    for (const char *name : {"other-child", "none-child", "given-child"})
        if (!gone(readFile(dir + "/" + name)))
            ::kill(std::stoi(readFile(dir + "/" + name)), SIGKILL);
    std::filesystem::remove_all(dir);
}
