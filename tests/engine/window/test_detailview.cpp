#include "engine/filecoord.h"
#include "engine/toolrunner.h"
#include "photolistfixture.h"

#include <QCryptographicHash>
#include <QDateEdit>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QUrl>
#include <functional>

namespace {

// Puts an executable shell script where the program looks for its metadata
// tool, under `contents`, and points the program there; returns its folder.
QString installTool(const TestDir &contents, const char *script)
{
    const QString folder = contents.file(QStringLiteral("Resources/exiftool"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/exiftool"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    tavelin::appfolder::setContentsDir(contents.path());
    return folder;
}

// A stand-in metadata tool: answers each tag from a file next to it and
// records every run.
class StandInTool {
public:
    StandInTool()
        : m_folder(installTool(contents, "#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "echo \"$2\" >> \"$dir/calls.log\"\n"
                     "case \"$2\" in\n"
                     "  -XMP-iptcCore:CreatorCountry) f=country;;\n"
                     "  -XMP-iptcCore:Location) f=place;;\n"
                     "  -XMP-iptcCore:CreatorAddress) f=address;;\n"
                     "  -keywords) f=keywords;;\n"
                     "  *) f=none;;\n"
                     "esac\n"
                     "[ -f \"$dir/$f\" ] && cat \"$dir/$f\"\n"
                     "exit 0\n"))
    {
    }
    ~StandInTool() { tavelin::appfolder::setContentsDir(QString()); }

    void answer(const QString &what, const QString &text)
    {
        QFile f(m_folder + QLatin1Char('/') + what);
        if (text.isNull()) {
            f.remove();
            return;
        }
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    QStringList calls() const
    {
        QFile f(m_folder + QStringLiteral("/calls.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void forget() { QFile::remove(m_folder + QStringLiteral("/calls.log")); }

    TestDir contents;

private:
    QString m_folder;
};

fixtures::PhotoSpec at(double lat, const char *latRef, double lon, const char *lonRef)
{
    fixtures::PhotoSpec s;
    s.latitude = lat;
    s.latitudeRef = QString::fromLatin1(latRef);
    s.longitude = lon;
    s.longitudeRef = QString::fromLatin1(lonRef);
    return s;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class DetailViewTest : public PhotoListTest {
protected:
    void list(const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        window->PhotoList_DropObject(&data);
    }
    // Shows a row as a click on it does, and waits for its reads.
    void show(int row)
    {
        window->cleardetails(false);
        window->getgpsinfo(row);
        ASSERT_TRUE(waitForDisplay());
    }
};

TEST_F(DetailViewTest, StoredPlaceTextsAndTheWarningCheck)
{
    StandInTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString p = photo(d.path(), QStringLiteral("p.jpg"), at(48.858, "N", 2.2945, "E"));
    list({p});

    struct Case {
        const char *country, *place, *address;
        bool reverse;                 // candoreverse after the display
        const char *shownCountry, *shownPlace, *shownAddress;
    };
    const Case cases[] = {
        {"France\n", "Tour Eiffel\n", "Champ de Mars\n", false, "France", "Tour Eiffel", "Champ de Mars"},
        {"France\n", "", "Champ de Mars\n", false, "France", "", "Champ de Mars"}, // place may be empty
        {"France\n", "Tour Eiffel\n", nullptr, true, "", "", ""},                  // no address: reverse
        {"Warning: [minor] odd\n", "Tour Eiffel\n", "Champ de Mars\n", true, "", "", ""},
        {"France\n", "wARNING here\n", "Champ de Mars\n", false, "France", "", "Champ de Mars"},
        {"France\n", "Tour Eiffel\n", "Warning Street 1\n", false, "France", "Tour Eiffel", "Warning Street 1"},
        {"   \n", "Tour Eiffel\n", "Champ de Mars\n", true, "", "", ""},
    };
    for (const Case &c : cases) {
        tool.answer(QStringLiteral("country"), c.country ? QString::fromUtf8(c.country) : QString());
        tool.answer(QStringLiteral("place"), QString::fromUtf8(c.place));
        tool.answer(QStringLiteral("address"), c.address ? QString::fromUtf8(c.address) : QString());
        tool.forget();
        w.canaddpin = false;
        w.cleardetails(true);
        w.getgpsinfo(0);
        ASSERT_TRUE(waitForDisplay());
        SCOPED_TRACE(c.country);
        EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("48.858"));
        EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("2.2945"));
        EXPECT_EQ(w.candoreverse, c.reverse);
        EXPECT_TRUE(w.canaddpin);
        EXPECT_EQ(w.gpscountry->text(), QString::fromUtf8(c.shownCountry));
        EXPECT_EQ(w.gpsplace->text(), QString::fromUtf8(c.shownPlace));
        EXPECT_EQ(w.gpsaddress->toPlainText(), QString::fromUtf8(c.shownAddress));
        EXPECT_EQ(w.cgpscountry, w.gpscountry->text());
        EXPECT_EQ(w.cgpsplace, w.gpsplace->text());
        EXPECT_EQ(w.cgpsaddress, w.gpsaddress->toPlainText());
        // One run each for the keywords and the three place texts, side by side.
        QStringList calls = tool.calls();
        calls.sort();
        EXPECT_EQ(calls, (QStringList{"-XMP-iptcCore:CreatorAddress", "-XMP-iptcCore:CreatorCountry",
                                      "-XMP-iptcCore:Location", "-keywords"}));
    }
}

TEST_F(DetailViewTest, MissingToolReadsNothingAndAsksForReverseGeocoding)
{
    Window1 &w = openWindow(); // the tests' application folder has no tool
    TestDir d;
    const QString p = photo(d.path(), QStringLiteral("p.jpg"), at(10.5, "S", 20.25, "W"));
    list({p});
    w.cgpscountry = QStringLiteral("old");
    show(0);
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("-10.5"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("-20.25"));
    EXPECT_TRUE(w.candoreverse);
    EXPECT_TRUE(w.canaddpin);
    EXPECT_TRUE(w.gpscountry->text().isEmpty());
    EXPECT_TRUE(w.cgpscountry.isEmpty());
    EXPECT_TRUE(w.pickeywords->toPlainText().isEmpty());
}

TEST_F(DetailViewTest, PreviousCoordinatesOfferedAndTakenOverOrNot)
{
    StandInTool tool;
    tool.answer(QStringLiteral("country"), QStringLiteral("Italia\n"));
    tool.answer(QStringLiteral("place"), QStringLiteral("Colosseo\n"));
    tool.answer(QStringLiteral("address"), QStringLiteral("Piazza del Colosseo\n"));
    Window1 &w = openWindow();
    TestDir d;
    const QString with = photo(d.path(), QStringLiteral("with.jpg"), at(41.89, "N", 12.4922, "E"));
    const QString without = photo(d.path(), QStringLiteral("without.jpg"));
    const QByteArray before = digest(with);
    list({with, without, without});

    show(0);
    ASSERT_EQ(w.cgpsplace, QStringLiteral("Colosseo"));
    tool.forget();
    w.canaddpin = false;
    services.dialogs->questionAnswers = {true};
    show(1);
    ASSERT_EQ(services.dialogs->questions(),
              QStringList{QStringLiteral("Do You Want to Use the Previous Photo's GPS Coordinates")});
    EXPECT_EQ(services.dialogs->calls.last().title, QStringLiteral("No GPS Coordinates"));
    EXPECT_EQ(services.dialogs->calls.last().explanation,
              QStringLiteral("By selecting 'Yes', Tavelin will use the GPS Coordinates from the Previous Photo"));
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("41.89"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("12.4922"));
    EXPECT_EQ(w.gpsplace->text(), QStringLiteral("Colosseo"));
    EXPECT_EQ(w.gpscountry->text(), QStringLiteral("Italia"));
    EXPECT_EQ(w.gpsaddress->toPlainText(), QStringLiteral("Piazza del Colosseo"));
    EXPECT_FALSE(w.candoreverse);
    EXPECT_TRUE(w.canaddpin);
    EXPECT_EQ(tool.calls(), QStringList{"-keywords"}); // no place reads on this path

    // The fields hold the taken-over position, so the next photo asks again; "No".
    w.cgpsplace = QStringLiteral("cached");
    services.dialogs->questionAnswers = {false};
    show(2);
    EXPECT_EQ(services.dialogs->questions().size(), 2);
    EXPECT_TRUE(w.gpslatitude->text().isEmpty());
    EXPECT_TRUE(w.gpslongitude->text().isEmpty());
    EXPECT_TRUE(w.gpsplace->text().isEmpty());
    EXPECT_EQ(w.cgpsplace, QStringLiteral("cached"));
    EXPECT_FALSE(w.candoreverse);

    // Nothing shown before: no question.
    w.cleardetails(true);
    w.getgpsinfo(1);
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(services.dialogs->questions().size(), 2);

    // Only one of the two previous fields has text: no question either.
    w.gpslatitude->setText(QStringLiteral("5"));
    show(1);
    EXPECT_EQ(services.dialogs->questions().size(), 2);

    // Showing photos changed no file.
    EXPECT_EQ(digest(with), before);
}

TEST_F(DetailViewTest, OneCoordinateOnlyShowsItWithoutQuestionOrToolRead)
{
    StandInTool tool;
    Window1 &w = openWindow();
    TestDir d;
    fixtures::PhotoSpec half;
    half.latitude = 33.5;
    half.latitudeRef = QStringLiteral("N");
    const QString p = photo(d.path(), QStringLiteral("half.jpg"), half);
    const QByteArray before = digest(p);
    list({p});
    w.gpslatitude->setText(QStringLiteral("1"));
    w.gpslongitude->setText(QStringLiteral("2"));
    w.canaddpin = false;
    tool.forget();
    show(0);
    EXPECT_TRUE(services.dialogs->questions().isEmpty());
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("33.5"));
    EXPECT_TRUE(w.gpslongitude->text().isEmpty());
    EXPECT_FALSE(w.canaddpin);
    EXPECT_FALSE(w.candoreverse);
    EXPECT_EQ(tool.calls(), QStringList{"-keywords"});
    EXPECT_EQ(digest(p), before);
}

TEST_F(DetailViewTest, NotesKeywordsAndDates)
{
    StandInTool tool;
    tool.answer(QStringLiteral("keywords"), QStringLiteral("alpha, beta\n"));
    Window1 &w = openWindow();
    TestDir d;
    fixtures::PhotoSpec s;
    s.userComment = QStringLiteral("A note");
    s.digitized = QStringLiteral("2021:07:14 09:08:07");
    const QString dated = photo(d.path(), QStringLiteral("dated.jpg"), s);
    list({dated});
    show(0);
    EXPECT_EQ(w.picnote->toPlainText(), QStringLiteral("A note"));
    EXPECT_EQ(w.pickeywords->toPlainText(), QStringLiteral("alpha, beta\n"));
    EXPECT_EQ(w.TakenOnDay->date(), QDate(2021, 7, 14));
    EXPECT_EQ(w.TakenOnTime->time(), QTime(9, 8, 7));
    EXPECT_TRUE(w.DateTakenOn->text().contains(QStringLiteral("2021")));
    EXPECT_TRUE(w.thefilename->text().isEmpty()); // the caller sets it

    // cleardetails(false) keeps the coordinates, true empties them; pickers untouched.
    w.gpslatitude->setText(QStringLiteral("1"));
    w.gpslongitude->setText(QStringLiteral("2"));
    w.cleardetails(false);
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.picnote->toPlainText().isEmpty());
    EXPECT_TRUE(w.DateTakenOn->text().isEmpty());
    w.cleardetails(true);
    EXPECT_TRUE(w.gpslatitude->text().isEmpty());
    EXPECT_TRUE(w.gpslongitude->text().isEmpty());
    EXPECT_EQ(w.TakenOnDay->date(), QDate(2021, 7, 14));
}

TEST_F(DetailViewTest, ARowThatIsGoneOrNoPhotoFailsToTheCaller)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString p = photo(d.path(), QStringLiteral("p.jpg"));
    list({p});
    EXPECT_ANY_THROW(w.getgpsinfo(5));
    QFile::remove(p);
    fixtures::makeTextFile(d.path(), QStringLiteral("p.jpg"));
    EXPECT_ANY_THROW(w.getgpsinfo(0));
}

// A tool whose reads hang costs the window seconds per click, not minutes:
// each read is given up after its limit and the photo shows without those
// values; a healthy tool's read is far inside that limit.
TEST_F(DetailViewTest, HungToolCostsSecondsNotMinutes)
{
    StandInTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString p = photo(d.path(), QStringLiteral("p.jpg"), at(48.858, "N", 2.2945, "E"));
    list({p});
    // Answers only after 20 s, long past a read's limit.
    QFile script(tool.contents.file(QStringLiteral("Resources/exiftool/exiftool")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\nsleep 20\necho late\n");
    script.close();
    show(0); // the answers that came after the limit were not waited for
    EXPECT_EQ(w.pickeywords->toPlainText(), QString());
    EXPECT_EQ(w.gpscountry->text(), QString());
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("48.858"));
    EXPECT_TRUE(w.candoreverse); // nothing read: the map finds the place
}

namespace {

// A stand-in tool whose runs each record their tag, photo and process as
// they start, then wait until the test lets that photo's runs answer (a file
// "release-<photo>"), answer with the photo's name in the value and record
// that they are done.
class HeldTool {
public:
    HeldTool()
        : m_folder(installTool(contents, "#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "name=$(basename \"$1\")\n"
                     "[ \"$1\" = -ver ] && exit 0\n"
                     "echo $$ >> \"$dir/pids-$name\"\n"
                     "echo \"$2 $name\" >> \"$dir/started.log\"\n"
                     "n=0\n"
                     "while [ ! -f \"$dir/release-$name\" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done\n"
                     "case \"$2\" in\n"
                     "  -keywords) echo \"kw $name\";;\n"
                     "  -XMP-iptcCore:CreatorCountry) echo \"country $name\";;\n"
                     "  -XMP-iptcCore:Location) echo \"place $name\";;\n"
                     "  -XMP-iptcCore:CreatorAddress) echo \"address $name\";;\n"
                     "esac\n"
                     "echo \"$2 $name\" >> \"$dir/done.log\"\n"
                     "exit 0\n"))
    {
    }
    ~HeldTool() { tavelin::appfolder::setContentsDir(QString()); }

    void release(const QString &photoName)
    {
        QFile f(m_folder + QStringLiteral("/release-") + photoName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int lines(const char *log, const QString &photoName) const
    {
        QFile f(m_folder + QLatin1Char('/') + QLatin1String(log));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            n += line.endsWith(" " + photoName.toUtf8()) ? 1 : 0;
        return n;
    }
    // Whether the photo's runs are all gone, after a wait well inside the
    // reads' own time limit (past it they end anyway). The event loop does
    // not run meanwhile.
    bool ended(const QString &photoName) const
    {
        QElapsedTimer waited;
        waited.start();
        int running = 0;
        while ((running = alive(photoName)) > 0 && waited.elapsed() < kEndedWithin)
            QThread::msleep(2);
        return running == 0;
    }
    static constexpr int kEndedWithin = 2000;
    static_assert(kEndedWithin * 2 <= tavelin::kToolReadTimeout.count());
    int started(const QString &photoName) const { return lines("started.log", photoName); }
    int done(const QString &photoName) const { return lines("done.log", photoName); }
    // The photo's runs still going (neither ended nor waiting to be reaped).
    // A number of a run long gone may be another process's by now: only a
    // process running this tool on the photo counts.
    int alive(const QString &photoName) const
    {
        QFile f(m_folder + QStringLiteral("/pids-") + photoName);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray &pid : f.readAll().split('\n')) {
            const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid);
            QFile stat(proc + QStringLiteral("/stat")), cmdline(proc + QStringLiteral("/cmdline"));
            if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QByteArray command = cmdline.readAll();
            n += line.mid(line.lastIndexOf(')') + 2, 1) != "Z" && command.contains(m_folder.toUtf8())
                         && command.contains(photoName.toUtf8())
                     ? 1
                     : 0;
        }
        return n;
    }

    TestDir contents;

private:
    QString m_folder;
};

// Runs the event loop until the condition holds; false after the limit.
bool runUntil(const std::function<bool()> &done, int limitMs = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

} // namespace

// The keywords and the three place texts are read by four tool runs at the
// same time, while the window goes on; the fields are filled once they answer.
TEST_F(DetailViewTest, TheFourReadsRunTogetherWhileTheWindowGoesOn)
{
    HeldTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString p = photo(d.path(), QStringLiteral("p.jpg"), at(48.858, "N", 2.2945, "E"));
    list({p});
    w.cleardetails(false);
    w.getgpsinfo(0);
    // All four have started before any of them may answer.
    ASSERT_TRUE(runUntil([&] { return tool.started(QStringLiteral("p.jpg")) == 4; }));
    EXPECT_EQ(tool.done(QStringLiteral("p.jpg")), 0);
    EXPECT_TRUE(w.displaypending());
    EXPECT_TRUE(w.pickeywords->toPlainText().isEmpty());
    tool.release(QStringLiteral("p.jpg"));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(w.pickeywords->toPlainText(), QStringLiteral("kw p.jpg\n"));
    EXPECT_EQ(w.gpscountry->text(), QStringLiteral("country p.jpg"));
    EXPECT_EQ(w.gpsplace->text(), QStringLiteral("place p.jpg"));
    EXPECT_EQ(w.gpsaddress->toPlainText(), QStringLiteral("address p.jpg"));
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("48.858"));
    EXPECT_FALSE(w.candoreverse);
    EXPECT_TRUE(w.canaddpin);
}

// Answers for a photo clicked before another one never reach the fields;
// neither do those for a photo whose row went with the list.
TEST_F(DetailViewTest, OlderAnswersNeverFillTheFieldsOfALaterPhoto)
{
    HeldTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"), at(10.5, "N", 20.5, "E"));
    const QString b = photo(d.path(), QStringLiteral("b.jpg"), at(-33.5, "S", 151.25, "E"));
    list({a, b});
    w.isclicked = true;
    w.PhotoList->selectRow(0);
    ASSERT_TRUE(runUntil([&] { return tool.started(QStringLiteral("a.jpg")) == 4; }));
    w.PhotoList->selectRow(1);
    ASSERT_TRUE(runUntil([&] { return tool.started(QStringLiteral("b.jpg")) == 4; }));
    // a's runs were ended with its display; what they gave is let go.
    ASSERT_TRUE(tool.ended(QStringLiteral("a.jpg")));
    tool.release(QStringLiteral("a.jpg"));
    for (int i = 0; i < 30; ++i) { // a's answers come through the event loop
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(tool.done(QStringLiteral("a.jpg")), 0);
    EXPECT_TRUE(w.pickeywords->toPlainText().isEmpty());
    EXPECT_TRUE(w.gpscountry->text().isEmpty());
    EXPECT_NE(w.gpslatitude->text(), QStringLiteral("10.5"));
    EXPECT_TRUE(w.displaypending());
    tool.release(QStringLiteral("b.jpg"));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("b.jpg"));
    EXPECT_EQ(w.pickeywords->toPlainText(), QStringLiteral("kw b.jpg\n"));
    EXPECT_EQ(w.gpscountry->text(), QStringLiteral("country b.jpg"));
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("-33.5"));
    EXPECT_EQ(w.cgpscountry, QStringLiteral("country b.jpg"));
    EXPECT_TRUE(w.GroupBox3->isEnabled());

    // A photo on its way when the list is cleared: nothing of it is shown.
    QFile::remove(tool.contents.file(QStringLiteral("Resources/exiftool/release-a.jpg")));
    list({a});
    w.isclicked = true;
    w.PhotoList->selectRow(0);
    ASSERT_TRUE(runUntil([&] { return tool.started(QStringLiteral("a.jpg")) == 8; }));
    w.canaddpin = false;
    w.clearList();
    ASSERT_TRUE(tool.ended(QStringLiteral("a.jpg")));
    tool.release(QStringLiteral("a.jpg"));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(tool.done(QStringLiteral("a.jpg")), 0);
    EXPECT_TRUE(w.pickeywords->toPlainText().isEmpty());
    EXPECT_TRUE(w.gpslatitude->text().isEmpty());
    EXPECT_TRUE(w.thefilename->text().isEmpty());
    EXPECT_TRUE(w.previewpicture.isNull());
    EXPECT_FALSE(w.canaddpin);
    EXPECT_TRUE(w.GroupBox3->isEnabled());
}

// The question about the previous photo's position comes in its place: after
// the keywords, notes and date of the photo without one are in.
TEST_F(DetailViewTest, ThePreviousCoordinatesQuestionWaitsForTheKeywords)
{
    HeldTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString with = photo(d.path(), QStringLiteral("with.jpg"), at(41.89, "N", 12.4922, "E"));
    const QString without = photo(d.path(), QStringLiteral("without.jpg"));
    list({with, without});
    tool.release(QStringLiteral("with.jpg"));
    show(0);
    ASSERT_EQ(w.gpslatitude->text(), QStringLiteral("41.89"));

    services.dialogs->questionAnswers = {true};
    w.cleardetails(false);
    w.getgpsinfo(1);
    ASSERT_TRUE(runUntil([&] { return tool.started(QStringLiteral("without.jpg")) == 1; }));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_TRUE(services.dialogs->questions().isEmpty());
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("41.89")); // still the previous photo's
    tool.release(QStringLiteral("without.jpg"));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(services.dialogs->questions(),
              QStringList{QStringLiteral("Do You Want to Use the Previous Photo's GPS Coordinates")});
    EXPECT_EQ(w.pickeywords->toPlainText(), QStringLiteral("kw without.jpg\n"));
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("41.89"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("12.4922"));
    EXPECT_EQ(tool.started(QStringLiteral("without.jpg")), 1); // no place reads on this path
}

// The tool runs of a photo no longer on its way are ended, however it went:
// another photo shown, the list cleared, DeSelect All. Nothing of them
// reaches the fields.
TEST_F(DetailViewTest, ADisplayReplacedOrDroppedEndsItsToolRuns)
{
    HeldTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString first = photo(d.path(), QStringLiteral("first.jpg"), at(10.5, "N", 20.5, "E"));
    struct Case {
        const char *how;
        std::function<void()> end;
        bool otherShown;
    };
    const Case cases[] = {
        {"another photo", [&] { w.PhotoList->selectRow(1); }, true},
        {"Clear List", [&] { w.clearList(); }, false},
        {"DeSelect All", [&] { w.PhotoList_ContextualMenuItemSelected(QStringLiteral("DeSelect All")); }, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const QString name = QStringLiteral("p%1.jpg").arg(n);
        const QString other = QStringLiteral("o%1.jpg").arg(n++);
        w.clearList();
        list({copyOf(first, d.path(), name), copyOf(first, d.path(), other)});
        w.isclicked = true;
        w.PhotoList->selectRow(0);
        ASSERT_TRUE(runUntil([&] { return tool.started(name) == 4; }));
        c.end();
        ASSERT_TRUE(tool.ended(name));
        tool.release(name);
        tool.release(other);
        ASSERT_TRUE(waitForDisplay());
        EXPECT_EQ(tool.done(name), 0);
        EXPECT_EQ(w.thefilename->text(), c.otherShown ? other : QString());
        EXPECT_EQ(w.pickeywords->toPlainText(), c.otherShown ? "kw " + other + "\n" : QString());
        EXPECT_TRUE(w.GroupBox3->isEnabled());
    }
}

namespace {

void pressDown(Window1 &w, bool repeat)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(w.PhotoList, &press);
}

QString numbered(int i)
{
    return QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
}

} // namespace

// A key held on the list passes over photos nobody looks at: their displays
// wait and start nothing, the one it stops on starts when the key is let go
// or the list loses the focus, and no tool run is left behind.
TEST_F(DetailViewTest, AHeldKeyReadsOnlyThePhotoItStopsOn)
{
    HeldTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString first = photo(d.path(), numbered(0), at(10.5, "N", 20.5, "E"));
    QStringList paths{first};
    for (int i = 1; i <= 40; ++i)
        paths << copyOf(first, d.path(), numbered(i));
    list(paths);
    tool.release(numbered(0));
    w.isclicked = true;
    w.PhotoList->selectRow(0);
    ASSERT_TRUE(waitForDisplay());

    struct Case {
        const char *how;
        QEvent::Type letGo;
    };
    const Case cases[] = {{"the key let go", QEvent::KeyRelease}, {"the list loses the focus", QEvent::FocusOut}};
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        const int from = row;
        pressDown(w, false); // the first press shows its photo at once
        ++row;
        ASSERT_TRUE(runUntil([&] { return tool.started(numbered(row)) == 4; }));
        for (int i = 0; i < 18; ++i) {
            pressDown(w, true);
            ++row;
            ASSERT_EQ(w.PhotoList->currentRow(), row);
            EXPECT_TRUE(w.displaywaiting());
        }
        EXPECT_TRUE(tool.ended(numbered(from + 1))); // the first press's runs
        if (c.letGo == QEvent::KeyRelease) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(w.PhotoList, &up);
        } else {
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(w.PhotoList, &out);
        }
        ASSERT_TRUE(runUntil([&] { return tool.started(numbered(row)) == 4; }));
        EXPECT_FALSE(w.displaywaiting());
        tool.release(numbered(row));
        ASSERT_TRUE(waitForDisplay());
        EXPECT_EQ(w.thefilename->text(), numbered(row));
        EXPECT_EQ(w.pickeywords->toPlainText(), "kw " + numbered(row) + "\n");
        EXPECT_EQ(tool.done(numbered(from + 1)), 0);
        for (int i = from + 2; i < row; ++i)
            EXPECT_EQ(tool.started(numbered(i)), 0) << numbered(i).toStdString();
        for (int i = 0; i <= row; ++i)
            EXPECT_EQ(tool.alive(numbered(i)), 0) << numbered(i).toStdString();
    }
}

// Held on the list's last row the key moves nothing more, and is not let
// go: the photo there starts all the same once no other has come for two
// repeats.
TEST_F(DetailViewTest, AKeyHeldOnTheLastRowStillShowsItsPhoto)
{
    HeldTool tool;
    Window1 &w = openWindow();
    TestDir d;
    const QString first = photo(d.path(), numbered(0), at(10.5, "N", 20.5, "E"));
    list({first, copyOf(first, d.path(), numbered(1)), copyOf(first, d.path(), numbered(2))});
    tool.release(numbered(0));
    tool.release(numbered(1));
    w.isclicked = true;
    w.PhotoList->selectRow(0);
    ASSERT_TRUE(waitForDisplay());
    pressDown(w, false);
    pressDown(w, true);
    pressDown(w, true); // on the last row: nothing moves
    ASSERT_EQ(w.PhotoList->currentRow(), 2);
    EXPECT_TRUE(w.displaywaiting());
    ASSERT_TRUE(runUntil([&] { return tool.started(numbered(2)) == 4; }));
    tool.release(numbered(2));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(w.thefilename->text(), numbered(2));
}
