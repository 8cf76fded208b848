/*
 * Drives batch updates of photos against shell scripts that stand in for the metadata tool, so a
 * test can make a write succeed, fail, hang or tamper with the files. Most tests go through
 * BatchUpdate: Updatelist takes the list and the snapshot and starts a worker, and
 * processtimer_Action is then polled until it hands out the one final report. Others call
 * processall directly, which returns its BatchOutcome on the calling thread and lets the written,
 * failed, stopped and not reached photos be checked apart. The wording of that outcome is tested
 * on its own through reporttext and reportdetails.
 */
#include "engine/batch.h"
#include "engine/filedates.h"
#include "support/toolgate.h"
#include "test_batch_support.h"

#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tavelin;
using namespace std::chrono_literals;

namespace {

// Keeps the ticks in the order they were polled. A batch must be reported exactly once, so
// finished() counts the reports, while message() gives the first one, or an empty string when the
// polling ran out before a report.
struct Ticks {
    QList<ProgressTick> all;
    int finished() const
    {
        return static_cast<int>(std::count_if(all.begin(), all.end(), [](const ProgressTick &t) {
            return t.kind == ProgressTick::Kind::Finished;
        }));
    }
    QString message() const
    {
        for (const ProgressTick &t : all)
            if (t.kind == ProgressTick::Kind::Finished)
                return t.message;
        return QString();
    }
};

QString tickDetails(const Ticks &t)
{
    for (const ProgressTick &tick : t.all)
        if (tick.kind == ProgressTick::Kind::Finished)
            return tick.details;
    return QString();
}

// Polls like the window's timer until the batch has been reported, then a few
// more times, as a timer firing under the open message would.
Ticks tickToEnd(BatchUpdate &batch)
{
    Ticks t;
    // The bound of 6000 polls, 10 ms apart, gives up after about a minute, so a worker that never
    // ends fails the test instead of hanging it. An Idle tick ends the loop as well as a Finished
    // one.
    for (int i = 0; i < 6000; ++i) {
        t.all << batch.processtimer_Action();
        if (t.all.last().kind != ProgressTick::Kind::Running)
            break;
        std::this_thread::sleep_for(10ms);
    }
    // These extra ticks are what make a second report visible: finished() would then be more than
    // 1, and the last tick would not be Idle.
    for (int i = 0; i < 3; ++i)
        t.all << batch.processtimer_Action();
    return t;
}

BatchSnapshot notesOnly(const QString &notes = "note")
{
    BatchSnapshot s;
    s.kapplynotes = true;
    s.knotes = notes;
    // The date is filled in although only the notes are switched on. Tests that turn on
    // kchangefiledatetoexif rely on it as the date to give the files.
    s.ktakenondate = QDateTime(QDate(2021, 3, 5), QTime(0, 7, 0));
    return s;
}

// Selects every row, so the list holds the paths in the order given and the batch works through
// them in that order.
FileList listOf(const QStringList &paths)
{
    QList<int> all;
    for (int i = 0; i < paths.size(); ++i)
        all << i;
    return populatelist(paths, all);
}

timespec at(time_t sec, long nsec)
{
    timespec t{};
    t.tv_sec = sec;
    t.tv_nsec = nsec;
    return t;
}

} // namespace

TEST(FileListTable, SelectedRowsInListOrder)
{
    const QStringList paths{"/p/0.jpg", "/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg"};
    // The selection is unsorted, names row 1 twice and holds 9 and -1, which are outside the five
    // rows. What remains is 1, 3, 4: sorted, without duplicates, and with the bad indexes dropped
    // instead of read.
    const FileList t = populatelist(paths, {4, 1, 3, 1, 9, -1});
    ASSERT_EQ(t.size(), 3);
    // The first column is the row's index in the full path list, not its place in the selection,
    // so the first row here starts with "1". The other seven columns start out empty.
    const QList<QStringList> expected{
        {"1", "/p/1.jpg", "", "", "", "", "", "", ""},
        {"3", "/p/3.jpg", "", "", "", "", "", "", ""},
        {"4", "/p/4.jpg", "", "", "", "", "", "", ""},
    };
    EXPECT_EQ(t, expected);
    EXPECT_TRUE(populatelist(paths, {}).isEmpty());
}

