/*
 * Checks what the photo readers return against photos made for each case with known metadata. The
 * full reader gives coordinates, notes, date and keywords, the light one coordinates only, and
 * isvalidpic just tells whether a file is a photo. Keywords come from the external tool, so the
 * Readers fixture points the application folder at the build's copy and resets it afterwards. A
 * photo without a usable date gets the file's own date, while a file that is no photo makes both
 * readers throw ReadError.
 */
#include "engine/coordinatetext.h"
#include "engine/readers.h"
#include "engine/toolrunner.h"

#include "platform/config/config.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

using namespace tavelin;
using fixtures::Format;
using fixtures::PhotoSpec;

namespace {

// Readers with the build's application folder, so the real tool is present.
class Readers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
        // Checked here because a reader without the tool returns empty keywords and raises no
        // error, which would be hard to trace back to the build.
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(TAVELIN_TEST_APPDIR "/Resources/exiftool/exiftool")));
    }
    // The setting outlives a test, and one test below changes it again, so it is reset after each
    // one.
    void TearDown() override { appfolder::setContentsDir(QString()); }

    QString make(const QString &name, const PhotoSpec &spec)
    {
        const QString p = fixtures::makePhoto(dir.path(), name, spec);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_FALSE(p.isEmpty());
        return p;
    }

    // The values are picked to need work: the latitude has seven decimals and is positive with an
    // S, so the reader must both round it and give it a sign.
    static PhotoSpec tagged(Format format)
    {
        PhotoSpec s;
        s.format = format;
        s.latitude = 12.3456789;
        s.latitudeRef = "S";
        s.longitude = 45.5;
        s.longitudeRef = "E";
        s.userComment = "Harbour at dawn";
        s.digitized = "2021:05:06 14:30:00";
        s.keywords = {"sea", "boats"};
        return s;
    }

    TestDir dir;
};

QString chomp(QString s)
{
    if (s.endsWith('\n'))
        s.chop(1);
    return s;
}

// Built with the system locale, so the expected text follows the machine the test runs on instead
// of one fixed language.
QString longText(const QDateTime &dt)
{
    const QLocale l = QLocale::system();
    return l.toString(dt.date(), QLocale::LongFormat) + " " + l.toString(dt.time(), QLocale::LongFormat);
}

// What the file system says about the file's creation, by a second route.
QDateTime createdOn(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime birth = info.birthTime();
    // Not every file system records a creation time; the last change stands in for it then.
    return birth.isValid() ? birth : info.lastModified();
}

struct FormatCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *label;
    Format format;
    const char *suffix;
    bool toolKeywords; // the tool keeps IPTC keywords in this format
};

const FormatCase kFormats[] = {
    {"jpeg", Format::Jpeg, ".jpg", true}, {"png", Format::Png, ".png", true},
    {"tiff", Format::Tiff, ".tif", true}, {"heic", Format::Heic, ".heic", false},
    {"avif", Format::Avif, ".avif", false}, {"jxl", Format::Jxl, ".jxl", false},
};

// Readers already derives from Test, so only the parameter interface is mixed in; TestWithParam
// would bring in a second Test base.
class ReadersFormats : public Readers, public ::testing::WithParamInterface<FormatCase> {};

} // namespace

