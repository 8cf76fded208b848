#include "engine/batch.h"

#include "engine/filedates.h"

#include <algorithm>
#include <system_error>

namespace tavelin {

FileList populatelist(const QStringList &rowPaths, const QList<int> &selectedRows)
{
    QList<int> rows;
    for (int r : selectedRows)
        if (r >= 0 && r < rowPaths.size())
            rows << r;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    FileList table;
    table.reserve(rows.size());
    for (int r : rows) {
        QStringList line(kFileListColumns);
        line[0] = QString::number(r);
        line[1] = rowPaths.at(r);
        table << line;
    }
    return table;
}

void BatchOutcome::append(const BatchOutcome &later)
{
    written += later.written;
    notWritten += later.notWritten;
    stopped += later.stopped;
    notReached += later.notReached;
}

QString reporttext(const BatchOutcome &outcome)
{
    if (outcome.allWritten())
        return kAllUpdated;
    QStringList lines{QStringLiteral("Not every photo was updated.")};
    if (!outcome.notWritten.isEmpty()) {
        lines << QString() << QStringLiteral("Not written:");
        for (const PhotoFailure &f : outcome.notWritten)
            lines << f.path + QStringLiteral(": ") + f.reason;
    }
    for (const PhotoFailure &f : outcome.stopped)
        lines << QString() << QStringLiteral("The update stopped at ") + f.path + QStringLiteral(": ") + f.reason;
    if (!outcome.notReached.isEmpty()) {
        lines << QString() << QStringLiteral("Not reached:");
        lines += outcome.notReached;
    }
    return lines.join(QLatin1Char('\n'));
}

BatchOutcome processall(const FileList &filelist, const BatchSnapshot &snapshot, BatchProgress &progress,
                        const BatchOptions &options)
{
    BatchOutcome outcome;
    const qint64 last = filelist.size() - 1; // fixed for the whole batch
    const auto notReachedFrom = [&](qint64 first) {
        for (qint64 j = first; j <= last; ++j)
            outcome.notReached << filelist.at(j).value(1);
    };
    for (qint64 i = 0; i <= last; ++i) {
        const QString path = filelist.at(i).value(1);
        if (progress.stop.load(std::memory_order_relaxed)) {
            notReachedFrom(i);
            break;
        }
        try {
            const FileDates kept = readfiledates(path);
            progress.nowprogress.store(i, std::memory_order_relaxed);
            const WriteOutcome w = updatenotesnonstore(snapshot, i, path, options.toolTimeout);
            if (w.written)
                ++outcome.written;
            else
                outcome.notWritten << PhotoFailure{path, w.reason};
            // Put the dates back only where they moved: a photo the tool could
            // not touch needs nothing, even when its dates cannot be set.
            if (snapshot.keepdates && !sametimes(readfiledates(path), kept))
                setfiledates(path, kept.modification, kept.access);
            if (snapshot.kchangefiledatetoexif)
                setfiledates(path, snapshot.ktakenondate);
        } catch (const std::exception &e) {
            outcome.stopped << PhotoFailure{path, QString::fromUtf8(e.what())};
            notReachedFrom(i + 1);
            break;
        }
        std::this_thread::sleep_for(options.pause);
    }
    return outcome;
}

BatchUpdate::BatchUpdate(BatchOptions options) : m_options(options) {}

BatchUpdate::~BatchUpdate()
{
    m_progress.stop.store(true);
    waitForWorker();
}

QString BatchUpdate::Updatelist(const FileList &filelist, BatchSnapshot snapshot)
{
    if (!alldone())
        return kNothingSelected; // the running batch keeps its table and snapshot
    m_filelist = filelist;
    if (filelist.isEmpty())
        return kNothingSelected;
    for (QString *t : {&snapshot.kplace, &snapshot.kaddress, &snapshot.kcountry, &snapshot.knotes,
                       &snapshot.kkeywords, &snapshot.klong, &snapshot.klang})
        *t = t->trimmed();
    const QString invalid = validatecoordinates(snapshot);
    if (!invalid.isEmpty())
        return invalid;

    waitForWorker(); // it has set alldone as its last step
    if (m_timerOn)
        m_unreported.append(m_outcome); // finished but not yet reported: told with this batch
    m_outcome = BatchOutcome();
    m_snapshot = snapshot;
    m_maxprogress.store(filelist.size());
    m_progress.nowprogress.store(0);
    m_alldone.store(false, std::memory_order_release);
    m_timerOn = true;
    try {
        m_worker = std::thread(&BatchUpdate::processthread_Run, this, m_filelist, m_snapshot);
    } catch (const std::system_error &) {
        // Out of threads: nothing was written, and later presses must not be refused.
        m_alldone.store(true, std::memory_order_release);
        m_timerOn = false;
        return QStringLiteral("The update could not be started. Please try again.");
    }
    return QString();
}

void BatchUpdate::processthread_Run(FileList filelist, BatchSnapshot snapshot)
{
    BatchOutcome outcome;
    try {
        outcome = processall(filelist, snapshot, m_progress, m_options);
    } catch (const std::exception &e) {
        outcome.stopped << PhotoFailure{QString(), QString::fromUtf8(e.what())};
    } catch (...) {
        outcome.stopped << PhotoFailure{QString(), QStringLiteral("unknown error")};
    }
    m_outcome = std::move(outcome);
    m_alldone.store(true, std::memory_order_release); // the run state ends however the loop ended
}

ProgressTick BatchUpdate::processtimer_Action()
{
    ProgressTick tick;
    tick.maximum = maxprogress();
    if (!m_timerOn)
        return tick; // Idle
    if (!alldone()) {
        tick.kind = ProgressTick::Kind::Running;
        tick.value = nowprogress();
        return tick;
    }
    waitForWorker();
    BatchOutcome all = m_unreported;
    all.append(m_outcome);
    m_unreported = BatchOutcome();
    m_timerOn = false; // before the message: a tick under it finds Idle
    tick.kind = ProgressTick::Kind::Finished;
    tick.value = tick.maximum;
    tick.message = reporttext(all);
    tick.allWritten = all.allWritten();
    return tick;
}

void BatchUpdate::waitForWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace tavelin
