// A private X server (Xvfb) for the benchmarks that measure a real window:
// on the first free display from :87 on, with no network listener.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts an Xvfb child process, waits until its socket file appears, and ends it when the object
// goes away. The constructor walks the display numbers and stores the name and process id only
// once a server answers with its socket. Failure shows only as an empty display(), so check that
// before pointing a program at the server.
extern char **environ;

namespace benchfix {

class XServer {
public:
    // Started at once; display() is empty when no server could be started.
    XServer()
    {
        for (int n = 87; n < 120; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st {};
            // Either file marks the number as taken, even one left behind by a server that is
            // gone.
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0)
                continue;
            const std::string display = ":" + std::to_string(n);
            std::vector<std::string> args{"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
            // These pointers lead into the strings of args, so args must stay unchanged until the
            // spawn.
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            // A failed spawn ends the search at once; no further number is tried.
            if (rc != 0)
                return;
            // Up to 100 waits of 50 ms, about 5 seconds for one display number.
            for (int i = 0; i < 100; ++i) {
                if (stat(socket.c_str(), &st) == 0) {
                    m_display = display;
                    m_pid = pid;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // No socket in time: the child is ended and reaped before the next number is tried.
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    ~XServer()
    {
        // With pid 0, kill would signal the caller's own process group.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would signal and reap the same process a second time.
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const std::string &display() const { return m_display; }
    pid_t pid() const { return m_pid; }

private:
    std::string m_display;
    pid_t m_pid = 0;
};

} // namespace benchfix
