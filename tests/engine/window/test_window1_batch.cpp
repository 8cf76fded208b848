// The Update button, the snapshot and the progress tick of the main window,
// with a stand-in metadata tool that records what it was given.
#include "batchwindowfixture.h"
#include "engine/batch.h"
#include "engine/toolrunner.h"
#include "support/toolgate.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimeEdit>
#include <QTimer>

using tavelin::kAllUpdated;
using tavelin::kNothingSelected;

namespace {

// Six bare booleans go in by position: coordinates, notes, keywords, taken-on date, keep file
// dates, file date from the photo's date. Swapping two of them here still compiles and quietly
// changes what each test below switches on.
void setOptions(Window1 &w, bool coords, bool notes, bool keywords, bool takenOn, bool keep, bool fileDates)
{
    w.applycoord->setChecked(coords);
    w.applynotes->setChecked(notes);
    w.applykeywords->setChecked(keywords);
    w.applytakenondate->setChecked(takenOn);
    w.preservedates->setChecked(keep);
    w.changefiledatetoexif->setChecked(fileDates);
}

// The line the tests expect in the window's and the batch's file list: nine cells with the row in
// the first, the path in the second and the rest empty. The row is the photo's place in the table,
// not in the batch, so selecting the first and third photo gives 0 and 2. Unset cells are null
// strings, which Qt compares equal to empty ones.
QStringList tableRow(int row, const QString &path)
{
    QStringList line(9);
    line[0] = QString::number(row);
    line[1] = path;
    return line;
}

} // namespace

