/*
 * Drives the CSV export from the window's toolbar button through to the bytes of the written file,
 * with scripted dialogs, a settable clock and a local HTTP server standing in for the desktop and
 * the geocoder. A typical test opens the window, lists photos with addRow, starts the run with
 * exportTo and then waits in waitForEnd, because the export goes on in the event loop after the
 * press returns. It then compares three results: the messages recorded in services.dialogs, the
 * window's public fields, and the file parsed back by records. Server handlers and fakeGeocoder
 * have to be set up before exportTo, since rows may ask for their place as soon as the export
 * runs.
 */
#include "exportwindowfixture.h"

#include "engine/readers.h"
#include "export/core/csvformat.h"
#include "export/toolbarcsvexport.h"
#include "map/placemarkaddress.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTableWidget>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// Taken from the exporter's own constant, so the header checks below follow a change to the column
// titles.
const QString kHeader = QString::fromLatin1(tavelin::kCsvHeader);

// Builds the expected answer with the application's own parser, so tests compare against what it
// makes of the JSON. value(0) gives a default Placemark when the answer holds none, instead of
// reading past the end of the list.
tavelin::Placemark placemarkOf(const QByteArray &json)
{
    const tavelin::GeocodeAnswer a = tavelin::nominatim::parseReverse(json);
    return a.placemarks.value(0);
}
} // namespace

TEST_F(ExportWindowTest, EmptyListSaysSoAndOpensNoDialog)
{
    Window1 &w = openExportWindow();
    w.maintoolbar->item("csvexport")->View()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(services.dialogs->messages(), QStringList{"There is no photos on the list to process"});
    // messages() shows the text, while calls also records save dialogs. A total of one therefore
    // proves that the message was the only dialog and no file name was asked for.
    ASSERT_EQ(services.dialogs->calls.size(), 1);
    EXPECT_TRUE(w.csvwheel->isHidden());
    EXPECT_FALSE(w.csvtimer->isActive());
}

// The end of an export: the "Saved" message while the timer still runs and
// the spinner still turns; then the timer stops and the spinner goes. The
// ticks while the message is open report nothing again.
TEST_F(ExportWindowTest, SavedMessageComesBeforeTheTimerStopsAndTheSpinnerGoes)
{
    Window1 &w = openExportWindow();
    addRow(w, photo("a.jpg"));
    int open = 0;
    bool spinnerDuringMessage = false, timerDuringMessage = false;
    services.dialogs->whileMessageOpen = [&](const QString &text) {
        if (!text.endsWith(QLatin1String(" Saved")))
            return;
        // Counted before the nested loop starts. If a tick during that loop reported the end
        // again, this handler would be entered a second time and open would reach 2.
        ++open;
        spinnerDuringMessage = w.csvwheel->isVisible();
        timerDuringMessage = w.csvtimer->isActive();
        QEventLoop loop; // four ticks of the timer
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    };
    exportTo(w, dir.file("out.csv"));
    ASSERT_TRUE(waitForEnd(w));
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(spinnerDuringMessage);
    EXPECT_TRUE(timerDuringMessage);
    EXPECT_EQ(savedMessages().size(), 1);
    EXPECT_TRUE(w.csvwheel->isHidden());
    EXPECT_FALSE(w.csvtimer->isActive());
}

TEST_F(ExportWindowTest, SaveDialogSuggestsTheNameAndCancelChangesNothing)
{
    // The suggested name is built from this time without zero padding: 2026, 1, 5, 9, 7, 3 run
    // together as 202615973, not 20260105090703.
    services.clock->time = QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3));
    Window1 &w = openExportWindow();
    addRow(w, photo("a.jpg"));
    // A copy, not a reference, so that the comparison after the cancelled dialog can detect a
    // change to the window's table.
    const TextTable before = w.csvfilelist;

    w.maintoolbar->item("csvexport")->View()->click(); // no answer: cancelled
    QCoreApplication::processEvents();

    ASSERT_EQ(services.dialogs->calls.size(), 1);
    const ScriptedDialogs::Call &call = services.dialogs->calls.first();
    EXPECT_EQ(call.kind, QStringLiteral("saveFile"));
    EXPECT_EQ(call.text, QStringLiteral("Where Do You Want to Export the CSV File to"));
    EXPECT_EQ(call.suggestedName, QStringLiteral("Tavelin - 202615973.csv"));
    EXPECT_EQ(call.initialDir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    ASSERT_EQ(call.filters.size(), 1);
    EXPECT_EQ(call.filters.first().name, QStringLiteral("CSV"));
    EXPECT_EQ(call.filters.first().extensions, QStringList{".csv"});

    EXPECT_TRUE(w.csvwheel->isHidden());
    EXPECT_FALSE(w.csvtimer->isActive());
    EXPECT_FALSE(w.isstillcoding);
    EXPECT_EQ(w.csvfilelist, before);
    EXPECT_TRUE(w.thecsvfile.isEmpty());
    // Cancelling is silent: the save dialog is the one recorded call and no message follows it.
    EXPECT_TRUE(services.dialogs->messages().isEmpty());
}

