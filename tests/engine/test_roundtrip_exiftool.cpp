// What the user typed goes through the batch and the real metadata tool into
// the photo, and comes back unchanged through the program's own readers.
#include "engine/batch.h"
#include "engine/filedates.h"
#include "engine/readers.h"
#include "engine/toolrunner.h"
#include "support/fixtures.h"
#include "test_batch_support.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace tavelin;
using namespace std::chrono_literals;

namespace {

fixtures::PhotoSpec ofFormat(fixtures::Format format)
{
    fixtures::PhotoSpec spec;
    spec.format = format;
    return spec;
}

QString chomp(QString s)
{
    if (s.endsWith('\n'))
        s.chop(1);
    return s;
}

// Sets the process's time zone for one scope.
class TimeZone {
public:
    explicit TimeZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

class RoundTrip : public ToolFolder {
protected:
    void SetUp() override
    {
        ToolFolder::SetUp();
        useRealTool();
        ASSERT_TRUE(toolpresence().exists);
    }

    QString photo(const QString &name, fixtures::PhotoSpec spec = {})
    {
        const QString p = fixtures::makePhoto(photoDir(), name, spec);
        EXPECT_FALSE(p.isEmpty());
        return p;
    }

    // Runs one batch as the window does and gives its short message and details.
    struct Report {
        QString message, details;
    };
    Report run(const QStringList &photos, BatchSnapshot s)
    {
        QList<int> all;
        for (int i = 0; i < photos.size(); ++i)
            all << i;
        BatchUpdate batch;
        const QString refused = batch.Updatelist(populatelist(photos, all), s);
        if (!refused.isEmpty())
            return {"refused: " + refused, {}};
        for (int i = 0; i < 30000; ++i) {
            const ProgressTick t = batch.processtimer_Action();
            if (t.kind == ProgressTick::Kind::Finished)
                return {t.message, t.details};
            std::this_thread::sleep_for(5ms);
        }
        return {"timed out", {}};
    }

