/*
 * Starts an executable with posix_spawn, collects its output through pipes and waits for its end
 * under one time limit. run() hands over to runNoted(), which checks for cancellation, spawns the
 * child, notes its process group, drains the pipes, waits for the exit and reaps. A Cancel holds a
 * flag and the groups it may kill; endAll() uses a program-wide one just as a caller uses a token.
 * The flag is checked and the group noted under one lock, so cancel() either finds the group or
 * prevents the start.
 */
#include "platform/process/process.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tavelin::process {

namespace {

// The destructor closes both ends, so an early return leaks no descriptor. -1 marks an end that is
// not open, which lets the close methods run twice or on a pipe that was never opened.
struct Pipe {
    int fd[2] = {-1, -1};
    bool open()
    {
        // O_CLOEXEC keeps both ends out of children spawned meanwhile by other threads; an
        // inherited write end would hold off end of file here. The copies dup2 makes in the child
        // do not carry the flag.
        return ::pipe2(fd, O_CLOEXEC) == 0;
    }
    void closeRead()
    {
        if (fd[0] >= 0)
            ::close(fd[0]);
        fd[0] = -1;
    }
    void closeWrite()
    {
        if (fd[1] >= 0)
            ::close(fd[1]);
        fd[1] = -1;
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
};

// The pointers lead into storage, which must stay unchanged until the spawn is done. They are
// taken once it is full, since a growing vector can move its strings. Arguments "-n" and "5" give
// the executable, "-n", "5" and a closing null.
std::vector<char *> makeArgv(const std::string &executable, const std::vector<std::string> &args,
                             std::vector<std::string> &storage)
{
    storage.clear();
    storage.reserve(args.size() + 1);
    storage.push_back(executable);
    for (const auto &a : args)
        storage.push_back(a);
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (auto &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Returns 0 or an error number: posix_spawn reports failure by its result. A null pipe leaves the
// child this program's own stream. The executable is a path; PATH is not searched.
int spawn(pid_t &pid, const std::string &executable, const std::vector<std::string> &args, Pipe *out, Pipe *err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, out->fd[1], STDOUT_FILENO);
    if (err)
        posix_spawn_file_actions_adddup2(&actions, err->fd[1], STDERR_FILENO);
    // Own process group, so that a run past its limit is ended with all its children.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // 0 makes the child's pid its group number too, so one number serves for kill(-pid) and for
    // the entry in a Cancel.
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> storage;
    auto argv = makeArgv(executable, args, storage);
    const int rc = ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Exit status 3 gives exitCode 3 and leaves signal at 0; a death by SIGKILL gives signal 9 and
// exitCode -1.
void decodeStatus(int status, Result &result)
{
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.exitCode = -1;
    }
}

// Waits for the child's end, through interruptions.
int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

// A Cancel's own bookkeeping, under its lock.
struct Runs {
    // The caller holds this lock while using cancelled() and add(). remove() and reset() lock for
    // themselves and would deadlock if called with it held.
    static std::unique_lock<std::mutex> lock(Cancel &c) { return std::unique_lock(c.m_mutex); }
    static bool cancelled(const Cancel &c) { return c.m_cancelled; }
    static void add(Cancel &c, pid_t group) { c.m_groups.insert(group); }
    static void remove(Cancel &c, pid_t group)
    {
        std::lock_guard lock(c.m_mutex);
        c.m_groups.erase(group);
    }
    static void reset(Cancel &c)
    {
        std::lock_guard lock(c.m_mutex);
        c.m_cancelled = false;
    }
};

namespace {

// The runs endAll() ends: those that may be ended with the program. Once it
// is cancelled no run starts, of any kind.
Cancel &programRuns()
{
    static Cancel runs;
    return runs;
}

// Forgotten by whatever noted it before the child is reaped: from then on
// its number may be another process's.
struct Forget {
    pid_t pid = 0;
    Cancel *notedBy[2] = {};
    void now()
    {
        if (pid <= 0)
            return;
        for (Cancel *c : notedBy)
            if (c)
                Runs::remove(*c, pid);
        pid = 0;
    }
    ~Forget() { now(); }
};

void reap(pid_t pid, Result &result)
{
    decodeStatus(waitFor(pid), result);
}

} // namespace

void Cancel::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // A negative number signals the whole group. The entries stay in the set; each run takes out
    // its own through Forget.
    for (const pid_t group : m_groups)
        ::kill(-group, SIGKILL);
}

bool Cancel::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void endAll()
{
    // A run with endsWithProgram off is not in this set and so is not killed, but it too is
    // refused a start while the flag is set.
    programRuns().cancel();
}

void allowRunsAgain()
{
    Runs::reset(programRuns());
}

namespace {

Result runNoted(const std::string &executable, const std::vector<std::string> &args, const Options &options)
{
    Result result;
    Pipe outPipe, errPipe;
    if ((options.captureStdout && !outPipe.open()) || (options.captureStderr && !errPipe.open())) {
        result.startError = std::strerror(errno);
        return result;
    }

    pid_t pid = 0;
    Forget forget;
    int rc = 0;
    {
        // Started and noted in one step, so that endAll() and the run's
        // Cancel see every run.
        const std::unique_lock programLock = Runs::lock(programRuns());
        if (Runs::cancelled(programRuns())) {
            result.startError = "the program is ending";
            return result;
        }
        // Taken after the program's lock and held until the group is noted. Code that needs both
        // locks must keep this order, or two threads could block each other.
        std::unique_lock<std::mutex> cancelLock;
        if (options.cancel) {
            cancelLock = Runs::lock(*options.cancel);
            if (Runs::cancelled(*options.cancel)) {
                result.startError = "given up";
                return result;
            }
        }
        rc = spawn(pid, executable, args, options.captureStdout ? &outPipe : nullptr,
                   options.captureStderr ? &errPipe : nullptr);
        if (rc == 0) {
            forget.pid = pid;
            forget.notedBy[0] = options.endsWithProgram ? &programRuns() : nullptr;
            forget.notedBy[1] = options.cancel.get();
            for (Cancel *c : forget.notedBy)
                if (c)
                    Runs::add(*c, pid);
        }
    }
    // While this process holds a write end, read() would not report end of file even after the
    // child has gone.
    outPipe.closeWrite();
    errPipe.closeWrite();
    if (rc != 0) {
        result.startError = std::strerror(rc);
        return result;
    }
    result.started = true;

    // Drain both pipes until they close, so a large output never blocks the child.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    pollfd fds[2];
    std::string *sinks[2];
    int count = 0;
    if (options.captureStdout) {
        fds[count] = {outPipe.fd[0], POLLIN, 0};
        sinks[count++] = &result.out;
    }
    if (options.captureStderr) {
        fds[count] = {errPipe.fd[0], POLLIN, 0};
        sinks[count++] = &result.err;
    }
    char buffer[65536];
    int openCount = count;
    // Ends when the pipes close, not when the child exits: a grandchild that inherited one keeps
    // the loop going up to the limit. With nothing captured the loop is skipped.
    while (openCount > 0) {
        // Cut to whole milliseconds, so 0.9 ms left counts as 0 and times out. Checking before
        // each poll also stops a child that writes without pause.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        const int n = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            // A hang-up without data is read as well: read() then gives 0, which marks the pipe as
            // closed.
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1; // closed; the Pipe destructor releases it
                --openCount;
            }
        }
    }