namespace {
// The desktop's save dialog; every other dialog scripted.
class DesktopSaveDialog : public tavelin::Dialogs {
public:
    // Shares ownership of the scripted dialogs, so messages shown through this wrapper are still
    // recorded in the object that the test reads afterwards.
    explicit DesktopSaveDialog(std::shared_ptr<ScriptedDialogs> scripted)
        : m_scripted(std::move(scripted))
    {
    }
    void message(QWidget *p, const QString &text) override { m_scripted->message(p, text); }
    void messageWithDetails(QWidget *p, const QString &text, const QString &details) override
    {
        m_scripted->messageWithDetails(p, text, details);
    }
    bool question(QWidget *p, const QString &text, const QString &title, const QString &explanation) override
    {
        return m_scripted->question(p, text, title, explanation);
    }
    QStringList openFiles(QWidget *p, const QString &title, const QString &dir,
                          const QList<tavelin::FileFilter> &filters) override
    {
        return m_scripted->openFiles(p, title, dir, filters);
    }
    QString selectFolder(QWidget *p, const QString &title, const QString &dir) override
    {
        return m_scripted->selectFolder(p, title, dir);
    }
    // The one call that is not forwarded to the script. It opens a real dialog and leaves no
    // "saveFile" entry in the recorded calls, so the test has to read the title from the dialog
    // widget itself.
    QString saveFile(QWidget *p, const QString &title, const QString &dir, const QString &name,
                     const QList<tavelin::FileFilter> &filters) override
    {
        return tavelin::desktopDialogs()->saveFile(p, title, dir, name, filters);
    }

private:
    std::shared_ptr<ScriptedDialogs> m_scripted;
};
} // namespace

// Through the desktop's save dialog: its title asks the question, and a name
// typed without ".csv" is the file the export writes, with it.
TEST_F(ExportWindowTest, ANameTypedWithoutTheExtensionIsSavedWithIt)
{
    Window1 &w = openExportWindow();
    addRow(w, photo("a.jpg"));
    // Replaces only the dialogs and passes the same urls and clock on. It has to happen before the
    // click, which is what leads to the save dialog.
    tavelin::installServices({std::make_shared<DesktopSaveDialog>(services.dialogs), services.urls, services.clock});
    const QString typed = dir.file(QStringLiteral("Exportliste März 2026"));
    QString title;
    QTimer whenOpen; // the press reaches the button through the event loop
    // Runs on every pass of the event loop until a QFileDialog is the active modal widget; earlier
    // passes return and try again. The typing has to come from a timer because the test body
    // cannot act on the dialog while the dialog runs its own loop.
    QObject::connect(&whenOpen, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the Return key is sent, so that no later pass types into the dialog
        // again. The stopped timer is also the signal the test body waits for below.
        whenOpen.stop();
        title = dialog->windowTitle();
        // This is the object name Qt gives the name field in its own widget dialog. A native
        // platform dialog has no such child, so the test depends on the widget version being
        // shown.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
    });
    whenOpen.start(0);
    w.maintoolbar->item("csvexport")->View()->click();
    ASSERT_TRUE(waitFor([&] { return !whenOpen.isActive(); }, 10000));
    ASSERT_TRUE(waitForEnd(w));

    EXPECT_EQ(title, QStringLiteral("Where Do You Want to Export the CSV File to"));
    EXPECT_EQ(w.thecsvfile, typed + QStringLiteral(".csv"));
    EXPECT_TRUE(QFile::exists(typed + QStringLiteral(".csv")));
    // Checked together with the line above: the export must write to the extended name and must
    // not leave a file under the name as typed.
    EXPECT_FALSE(QFile::exists(typed));
    EXPECT_EQ(savedMessages(), QStringList{typed + QStringLiteral(".csv Saved")});
}