    static BatchSnapshot keywordsOnly(const QString &keywords)
    {
        BatchSnapshot s;
        s.kapplykeywords = true;
        s.kkeywords = keywords;
        return s;
    }
};

} // namespace

// The keywords field shows the stored keywords joined by ", "; written back,
// each item is one keyword again, whatever its letters.
TEST_F(RoundTrip, KeywordsComeBackAsTyped)
{
    QStringList hundred;
    for (int i = 1; i <= 100; ++i)
        hundred << QStringLiteral("Schlagwort %1").arg(i);
    const struct {
        const char *what;
        QString typed;
        QString shown; // what the reader gives back, without its line end
        QStringList stored;
    } cases[] = {
        {"Cyrillic and Japanese", QString::fromUtf8("Москва, 東京"), QString::fromUtf8("Москва, 東京"),
         {QString::fromUtf8("Москва"), QString::fromUtf8("東京")}},
        {"emoji and accents", QString::fromUtf8("😀 smile, Zoë, café"), QString::fromUtf8("😀 smile, Zoë, café"),
         {QString::fromUtf8("😀 smile"), QString::fromUtf8("Zoë"), QString::fromUtf8("café")}},
        {"blanks and empty items", " sea ,, boats ,", "sea, boats", {"sea", "boats"}},
        {"a keyword of exactly 64 bytes", QString(32, QChar(0x00E9)), QString(32, QChar(0x00E9)),
         {QString(32, QChar(0x00E9))}},
        {"a hundred keywords", hundred.join(", "), hundred.join(", "), hundred},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::PhotoSpec spec;
        spec.keywords = {"old"};
        const QString p = photo("k.jpg", spec);
        EXPECT_EQ(run({p}, keywordsOnly(c.typed)).message, kAllUpdated);
        EXPECT_EQ(chomp(getgpsinfofromfile(p).keywords), c.shown);
        // One stored keyword per item, not one long text.
        const QString list = readTagBinary(p, "-IPTC:Keywords");
        EXPECT_EQ(list.split('\n', Qt::SkipEmptyParts), c.stored);
    }
}

TEST_F(RoundTrip, PhotoWithTwoKeywordsKeepsTwoAfterAnUpdate)
{
    fixtures::PhotoSpec spec;
    spec.keywords = {"sea", "boats"};
    const QString p = photo("two.jpg", spec);
    const filecoord shown = getgpsinfofromfile(p);
    ASSERT_EQ(shown.keywords, "sea, boats\n");
    BatchSnapshot s = keywordsOnly(shown.keywords);
    s.kapplynotes = true;
    s.knotes = "only the notes changed";
    EXPECT_EQ(run({p}, s).message, kAllUpdated);
    EXPECT_EQ(getgpsinfofromfile(p).keywords, "sea, boats\n");
    EXPECT_EQ(readTagBinary(p, "-IPTC:Keywords").split('\n', Qt::SkipEmptyParts), (QStringList{"sea", "boats"}));
}

// A keyword the photo cannot hold whole is that photo's failure, told after
// the batch; the photo is left as it was and the others are written.
TEST_F(RoundTrip, KeywordThePhotoCannotHoldIsAFailureNotACut)
{
    const QString longKeyword(200, 'k');
    const QString a = photo("a.jpg");
    const QString b = photo("b.jpg");
    const QByteArray before = bytes(a);
    BatchSnapshot s = keywordsOnly("short, " + longKeyword);
    const Report r = run({a}, s);
    EXPECT_EQ(r.message, QString::fromUtf8("Not every photo was updated.\n\nNot written:\na.jpg: the keyword "
                                           "“kkkkkkkkkkkkkkkkkkkkkkk…” is longer than the 64 bytes a keyword can "
                                           "hold"));
    EXPECT_EQ(bytes(a), before);

    // Sixty-five bytes of UTF-8 in 33 letters.
    const QString tooLong = QString(32, QChar(0x00E9)) + "x";
    EXPECT_NE(run({a, b}, keywordsOnly("fine, " + tooLong)).message, kAllUpdated);
    EXPECT_EQ(bytes(a), before);
    EXPECT_EQ(getgpsinfofromfile(b).keywords, QString()); // b too: the same keywords

    EXPECT_EQ(run({b}, keywordsOnly("fine")).message, kAllUpdated);
    EXPECT_EQ(getgpsinfofromfile(b).keywords, "fine\n");
}

// Other IPTC texts stored in Latin-1 without a declaration are not turned
// into nonsense by declaring UTF-8: keywords then go out in Latin-1 too, and
// letters Latin-1 cannot hold refuse that photo.
TEST_F(RoundTrip, OlderIptcEncodingIsKept)
{
    const QString p = photo("latin.jpg");
    ASSERT_TRUE(fixtures::exiftool(p, {QString::fromUtf8("-IPTC:By-line=Müller")}));
    EXPECT_EQ(run({p}, keywordsOnly(QString::fromUtf8("Zoë, Ångström"))).message, kAllUpdated);
    EXPECT_EQ(getgpsinfofromfile(p).keywords, QString::fromUtf8("Zoë, Ångström\n"));
    EXPECT_EQ(toolread(p, "-IPTC:By-line"), QString::fromUtf8("Müller\n"));

    const QByteArray before = bytes(p);
    const Report r = run({p}, keywordsOnly(QString::fromUtf8("Москва")));
    EXPECT_TRUE(r.message.contains("older IPTC text encoding")) << r.message.toStdString();
    EXPECT_EQ(bytes(p), before);

    // Keywords alone in Latin-1 (as earlier versions wrote them) are replaced
    // whole, so they do not hold the photo to that encoding.
    fixtures::PhotoSpec spec;
    spec.keywords = {QString::fromUtf8("café"), "sea"};
    const QString old = photo("oldkeywords.jpg", spec);
    ASSERT_EQ(getgpsinfofromfile(old).keywords, QString::fromUtf8("café, sea\n"));
    EXPECT_EQ(run({old}, keywordsOnly(QString::fromUtf8("Москва, café"))).message, kAllUpdated);
    EXPECT_EQ(getgpsinfofromfile(old).keywords, QString::fromUtf8("Москва, café\n"));
}

// Notes too large for a JPEG's EXIF block (64 KB) would be written where the
// program and most others no longer read them, and the position with them.
TEST_F(RoundTrip, NotesTooLargeForTheFileAreAFailure)
{
    fixtures::PhotoSpec spec;
    spec.latitude = 10;
    spec.latitudeRef = "N";
    spec.longitude = 20;
    spec.longitudeRef = "E";
    const QString p = photo("large.jpg", spec);
    const QByteArray before = bytes(p);
    BatchSnapshot s;
    s.kapplynotes = true;
    s.knotes = QString(40000, QChar(0x00FC));
    EXPECT_EQ(run({p}, s).message, "Not every photo was updated.\n\nNot written:\nlarge.jpg: a value is longer than "
                                   "the photo can hold");
    EXPECT_EQ(bytes(p), before);
    EXPECT_EQ(getonlygpsfromfile(p).latitude, "10");
}

// A folder whose name holds the tool's own warning words does not turn a
// routine warning into a failure.
TEST_F(RoundTrip, WordsInThePathAreNotTheToolsWords)
{
    const QString folder = photoDir() + "/Sorry, padded coats exceeds length limit";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString p = fixtures::makePhoto(folder, "img.png", ofFormat(fixtures::Format::Png));
    ASSERT_FALSE(p.isEmpty());
    BatchSnapshot s = keywordsOnly("sea");
    s.kapplynotes = true;
    s.knotes = "hello";
    EXPECT_EQ(run({p}, s).message, kAllUpdated);
    EXPECT_EQ(getgpsinfofromfile(p).notes, "hello");
}

// Notes and place texts with line breaks, commas, emoji and other scripts.
TEST_F(RoundTrip, TextsWithLineBreaksEmojiAndOtherScripts)
{
    const QString p = photo("t.jpg");
    const struct {
        QString notes, place, address, country;
    } cases[] = {
        {QString::fromUtf8("smile 😀 done"), QString::fromUtf8("Café, \"Le Zinc\""),
         QString::fromUtf8("1 Rue d'Orsay\n75007 Paris"), QString::fromUtf8("France")},
        {QString::fromUtf8("Первая строка\nвторая, третья\n\nend"), QString::fromUtf8("東京タワー"),
         QString::fromUtf8("Search Text\n4 Chome-2-8 Shibakoen, Minato City, 東京都 105-0011"),
         QString::fromUtf8("日本")},
        {QString(5000, QChar(0x00FC)) + "\n" + QString::fromUtf8("👍🏽"), "back\\slash \\n tab\there",
         "a\\nb\nc", QString::fromUtf8("Ελλάδα")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.place.toStdString());
        BatchSnapshot s;
        s.kapplynotes = s.kapplycoords = true;
        s.knotes = c.notes;
        s.kplace = c.place;
        s.kaddress = c.address;
        s.kcountry = c.country;
        s.klang = "48.8584";
        s.klong = "2.2945";
        EXPECT_EQ(run({p}, s).message, kAllUpdated);
        EXPECT_EQ(getgpsinfofromfile(p).notes, c.notes);
        const PlaceTexts stored = toolreadplaces(p);
        EXPECT_EQ(stored.place, c.place + "\n");
        EXPECT_EQ(stored.address, c.address + "\n");
        EXPECT_EQ(stored.country, c.country + "\n");
    }
}

// HEIC, AVIF and JPEG XL keep no keywords: with keywords asked for, such a
// photo gets every other value and is named after the batch as written
// without them; the JPEG beside it gets them all. With no keywords asked
// for, "All Updated".
TEST_F(RoundTrip, PhotosThatKeepNoKeywords)
{
    using fixtures::Format;
    const QString jpeg = photo("a.jpg");
    const QStringList others{photo("b.heic", ofFormat(Format::Heic)), photo("c.avif", ofFormat(Format::Avif)),
                             photo("d.jxl", ofFormat(Format::Jxl))};
    BatchSnapshot s = keywordsOnly(QString::fromUtf8("sea, Hafen 🌊"));
    s.kapplycoords = s.kapplynotes = true;
    s.klang = "-33.8568";
    s.klong = "151.2153";
    s.kplace = QString::fromUtf8("Harbour Café");
    s.knotes = QString::fromUtf8("Ferry at dusk 🌅");
    const Report r = run(QStringList{jpeg} + others, s);
    EXPECT_EQ(r.message, "Every photo was updated, but not every one holds its keywords.\n\nWritten without their "
                         "keywords:\nb.heic: this type of photo keeps no keywords\nc.avif: this type of photo keeps "
                         "no keywords\nd.jxl: this type of photo keeps no keywords");
    EXPECT_TRUE(r.details.contains("Written without its keywords: " + others[0])) << r.details.toStdString();
    for (const QString &p : QStringList{jpeg} + others) {
        SCOPED_TRACE(p.toStdString());
        const filecoord rec = getgpsinfofromfile(p);
        EXPECT_EQ(rec.latitude, "-33.8568");
        EXPECT_EQ(rec.longitude, "151.2153");
        EXPECT_EQ(rec.notes, QString::fromUtf8("Ferry at dusk 🌅"));
        EXPECT_EQ(toolreadplaces(p).place, QString::fromUtf8("Harbour Café\n"));
    }
    EXPECT_EQ(getgpsinfofromfile(jpeg).keywords, QString::fromUtf8("sea, Hafen 🌊\n"));

    s.kkeywords.clear();
    s.kplace = "Harbour";
    EXPECT_EQ(run(others, s).message, kAllUpdated);
    for (const QString &o : others)
        EXPECT_EQ(toolreadplaces(o).place, "Harbour\n") << o.toStdString();
}

// A name near the file system's 255 bytes leaves the tool no room for the
// copy it writes beside the photo: told as such, not as a locked file.
TEST_F(RoundTrip, ANameTooLongForTheToolsCopyIsToldAsSuch)
{
    const struct {
        int letters;
        bool written;
    } cases[] = {{238, true}, {239, false}, {246, false}}; // names of 242, 243 and 250 bytes
    for (const auto &c : cases) {
        SCOPED_TRACE(c.letters);
        const QString p = photo(QString(c.letters, QLatin1Char('n')) + ".jpg");
        ASSERT_FALSE(p.isEmpty());
        const QByteArray before = bytes(p);
        BatchSnapshot s;
        s.kapplynotes = true;
        s.knotes = QString::fromUtf8("Notiz ✓");
        const Report r = run({p}, s);
        if (c.written) {
            EXPECT_EQ(r.message, kAllUpdated);
            EXPECT_EQ(getgpsinfofromfile(p).notes, QString::fromUtf8("Notiz ✓"));
        } else {
            EXPECT_TRUE(r.message.endsWith(": its file name is too long: the metadata tool needs room for 13 more "
                                           "characters in it for the copy it writes beside the photo"))
                << r.message.toStdString();
            EXPECT_EQ(bytes(p), before);
        }
    }
}

// A bare JPEG XL codestream has no room for metadata: the tool's own words
// go to the details, a plain reason to the message.
TEST_F(RoundTrip, BareJpegXlIsToldInPlainWords)
{
    const QString p = photo("bare.jxl", ofFormat(fixtures::Format::JxlBare));
    const QByteArray before = bytes(p);
    BatchSnapshot s;
    s.kapplynotes = true;
    s.knotes = "n";
    const Report r = run({p}, s);
    EXPECT_EQ(r.message, "Not every photo was updated.\n\nNot written:\nbare.jxl: this JPEG XL file has no "
                         "container to hold metadata");
    EXPECT_TRUE(r.details.contains("Error: [minor] Will wrap JXL codestream")) << r.details.toStdString();
    EXPECT_EQ(bytes(p), before);
}

// A date and time read from a photo shows and goes back as the same
// wall-clock text in any time zone, also one the local clock skipped or
// passed twice, and the file dates can be set to it.
TEST_F(RoundTrip, DatesInAndNextToDaylightSavingChanges)
{
    const struct {
        const char *zone;
        const char *stored;
        bool gap;
    } cases[] = {
        {"Europe/Berlin", "2021:03:28 02:30:00", true},
        {"Europe/Berlin", "2021:03:28 01:59:59", false},
        {"Europe/Berlin", "2021:03:28 03:00:00", false},
        {"Europe/Berlin", "2021:10:31 02:30:00", false}, // passed twice
        {"America/New_York", "2021:03:14 02:15:30", true},
        {"America/New_York", "2021:11:07 01:30:00", false},
        {"Australia/Lord_Howe", "2021:10:03 02:15:00", true}, // a half-hour change
        {"Australia/Lord_Howe", "2021:04:04 01:45:00", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.stored);
        const TimeZone zone(c.zone);
        const QDateTime wanted = QDateTime::fromString(c.stored, "yyyy:MM:dd HH:mm:ss");
        // The zone took effect: a skipped reading is no valid local time.
        ASSERT_EQ(QDateTime(wanted.date(), wanted.time(), Qt::LocalTime).isValid(), !c.gap);

        fixtures::PhotoSpec spec;
        spec.digitized = c.stored;
        const QString p = photo("d.jpg", spec);
        const filecoord rec = getgpsinfofromfile(p);
        ASSERT_TRUE(rec.picdatetime);
        EXPECT_EQ(rec.picdatetime->date(), wanted.date());
        EXPECT_EQ(rec.picdatetime->time(), wanted.time());
        EXPECT_EQ(rec.datetaken, longdatetime(wanted));

        // What the pickers then hold goes back in, with the file dates set to it.
        BatchSnapshot s;
        s.kapplytakenondate = s.kchangefiledatetoexif = s.keepdates = true;
        s.ktakenondate = takenondate(rec.picdatetime->date(), rec.picdatetime->time());
        EXPECT_EQ(run({p}, s).message, kAllUpdated);
        EXPECT_EQ(toolread(p, "-DateTimeOriginal"), QString(c.stored) + "\n");
        EXPECT_EQ(toolread(p, "-CreateDate"), QString(c.stored) + "\n");
        EXPECT_EQ(readfiledates(p).modification.tv_sec, s.ktakenondate.toSecsSinceEpoch());
    }
}

// Many photos carry only the original date; it is shown, and an Update that
// writes the pickers' date back keeps it.
TEST_F(RoundTrip, OriginalDateWhenThereIsNoDigitizedDate)
{
    // No digitized date, or the blank and zero forms EXIF gives for "unknown".
    for (const char *digitized : {"", "    :  :     :  :  ", "0000:00:00 00:00:00"}) {
        SCOPED_TRACE(digitized);
        const QString q = photo("q.jpg");
        QStringList args{"-DateTimeOriginal=2019:07:14 18:45:12"};
        if (*digitized)
            args << QString("-CreateDate#=") + digitized;
        ASSERT_TRUE(fixtures::exiftool(q, args));
        const filecoord shown = getgpsinfofromfile(q);
        ASSERT_TRUE(shown.picdatetime);
        EXPECT_EQ(*shown.picdatetime, QDateTime(QDate(2019, 7, 14), QTime(18, 45, 12)));
    }

    const QString p = photo("o.jpg");
    ASSERT_TRUE(fixtures::exiftool(p, {"-DateTimeOriginal=2019:07:14 18:45:12"}));
    const filecoord rec = getgpsinfofromfile(p);
    ASSERT_TRUE(rec.picdatetime);
    EXPECT_EQ(*rec.picdatetime, QDateTime(QDate(2019, 7, 14), QTime(18, 45, 12)));
    BatchSnapshot s;
    s.kapplynotes = s.kapplytakenondate = true;
    s.knotes = "notes";
    s.ktakenondate = takenondate(rec.picdatetime->date(), rec.picdatetime->time());
    EXPECT_EQ(run({p}, s).message, kAllUpdated);
    EXPECT_EQ(toolread(p, "-DateTimeOriginal"), "2019:07:14 18:45:12\n");
}

// A photo the tool cannot write (locked) keeps its bytes and its dates with
// the usual options on, and the batch goes on through the other nine.
TEST_F(RoundTrip, LockedPhotoFirstInABatchOfTen)
{
    QStringList photos;
    for (int i = 0; i < 10; ++i)
        photos << photo(QStringLiteral("p%1.jpg").arg(i));
    const QString locked = photos.first();
    timespec old{};
    old.tv_sec = 1500000000;
    setfiledates(locked, old, old);
    const QByteArray before = bytes(locked);
    const auto r0 = process::run("/usr/bin/chattr", {"+i", locked.toStdString()});
    if (!r0.succeeded()) {
        if (!QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther) || geteuid() == 0)
            GTEST_SKIP() << "cannot lock a file here";
    }
    BatchSnapshot s;
    s.kapplynotes = s.kapplycoords = s.kapplykeywords = s.kapplytakenondate = true;
    s.keepdates = s.kchangefiledatetoexif = true;
    s.knotes = "n";
    s.kkeywords = "k";
    s.ktakenondate = QDateTime(QDate(2022, 2, 2), QTime(2, 2, 2));
    const Report r = run(photos, s);
    process::run("/usr/bin/chattr", {"-i", locked.toStdString()});
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);

    EXPECT_EQ(r.message, "Not every photo was updated.\n\nNot written:\np0.jpg: the file cannot be changed "
                         "(read-only, locked, or the disk is full)");
    EXPECT_TRUE(r.details.contains("The photo was not changed.")) << r.details.toStdString();
    EXPECT_EQ(bytes(locked), before);
    EXPECT_EQ(readfiledates(locked).modification.tv_sec, old.tv_sec);
    for (int i = 1; i < photos.size(); ++i) {
        EXPECT_EQ(getgpsinfofromfile(photos[i]).notes, "n");
        EXPECT_EQ(readfiledates(photos[i]).modification.tv_sec, s.ktakenondate.toSecsSinceEpoch());
    }
}

// With every write option off the tool only reads the photos; keeping their
// dates then has nothing to put back, also for a locked photo. Setting them
// fails on that photo, and the message does not claim it was written.
TEST_F(RoundTrip, LockedPhotoWithNothingToWrite)
{
    const QStringList photos{photo("l0.jpg"), photo("l1.jpg")};
    const auto locked = process::run("/usr/bin/chattr", {"+i", photos[0].toStdString()});
    if (!locked.succeeded())
        GTEST_SKIP() << "cannot lock a file here";
    BatchSnapshot s;
    s.keepdates = true;
    const Report kept = run(photos, s);
    s.kchangefiledatetoexif = true;
    s.ktakenondate = QDateTime(QDate(2022, 2, 2), QTime(2, 2, 2));
    const Report set = run(photos, s);
    process::run("/usr/bin/chattr", {"-i", photos[0].toStdString()});
    EXPECT_EQ(kept.message, kAllUpdated);
    EXPECT_EQ(set.message, "Not every photo was updated.\n\nThe update stopped at l0.jpg: its file dates could not be "
                           "set (Operation not permitted)\n\nNot reached:\nl1.jpg");
}