TEST_P(ReadersFormats, FullReaderReadsEveryField)
{
    const FormatCase fc = GetParam();
    const QString path = make(QString("photo") + fc.suffix, tagged(fc.format));
    const filecoord rec = getgpsinfofromfile(path);
    // 12.3456789 rounds to 12.345679, and the S makes it negative.
    EXPECT_EQ(rec.latitude, "-12.345679");
    EXPECT_EQ(rec.longitude, "45.5");
    EXPECT_EQ(rec.notes, "Harbour at dawn");
    // The stored date names no time zone and is read as local time.
    const QDateTime expected(QDate(2021, 5, 6), QTime(14, 30, 0), Qt::LocalTime);
    ASSERT_TRUE(rec.picdatetime.has_value());
    EXPECT_EQ(*rec.picdatetime, expected);
    EXPECT_EQ(rec.datetaken, longText(expected));
    // The line end is part of the result. Where the tool keeps no IPTC keywords the field is
    // empty, without a line end.
    EXPECT_EQ(rec.keywords, fc.toolKeywords ? QString("sea, boats\n") : QString());
    EXPECT_TRUE(rec.artist.isEmpty());
    EXPECT_TRUE(rec.copyright.isEmpty());

    // The light reader must agree on the coordinates and leave the other fields unset, even though
    // the photo has them.
    const filecoord light = getonlygpsfromfile(path);
    EXPECT_EQ(light.latitude, rec.latitude);
    EXPECT_EQ(light.longitude, rec.longitude);
    EXPECT_TRUE(light.notes.isEmpty());
    EXPECT_TRUE(light.datetaken.isEmpty());
    EXPECT_TRUE(light.keywords.isEmpty());
    EXPECT_FALSE(light.picdatetime.has_value());

    EXPECT_TRUE(isvalidpic(path));
}

TEST_P(ReadersFormats, PhotoWithoutMetadataFallsBackToTheFileDate)
{
    const FormatCase fc = GetParam();
    PhotoSpec spec;
    spec.format = fc.format;
    const QString path = make(QString("plain") + fc.suffix, spec);
    const filecoord rec = getgpsinfofromfile(path);
    EXPECT_TRUE(rec.latitude.isEmpty());
    EXPECT_TRUE(rec.longitude.isEmpty());
    EXPECT_TRUE(rec.notes.isEmpty());
    EXPECT_TRUE(rec.keywords.isEmpty());
    // There is a date even without metadata, so the fallback sets picdatetime and not just the
    // text.
    ASSERT_TRUE(rec.picdatetime.has_value());
    EXPECT_EQ(*rec.picdatetime, createdOn(path));
    EXPECT_EQ(rec.datetaken, longText(createdOn(path)));
    EXPECT_TRUE(isvalidpic(path));
}

INSTANTIATE_TEST_SUITE_P(All, ReadersFormats, ::testing::ValuesIn(kFormats),
                         [](const auto &p) { return std::string(p.param.label); });

// A letter counts only on its own axis and in either case: S makes a latitude negative and W a
// longitude. W on a latitude, S on a longitude or an unknown X leaves the number positive.
TEST_F(Readers, ReferenceLettersSetTheSign)
{
    struct Case {
        const char *latRef;
        const char *lonRef;
        const char *lat;
        const char *lon;
    };
    const Case cases[] = {
        {"S", "W", "-12.5", "-3.25"}, {"s", "w", "-12.5", "-3.25"}, {"N", "E", "12.5", "3.25"},
        {"n", "e", "12.5", "3.25"},   {"X", "S", "12.5", "3.25"},  {"W", "N", "12.5", "3.25"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.latRef);
        PhotoSpec spec;
        spec.latitude = 12.5;
        spec.latitudeRef = c.latRef;
        spec.longitude = 3.25;
        spec.longitudeRef = c.lonRef;
        const QString path = make(QString("ref%1.jpg").arg(i++), spec);
        const filecoord rec = getonlygpsfromfile(path);
        EXPECT_EQ(rec.latitude, c.lat);
        EXPECT_EQ(rec.longitude, c.lon);
    }
}