// The real tool reads the stored place data; quotes, commas and line ends in
// the values; a photo that vanished before the export reached it.
TEST_F(ExportWindowTest, WholeExportThroughTheWindow)
{
    useRealTool();
    FakeHttpServer server;
    Window1 &w = openExportWindow();
    fakeGeocoder(w, server);

    fixtures::PhotoSpec stored;
    stored.latitude = 47.376887;
    stored.latitudeRef = "N";
    stored.longitude = 8.541694;
    stored.longitudeRef = "E";
    stored.userComment = "He said \"hi\", then\nleft";
    stored.keywords = {"lake", "city"};
    const QString a = photo("zürich \"one\".jpg", stored);
    // These three tags are the source of the place columns expected below: Location gives "Zürich,
    // See", CreatorAddress gives "Bahnhofstrasse 1" and CreatorCountry gives "Schweiz".
    ASSERT_TRUE(fixtures::exiftool(a, {"-XMP-iptcCore:CreatorCountry=Schweiz", "-XMP-iptcCore:Location=Zürich, See",
                                       "-XMP-iptcCore:CreatorAddress=Bahnhofstrasse 1"}));
    fixtures::PhotoSpec plain;
    plain.digitized = "2024:03:02 10:11:12";
    const QString b = photo("noposition.jpg", plain);
    // This photo stores a country and an address but no position. The values are there to show
    // that they are left out of its row.
    ASSERT_TRUE(fixtures::exiftool(b, {"-XMP-iptcCore:CreatorCountry=Nowhere", "-XMP-iptcCore:CreatorAddress=None"}));
    // The listed name has blanks around it, two in front and one behind. The first column is
    // expected without them, while the quotes inside the name stay.
    addRow(w, a, "  zürich \"one\".jpg ");
    addRow(w, b);
    // Both photos are read directly before the export, so dates, coordinates and notes are
    // compared with what the reader returns and not with literals that repeat its formatting.
    const filecoord ra = tavelin::getgpsinfofromfile(a);
    const filecoord rb = tavelin::getgpsinfofromfile(b);

    const QString target = dir.file("out.csv");
    exportTo(w, target);
    EXPECT_TRUE(w.csvwheel->isVisible());
    ASSERT_TRUE(waitForEnd(w));

    EXPECT_EQ(savedMessages(), QStringList{QFileInfo(target).absoluteFilePath() + " Saved"});
    // The window keeps two forms of the target: csvfilename is the absolute path, which the
    // "Saved" message also shows, and thecsvfile is the path exactly as it was chosen.
    EXPECT_EQ(w.csvfilename, QFileInfo(target).absoluteFilePath());
    EXPECT_EQ(w.thecsvfile, target);
    EXPECT_TRUE(w.csvwheel->isHidden());
    EXPECT_FALSE(w.doingcsv);
    ASSERT_EQ(w.csvfilelist.size(), 2);
    for (const QStringList &row : w.csvfilelist)
        EXPECT_EQ(row.size(), 9);
    // Rows in memory have nine cells with the photo's path at index 2. Records in the file have
    // ten fields, and the path is not among them.
    EXPECT_EQ(w.csvfilelist[0][2], a);
    EXPECT_EQ(server.requestCount(), 0); // stored address and country: no geocoding

    const QByteArray data = readAll(target);
    // Checked on the raw bytes, before parsing could hide a line-end conversion. The notes contain
    // a line feed of their own, which has to survive inside a quoted field.
    EXPECT_FALSE(data.contains('\r'));
    QString header;
    const QList<QStringList> rows = records(data, &header);
    EXPECT_EQ(header, kHeader);
    ASSERT_EQ(rows.size(), 2);
    for (const QStringList &r : rows)
        EXPECT_EQ(r.size(), 10);

    // The stored texts as the window shows them, without the tool's line end.
    EXPECT_EQ(ra.keywords, "lake, city\n");
    const QStringList expectA = {"zürich \"one\".jpg", ra.datetaken, ra.latitude, ra.longitude,
                                 ra.latitude + " " + ra.longitude, "Zürich, See", "Bahnhofstrasse 1",
                                 "Schweiz", ra.notes, "lake, city"};
    EXPECT_EQ(rows[0], expectA);
    EXPECT_EQ(ra.notes, QStringLiteral("He said \"hi\", then\nleft"));
    EXPECT_FALSE(ra.latitude.isEmpty());
    // Without a position: no place data, whatever the photo stores.
    EXPECT_EQ(rows[1], (QStringList{"noposition.jpg", rb.datetaken, "", "", " ", "", "", "", rb.notes, rb.keywords}));
}

