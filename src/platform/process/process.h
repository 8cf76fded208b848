#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin::process {

// The runs of one piece of work that may be given up: cancel() kills each
// run given this token that is still going, with all its children, and a
// run given it afterwards does not start. Any thread may cancel.
class Cancel {
public:
    void cancel();
    bool cancelled() const;

private:
    friend struct Runs;
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::set<pid_t> m_groups;
};

struct Options {
    bool captureStdout = false; // otherwise the program's own standard output
    bool captureStderr = false; // otherwise the program's own standard error
    // A run still going after this long is killed and counts as failed.
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    // endAll() may end it. A write into a user's file is not to be cut: it
    // runs to its end however the program ends.
    bool endsWithProgram = true;
    // Given up with the work it belongs to. Never give one to a write.
    std::shared_ptr<Cancel> cancel = nullptr;
};

struct Result {
    bool started = false;   // false: the executable could not be started
    bool timedOut = false;  // killed after passing the time limit
    bool cancelled = false; // ended by its Cancel, or not started because it was set
    int exitCode = -1;      // exit status; -1 when killed by a signal or not started
    int signal = 0;         // the signal that ended it, if any
    std::string out;        // captured standard output, whole
    std::string err;        // captured standard error, whole
    std::string startError; // why it could not be started

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs the executable directly (no shell) with exactly these arguments and
// waits for it to end or for the time limit.
Result run(const std::string &executable, const std::vector<std::string> &args, const Options &options = {});

// The program is ending: every run that endsWithProgram is killed with all
// its children (each run is a process group of its own, so they would
// outlive the program), and no run starts from now on.
void endAll();
// Tests only: runs may start again after endAll().
void allowRunsAgain();

} // namespace tavelin::process