TEST(CoordinateText, FormatAndSign)
{
    struct Case {
        double value;
        const char *ref;
        QChar negative;
        const char *text;
    };
    // The number is rounded to six decimals and trailing zeros are dropped, so 179.9999996 becomes
    // "180" and 1.0000004 becomes "1". The reference is trimmed and compared without case, but
    // must be a single letter: "SS" gives no sign.
    const Case cases[] = {
        {12.3456789, "S", 'S', "-12.345679"},
        {12.3456784, "N", 'S', "12.345678"},
        {12.5, " S ", 'S', "-12.5"},
        {12.5, "s", 'S', "-12.5"},
        {12.5, "\tw\n", 'W', "-12.5"},
        {12.5, "W", 'S', "12.5"},  // a west letter on a latitude gives no sign
        {12.5, "", 'S', "12.5"},
        {12.5, "SS", 'S', "12.5"},
        {45.0, "E", 'W', "45"},
        {0.0, "N", 'S', "0"},
        {179.9999996, "E", 'W', "180"},
        {1.0000004, "E", 'W', "1"},
        {0.1, "N", 'S', "0.1"},
        {1234.5, "N", 'S', "1234.5"}, // no grouping
        {100.000001, "W", 'W', "-100.000001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(coordinatetext(c.value, c.ref, c.negative), QString(c.text)) << c.value << " '" << c.ref << "'";
}

// Without its letter the hemisphere is unknown, so the latitude is dropped rather than taken as
// north. The longitude is judged separately and stays.
TEST_F(Readers, ValueWithoutItsReferenceCountsAsAbsent)
{
    PhotoSpec spec;
    spec.latitude = 48.1;
    spec.longitude = 11.5;
    spec.longitudeRef = "E";
    const QString path = make("noref.jpg", spec);
    ASSERT_TRUE(fixtures::exiftool(path, {"-GPSLatitudeRef="})); // make sure the tool set none
    const filecoord full = getgpsinfofromfile(path);
    EXPECT_TRUE(full.latitude.isEmpty());
    EXPECT_EQ(full.longitude, "11.5");
    const filecoord light = getonlygpsfromfile(path);
    EXPECT_TRUE(light.latitude.isEmpty());
    EXPECT_EQ(light.longitude, "11.5");
}

TEST_F(Readers, StoredDecimalsAreRoundedToSix)
{
    PhotoSpec spec;
    spec.latitude = 51.50735089;
    spec.latitudeRef = "N";
    spec.longitude = 0.25;
    spec.longitudeRef = "W";
    const QString path = make("round.jpg", spec);
    const filecoord rec = getonlygpsfromfile(path);
    // 51.50735089 has 89 after the sixth decimal, so the last kept digit goes up from 0 to 1.
    EXPECT_EQ(rec.latitude, "51.507351");
    EXPECT_EQ(rec.longitude, "-0.25");
}

TEST_F(Readers, NoExifDictionary)
{
    PhotoSpec spec;
    spec.userComment = "gone";
    spec.digitized = "2020:01:02 03:04:05";
    spec.keywords = {"kept"};
    // Comment and date are part of EXIF and go with it, which is why the date below is the file's
    // and not the one from 2020.
    spec.noExif = true;
    const QString path = make("noexif.jpg", spec);
    const filecoord rec = getgpsinfofromfile(path);
    EXPECT_TRUE(rec.notes.isEmpty());
    EXPECT_TRUE(rec.latitude.isEmpty());
    EXPECT_EQ(rec.keywords, "kept\n"); // IPTC survives, the tool still reads it
    ASSERT_TRUE(rec.picdatetime.has_value());
    EXPECT_EQ(*rec.picdatetime, createdOn(path));
}

TEST_F(Readers, DigitizedDateForms)
{
    struct Case {
        const char *stored;
        QDateTime expected; // invalid: the file's date
    };
    // A date without a time means midnight, dashes serve as well as colons, and a blank value
    // counts as no date.
    const Case cases[] = {
        {"2021:05:06", QDateTime(QDate(2021, 5, 6), QTime(0, 0), Qt::LocalTime)},
        {"2021-05-06 14:30:00", QDateTime(QDate(2021, 5, 6), QTime(14, 30), Qt::LocalTime)},
        {"   ", QDateTime()},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        PhotoSpec spec;
        spec.digitized = c.stored;
        const QString path = make(QString("date%1.jpg").arg(i++), spec);
        const filecoord rec = getgpsinfofromfile(path);
        ASSERT_TRUE(rec.picdatetime.has_value());
        // An invalid expected date marks the fallback. It is worked out here because the file's
        // date is known only once the file exists.
        const QDateTime want = c.expected.isValid() ? c.expected : createdOn(path);
        EXPECT_EQ(*rec.picdatetime, want);
        EXPECT_EQ(rec.datetaken, longText(want));
    }
}

TEST(SqlDateToDate, FixedPlaces)
{
    struct Case {
        const char *text;
        QDateTime expected;
    };
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    };
    // Digits are taken by their place, whatever the separators are. A short "14:3" gives minute 3,
    // "1x" gives hour 1, and fraction and zone are ignored. Month 13 of 2021 rolls over to January
    // 2022.
    const Case cases[] = {
        {"2021:05:06 14:30:00", at(2021, 5, 6, 14, 30, 0)},
        {"2021-05-06T14:30:59", at(2021, 5, 6, 14, 30, 59)},
        {"2021:05:06", at(2021, 5, 6, 0, 0, 0)},
        {"2021:05:06 14:3", at(2021, 5, 6, 14, 3, 0)},
        {"2021:05:06 14:30:00.75+02:00", at(2021, 5, 6, 14, 30, 0)},
        {"2021:13:01 00:00:00", at(2022, 1, 1, 0, 0, 0)}, // out of range rolls over
        {"2021:05:06 1x:30:00", at(2021, 5, 6, 1, 30, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sqldatetodate(c.text), c.expected) << c.text;
}

TEST_F(Readers, KeywordsKeepTheToolsLineEnd)
{
    PhotoSpec spec;
    spec.keywords = {"alpha", "beta gamma"};
    const QString path = make("kw.jpg", spec);
    // The full reader passes on the tool's output as it is, so code that shows or compares
    // keywords has to expect the final line end.
    EXPECT_EQ(getgpsinfofromfile(path).keywords, "alpha, beta gamma\n");
}

TEST_F(Readers, ToolMissingCostsOnlyTheKeywords)
{
    // Made before the application folder is switched, so that only the reading runs without the
    // tool.
    const QString path = make("tagged.jpg", tagged(Format::Jpeg));
    TestDir empty;
    appfolder::setContentsDir(empty.path());
    const filecoord rec = getgpsinfofromfile(path);
    EXPECT_TRUE(rec.keywords.isEmpty());
    EXPECT_EQ(rec.latitude, "-12.345679");
    EXPECT_EQ(rec.longitude, "45.5");
    EXPECT_EQ(rec.notes, "Harbour at dawn");
    // No has_value check is needed here: an empty optional compares unequal to a date, so the test
    // would simply fail.
    EXPECT_EQ(rec.picdatetime, QDateTime(QDate(2021, 5, 6), QTime(14, 30), Qt::LocalTime));

    // The second way to lack the tool: its folder is there but empty. The reader must still return
    // a record and not throw.
    QDir().mkpath(empty.path() + "/Resources/exiftool"); // the folder without the tool
    EXPECT_TRUE(getgpsinfofromfile(path).keywords.isEmpty());
}

TEST_F(Readers, AwkwardPaths)
{
    const QString sub = dir.path() + "/a folder with 'quotes' and \"more\"";
    ASSERT_TRUE(QDir().mkpath(sub));
    // Folder and file names are both awkward. The keywords check matters most, since it hands the
    // path to another program, where it must arrive as one argument.
    for (const QString &name : fixtures::awkwardNames(".jpg")) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fixtures::makePhoto(sub, name, tagged(Format::Jpeg));
        ASSERT_FALSE(path.isEmpty());
        const filecoord rec = getgpsinfofromfile(path);
        EXPECT_EQ(rec.latitude, "-12.345679");
        EXPECT_EQ(rec.keywords, "sea, boats\n");
        EXPECT_EQ(getonlygpsfromfile(path).latitude, "-12.345679");
        EXPECT_TRUE(isvalidpic(path));
    }
}

TEST_F(Readers, FilesThatAreNotPhotos)
{
    // Besides broken and foreign content, the list has a path that does not exist and a folder.
    // Each must end in ReadError, so a caller can tell "no photo" from "a photo without metadata".
    const QString cases[] = {
        fixtures::makeDamagedJpeg(dir.path(), "damaged.jpg"),
        fixtures::makeTruncatedJpeg(dir.path(), "cut.jpg", 20),
        fixtures::makeEmptyFile(dir.path(), "empty.jpg"),
        fixtures::makeTextFile(dir.path(), "words.jpg"),
        dir.file("missing.jpg"),
        dir.path(),
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        // Catches a helper that failed to make its file; an empty path would be refused as well
        // and hide that.
        ASSERT_FALSE(path.isEmpty());
        EXPECT_FALSE(isvalidpic(path));
        EXPECT_THROW(getgpsinfofromfile(path), ReadError);
        EXPECT_THROW(getonlygpsfromfile(path), ReadError);
    }
}

TEST_F(Readers, PhotoWithOnlyAStoredThumbnailTestIsValid)
{
    PhotoSpec spec;
    spec.size = QSize(1200, 800);
    spec.exifThumbnail = true;
    spec.latitude = 1;
    spec.latitudeRef = "N";
    const QString path = make("thumb.jpg", spec);
    EXPECT_TRUE(isvalidpic(path));
    // Bare JPEG XL codestreams hold no metadata but are photos.
    PhotoSpec bare;
    bare.format = Format::JxlBare;
    const QString jxl = make("bare.jxl", bare);
    EXPECT_TRUE(isvalidpic(jxl));
    // Must not throw: missing metadata is no error for a real photo, so the coordinates stay empty
    // and the file's date is used.
    const filecoord rec = getgpsinfofromfile(jxl);
    EXPECT_TRUE(rec.latitude.isEmpty());
    EXPECT_EQ(*rec.picdatetime, createdOn(jxl));
}

// The user comment as other readers take it: UTF-16 of either byte order
// with any character, and ending at its first NUL.
TEST_F(Readers, UserCommentEncodings)
{
    // The first value is given its length, 5 + 4 + 4 = 13 bytes. Without it the array would end at
    // the first NUL, JUNK would never be stored, and the case would prove nothing.
    const struct {
        const char *what;
        QByteArray stored; // the value after its character code, as the tool is given it
        QString shown;
    } cases[] = {
        {"text ending at a NUL", QByteArray("Hello\0\0\0\0JUNK", 13), "Hello"},
        {"emoji", QString::fromUtf8("smile 😀 done").toUtf8(), QString::fromUtf8("smile 😀 done")},
        {"other scripts", QString::fromUtf8("Москва 東京 👍🏽").toUtf8(), QString::fromUtf8("Москва 東京 👍🏽")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both orders are tried because they decide how the two bytes of each UTF-16 unit are
        // stored.
        for (const char *order : {"II", "MM"}) { // the EXIF block's byte order
            SCOPED_TRACE(order);
            const QString p = make("c.jpg", PhotoSpec{});
            const QString value = dir.file("value.bin");
            QFile f(value);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.stored);
            // Closing writes out the buffered bytes; the tool reads this file next.
            f.close();
            // The comment is handed over in a file because a command-line argument cannot contain
            // a NUL.
            ASSERT_TRUE(fixtures::exiftool(p, {QString("-ExifByteOrder#=") + order, "-UserComment<=" + value}));
            // Makes sure the byte order really took hold; otherwise both rounds could test the
            // same one.
            ASSERT_EQ(chomp(toolread(p, "-ExifByteOrder#")), order);
            EXPECT_EQ(getgpsinfofromfile(p).notes, c.shown);
        }
    }
}