// A photo gone since it was listed ends the export: the user is told which,
// nothing says "Saved", and the earlier file of that name is kept.
TEST_F(ExportWindowTest, APhotoGoneSinceListingEndsTheExport)
{
    Window1 &w = openExportWindow();
    const QString a = photo("a.jpg");
    const QString gone = photo("gone.jpg");
    addRow(w, a);
    addRow(w, gone);
    // Removed after it was listed and before the export starts, so the row still names a path that
    // no longer exists.
    ASSERT_TRUE(QFile::remove(gone));
    const QString target = dir.file("out.csv");
    {
        // The inner block closes the file at its end, which flushes the old content to disk before
        // the export starts.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\n");
    }
    exportTo(w, target);
    ASSERT_TRUE(waitForEnd(w));
    EXPECT_TRUE(savedMessages().isEmpty());
    ASSERT_EQ(services.dialogs->messages().size(), 1);
    EXPECT_TRUE(services.dialogs->messages().first().contains(gone)) << services.dialogs->messages().first().toStdString();
    EXPECT_EQ(readAll(target), "earlier\n");
    EXPECT_TRUE(w.csvwheel->isHidden());
    EXPECT_FALSE(w.isstillcoding);
}

// Success, an error and the address of a pending search, written into the
// window's fields and caches; the coordinate fields are never touched.
TEST_F(ExportWindowTest, GeocodedRowsWriteTheWindowFieldsAndCaches)
{
    FakeHttpServer server;
    const QByteArray tower = placeJson("Tour \"Eiffel\", Paris", "Avenue Anatole France", "Paris", "France");
    const QByteArray hut = placeJson("Hütte", "Bergweg", "Zermatt", "Schweiz");
    // The latitude selects the reply: 10 gets the tower, 20 gets the hut, and the -30 of bad.jpg
    // falls through to status 500. The comparison is approximate because the value has passed
    // through photo metadata and a query string.
    server.setHandler([&](const FakeHttpServer::Request &r) {
        FakeHttpServer::Response resp;
        resp.contentType = "application/json";
        const double lat = queryLat(r);
        if (qFuzzyCompare(lat, 10.0))
            resp.body = tower;
        else if (qFuzzyCompare(lat, 20.0))
            resp.body = hut;
        else
            resp.status = 500;
        return resp;
    });
    Window1 &w = openExportWindow();
    fakeGeocoder(w, server);
    const QString p10 = photoAt("p10.jpg", 10, 2);
    const QString p20 = photoAt("p20.jpg", 20, 3);
    const QString bad = photoAt("bad.jpg", -30, -4);
    addRow(w, p10);
    addRow(w, bad);
    // Marker values that match none of the photos, so a row writing its own position into these
    // fields would show up at once.
    w.gpslatitude->setText("1.5");
    w.gpslongitude->setText("2.5");

    exportTo(w, dir.file("one.csv"));
    ASSERT_TRUE(waitForEnd(w));
    QList<QStringList> rows = records(readAll(dir.file("one.csv")));
    ASSERT_EQ(rows.size(), 2);
    const tavelin::Placemark pt = placemarkOf(tower);
    // mid(5, 3) picks fields 5 to 7, which are place, address and country. The same slice is used
    // in the tests below.
    EXPECT_EQ(rows[0].mid(5, 3), (QStringList{pt.name, ComposePlacemarkAddress(pt), "France"}));
    EXPECT_EQ(rows[1].mid(5, 3), (QStringList{"", "", ""}));
    // The error wrote nothing: the fields show the last answer, the caches
    // hold what the request left (emptied).
    EXPECT_EQ(w.gpsplace->text(), pt.name);
    EXPECT_EQ(w.gpsaddress->toPlainText(), ComposePlacemarkAddress(pt));
    EXPECT_EQ(w.gpscountry->text(), QStringLiteral("France"));
    EXPECT_TRUE(w.cgpsplace.isEmpty());
    EXPECT_TRUE(w.cgpsaddress.isEmpty());
    EXPECT_TRUE(w.cgpscountry.isEmpty());
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("1.5"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("2.5"));
    EXPECT_FALSE(w.doingcsv);

    // A pending search gives the first answer its trimmed text as address.
    w.PhotoList->setRowCount(0);
    // The order matters. The first row uses up the pending search, the failing row in the middle
    // must not pick up its neighbour's answer, and the last row shows that addresses are composed
    // normally again.
    addRow(w, p20);
    addRow(w, bad);
    addRow(w, p10);
    w.fromsearch = true;
    w.searchaddress2->setText("  Main Street 5, Springfield  ");
    exportTo(w, dir.file("two.csv"));
    ASSERT_TRUE(waitForEnd(w));
    rows = records(readAll(dir.file("two.csv")));
    ASSERT_EQ(rows.size(), 3);
    // Place and country still come from the answer. Only the address is replaced: the typed text,
    // with its outer blanks removed, stands in for the "Bergweg" of the reply.
    EXPECT_EQ(rows[0].mid(5, 3), (QStringList{"Hütte", "Main Street 5, Springfield", "Schweiz"}));
    EXPECT_EQ(rows[1].mid(5, 3), (QStringList{"", "", ""}));
    // fromsearch was cleared by the first answer: the last one composes its address.
    EXPECT_EQ(rows[2].mid(5, 3), (QStringList{pt.name, ComposePlacemarkAddress(pt), "France"}));
    EXPECT_FALSE(w.fromsearch);
    // This run ends with a successful row, so the caches keep its answer. The first run ended with
    // the failing row and left them empty.
    EXPECT_EQ(w.cgpsplace, pt.name);
    EXPECT_EQ(w.cgpsaddress, ComposePlacemarkAddress(pt));
    EXPECT_EQ(w.cgpscountry, QStringLiteral("France"));
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("1.5"));
    EXPECT_EQ(savedMessages().size(), 2);
}