// Two refusals in a row, first with an empty table, then with photos listed but none selected. The
// settings are read after each, which shows that the options are stored even when no batch starts.
TEST_F(BatchWindow, NothingSelectedIsRefusedAndTheOptionsAreStoredAnyway)
{
    installRecordingTool();
    Window1 &w = openWindow();
    setOptions(w, true, true, false, false, true, true);

    w.Updatelist(); // the toolbar's way: the button stays disabled without a selection
    EXPECT_EQ(messages(), QStringList{kNothingSelected});
    QString stored = settingsText();
    EXPECT_TRUE(stored.contains("applykeywords=false")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("changefiledatetoexif=true")) << stored.toStdString();

    // Listed but none selected: the same, and the boxes as they are now.
    listPhotos(w, {makeJpeg("a.jpg"), makeJpeg("b.jpg")});
    // The first call stored this box as false, so finding true afterwards proves that the second
    // refused call stored the settings again.
    w.applykeywords->setChecked(true);
    w.Updatelist();
    EXPECT_EQ(messages(), (QStringList{kNothingSelected, kNothingSelected}));
    stored = settingsText();
    EXPECT_TRUE(stored.contains("applykeywords=true")) << stored.toStdString();

    // A batch started by mistake would need some time to reach the tool or to report. Checking at
    // once could pass before it showed.
    runFor(250);
    EXPECT_EQ(toolRuns(), 0);
    EXPECT_FALSE(w.processtimer->isActive());
    EXPECT_TRUE(w.alldone);
    EXPECT_TRUE(w.filelist.isEmpty());
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(BatchWindow, UpdateWhileABatchRunsIsRefusedAndTheBatchEndsWithOneAllUpdated)
{
    // The first write waits until the second press has been made.
    const ToolGate gate(dir.file("gate"));
    // The wait goes into the tool's script, so the first write hangs until the gate opens. Without
    // it the batch could be over before the second press, which would then be accepted.
    installRecordingTool(gate.waitLines());
    Window1 &w = openWindow();
    setOptions(w, false, true, false, false, true, false);
    const QStringList photos{makeJpeg("a.jpg"), makeJpeg("b.jpg"), makeJpeg("c.jpg")};
    listPhotos(w, photos);
    selectRows(w, {0, 1});
    w.picnote->setPlainText("first");

    QList<int> barValues;
    // Connected before the press so that no change of the bar is missed; the loop at the end
    // checks the whole sequence.
    QObject::connect(w.status, &QProgressBar::valueChanged, [&](int v) { barValues << v; });
    pressUpdate(w);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(w.alldone);
    EXPECT_TRUE(w.processtimer->isActive());
    EXPECT_EQ(w.status->maximum(), 2);
    EXPECT_EQ(w.status->value(), 0);
    EXPECT_EQ(w.maxprogress, 2);

    // Another press while it runs: refused, the settings stored, nothing else changed.
    w.preservedates->setChecked(false);
    w.picnote->setPlainText("second");
    // Box, notes and selection all differ from the running batch. If the refused press took a new
    // snapshot, it would show in the file list, the notes or the keep-dates flag checked below.
    selectRows(w, {2});
    pressUpdate(w);
    ASSERT_FALSE(w.batch.alldone()) << "the batch ended before the second press";
    // Row 2 is selected here, yet the refusal has the same text as an empty selection. The text
    // alone does not tell the two cases apart.
    EXPECT_EQ(messages(), QStringList{kNothingSelected});
    // The stored setting follows the box and is now false, while the running batch keeps the true
    // it was started with, as the check of keepdates shows.
    EXPECT_TRUE(settingsText().contains("preservedates=false"));
    const QList<QStringList> running{tableRow(0, photos[0]), tableRow(1, photos[1])};
    EXPECT_EQ(w.filelist, running);
    // The window and the batch are asked separately for their lists; the refused press must leave
    // both alone.
    EXPECT_EQ(w.batch.filelist(), running);
    EXPECT_EQ(w.knotes, "first");
    EXPECT_TRUE(w.keepdates);

    gate.open();
    // The refusal already counts as one message, so the second is the batch's report.
    ASSERT_TRUE(waitForMessages(2));
    runFor(350); // the timer would fire three more times
    EXPECT_EQ(messages(), (QStringList{kNothingSelected, kAllUpdated}));
    EXPECT_FALSE(w.processtimer->isActive());
    EXPECT_TRUE(w.alldone);
    EXPECT_EQ(w.status->value(), 2);
    EXPECT_EQ(barValues.last(), 2);
    // The bar may repeat a value but must not go back. Starting at 1 gives each value one before
    // it to compare with.
    for (int i = 1; i < barValues.size(); ++i)
        EXPECT_GE(barValues[i], barValues[i - 1]);
    EXPECT_TRUE(recordedArgs(photos[0]).contains("-UserComment=first"));
    EXPECT_TRUE(recordedArgs(photos[1]).contains("-UserComment=first"));
    EXPECT_TRUE(recordedArgs(photos[2]).isEmpty());
}

TEST_F(BatchWindow, TheSnapshotIsTakenWhenUpdateIsPressed)
{
    // The first write waits until everything has been changed.
    const ToolGate gate(dir.file("gate"));
    // The batch has to be still running during the edits below; otherwise they would come too late
    // to disturb it and the test would prove nothing.
    installRecordingTool(gate.waitLines());
    Window1 &w = openWindow();
    setOptions(w, true, true, true, true, true, false);
    const QStringList photos{makeJpeg("a.jpg"), makeJpeg("b.jpg"), makeJpeg("c.jpg")};
    listPhotos(w, photos);
    selectRows(w, {2, 0}); // list order in the table, whatever the order of selection
    // The blanks are there to be trimmed: 47.5 must arrive without them. In the address below only
    // the final line break goes, while the one between street and town stays.
    w.gpslatitude->setText(" 47.5 ");
    w.gpslongitude->setText("8.25");
    w.gpsplace->setText("  First place ");
    w.gpsaddress->setPlainText("Street 1\nTown\n");
    w.gpscountry->setText("Schweiz");
    w.picnote->setPlainText("first notes");
    w.pickeywords->setPlainText("alpha");
    w.TakenOnDay->setDate(QDate(2021, 3, 5));
    // Seven minutes past midnight checks the padding with zeros: the tool must be given 00:07:00,
    // not 0:7:0.
    w.TakenOnTime->setTime(QTime(0, 7, 0));

    pressUpdate(w);
    ASSERT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    // Everything changes while it runs; another photo is clicked.
    w.gpslatitude->setText("1");
    w.gpslongitude->setText("2");
    w.gpsplace->setText("changed");
    w.gpsaddress->setPlainText("changed");
    w.gpscountry->setText("changed");
    w.picnote->setPlainText("changed");
    w.pickeywords->setPlainText("changed");
    w.TakenOnDay->setDate(QDate(1999, 1, 1));
    w.TakenOnTime->setTime(QTime(12, 0, 0));
    // Each of the six boxes becomes the opposite of what it was at the press, so an option read
    // late would change the arguments or the copies checked below.
    setOptions(w, false, false, false, false, false, true);
    selectRows(w, {1});
    ASSERT_FALSE(w.batch.alldone()) << "the batch ended before the edits";

    gate.open();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(messages(), QStringList{kAllUpdated});
    for (const QString &p : {photos[0], photos[2]}) {
        SCOPED_TRACE(p.toStdString());
        // Comparing whole lists fixes the order as well as the content. The time tags are cleared
        // before the new date is set, and the character set comes before the keywords. The
        // references follow from the signs: 47.5 gives N and 8.25 gives E. The notes go to three
        // tags.
        EXPECT_EQ(recordedArgs(p), (QStringList{tavelin::photoArgument(p), "-GPSLatitude=47.5",
                                                "-GPSLongitude=8.25", "-XMP-iptcCore:Location=First place",
                                                "-XMP-iptcCore:CreatorAddress=Street 1\nTown",
                                                "-XMP-iptcCore:CreatorCountry=Schweiz", "-GPSLatitudeRef=N",
                                                "-GPSLongitudeRef=E", "-UserComment=first notes",
                                                "-Description=first notes", "-ImageDescription=first notes",
                                                "-time:all=", "-alldates=2021:03:05 00:07:00", "-charset",
                                                "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8", "-Keywords=alpha",
                                                "-overwrite_original_in_place"}));
    }
    EXPECT_TRUE(recordedArgs(photos[1]).isEmpty());

    // The window's copies hold the accepted batch's values, trimmed.
    EXPECT_EQ(w.filelist, (QList<QStringList>{tableRow(0, photos[0]), tableRow(2, photos[2])}));
    EXPECT_EQ(w.klang, "47.5");
    EXPECT_EQ(w.klong, "8.25");
    EXPECT_EQ(w.kplace, "First place");
    EXPECT_EQ(w.kaddress, "Street 1\nTown");
    EXPECT_EQ(w.kcountry, "Schweiz");
    EXPECT_EQ(w.knotes, "first notes");
    EXPECT_EQ(w.kkeywords, "alpha");
    // The day and the time come from two separate fields and are joined into one value, still that
    // of the press and not the 1999 date set later.
    EXPECT_EQ(w.ktakenondate, QDateTime(QDate(2021, 3, 5), QTime(0, 7, 0)));
    EXPECT_TRUE(w.kapplycoords && w.kapplynotes && w.kapplykeywords && w.kapplytakenondate && w.keepdates);
    EXPECT_FALSE(w.kchangefiledatetoexif);
}

TEST_F(BatchWindow, ACoordinateOutOfRangeRefusesTheUpdateNamingTheField)
{
    installRecordingTool();
    Window1 &w = openWindow();
    setOptions(w, true, true, false, false, true, false);
    const QString photo = makeJpeg("a.jpg");
    const QByteArray before = bytes(photo);
    listPhotos(w, {photo});
    selectRows(w, {0});
    w.picnote->setPlainText("notes");

    const QString lat = "The Latitude must be a number from -90 to 90.";
    const QString lon = "The Longitude must be a number from -180 to 180.";
    // Each case has exactly one bad field, so the message must name that one. Covered are values
    // just outside the range (-90.0001), text, an unfinished exponent (8.5e) and an empty field
    // beside a filled one.
    const struct {
        const char *latitude;
        const char *longitude;
        QString message;
    } cases[] = {
        {"91", "10", lat},        {"-90.0001", "0", lat}, {"north", "10", lat}, {"", "5", lat},
        {"10", "180.5", lon},     {"10", "-181", lon},    {"10", "8.5e", lon},  {"10", "", lon},
    };
    int shown = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " / " + c.longitude);
        w.gpslatitude->setText(c.latitude);
        w.gpslongitude->setText(c.longitude);
        pressUpdate(w);
        // The macro evaluates the increment once, so each press must add exactly one message. It
        // is an ASSERT because the next line reads the last message and needs one to exist.
        ASSERT_EQ(messages().size(), ++shown);
        EXPECT_EQ(messages().last(), c.message);
        EXPECT_FALSE(w.processtimer->isActive());
        EXPECT_TRUE(w.alldone);
        EXPECT_TRUE(w.knotes.isEmpty()); // no snapshot was taken
    }
    runFor(250);
    EXPECT_EQ(toolRuns(), 0);
    // Besides the tool not having run, the photo itself must be unchanged byte for byte.
    EXPECT_EQ(bytes(photo), before);
    EXPECT_EQ(messages().size(), shown);

    // Put right, the same press goes through.
    w.gpslatitude->setText("-90");
    // Both values lie on the edge of their range, which counts as inside: -90 and 180 pass where
    // -90.0001 and 180.5 were refused.
    w.gpslongitude->setText("180");
    pressUpdate(w);
    ASSERT_TRUE(waitForMessages(shown + 1));
    EXPECT_EQ(messages().last(), kAllUpdated);
    EXPECT_TRUE(recordedArgs(photo).contains("-GPSLatitude=-90"));
    EXPECT_TRUE(recordedArgs(photo).contains("-GPSLongitude=180"));
}

