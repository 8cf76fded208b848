#include "engine/batch.h"

#include "engine/filedates.h"

#include <QFileInfo>

#include <algorithm>
#include <system_error>

namespace tavelin {

FileList populatelist(const QStringList &rowPaths, const QList<int> &selectedRows)
{
    QList<int> rows;
    for (int r : selectedRows)
        if (r >= 0 && r < rowPaths.size())
            rows << r;
    // Sorting comes first because std::unique drops only neighbouring duplicates. With six paths,
    // a selection of 5, 2, 5, -1 gives rows 2 and 5.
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
    withoutKeywords += later.withoutKeywords;
    stopped += later.stopped;
    notReached += later.notReached;
}

namespace {

constexpr int kNameLength = 48;   // characters of a file name in the short text
constexpr int kLinesPerList = 10; // photos listed per part of the short text

QString shortname(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        name = path;
    if (name.size() <= kNameLength)
        return name;
    // Leaves room for the ellipsis: (48 - 1) / 2 is 23, so a 60-character name becomes 23 + 1 + 23
    // = 47 characters.
    const int half = (kNameLength - 1) / 2;
    return name.left(half) + QChar(0x2026) + name.right(half);
}

void listshort(QStringList &lines, const QStringList &items)
{
    for (qsizetype i = 0; i < items.size() && i < kLinesPerList; ++i)
        lines << items.at(i);
    // With 13 items, ten are listed and the last line says "… and 3 more".
    if (items.size() > kLinesPerList)
        lines << QStringLiteral("… and %1 more").arg(items.size() - kLinesPerList);
}

// A heading and each photo's name with its reason.
void listfailures(QStringList &lines, const QString &heading, const QList<PhotoFailure> &failures)
{
    if (failures.isEmpty())
        return;
    lines << QString() << heading;
    QStringList items;
    for (const PhotoFailure &f : failures)
        items << shortname(f.path) + QStringLiteral(": ") + f.reason;
    listshort(lines, items);
}

} // namespace

QString reporttext(const BatchOutcome &outcome)
{
    if (outcome.allWritten())
        return kAllUpdated;
    const bool everyPhoto = outcome.notWritten.isEmpty() && outcome.stopped.isEmpty() && outcome.notReached.isEmpty();
    QStringList lines{everyPhoto ? QStringLiteral("Every photo was updated, but not every one holds its keywords.")
                                 : QStringLiteral("Not every photo was updated.")};
    listfailures(lines, QStringLiteral("Not written:"), outcome.notWritten);
    listfailures(lines, QStringLiteral("Written without their keywords:"), outcome.withoutKeywords);
    for (const PhotoFailure &f : outcome.stopped)
        lines << QString()
              << (f.path.isEmpty() ? QStringLiteral("The update stopped: ")
                                   : QStringLiteral("The update stopped at ") + shortname(f.path) + QStringLiteral(": "))
                     + f.reason;
    if (!outcome.notReached.isEmpty()) {
        lines << QString() << QStringLiteral("Not reached:");
        QStringList items;
        for (const QString &p : outcome.notReached)
            items << shortname(p);
        listshort(lines, items);
    }
    return lines.join(QLatin1Char('\n'));
}

QString reportdetails(const BatchOutcome &outcome)
{
    if (outcome.allWritten())
        return QString();
    QStringList lines;
    const auto add = [&](const QString &heading, const PhotoFailure &f) {
        lines << heading + f.path + QStringLiteral(": ") + f.reason;
        for (const QString &d : f.details.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << QStringLiteral("    ") + d;
    };
    for (const PhotoFailure &f : outcome.notWritten)
        add(QStringLiteral("Not written: "), f);
    for (const PhotoFailure &f : outcome.withoutKeywords)
        add(QStringLiteral("Written without its keywords: "), f);
    for (const PhotoFailure &f : outcome.stopped)
        add(f.path.isEmpty() ? QStringLiteral("The update stopped") : QStringLiteral("The update stopped at "), f);
    for (const QString &p : outcome.notReached)
        lines << QStringLiteral("Not reached: ") + p;
    return lines.join(QLatin1Char('\n'));
}

namespace {
QString why(const FileDateError &e)
{
    return QString::fromStdString(e.cause().empty() ? std::string(e.what()) : e.cause());
}

// Reading a photo (the tool, the copy kept for putting it back) moves only
// its access time; a write moves its modification time.
bool rewritten(const FileDates &now, const FileDates &before)
{
    return now.modification.tv_sec != before.modification.tv_sec
           || now.modification.tv_nsec != before.modification.tv_nsec;
}
} // namespace

BatchOutcome processall(const FileList &filelist, const BatchSnapshot &snapshot, BatchProgress &progress,
                        const BatchOptions &options)
{
    BatchOutcome outcome;
    const qint64 last = filelist.size() - 1; // fixed for the whole batch
    const auto notReachedFrom = [&](qint64 first) {
        for (qint64 j = first; j <= last; ++j)
            outcome.notReached << filelist.at(j).value(1);
    };
    const auto stop = [&](qint64 i, const QString &path, const QString &reason, const QString &details) {
        outcome.stopped << PhotoFailure{path, reason, details};
        notReachedFrom(i + 1);
    };
    for (qint64 i = 0; i <= last; ++i) {
        const QString path = filelist.at(i).value(1);
        if (progress.stop.load(std::memory_order_relaxed)) {
            notReachedFrom(i);
            break;
        }
        FileDates kept;
        WriteOutcome w;
        try {
            kept = readfiledates(path);
            progress.nowprogress.store(i, std::memory_order_relaxed);
            w = updatenotesnonstore(snapshot, i, path, options.toolTimeout);
        } catch (const FileDateError &e) {
            stop(i, path, QStringLiteral("its file dates could not be read (%1); it was not written").arg(why(e)),
                 QString::fromUtf8(e.what()));
            break;
        } catch (const ToolError &e) {
            stop(i, path, QStringLiteral("the metadata tool could not be started"), QString::fromUtf8(e.what()));
            break;
        } catch (const std::exception &e) {
            stop(i, path, QStringLiteral("it could not be written"), QString::fromUtf8(e.what()));
            break;
        }
        if (!w.written) {
            // Not written: its dates are not the batch's to set. A photo put
            // back after a failed run gets its own dates back too.
            outcome.notWritten << PhotoFailure{path, w.reason, w.details};
            try {
                if (rewritten(readfiledates(path), kept))
                    setfiledates(path, kept.modification, kept.access);
            } catch (const FileDateError &) {
            }
            std::this_thread::sleep_for(options.pause);
            continue;
        }
        ++outcome.written;
        if (!w.without.isEmpty())
            outcome.withoutKeywords << PhotoFailure{path, w.without, QString()};
        try {
            // Put the dates back only where the write moved them.
            if (snapshot.keepdates && rewritten(readfiledates(path), kept))
                setfiledates(path, kept.modification, kept.access);
            if (snapshot.kchangefiledatetoexif)
                setfiledates(path, snapshot.ktakenondate);
        } catch (const FileDateError &e) {
            const QString reason = w.changed ? QStringLiteral("it was written, but its file dates could not be set (%1)")
                                             : QStringLiteral("its file dates could not be set (%1)");
            stop(i, path, reason.arg(why(e)), QString::fromUtf8(e.what()));
            break;
        }
        std::this_thread::sleep_for(options.pause);
    }
    return outcome;
}

BatchUpdate::BatchUpdate(BatchOptions options) : m_options(options) {}

BatchUpdate::~BatchUpdate()
{
    // The thread has to be joined before m_worker is destroyed, because destroying a joinable
    // std::thread ends the program. The stop flag keeps that wait from lasting for the rest of the
    // table.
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

    // Joining is needed even though the worker is finished, since assigning to an m_worker that is
    // still joinable would end the program.
    waitForWorker(); // it has set alldone as its last step
    if (m_timerOn)
        m_unreported.append(m_outcome); // finished but not yet reported: told with this batch
    m_outcome = BatchOutcome();
    m_snapshot = snapshot;
    m_maxprogress.store(filelist.size());
    m_progress.nowprogress.store(0);
    // Cleared before the thread exists; were it done later, a short batch could set m_alldone
    // first and the clearing would then leave it false for good.
    m_alldone.store(false, std::memory_order_release);
    m_timerOn = true;
    try {
        // std::thread copies both arguments, so the worker never reads m_filelist or m_snapshot
        // themselves.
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
    // An exception leaving a thread function would end the program, so whatever processall lets
    // through becomes a stopped entry without a path.
    try {
        outcome = processall(filelist, snapshot, m_progress, m_options);
    } catch (const std::exception &e) {
        outcome.stopped << PhotoFailure{QString(), QStringLiteral("the update ended by an error"), QString::fromUtf8(e.what())};
    } catch (...) {
        outcome.stopped << PhotoFailure{QString(), QStringLiteral("the update ended by an error"), QString()};
    }
    // The order matters: m_outcome is an ordinary member, and the release store makes its contents
    // visible to a thread that sees m_alldone true through alldone().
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
    // Earlier unreported batches come first in the merged report, and m_unreported is then emptied
    // so that they are told once.
    BatchOutcome all = m_unreported;
    all.append(m_outcome);
    m_unreported = BatchOutcome();
    m_timerOn = false; // before the message: a tick under it finds Idle
    tick.kind = ProgressTick::Kind::Finished;
    tick.value = tick.maximum;
    tick.message = reporttext(all);
    tick.details = reportdetails(all);
    tick.allWritten = all.allWritten();
    return tick;
}

void BatchUpdate::waitForWorker()
{
    // A thread can be joined only once; the test allows repeated calls and calls before the first
    // batch.
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace tavelin
