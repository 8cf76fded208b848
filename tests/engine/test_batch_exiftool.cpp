// Batches through the real metadata tool of the build's application folder.
#include "engine/batch.h"
#include "engine/filedates.h"
#include "engine/toolrunner.h"
#include "test_batch_support.h"

#include <QFileInfo>
#include <thread>
#include <unistd.h>

using namespace tavelin;
using namespace std::chrono_literals;

namespace {

// Runs one whole batch over the given photos and returns its closing message. There is no event
// loop here, so the timer action is called by hand. Refusal, idling and running out of time come
// back as their own texts, so a comparison with the expected message fails and shows which one
// happened.
QString runBatch(BatchUpdate &batch, const QStringList &photos, const BatchSnapshot &s)
{
    // The batch works on chosen positions in the list; three photos give 0, 1, 2, so the whole
    // list is chosen.
    QList<int> all;
    for (int i = 0; i < photos.size(); ++i)
        all << i;
    const QString refused = batch.Updatelist(populatelist(photos, all), s);
    if (!refused.isEmpty())
        return "refused: " + refused;
    // 12000 ticks with 10 ms between them allow about two minutes plus the time spent in the
    // ticks, so a stuck tool fails the test instead of hanging it.
    for (int i = 0; i < 12000; ++i) {
        const ProgressTick t = batch.processtimer_Action();
        if (t.kind == ProgressTick::Kind::Finished)
            return t.message;
        // Idle before Finished means that no batch is running, and further ticks would only use up
        // the time limit.
        if (t.kind == ProgressTick::Kind::Idle)
            return "idle";
        std::this_thread::sleep_for(10ms);
    }
    return "timed out";
}

QString chomp(QString s)
{
    if (s.endsWith('\n'))
        s.chop(1);
    return s;
}

// Makes a file that the tool cannot rewrite and whose dates cannot be set,
// also for root; undone on destruction so the folder can be removed.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path) : m_path(path)
    {
        // Root passes the permission checks, so taking away the write bits would not stop it. Root
        // therefore sets the immutable attribute, which can fail on some file systems; ok() then
        // tells the test to skip.
        if (geteuid() != 0) {
            m_ok = QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            return;
        }
        const auto r = process::run("/usr/bin/chattr", {"+i", path.toStdString()});
        m_immutable = m_ok = r.succeeded();
    }
    ~ReadOnlyFile()
    {
        // The attribute has to go first: while it is set, neither the permissions can be changed
        // nor the file deleted.
        if (m_immutable)
            process::run("/usr/bin/chattr", {"-i", m_path.toStdString()});
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_ok = false;
    bool m_immutable = false;
};

} // namespace

class RealTool : public ToolFolder {
protected:
    void SetUp() override
    {
        ToolFolder::SetUp();
        // Must follow the base SetUp, which points the application folder at the temporary one and
        // would undo this. Photos and data stay in the temporary folder.
        useRealTool();
        ASSERT_TRUE(toolpresence().exists) << "the build links the tool into " TAVELIN_TEST_APPDIR;
    }
};

// The damaged photo stands between two good ones, so the checks on the last one show that a
// failure does not end the batch.
TEST_F(RealTool, RoundTripAndADamagedPhotoInTheMiddle)
{
    // Space, quotes, apostrophe and a non-ASCII letter must all survive the trip to the tool.
    const QString a = makePhoto(QString::fromUtf8("Zürich \"a\" it's.jpg"));
    const QString damaged = photoDir() + "/damaged.jpg";
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Opens with JPEG marker bytes but goes on as plain text, so the first bytes alone do not
        // give it away.
        f.write(QByteArrayLiteral("\xff\xd8\xff\xe1 this is not really a JPEG"));
    }
    const QByteArray damagedBefore = bytes(damaged);
    const QString b = makePhoto("b.jpg");

    BatchSnapshot s;
    s.kapplycoords = s.kapplynotes = s.kapplykeywords = s.kapplytakenondate = true;
    s.klang = "-33.8688";
    s.klong = "151.2093";
    s.kplace = QString::fromUtf8("Café \"Le Zinc\" – ½ price");
    s.kaddress = QString::fromUtf8("1 Rue d’Orsay\n75007 Paris");
    s.kcountry = QString::fromUtf8("日本");
    QString notes = QString::fromUtf8("He said \"ça va?\" `ok`\nsecond line ");
    // The opening text has 34 characters and each round adds 10, so 997 rounds reach 10004 and
    // truncate cuts that to exactly 10000.
    while (notes.size() < 10000)
        notes += QString::fromUtf8("abcdefghiü");
    notes.truncate(10000);
    s.knotes = notes;
    s.kkeywords = QString::fromUtf8("Hafen \"Nord\" ü");
    s.ktakenondate = QDateTime(QDate(2021, 3, 5), QTime(0, 7, 0));

    BatchUpdate batch;
    const QString message = runBatch(batch, {a, damaged, b}, s);
    EXPECT_EQ(message, "Not every photo was updated.\n\nNot written:\ndamaged.jpg: the file is damaged or of a kind "
                       "the tool cannot write");
    EXPECT_FALSE(message.contains(a));
    EXPECT_FALSE(message.contains("\n" + b));
    EXPECT_EQ(bytes(damaged), damagedBefore);

    // The form in which notes are stored: ends trimmed and backquotes turned into apostrophes, so
    // `ok` becomes 'ok'. Trimming changes nothing in this text.
    QString storedNotes = notes.trimmed();
    storedNotes.replace('`', '\'');
    for (const QString &p : {a, b}) {
        SCOPED_TRACE(p.toStdString());
        // One note goes into three tags. The binary read adds no line end, so the whole text can
        // be compared as it is.
        EXPECT_EQ(readTagBinary(p, "-EXIF:UserComment"), storedNotes);
        EXPECT_EQ(readTagBinary(p, "-XMP-dc:Description"), storedNotes);
        EXPECT_EQ(readTagBinary(p, "-EXIF:ImageDescription"), storedNotes);
        EXPECT_EQ(readTagBinary(p, "-XMP-iptcCore:Location"), s.kplace);
        // The curly apostrophe is stored as a straight one, while the line break is kept.
        EXPECT_EQ(readTagBinary(p, "-XMP-iptcCore:CreatorAddress"), QString::fromUtf8("1 Rue d'Orsay\n75007 Paris"));
        // The reads the program itself makes.
        EXPECT_EQ(toolread(p, "-XMP-iptcCore:CreatorCountry"), QString::fromUtf8("日本\n"));
        EXPECT_EQ(toolread(p, "-keywords"), s.kkeywords + "\n");
        // The sign lives in the reference letter: -33.8688 is stored as 33.8688 with S, and
        // 151.2093 with E.
        EXPECT_EQ(toolread(p, "-GPSLatitudeRef#"), "S\n");
        EXPECT_EQ(toolread(p, "-GPSLongitudeRef#"), "E\n");
        EXPECT_NEAR(chomp(toolread(p, "-GPS:GPSLatitude#")).toDouble(), 33.8688, 1e-9);
        EXPECT_NEAR(chomp(toolread(p, "-GPS:GPSLongitude#")).toDouble(), 151.2093, 1e-9);
        EXPECT_EQ(toolread(p, "-DateTimeOriginal"), "2021:03:05 00:07:00\n");
        EXPECT_EQ(toolread(p, "-CreateDate"), "2021:03:05 00:07:00\n");
    }
}