class Batch : public ToolFolder {};

TEST_F(Batch, RefusedWhileRunningThenOneAllUpdated)
{
    // The first write waits until the second press has been made.
    const ToolGate gate(dir.file("gate"));
    // The gate's lines take the place of the default "exit 0" and run after the arguments are
    // recorded, so a.jpg's call is already logged while the tool waits.
    installRecordingTool(gate.waitLines());
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg"), makePhoto("c.jpg")};
    BatchUpdate batch;
    BatchSnapshot first = notesOnly("  first  ");
    // An empty string means the batch was accepted; any other result is the text of the refusal.
    ASSERT_EQ(batch.Updatelist(listOf(photos), first), "");
    EXPECT_FALSE(batch.alldone());
    EXPECT_TRUE(batch.timerwanted());
    EXPECT_EQ(batch.maxprogress(), 3);
    EXPECT_EQ(batch.snapshot().knotes, "first"); // trimmed when taken

    // A second press while it runs changes nothing.
    EXPECT_EQ(batch.Updatelist(listOf({makePhoto("other.jpg")}), notesOnly("second")), kNothingSelected);
    // The refused press must leave both the list and the snapshot alone, since the running batch
    // is still reported from them.
    EXPECT_EQ(batch.filelist(), listOf(photos));
    EXPECT_EQ(batch.snapshot().knotes, "first");

    gate.open();
    const Ticks t = tickToEnd(batch);
    EXPECT_EQ(t.finished(), 1);
    EXPECT_EQ(t.message(), kAllUpdated);
    EXPECT_EQ(t.all.last().kind, ProgressTick::Kind::Idle);
    // Progress may stand still between polls but never go back. With three photos a Running tick
    // shows 2 at most; the value 3 is kept for the Finished tick, so a full bar and the report
    // arrive together.
    qint64 last = 0;
    for (const ProgressTick &tick : t.all) {
        EXPECT_EQ(tick.maximum, 3);
        if (tick.kind == ProgressTick::Kind::Running) {
            EXPECT_GE(tick.value, last);
            EXPECT_LE(tick.value, 2);
            last = tick.value;
        } else if (tick.kind == ProgressTick::Kind::Finished) {
            EXPECT_EQ(tick.value, 3);
        }
    }
    // The match is on a whole argument, so "-UserComment=  first  " would not pass: the tool
    // received the trimmed text.
    for (const QString &p : photos)
        EXPECT_TRUE(recordedArgs(QFileInfo(p).fileName()).contains("-UserComment=first")) << p.toStdString();
    EXPECT_TRUE(recordedArgs("other.jpg").isEmpty());
    EXPECT_TRUE(batch.alldone());
    EXPECT_FALSE(batch.timerwanted());
}

TEST_F(Batch, NothingSelected)
{
    installRecordingTool();
    BatchUpdate batch;
    // An empty list is refused before any run state is set, which leaves nothing for the timer to
    // report.
    EXPECT_EQ(batch.Updatelist({}, notesOnly()), kNothingSelected);
    EXPECT_TRUE(batch.alldone());
    EXPECT_FALSE(batch.timerwanted());
    EXPECT_EQ(batch.processtimer_Action().kind, ProgressTick::Kind::Idle);
}