// A late answer is not handed to the next row, and the window stays
// responsive while a row waits. The first row's answer is held until its
// wait has passed and the second row is waiting behind it; the second row
// then has the whole of its own wait for a round trip on this machine.
TEST_F(ExportWindowTest, LateAnswersTimeOutAndEachRowKeepsItsOwn)
{
    FakeHttpServer server;
    const QByteArray late = placeJson("Late", "Old Road", "Slowtown", "Lateland");
    const QByteArray quick = placeJson("Quick", "New Road", "Fastville", "Quickland");
    server.setHandler([&](const FakeHttpServer::Request &r) {
        FakeHttpServer::Response resp;
        resp.contentType = "application/json";
        if (qFuzzyCompare(queryLat(r), 10.0)) {
            resp.body = late;
            // A held reply stays in the server until release() is called, so the test decides when
            // the late answer arrives and does not depend on a delay.
            resp.held = true;
        } else {
            resp.body = quick;
        }
        return resp;
    });
    // One second is the wait of a single row. It is far below the 120 seconds given to the
    // request, so the first row is given up while its request is still open.
    Window1 &w = openExportWindow(1s);
    // The request itself never ends by its own limit here: only the row's wait passes.
    fakeGeocoder(w, server, 120s);
    addRow(w, photoAt("late.jpg", 10, 1));
    addRow(w, photoAt("quick.jpg", 20, 1));

    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    exportTo(w, dir.file("late.csv"));
    EXPECT_TRUE(w.isstillcoding); // the press returned while the export runs
    // Sampled after exportTo returns, because ticks counted during the press itself would not
    // prove that the loop keeps running while a row waits.
    const int ticksAtPress = ticks;
    // The first row gives up its wait; the second asks, queued behind the
    // request still held.
    ASSERT_TRUE(waitFor([&] { return queue->pendingCount() == 2; }, 60000));
    // Two requests pending but only one held by the server: the second row's request is still
    // queued on the client and has not been sent.
    EXPECT_EQ(server.heldCount(), 1);
    EXPECT_GT(ticks, ticksAtPress); // the event loop ran while the row waited
    server.release();
    ASSERT_TRUE(waitForEnd(w));

    const QList<QStringList> rows = records(readAll(dir.file("late.csv")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].mid(5, 3), (QStringList{"", "", ""}));
    // The second row gets its own answer although the first row's reply was released ahead of it.
    // Matching replies to rows by arrival order would put "Late" here.
    EXPECT_EQ(rows[1].mid(5, 3), (QStringList{"Quick", ComposePlacemarkAddress(placemarkOf(quick)), "Quickland"}));
    // The late answer (it came before the second request was sent) changed
    // nothing in the window.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(w.gpsplace->text(), QStringLiteral("Quick"));
    EXPECT_EQ(w.cgpscountry, QStringLiteral("Quickland"));
    EXPECT_FALSE(w.doingcsv);
}

