#pragma once
#include "engine/writer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <thread>

namespace tavelin {

// The selection table: one row per selected photo in list order, nine
// columns: 0 the list row index in decimal, 1 the photo's path, 2..8 empty.
using FileList = QList<QStringList>;
inline constexpr int kFileListColumns = 9;

// Builds the table from the list's paths (cell 2 of every row, in order) and
// the selected row indices (any order; indices outside the list are ignored).
FileList populatelist(const QStringList &rowPaths, const QList<int> &selectedRows);

struct BatchOptions {
    std::chrono::milliseconds toolTimeout = kToolWriteTimeout; // per photo
    std::chrono::milliseconds pause{10};                       // after each photo
};

struct PhotoFailure {
    QString path;
    QString reason;  // a few plain words
    QString details; // the full story: the tool's lines, what became of the photo
};

struct BatchOutcome {
    qint64 written = 0;
    QList<PhotoFailure> notWritten; // the tool did not write them; the batch went on
    QList<PhotoFailure> withoutKeywords; // written, but their type keeps no keywords
    QList<PhotoFailure> stopped;    // the photo whose handling raised an error, and the error
    QStringList notReached;         // photos after it

    // Every photo holds every value asked for.
    bool allWritten() const
    {
        return notWritten.isEmpty() && withoutKeywords.isEmpty() && stopped.isEmpty() && notReached.isEmpty();
    }
    void append(const BatchOutcome &later);
};

// "All Updated" when every photo holds every value asked for; else a short
// text: one line per photo not written and per photo written without its
// keywords (its name and a plain reason, the longest names cut in the
// middle, long lists cut short) and the photos not reached.
QString reporttext(const BatchOutcome &outcome);
// The whole account behind the short text: full paths and the tool's lines.
QString reportdetails(const BatchOutcome &outcome);

inline const QString kAllUpdated = QStringLiteral("All Updated");
inline const QString kNothingSelected = QStringLiteral("There is No Photos Selected to be updated");
// Update and Share while a clicked photo's details are still being read: the
// fields do not hold that photo yet.
inline const QString kDetailsOnTheirWay =
    QStringLiteral("The photo's details are still being read. Please try again once they are shown.");

// Shared with the main thread while a worker runs.
struct BatchProgress {
    std::atomic<qint64> nowprogress{0};
    std::atomic<bool> stop{false}; // only for tearing down; a batch is never cancelled by the user
};

// The worker's loop: for each row keep the file dates, write the photo, put
// the dates back and/or set them to the taken-on date, pause. A photo the tool
// did not write is noted, keeps its dates, and the loop goes on; an error
// while a photo is handled (its dates cannot be read, or set after the
// write) ends the loop. Reads only its arguments.
BatchOutcome processall(const FileList &filelist, const BatchSnapshot &snapshot, BatchProgress &progress,
                        const BatchOptions &options = {});

// What a progress tick tells the window to do.
struct ProgressTick {
    enum class Kind {
        Idle,     // no batch to report: switch the timer off
        Running,  // set the bar to value
        Finished, // switch the timer off, fill the bar (value == maximum), show message once
    };
    Kind kind = Kind::Idle;
    qint64 value = 0;
    qint64 maximum = 0;
    QString message;
    QString details; // behind the message; empty with "All Updated"
    bool allWritten = false;
};

// The batch's run state, driven from the main thread: Updatelist starts a
// worker thread, processtimer_Action is polled by a 100 ms timer.
class BatchUpdate {
public:
    explicit BatchUpdate(BatchOptions options = {});
    ~BatchUpdate(); // waits for a running worker, which stops after its photo
    BatchUpdate(const BatchUpdate &) = delete;
    BatchUpdate &operator=(const BatchUpdate &) = delete;

    // The part of Update after the settings are stored. Returns "" when the
    // batch was started (then start the timer and set the bar to 0 of n),
    // else the message to show; nothing is then written or changed. The
    // snapshot's texts are trimmed here.
    QString Updatelist(const FileList &filelist, BatchSnapshot snapshot);

    // One progress tick. Finished is given once per report, before any
    // message is shown, so a timer firing under the message finds Idle.
    ProgressTick processtimer_Action();

    bool alldone() const { return m_alldone.load(std::memory_order_acquire); }
    qint64 nowprogress() const { return m_progress.nowprogress.load(std::memory_order_relaxed); }
    qint64 maxprogress() const { return m_maxprogress.load(std::memory_order_relaxed); }
    bool timerwanted() const { return m_timerOn; } // a batch started and not yet reported

    // The running or last batch's table and snapshot (main thread).
    const FileList &filelist() const { return m_filelist; }
    const BatchSnapshot &snapshot() const { return m_snapshot; }

    // Blocks until the worker has ended (tests and tools).
    void waitForWorker();

private:
    void processthread_Run(FileList filelist, BatchSnapshot snapshot);

    BatchOptions m_options;
    FileList m_filelist;
    BatchSnapshot m_snapshot;
    std::atomic<bool> m_alldone{true};
    std::atomic<qint64> m_maxprogress{0};
    BatchProgress m_progress;
    bool m_timerOn = false;
    BatchOutcome m_outcome;    // written by the worker before alldone, read after
    BatchOutcome m_unreported; // earlier batches finished but not yet reported
    std::thread m_worker;
};

} // namespace tavelin