TEST_F(Batch, BadCoordinateRefusedBeforeAnythingIsWritten)
{
    installRecordingTool();
    const QStringList photos{makePhoto("a.jpg")};
    BatchUpdate batch;
    BatchSnapshot s = notesOnly();
    s.kapplycoords = true;
    s.klang = "12";
    s.klong = "east";
    EXPECT_EQ(batch.Updatelist(listOf(photos), s), "The Longitude must be a number from -180 to 180.");
    EXPECT_TRUE(batch.alldone());
    EXPECT_EQ(batch.processtimer_Action().kind, ProgressTick::Kind::Idle);
    // The recording tool leaves a file here for a call, so an empty folder shows that the tool was
    // not started for any photo.
    EXPECT_TRUE(QDir(logDir()).isEmpty());

    // Blanks count as empty, and two empty coordinates are accepted where "east" was not. The
    // notes are still written, but no GPS argument may reach the tool.
    s.klong = "  ";
    s.klang = " ";
    ASSERT_EQ(batch.Updatelist(listOf(photos), s), ""); // no position at all is fine
    EXPECT_EQ(tickToEnd(batch).message(), kAllUpdated);
    EXPECT_TRUE(recordedArgs("a.jpg").filter("-GPS").isEmpty());
}

TEST_F(Batch, UpdateRightAfterABatchFinished)
{
    // The tool rejects photos named bad*.
    installTool("case \"$1\" in */bad*) echo \"Error: Not a valid JPG - $1\" >&2; exit 1;; esac\nexit 0\n");
    const QString bad = makePhoto("bad.jpg");
    const QString a = makePhoto("a.jpg");
    const QString b = makePhoto("b.jpg");
    BatchUpdate batch;
    ASSERT_EQ(batch.Updatelist(listOf({bad, a}), notesOnly()), "");
    // Waiting for the worker takes no tick, so the report is still pending when the next Update
    // comes. alldone() is already true here, which is why that Update is accepted.
    batch.waitForWorker(); // finished, not yet reported
    EXPECT_TRUE(batch.alldone());
    ASSERT_EQ(batch.Updatelist(listOf({b}), notesOnly()), "");
    // The progress range belongs to the new batch alone: 1 for b.jpg, not 3 with the two photos
    // before it. Only the outcomes are carried over and merged.
    EXPECT_EQ(batch.maxprogress(), 1);
    const Ticks t = tickToEnd(batch);
    // One report for both, and the earlier failure is not lost.
    EXPECT_EQ(t.finished(), 1);
    EXPECT_EQ(t.message(),
              "Not every photo was updated.\n\nNot written:\nbad.jpg: the file is damaged or of a kind the tool cannot write");
    const QString details = tickDetails(t);
    EXPECT_TRUE(details.startsWith("Not written: " + bad + ": ")) << details.toStdString();
    EXPECT_TRUE(details.contains("    Error: Not a valid JPG - " + bad)) << details.toStdString();

    // The same sequence without a failure. The result must be clean although bad.jpg failed
    // earlier: once a report has been handed out, its failures are not carried into the next one.
    ASSERT_EQ(batch.Updatelist(listOf({a}), notesOnly()), "");
    batch.waitForWorker();
    ASSERT_EQ(batch.Updatelist(listOf({b}), notesOnly()), "");
    const Ticks t2 = tickToEnd(batch);
    EXPECT_EQ(t2.finished(), 1);
    EXPECT_EQ(t2.message(), kAllUpdated);
}

TEST_F(Batch, PhotoDeletedWhileTheBatchRunsEndsTheWorker)
{
    // Writing a.jpg removes c.jpg, as another program might.
    installTool(QByteArray("case \"$1\" in */a.jpg) rm -f \"") + QFile::encodeName(photoDir()) +
                "/c.jpg\";; esac\nexit 0\n");
    // c.jpg has to exist when the list is made and vanish before its turn. The order a, b, c, d
    // then gives two photos written, one that stops the run and one not reached.
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg"), makePhoto("c.jpg"), makePhoto("d.jpg")};
    BatchUpdate batch;
    ASSERT_EQ(batch.Updatelist(listOf(photos), notesOnly()), "");
    const Ticks t = tickToEnd(batch);
    EXPECT_EQ(t.finished(), 1);
    const QString m = t.message();
    EXPECT_TRUE(m.startsWith("Not every photo was updated.")) << m.toStdString();
    EXPECT_TRUE(m.contains("The update stopped at c.jpg: its file dates could not be read (No such file or "
                           "directory); it was not written"))
        << m.toStdString();
    EXPECT_TRUE(m.endsWith("Not reached:\nd.jpg")) << m.toStdString();
    EXPECT_TRUE(tickDetails(t).endsWith("Not reached: " + photos[3]));
    // b.jpg was written before the stop, so the message does not name it.
    EXPECT_FALSE(m.contains(photos[1]));
    EXPECT_TRUE(batch.alldone());
    EXPECT_FALSE(batch.timerwanted());
    // The run state has ended: the next Update is accepted.
    ASSERT_EQ(batch.Updatelist(listOf({photos[3]}), notesOnly()), "");
    EXPECT_EQ(tickToEnd(batch).message(), kAllUpdated);
}

