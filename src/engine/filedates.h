#pragma once
#include <QDateTime>
#include <QString>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavelin {

// A file's dates cannot be read or set.
class FileDateError : public std::runtime_error {
public:
    explicit FileDateError(const std::string &what, std::string cause = {})
        : std::runtime_error(what)
        , m_cause(std::move(cause))
    {
    }
    // The system's reason alone ("Operation not permitted"), when there is one.
    const std::string &cause() const { return m_cause; }

private:
    std::string m_cause;
};

// Linux keeps a birth time where the file system records one, but it cannot
// be set; the dates kept and put back are the modification and access times.
struct FileDates {
    timespec modification{};
    timespec access{};
    std::optional<timespec> creation; // birth time, when the file system has one
};

// Follows symbolic links. Throws FileDateError.
FileDates readfiledates(const QString &path);

// Sets the modification and access times (nanoseconds kept). Throws FileDateError.
void setfiledates(const QString &path, const timespec &modification, const timespec &access);
void setfiledates(const QString &path, const QDateTime &moment); // both times to the moment

bool sametimes(const FileDates &a, const FileDates &b);

} // namespace tavelin