// Three rounds: a single batch, one started right after its message, and two whose reports fall
// together.
TEST_F(BatchWindow, OneAllUpdatedPerBatchAndAnUpdateRightAfterOne)
{
    installRecordingTool();
    Window1 &w = openWindow();
    setOptions(w, false, true, false, false, false, false);
    const QStringList photos{makeJpeg("a.jpg"), makeJpeg("b.jpg"), makeJpeg("c.jpg")};
    listPhotos(w, photos);

    selectRows(w, {0});
    w.picnote->setPlainText("one");
    pressUpdate(w);
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(w.status->maximum(), 1);
    EXPECT_EQ(w.status->value(), 1);

    // Pressed again as soon as the message is gone.
    selectRows(w, {1, 2});
    w.picnote->setPlainText("two");
    pressUpdate(w);
    // The bar stood at 1 of 1 after the first batch; accepting the next must set both its maximum
    // and its value anew.
    EXPECT_EQ(w.status->maximum(), 2);
    EXPECT_EQ(w.status->value(), 0);
    ASSERT_TRUE(waitForMessages(2));
    runFor(350);
    EXPECT_EQ(messages(), (QStringList{kAllUpdated, kAllUpdated}));
    EXPECT_TRUE(recordedArgs(photos[0]).contains("-UserComment=one"));
    EXPECT_TRUE(recordedArgs(photos[1]).contains("-UserComment=two"));
    EXPECT_TRUE(recordedArgs(photos[2]).contains("-UserComment=two"));

    // A batch finished but not yet reported when the next is accepted: one
    // "All Updated" for both.
    selectRows(w, {0});
    w.picnote->setPlainText("three");
    pressUpdate(w);
    // This blocks without running the event loop, so the worker is done while the timer is still
    // active. The next press falls into that gap and must be accepted, which a check of the timer
    // alone would prevent.
    w.batch.waitForWorker(); // no tick has run yet
    EXPECT_TRUE(w.processtimer->isActive());
    selectRows(w, {1});
    w.picnote->setPlainText("four");
    pressUpdate(w);
    EXPECT_EQ(messages().size(), 2) << "accepted without a message";
    // Two messages were there before these two batches, so a third, and no fourth after the extra
    // wait, means one report for both.
    ASSERT_TRUE(waitForMessages(3));
    runFor(350);
    EXPECT_EQ(messages(), (QStringList{kAllUpdated, kAllUpdated, kAllUpdated}));
    EXPECT_TRUE(recordedArgs(photos[0]).contains("-UserComment=three"));
    EXPECT_TRUE(recordedArgs(photos[1]).contains("-UserComment=four"));
    EXPECT_FALSE(w.processtimer->isActive());
}