TEST_F(Batch, ToolThatCannotStartEndsTheWorker)
{
    installTool("exit 0\n");
    // Without the execute bit the file exists but cannot be run, even by root. That is a different
    // case from a missing tool: the run stops at the first photo, and the others are listed as not
    // reached.
    QFile::setPermissions(toolPath(), QFile::ReadOwner | QFile::WriteOwner);
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg"), makePhoto("c.jpg")};
    BatchProgress progress;
    const BatchOutcome o = processall(listOf(photos), notesOnly(), progress);
    EXPECT_EQ(o.written, 0);
    ASSERT_EQ(o.stopped.size(), 1);
    EXPECT_EQ(o.stopped[0].path, photos[0]);
    EXPECT_EQ(o.stopped[0].reason, "the metadata tool could not be started");
    EXPECT_TRUE(o.stopped[0].details.startsWith("cannot start the metadata tool"));
    EXPECT_EQ(o.notReached, (QStringList{photos[1], photos[2]}));
}

TEST_F(Batch, HangingToolPassesItsTimeLimitAndTheBatchGoesOn)
{
    // With exec, sleep takes the place of the shell, so the process that the time limit ends is
    // the sleeping one and no child outlives it.
    installTool("exec sleep 30\n");
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg")};
    BatchOptions options;
    // The limit holds for one tool run, not for the whole batch: b.jpg gets its own 300 ms after
    // a.jpg has used up the first, and both are named in the report.
    options.toolTimeout = 300ms;
    BatchUpdate batch(options);
    ASSERT_EQ(batch.Updatelist(listOf(photos), notesOnly()), "");
    const Ticks t = tickToEnd(batch);
    EXPECT_EQ(t.message(), "Not every photo was updated.\n\nNot written:\na.jpg: the metadata tool did not finish in "
                           "time\nb.jpg: the metadata tool did not finish in time");
}

// No tool is installed here; the fixture only makes an empty Contents folder. A missing tool
// counts as a failure of each photo and does not stop the run, so both end up in notWritten.
TEST_F(Batch, MissingToolWritesNothingAndLeavesTheDates)
{
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg")};
    const QByteArray before = bytes(photos[0]);
    BatchSnapshot s = notesOnly();
    s.kchangefiledatetoexif = true;
    BatchProgress progress;
    const BatchOutcome o = processall(listOf(photos), s, progress);
    EXPECT_EQ(o.notWritten.size(), 2);
    EXPECT_TRUE(o.stopped.isEmpty());
    EXPECT_EQ(o.notWritten[0].reason, "the metadata tool is missing");
    EXPECT_EQ(bytes(photos[0]), before);
    // The photos were made just now, so a modification time equal to the 2021 date could only come
    // from the step that sets file dates, which must not run for a photo that was not written.
    for (const QString &p : photos)
        EXPECT_NE(readfiledates(p).modification.tv_sec, s.ktakenondate.toSecsSinceEpoch());
    EXPECT_NE(reporttext(o), kAllUpdated);
}

