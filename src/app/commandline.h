#pragma once
#include <QString>
#include <optional>

// The program's own options, answered before anything needs a display.

// The texts of --help and --version.
QString helptext();
QString versiontext();

// --help or --version among the arguments: its text printed on standard
// output; the exit status. None when the program is to start.
std::optional<int> answeroptions(int argc, char **argv);

// Held while Qt connects to the window system: when it cannot, one line on
// standard error says so and the process ends with status 1 (Qt would
// abort after several). What Qt says meanwhile is passed on once it has
// connected.
class DisplayConnectionGuard {
public:
    DisplayConnectionGuard();
    ~DisplayConnectionGuard();
    DisplayConnectionGuard(const DisplayConnectionGuard &) = delete;
    DisplayConnectionGuard &operator=(const DisplayConnectionGuard &) = delete;
};