    if (!result.timedOut) {
        // Output is closed; wait for the exit within what is left of the
        // limit, leaving the child to be reaped below.
        for (;;) {
            // Zeroed each time: with WNOHANG a child still running gives w == 0 and si_pid 0,
            // which tells it from one that has ended.
            siginfo_t info{};
            // WNOWAIT leaves the ended child unreaped, so its pid stays taken until forget.now()
            // has run.
            const int w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if (w == 0 && info.si_pid == pid) {
                forget.now();
                reap(pid, result);
                return result;
            }
            // The child cannot be waited for, so its status is unknown: exitCode stays -1 and
            // succeeded() is false.
            if (w < 0 && errno != EINTR) {
                forget.now();
                return result;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::kill(-pid, SIGKILL);
    forget.now();
    reap(pid, result);
    // The child may have exited by itself just before the kill; the run still counts as timed out
    // and gives no exit status.
    result.exitCode = -1;
    return result;
}

} // namespace

Result run(const std::string &executable, const std::vector<std::string> &args, const Options &options)
{
    Result result = runNoted(executable, args, options);
    // A set token alone is not enough: a run that exits with 0 just before cancel() has signal 0
    // and is not reported as cancelled.
    result.cancelled = options.cancel && options.cancel->cancelled() && (!result.started || result.signal == SIGKILL);
    return result;
}

} // namespace tavelin::process