TEST_F(Batch, FileDatesKeptRestoredOrSet)
{
    installTool("printf x >> \"$1\"\n"); // a write that moves the modification time
    const timespec oldM = at(1500000000, 123456789);
    const timespec oldA = at(1500000100, 987654321);
    const QDateTime taken(QDate(2021, 3, 5), QTime(0, 7, 0));
    struct Case {
        bool keep, change;
    };
    // With both options on, the change wins over keeping the dates. With both off, the write's own
    // modification time stays.
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        const QString photo = makePhoto("dated.jpg");
        // The old dates are set after the photo is made, since saving it would move them again.
        setfiledates(photo, oldM, oldA);
        const qint64 size = QFileInfo(photo).size();
        BatchSnapshot s = notesOnly();
        s.keepdates = c.keep;
        s.kchangefiledatetoexif = c.change;
        s.ktakenondate = taken;
        BatchProgress progress;
        const BatchOutcome o = processall(listOf({photo}), s, progress);
        EXPECT_TRUE(o.allWritten());
        EXPECT_EQ(QFileInfo(photo).size(), size + 1); // it was written
        const FileDates d = readfiledates(photo);
        if (c.change) {
            EXPECT_EQ(d.modification.tv_sec, taken.toSecsSinceEpoch());
            EXPECT_EQ(d.access.tv_sec, taken.toSecsSinceEpoch());
        } else if (c.keep) {
            // Nanoseconds are compared too, so dates put back in whole seconds would fail. The
            // access time has its own value to show that the two are not swapped.
            EXPECT_EQ(d.modification.tv_sec, oldM.tv_sec);
            EXPECT_EQ(d.modification.tv_nsec, oldM.tv_nsec);
            EXPECT_EQ(d.access.tv_sec, oldA.tv_sec);
            EXPECT_EQ(d.access.tv_nsec, oldA.tv_nsec);
        } else {
            EXPECT_GT(d.modification.tv_sec, oldM.tv_sec);
        }
    }
}

TEST_F(Batch, PauseAfterEachPhoto)
{
    installTool("exit 0\n");
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg"), makePhoto("c.jpg")};
    BatchOptions options;
    options.pause = 150ms;
    BatchProgress progress;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(processall(listOf(photos), notesOnly(), progress, options).allWritten());
    // Three photos at 150 ms make 450 ms, so the pause also follows the last photo; pauses only
    // between photos would give 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
}

// The message after a batch stays short whatever the names and however many
// photos: one line per photo, long names cut in the middle, long lists cut
// short; the details keep everything.
TEST(BatchReport, ShortLinesAndEverythingInTheDetails)
{
    BatchOutcome o;
    const QString longName = "/photos/" + QString(246, 'n') + ".jpg"; // a 250-byte name
    o.notWritten << PhotoFailure{longName, "the file cannot be changed", "Error opening file - " + longName};
    for (int i = 0; i < 30; ++i)
        o.notWritten << PhotoFailure{QStringLiteral("/photos/p%1.heic").arg(i), "this type of photo keeps no keywords", {}};
    o.stopped << PhotoFailure{"/photos/s.jpg", "it was written, but its file dates could not be set (Operation not permitted)",
                              "cannot set the dates of /photos/s.jpg: Operation not permitted"};
    for (int i = 0; i < 40; ++i)
        o.notReached << QStringLiteral("/photos/r%1.jpg").arg(i);

    const QString m = reporttext(o);
    const QStringList lines = m.split('\n');
    for (const QString &l : lines)
        EXPECT_LE(l.size(), 120) << l.toStdString();
    EXPECT_EQ(lines.size(), 1 + 2 + 10 + 1 + 2 + 2 + 10 + 1);
    // The shortened name has 47 characters: 23 from the start, the ellipsis, and the last 23,
    // which include ".jpg" so that the type of file stays readable.
    EXPECT_EQ(lines[3], QString(23, 'n') + QChar(0x2026) + QString(19, 'n') + ".jpg: the file cannot be changed");
    // There are 31 failures, the long name and p0 to p29, and ten are shown, which leaves 21.
    EXPECT_EQ(lines[13], "… and 21 more");
    EXPECT_EQ(lines[15], "The update stopped at s.jpg: it was written, but its file dates could not be set "
                         "(Operation not permitted)");
    EXPECT_EQ(lines.last(), "… and 30 more");
    EXPECT_FALSE(m.contains("/photos/"));

    const QString d = reportdetails(o);
    EXPECT_TRUE(d.contains("Not written: " + longName + ": the file cannot be changed\n    Error opening file - " + longName));
    // p29 and r39 are the last of their lists and are cut from the message, so finding them here
    // shows that the details are not shortened.
    EXPECT_TRUE(d.contains("Not written: /photos/p29.heic"));
    EXPECT_TRUE(d.contains("The update stopped at /photos/s.jpg: it was written"));
    EXPECT_TRUE(d.endsWith("Not reached: /photos/r39.jpg"));
    EXPECT_EQ(reportdetails(BatchOutcome{}), "");
}