TEST_F(ExportWindowTest, AGeocoderThatNeverAnswersOrIsMissingStillEndsTheExport)
{
    FakeHttpServer server;
    server.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Response resp;
        resp.neverAnswer = true;
        return resp;
    });
    // The row waits 300 ms while the request is allowed 10 seconds, so it is the row's limit that
    // ends the export and not a failure of the request.
    Window1 &w = openExportWindow(300ms);
    fakeGeocoder(w, server, 10s);
    addRow(w, photoAt("never.jpg", 10, 1));
    exportTo(w, dir.file("never.csv"));
    ASSERT_TRUE(waitForEnd(w, 5000));
    EXPECT_EQ(savedMessages().size(), 1);
    QList<QStringList> rows = records(readAll(dir.file("never.csv")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(5, 3), (QStringList{"", "", ""}));
    EXPECT_FALSE(w.doingcsv);

    // No geocoder at all: every request is an error, the row is written.
    w.getcoordcsv = nullptr;
    // The list still holds never.jpg, so the same row is exported again, this time with nothing to
    // ask. The missing geocoder must leave the place fields blank and not stop the run.
    exportTo(w, dir.file("none.csv"));
    ASSERT_TRUE(waitForEnd(w, 5000));
    rows = records(readAll(dir.file("none.csv")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(5, 3), (QStringList{"", "", ""}));
    EXPECT_EQ(savedMessages().size(), 2);
}

TEST_F(ExportWindowTest, ASecondExportWhileOneRunsIsRefused)
{
    FakeHttpServer server;
    server.setHandler([](const FakeHttpServer::Request &) {
        FakeHttpServer::Response resp;
        resp.contentType = "application/json";
        resp.body = placeJson("Slow", "Road", "Town", "Land");
        // The delay keeps the first export busy while the second press is made. It is shorter than
        // the 5 second wait of the row, so the first export still gets its answer.
        resp.delayMs = 1000;
        return resp;
    });
    Window1 &w = openExportWindow(5s);
    fakeGeocoder(w, server);
    const QString p = photoAt("slow.jpg", 10, 1);
    addRow(w, p);
    exportTo(w, dir.file("first.csv"));
    ASSERT_TRUE(w.isstillcoding);
    const TextTable snapshot = w.csvfilelist;

    // Added after the first export took its rows. If the refused press rebuilt the table, this
    // photo would make it differ from the snapshot.
    addRow(w, photo("extra.jpg"));
    exportTo(w, dir.file("second.csv"));
    EXPECT_EQ(services.dialogs->messages(), QStringList{tavelin::CsvExport::alreadyRunningMessage()});
    int saveDialogs = 0;
    for (const auto &c : services.dialogs->calls)
        saveDialogs += c.kind == QLatin1String("saveFile");
    // The one save dialog belongs to the first export, so the second press is refused before a
    // file name is asked for.
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(w.csvfilelist, snapshot);
    EXPECT_EQ(w.thecsvfile, dir.file("first.csv"));
    EXPECT_TRUE(w.isstillcoding);

    ASSERT_TRUE(waitForEnd(w));
    EXPECT_EQ(savedMessages(), QStringList{QFileInfo(dir.file("first.csv")).absoluteFilePath() + " Saved"});
    EXPECT_FALSE(QFile::exists(dir.file("second.csv")));
    // The window now lists two photos, but the file has one record, because the export works on
    // the rows it took at the start.
    EXPECT_EQ(records(readAll(dir.file("first.csv"))).size(), 1);
}

TEST_F(ExportWindowTest, TargetsThatCannotBeWrittenAreReportedNotSaved)
{
    // An ordinary file, later used as if it were a folder in "afile/out.csv", which makes creating
    // the target fail.
    QFile blocker(dir.file("afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char *what;
        QString target;
        const char *says;
    };
    // The first two targets fail when the file is created. /dev/full can be opened but refuses the
    // data with a "no space" error, so it reaches the separate message about writing.
    const Case cases[] = {
        {"inside a file", dir.file("afile/out.csv"), "could not be created"},
        {"missing folder", dir.file("missing/out.csv"), "could not be created"},
        {"full disk", QStringLiteral("/dev/full"), "could not be written"},
    };
    Window1 &w = openExportWindow();
    addRow(w, photo("a.jpg"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the count of one message below refers to this export
        // alone.
        services.dialogs->calls.clear();
        exportTo(w, c.target);
        ASSERT_TRUE(waitForEnd(w, 10000));
        const QStringList messages = services.dialogs->messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QLatin1String(c.says))) << messages.first().toStdString();
        EXPECT_TRUE(messages.first().contains(c.target));
        EXPECT_FALSE(messages.first().endsWith(QLatin1String(" Saved")));
        EXPECT_FALSE(w.isstillcoding);
        EXPECT_FALSE(w.csvtimer->isActive());
        EXPECT_TRUE(w.csvwheel->isHidden());
    }
    // Another export works afterwards.
    services.dialogs->calls.clear();
    // Runs in the same window after three failures, so it shows that none of them left a state
    // behind that blocks the next export.
    exportTo(w, dir.file("fine.csv"));
    ASSERT_TRUE(waitForEnd(w));
    EXPECT_EQ(savedMessages().size(), 1);
}

TEST_F(ExportWindowTest, ReadOnlyFolderIsReported)
{
    // Permission bits do not stop the superuser, so the export would succeed there and the
    // expected message would never come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const QString folder = dir.file("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Read and execute without write: the folder can be entered and listed, but no new file can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    Window1 &w = openExportWindow();
    addRow(w, photo("a.jpg"));
    exportTo(w, folder + "/out.csv");
    ASSERT_TRUE(waitForEnd(w));
    // Write permission is given back before the next ASSERT, which would leave the test early on
    // failure and keep the folder locked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(services.dialogs->messages().size(), 1);
    EXPECT_TRUE(services.dialogs->messages().first().contains("could not be created"));
    EXPECT_TRUE(savedMessages().isEmpty());
}

// A thousand rows with names that need quoting.
TEST_F(ExportWindowTest, AThousandRowsGiveAThousandLines)
{
    Window1 &w = openExportWindow();
    const QString real = photo("real.jpg");
    QStringList names;
    // Painting is suspended while the rows are added, so the table is not redrawn for each of the
    // thousand.
    w.PhotoList->setUpdatesEnabled(false);
    for (int i = 0; i < 1000; ++i) {
        // Each name contains a quote, a comma and a line feed, and the number makes it unique, so
        // a lost or swapped row is noticed. Because of the line feed one record spans several
        // lines of the file, which is why parsed records are counted and not lines.
        const QString name = QStringLiteral("n%1 \"q\", x\ny").arg(i);
        names << name;
        addRow(w, real, name);
    }
    w.PhotoList->setUpdatesEnabled(true);
    exportTo(w, dir.file("many.csv"));
    ASSERT_TRUE(waitForEnd(w, 60000));
    QString header;
    const QList<QStringList> rows = records(readAll(dir.file("many.csv")), &header);
    EXPECT_EQ(header, kHeader);
    ASSERT_EQ(rows.size(), 1000);
    for (int i = 0; i < 1000; ++i) {
        // ASSERT stops at the first bad row instead of reporting up to a thousand, and checking
        // the size first keeps the access to field 0 below within the list.
        ASSERT_EQ(rows[i].size(), 10) << i;
        ASSERT_EQ(rows[i][0], names[i]) << i;
    }
    EXPECT_EQ(savedMessages().size(), 1);
}

TEST_F(ExportWindowTest, DcQuotesAsTheFileDoes)
{
    // Inner quotes are doubled and the whole text is wrapped in quotes, while the comma and the
    // line feed stay as they are: "b" becomes ""b"" inside the outer pair.
    EXPECT_EQ(Window1::dc("a \"b\", c\nd"), QStringLiteral("\"a \"\"b\"\", c\nd\""));
    // An empty text is quoted too and gives two quote characters, not nothing.
    EXPECT_EQ(Window1::dc(""), QStringLiteral("\"\""));
}
