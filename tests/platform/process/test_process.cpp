#include "platform/process/process.h"

#include <gtest/gtest.h>

using namespace tavelin::process;

TEST(Process, ArgumentsReachTheProgramUnchanged)
{
    const std::vector<std::string> args{"a b", "it's", "\"quoted\"", "back\\slash", "Zürich ø", "-x", "$HOME", "*"};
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
    for (bool capture : {true, false}) {
        Options o;
        o.captureStdout = capture;
        o.timeout = std::chrono::milliseconds(300);
        const auto t0 = std::chrono::steady_clock::now();
        const Result r = run("/bin/sleep", {"30"}, o);
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.timedOut);
        EXPECT_FALSE(r.succeeded());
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
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.out, "started\n");
}