// A photo written whose dates then cannot be set: the message says it was
// written, and the run ends there as an error does.
TEST_F(Batch, WrittenPhotoWhoseDatesCannotBeSet)
{
    // The stand-in writes the photo, then locks it (chattr needs root).
    installTool("printf x >> \"$1\"\nchattr +i \"$1\" 2>/dev/null || exit 0\n");
    const QStringList photos{makePhoto("a.jpg"), makePhoto("b.jpg")};
    BatchSnapshot s = notesOnly();
    s.kchangefiledatetoexif = true;
    BatchProgress progress;
    const BatchOutcome o = processall(listOf(photos), s, progress);
    // Unlocking comes before the checks because a failed ASSERT or a skip leaves the test at once,
    // and a file still locked could not be deleted with its folder.
    const auto unlocked = process::run("/usr/bin/chattr", {"-i", photos[0].toStdString()});
    if (!unlocked.succeeded())
        GTEST_SKIP() << "cannot lock a file here";
    // The photo counts as written and also as the one that stopped the run; b.jpg is only listed
    // as not reached.
    EXPECT_EQ(o.written, 1);
    ASSERT_EQ(o.stopped.size(), 1);
    EXPECT_EQ(o.stopped[0].path, photos[0]);
    EXPECT_EQ(o.stopped[0].reason, "it was written, but its file dates could not be set (Operation not permitted)");
    EXPECT_EQ(o.notReached, QStringList{photos[1]});
    EXPECT_TRUE(reporttext(o).contains("The update stopped at a.jpg: it was written, but its file dates could not be set"));
}

// A listed photo replaced by a named pipe before the batch reaches it is not
// opened (that would wait for a writer for ever): it is told as not written.
TEST_F(Batch, PhotoReplacedByANamedPipeNeverBlocksTheBatch)
{
    installTool("exit 0\n");
    const QString a = makePhoto("a.jpg");
    const QString pipe = photoDir() + "/p.jpg";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString b = makePhoto("b.jpg");
    std::atomic<bool> done{false}, unblocked{false};
    // A guard against a hang: it waits up to 200 times 50 ms, about ten seconds, then opens the
    // pipe for writing so that a blocked reader can go on. The test then fails through the
    // unblocked flag instead of never ending.
    std::thread rescuer([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(50ms);
        while (!done) { // let a waiting open go on, again and again
            unblocked = true;
            // Without O_NONBLOCK this open would itself wait for a reader. With it the call fails
            // when nobody is reading, so a negative descriptor is expected and the loop tries
            // again.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(50ms);
        }
    });
    BatchProgress progress;
    const BatchOutcome o = processall(listOf({a, pipe, b}), notesOnly(), progress);
    // The flag must be set before the join, or the thread would loop for ever. The join comes
    // before the checks because destroying a thread that was not joined ends the program.
    done = true;
    rescuer.join();
    EXPECT_FALSE(unblocked) << "the batch waited on the pipe";
    EXPECT_EQ(o.written, 2);
    ASSERT_EQ(o.notWritten.size(), 1);
    EXPECT_EQ(o.notWritten[0].path, pipe);
    EXPECT_EQ(o.notWritten[0].reason, "it is no longer a photo file");
}
