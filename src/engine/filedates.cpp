/*
 * Reads a file's times with statx and writes them with utimensat, so nanoseconds survive from
 * readfiledates through the timespec overload of setfiledates. The QDateTime overload ends in the
 * timespec one and gives both times the same whole second. A failed system call becomes a
 * FileDateError.
 */
#include "engine/filedates.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace tavelin {

namespace {
std::string failure(const char *what, const QString &path, int err)
{
    return std::string(what) + " " + path.toStdString() + ": " + std::strerror(err);
}

timespec fromStatx(const struct statx_timestamp &t)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return ts;
}
} // namespace

FileDates readfiledates(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    if (statx(AT_FDCWD, native.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        throw FileDateError(failure("cannot read the dates of", path, errno), std::strerror(errno));
    FileDates d;
    d.modification = fromStatx(sx.stx_mtime);
    d.access = fromStatx(sx.stx_atime);
    // The kernel sets this bit in the returned mask only when it filled in a birth time; without
    // the test a zeroed field would pass for 1970.
    if (sx.stx_mask & STATX_BTIME)
        d.creation = fromStatx(sx.stx_btime);
    return d;
}

void setfiledates(const QString &path, const timespec &modification, const timespec &access)
{
    const QByteArray native = QFile::encodeName(path);
    // utimensat takes access first and modification second, the reverse of this function's
    // parameters.
    const timespec times[2] = {access, modification};
    if (utimensat(AT_FDCWD, native.constData(), times, 0) != 0)
        throw FileDateError(failure("cannot set the dates of", path, errno), std::strerror(errno));
}

void setfiledates(const QString &path, const QDateTime &moment)
{
    if (!moment.isValid())
        throw FileDateError("no valid date to give " + path.toStdString());
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(moment.toSecsSinceEpoch());
    ts.tv_nsec = 0;
    setfiledates(path, ts, ts);
}

// Compares just the two times setfiledates can write, to the nanosecond; a differing creation time
// does not count.
bool sametimes(const FileDates &a, const FileDates &b)
{
    return a.modification.tv_sec == b.modification.tv_sec && a.modification.tv_nsec == b.modification.tv_nsec &&
           a.access.tv_sec == b.access.tv_sec && a.access.tv_nsec == b.access.tv_nsec;
}

} // namespace tavelin