TEST_F(BatchWindow, PhotosNotWrittenAreListedInOneMessageInsteadOfAllUpdated)
{
    // The tool fails for bad.jpg only, with a line on its error output and exit code 1, and
    // succeeds for the others.
    installRecordingTool("case \"$(basename \"$1\")\" in bad.jpg) echo \"Error: Not a valid JPG - $1\" >&2; exit 1;; "
                         "esac\nexit 0\n");
    Window1 &w = openWindow();
    setOptions(w, false, true, false, false, true, false);
    const QString good = makeJpeg("good.jpg");
    const QString bad = makeJpeg("bad.jpg");
    const QString gone = makeJpeg("gone.jpg");
    const QString last = makeJpeg("last.jpg");
    // The order matters: one photo is written, one is turned down by the tool without ending the
    // batch, one stops it, and the last is therefore not reached.
    listPhotos(w, {good, bad, gone, last});
    ASSERT_TRUE(QFile::remove(gone)); // moved away after it was listed
    selectRows(w, {0, 1, 2, 3});
    w.picnote->setPlainText("n");

    pressUpdate(w);
    ASSERT_TRUE(waitForMessages(1));
    runFor(350);
    ASSERT_EQ(messages().size(), 1);
    const QString m = messages().first();
    // The message names photos by file name only and gives a reason in plain words instead of the
    // tool's line.
    EXPECT_EQ(m, "Not every photo was updated.\n\nNot written:\nbad.jpg: the file is damaged or of a kind the tool "
                 "cannot write\n\nThe update stopped at gone.jpg: its file dates could not be read (No such file or "
                 "directory); it was not written\n\nNot reached:\nlast.jpg");
    // The full paths and the tool's own words are behind "Show Details".
    const QString details = services.dialogs->calls.last().details;
    EXPECT_TRUE(details.contains("Not written: " + bad + ": ")) << details.toStdString();
    EXPECT_TRUE(details.contains("    Error: Not a valid JPG - " + bad)) << details.toStdString();
    EXPECT_TRUE(details.contains("The update stopped at " + gone + ": ")) << details.toStdString();
    EXPECT_TRUE(details.endsWith("Not reached: " + last)) << details.toStdString();
    // A photo that was written is not mentioned, even in the details.
    EXPECT_FALSE(details.contains(good));
    EXPECT_FALSE(m.contains(kAllUpdated));
    EXPECT_TRUE(recordedArgs(last).isEmpty());
    // The bar ends full although the batch stopped early and one photo was not reached.
    EXPECT_EQ(w.status->value(), w.status->maximum());

    // The run state ended with the worker: the next Update is accepted.
    EXPECT_TRUE(w.alldone);
    EXPECT_FALSE(w.processtimer->isActive());
    selectRows(w, {3});
    pressUpdate(w);
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(messages().last(), kAllUpdated);
    // Nothing was recorded for this photo in the stopped batch, so this argument can only come
    // from the second press.
    EXPECT_TRUE(recordedArgs(last).contains("-UserComment=n"));
}