// The second run still applies coordinates but has blank ones: the place must change and the
// position must stay.
TEST_F(RealTool, EmptyCoordinatesKeepTheStoredPosition)
{
    const QString p = makePhoto("p.jpg");
    BatchSnapshot s;
    s.kapplycoords = true;
    s.klang = "10.5";
    s.klong = "-20.25";
    s.kplace = "First";
    BatchUpdate batch;
    ASSERT_EQ(runBatch(batch, {p}, s), kAllUpdated);
    s.klang = s.klong = "";
    s.kplace = "Second";
    ASSERT_EQ(runBatch(batch, {p}, s), kAllUpdated);
    // The composite tag joins number and reference, so 20.25 with W reads as -20.25.
    EXPECT_EQ(toolread(p, "-Composite:GPSLatitude#"), "10.5\n");
    EXPECT_EQ(toolread(p, "-Composite:GPSLongitude#"), "-20.25\n");
    EXPECT_EQ(toolread(p, "-XMP-iptcCore:Location"), "Second\n");
}

TEST_F(RealTool, PhotoWithoutAPositionGetsNoneInvented)
{
    const QString p = makePhoto("p.jpg");
    BatchSnapshot s;
    s.kapplycoords = true;
    s.kcountry = "Norway";
    BatchUpdate batch;
    ASSERT_EQ(runBatch(batch, {p}, s), kAllUpdated);
    // An absent tag reads as an empty string, without even a line end.
    EXPECT_EQ(toolread(p, "-GPSLatitude#"), "");
    EXPECT_EQ(toolread(p, "-GPSLongitude#"), "");
    EXPECT_EQ(toolread(p, "-XMP-iptcCore:CreatorCountry"), "Norway\n");
}

TEST_F(RealTool, ReadOnlyPhoto)
{
    const QString a = makePhoto("a.jpg");
    const QString ro = makePhoto("ro.jpg");
    const QString b = makePhoto("b.jpg");
    // A local object, so it is undone before the fixture removes the folder.
    ReadOnlyFile guard(ro);
    if (!guard.ok())
        GTEST_SKIP() << "cannot make a file read-only here";
    const QByteArray before = bytes(ro);
    BatchSnapshot s;
    s.kapplynotes = true;
    s.knotes = "hello";
    s.keepdates = true;
    BatchUpdate batch;
    const QString m = runBatch(batch, {a, ro, b}, s);
    EXPECT_EQ(m, "Not every photo was updated.\n\nNot written:\nro.jpg: the file cannot be changed (read-only, "
                 "locked, or the disk is full)");
    EXPECT_EQ(bytes(ro), before);
    EXPECT_EQ(toolread(a, "-UserComment"), "hello\n");
    EXPECT_EQ(toolread(b, "-UserComment"), "hello\n");

    // Not written, so its dates are not the batch's to set (they could not
    // be): the batch goes on to the next photo.
    s.kchangefiledatetoexif = true;
    s.ktakenondate = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    // Taken after the first run, so that the comparison below covers the second run alone.
    const FileDates roDates = readfiledates(ro);
    const QString m2 = runBatch(batch, {ro, b}, s);
    // The same message as before shows that the failed photo is reported once, with no extra
    // complaint about its dates.
    EXPECT_EQ(m2, m);
    EXPECT_TRUE(sametimes(readfiledates(ro), roDates));
    // keepdates is still on from the first run, so this also shows that setting the file date from
    // the taken date wins over it.
    EXPECT_EQ(readfiledates(b).modification.tv_sec, s.ktakenondate.toSecsSinceEpoch());
}
