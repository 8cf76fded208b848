/*
 * Checks the way from a batch snapshot to a changed photo: building the tool's argument list,
 * running the tool, and judging the result. The plain tests start from sydney(), switch groups on
 * and mostly compare whole lists, so order counts as much as content. The fixture tests run
 * updatenotesnonstore() against scripted tools, then look at the recorded arguments, the outcome
 * and the photo's bytes. The bundle identifier tests belong here because a write also makes the
 * folder named after that identifier, even when the tool is missing.
 */
#include "engine/bundleid.h"
#include "engine/writer.h"
#include "test_batch_support.h"

#include <QFileInfo>
#include <QTextStream>

using namespace tavelin;

namespace {

// Fills in the values but switches no group on, so each test has to set the kapply flags it needs.
// The negative latitude and positive longitude lead to the references S and E, and the time
// 00:07:00 shows whether zeros are padded.
BatchSnapshot sydney()
{
    BatchSnapshot s;
    s.klang = "-33.8688";
    s.klong = "151.2093";
    s.kplace = "Opera House";
    s.kaddress = "Bennelong Point";
    s.kcountry = "Australia";
    s.knotes = "Evening";
    s.kkeywords = "harbour";
    s.ktakenondate = QDateTime(QDate(2021, 3, 5), QTime(0, 7, 0));
    return s;
}

// Already absolute, so it comes back unchanged as the first element. The space in it shows that
// paths are passed without quoting or escaping.
const QString kPhoto = "/photos/a b.jpg";

} // namespace

TEST(WriteVector, EveryCombinationOfTheFourGroups)
{
    // The two references come after the place fields, not beside their numbers. The latitude keeps
    // its minus sign although the reference S says the same.
    const QStringList coords{"-GPSLatitude=-33.8688",
                             "-GPSLongitude=151.2093",
                             "-XMP-iptcCore:Location=Opera House",
                             "-XMP-iptcCore:CreatorAddress=Bennelong Point",
                             "-XMP-iptcCore:CreatorCountry=Australia",
                             "-GPSLatitudeRef=S",
                             "-GPSLongitudeRef=E"};
    const QStringList notes{"-UserComment=Evening", "-Description=Evening", "-ImageDescription=Evening"};
    const QStringList date{"-time:all=", "-alldates=2021:03:05 00:07:00"};
    // The option and its value are two separate elements. Both they and the character set tag come
    // before the keywords, which are then written as UTF-8.
    const QStringList keywords{"-charset", "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8", "-Keywords=harbour"};
    // Each bit switches one group, so 0 to 15 covers all combinations. Mask 5, for example, sets
    // coordinates and date: the photo, 7 coordinate elements, 2 date elements and the closing
    // option, 11 in all.
    for (int mask = 0; mask < 16; ++mask) {
        BatchSnapshot s = sydney();
        s.kapplycoords = mask & 1;
        s.kapplynotes = mask & 2;
        s.kapplytakenondate = mask & 4;
        s.kapplykeywords = mask & 8;
        // The dates options do not touch the vector.
        s.keepdates = mask & 1;
        s.kchangefiledatetoexif = mask & 2;
        // The groups are appended in a fixed order between the photo and the closing option,
        // whichever of them are on.
        QStringList expected{kPhoto};
        if (s.kapplycoords)
            expected += coords;
        if (s.kapplynotes)
            expected += notes;
        if (s.kapplytakenondate)
            expected += date;
        if (s.kapplykeywords)
            expected += keywords;
        expected << "-overwrite_original_in_place";
        EXPECT_EQ(buildwritevector(s, kPhoto), expected) << "mask " << mask;
    }
    BatchSnapshot off = sydney();
    EXPECT_EQ(buildwritevector(off, kPhoto), (QStringList{kPhoto, "-overwrite_original_in_place"}));
}

TEST(WriteVector, RelativePathBecomesAbsolute)
{
    EXPECT_EQ(buildwritevector(sydney(), "-x.jpg").first(), QDir::current().absoluteFilePath("-x.jpg"));
}

TEST(WriteVector, CoordinateDerivations)
{
    struct Case {
        QString lat, lon;
        QStringList position; // lat, long, lat ref, long ref; empty: no position written
    };
    // Numbers are written in plain decimal form, without outer spaces, plus sign or exponent: "
    // +45 " becomes 45 and 1e-7 becomes 0.0000001. Negative zero loses its sign and so counts as N
    // or E. The value -4.9e-324 is the smallest double, whose shortest digits are 5e-324, hence
    // 323 zeros and a 5. One unusable half drops the whole position, as the row with an empty
    // latitude and 10 shows.
    const QList<Case> cases{
        {"-33.8688", "151.2093", {"-33.8688", "151.2093", "S", "E"}},
        {"0", "0", {"0", "0", "N", "E"}},
        {"-0", "-0.0", {"0", "0", "N", "E"}},
        {"12.5", "-0.1", {"12.5", "-0.1", "N", "W"}},
        {" +45 ", "-180", {"45", "-180", "N", "W"}},
        {"90", "180", {"90", "180", "N", "E"}},
        {"-90", "-179.999999", {"-90", "-179.999999", "S", "W"}},
        {"0.0000001", "1e-7", {"0.0000001", "0.0000001", "N", "E"}},
        {"48.85837009", "2.29448135", {"48.85837009", "2.29448135", "N", "E"}},
        // A tiny value typed with an exponent is still written whole, never cut off.
        {"1e-70", "-4.9e-324", {"0." + QString(69, '0') + "1", "-0." + QString(323, '0') + "5", "N", "W"}},
        // Never invented: empty, not a number or out of range writes no position.
        {"", "", {}},
        {"abc", "10", {}},
        {"12abc", "10", {}},
        {"91", "10", {}},
        {"10", "180.5", {}},
        {"", "10", {}},
        {"nan", "inf", {}},
    };
    for (const Case &c : cases) {
        BatchSnapshot s = sydney();
        s.kapplycoords = true;
        s.klang = c.lat;
        s.klong = c.lon;
        QStringList expected{kPhoto};
        if (!c.position.isEmpty())
            expected << "-GPSLatitude=" + c.position[0] << "-GPSLongitude=" + c.position[1];
        expected << "-XMP-iptcCore:Location=Opera House" << "-XMP-iptcCore:CreatorAddress=Bennelong Point"
                 << "-XMP-iptcCore:CreatorCountry=Australia";
        // Without a usable position four elements disappear, the two numbers here and the two
        // references, while the three place fields are still written.
        if (!c.position.isEmpty())
            expected << "-GPSLatitudeRef=" + c.position[2] << "-GPSLongitudeRef=" + c.position[3];
        expected << "-overwrite_original_in_place";
        EXPECT_EQ(buildwritevector(s, kPhoto), expected) << c.lat.toStdString() << " / " << c.lon.toStdString();
    }
}

TEST(WriteVector, ValidationNamesTheField)
{
    struct Case {
        QString lat, lon, message;
    };
    const QString lat = "The Latitude must be a number from -90 to 90.";
    const QString lon = "The Longitude must be a number from -180 to 180.";
    // Two blank fields are accepted, as no position is then meant, but a single blank one is
    // reported by its own name. Both limits themselves are allowed. Text that is only partly a
    // number fails, as do nan, a value too large for a double (1e400) and a decimal comma.
    const QList<Case> cases{
        {"-33.8688", "151.2093", ""}, {"", "", ""},     {"  ", "\t", ""},       {"90", "-180", ""},
        {"abc", "10", lat},           {"12abc", "10", lat}, {"90.0001", "0", lat}, {"", "10", lat},
        {"nan", "0", lat},            {"1e400", "0", lat},  {"10", "", lon},        {"10", "-180.01", lon},
        {"10", "1,5", lon},           {"10", "east", lon},
    };
    for (const Case &c : cases) {
        BatchSnapshot s;
        s.kapplycoords = true;
        s.klang = c.lat;
        s.klong = c.lon;
        EXPECT_EQ(validatecoordinates(s), c.message) << c.lat.toStdString() << " / " << c.lon.toStdString();
        // The same bad text raises no message once the group is off, since it would not be
        // written.
        s.kapplycoords = false;
        EXPECT_EQ(validatecoordinates(s), QString()) << "group off";
    }
}

TEST(WriteVector, EmptyPlaceFieldsGiveBareAssignments)
{
    BatchSnapshot s = sydney();
    s.kapplycoords = true;
    // An empty field still gives its assignment, with nothing after the equals sign, which tells
    // the tool to delete the tag. Leaving the element out would keep the old value in the photo.
    s.kplace = s.kaddress = s.kcountry = "";
    const QStringList v = buildwritevector(s, kPhoto);
    EXPECT_TRUE(v.contains("-XMP-iptcCore:Location="));
    EXPECT_TRUE(v.contains("-XMP-iptcCore:CreatorAddress="));
    EXPECT_TRUE(v.contains("-XMP-iptcCore:CreatorCountry="));
}

TEST(WriteVector, DateText)
{
    EXPECT_EQ(datetext(QDateTime(QDate(2021, 3, 5), QTime(0, 7, 0))), "2021:03:05 00:07:00");
    EXPECT_EQ(datetext(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))), "1999:12:31 23:59:59");
    // The 999 milliseconds neither appear in the text nor round the seconds up to 04.
    EXPECT_EQ(datetext(takenondate(QDate(2024, 2, 29), QTime(9, 5, 3, 999))), "2024:02:29 09:05:03");
    BatchSnapshot s = sydney();
    s.kapplytakenondate = true;
    const QStringList v = buildwritevector(s, kPhoto);
    // The clearing assignment must come directly before the new date; in the opposite order it
    // would wipe out the date just set. Should it be the last element, value() gives an empty
    // string and the comparison fails without an index error.
    const qsizetype at = v.indexOf("-time:all=");
    ASSERT_GE(at, 0);
    EXPECT_EQ(v.value(at + 1), "-alldates=2021:03:05 00:07:00");
}

TEST(WriteVector, PadThis)
{
    // Only a single character gets a zero in front; longer text and empty text pass through
    // unchanged.
    EXPECT_EQ(padthis("7"), "07");
    EXPECT_EQ(padthis("0"), "00");
    EXPECT_EQ(padthis("12"), "12");
    EXPECT_EQ(padthis("2021"), "2021");
    EXPECT_EQ(padthis(""), "");
}

TEST(WriteVector, QuotationMarks)
{
    // Curly single marks, the low single mark and the backtick all become the straight apostrophe.
    EXPECT_EQ(santitext(QString::fromUtf8("it\u2018s \u2019x\u2019 \u201alow `grave`")), "it's 'x' 'low 'grave'");
    // Double quotation marks are written as typed, with no backslash added.
    const QString doubles = QString::fromUtf8("say \"hi\" \u201cso\u201d \u201elow\u201c back\\slash");
    EXPECT_EQ(santitext(doubles), doubles);
    // The acute accent (U+00B4) resembles an apostrophe but is kept, as are letters outside Latin
    // script.
    const QString other = QString::fromUtf8("Zürich – ½ 東京 ' \u00b4");
    EXPECT_EQ(santitext(other), other);

    BatchSnapshot s = sydney();
    s.kapplycoords = s.kapplynotes = s.kapplykeywords = true;
    // Carries two changes at once: the outer spaces are trimmed and the single marks straightened,
    // while the double marks stay.
    s.knotes = QString::fromUtf8("  He said \"it\u2019s `fine`\"  ");
    s.kplace = QString::fromUtf8("\u2018Q\u2019 \"Bar\"");
    s.kkeywords = "one\ntwo\r\nthree";
    const QStringList v = buildwritevector(s, kPhoto);
    EXPECT_TRUE(v.contains("-UserComment=He said \"it's 'fine'\"")) << v.join('|').toStdString();
    EXPECT_TRUE(v.contains("-XMP-iptcCore:Location='Q' \"Bar\""));
    // Several lines of keywords travel in one element.
    EXPECT_EQ(v.filter("-Keywords=").size(), 1);
    EXPECT_TRUE(v.contains("-Keywords=one\ntwo\r\nthree"));
}

// ---- bundle identifier and folder ----

class BundleId : public ToolFolder {
protected:
    // Each call replaces the earlier text. The file is closed when f goes out of scope, so the
    // content is on hand for the getbundleid() call that follows.
    void writePlist(const QByteArray &text)
    {
        QFile f(dir.file("Contents/Info.plist"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(BundleId, EdgeCases)
{
    EXPECT_EQ(getbundleid(), "Not Found"); // no file

    struct Case {
        QByteArray plist;
        QString id;
    };
    // The key is matched without regard to case and the value is taken from the line after it,
    // with tabs and line ends removed. The first key wins. The wrapper's characters are not
    // checked, as the row with square brackets shows; only its size matters. An opening of 8 and a
    // closing of 9 characters need 17, so "<string/>" with 9 holds no value and gives empty text,
    // which is distinct from "Not Found".
    const QList<Case> cases{
        {"<dict>\n<key>CFBundleIdentifier</key>\n<string>org.example.one</string>\n</dict>\n", "org.example.one"},
        {"\t\t<KEY>cfbundleidentifier</KEY>  \r\n\t\t<string>org.example.tabs</string>\r\n", "org.example.tabs"},
        {"<key>CFBundleName</key>\n<string>X</string>\n</dict>\n", "Not Found"},
        {"<key>CFBundleIdentifier</key>", "Not Found"},        // key on the last line, no newline
        {"<key>CFBundleIdentifier</key>\n", "Not Found"},      // nothing after the key line
        {"<key>CFBundleIdentifier</key>\n<string/>\n", ""},    // too short to hold a value
        {"<key>CFBundleIdentifier</key>\n<string>a</string>\n<key>CFBundleIdentifier</key>\n<string>b</string>\n",
         "a"},
        {"<key>CFBundleIdentifier</key>\n[string]Zürich.id[/string]\n", QString::fromUtf8("Zürich.id")},
        {"", "Not Found"},
    };
    for (const Case &c : cases) {
        writePlist(c.plist);
        EXPECT_EQ(getbundleid(), c.id) << c.plist.toStdString();
    }
}

TEST_F(BundleId, UnreadablePlistIsNotFound)
{
    QDir().mkpath(dir.file("Contents/Info.plist")); // a folder cannot be read as a file
    EXPECT_EQ(getbundleid(), "Not Found");
}

TEST_F(BundleId, BuildPlistGivesTheConfiguredIdentifier)
{
    // Ties the property list to the configured identifier, so a change to one has to be made in
    // the other as well.
    useRealTool();
    EXPECT_EQ(getbundleid(), config::bundleIdentifier());
}

TEST_F(BundleId, FolderMadeInTheDataFolder)
{
    writePlist("<key>CFBundleIdentifier</key>\n<string>org.example.app</string>\n");
    const QString folder = ensurebundlefolder();
    EXPECT_EQ(folder, dataDir() + "/org.example.app");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A second call must accept the existing folder and return the same path, because every write
    // asks for it again.
    EXPECT_EQ(ensurebundlefolder(), folder); // already there
    EXPECT_TRUE(QDir(folder).isEmpty());

    // Used as it stands, this identifier would lead out of the data folder, so the fallback name
    // takes its place.
    writePlist("<key>CFBundleIdentifier</key>\n<string>../../escape</string>\n");
    EXPECT_EQ(ensurebundlefolder(), dataDir() + "/Not Found");

    writePlist("<key>CFBundleIdentifier</key>\n<string>blocked</string>\n");
    // A plain file already has the folder's name, so the folder cannot be made. That raises an
    // error instead of returning a path that cannot be used.
    QFile blocker(dataDir() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(ensurebundlefolder(), WriterError);
}

// ---- one photo through a stand-in tool ----

class Writer : public ToolFolder {};

TEST_F(Writer, ValuesReachTheToolAsTyped)
{
    installRecordingTool();
    const QString photo = makePhoto(QString::fromUtf8("it's \"ü\" photo.jpg"));
    BatchSnapshot s = sydney();
    s.kapplycoords = s.kapplynotes = s.kapplykeywords = s.kapplytakenondate = true;
    // 9990 letters plus the ten characters of the tail give exactly 10000. The tail puts the
    // awkward ones last, so both a cut and a wrong replacement would show.
    const QString longText = QString(9990, QChar('n')) + QString::fromUtf8("ü\"\n`\u2019xyzwv");
    ASSERT_EQ(longText.size(), 10000);
    s.knotes = longText;
    s.kaddress = QString::fromUtf8("1 \"Quai\" d’Orsay\nParis");
    const WriteOutcome w = updatenotesnonstore(s, 0, photo);
    EXPECT_TRUE(w.written) << w.reason.toStdString();
    const QStringList args = recordedArgs(QFileInfo(photo).fileName());
    // What the tool received equals the built list element by element, so nothing between the two
    // quotes, splits or shortens a value.
    EXPECT_EQ(args, buildwritevector(s, photo));
    QString expectedNotes = longText;
    expectedNotes.replace('`', '\'').replace(QChar(0x2019), '\'');
    EXPECT_TRUE(args.contains("-UserComment=" + expectedNotes));
    EXPECT_TRUE(args.contains(QString::fromUtf8("-XMP-iptcCore:CreatorAddress=1 \"Quai\" d'Orsay\nParis")));
    EXPECT_TRUE(QFileInfo(dataDir() + "/Not Found").isDir()); // no Info.plist here
}

TEST_F(Writer, FailuresAreNotSuccess)
{
    const QString photo = makePhoto("a.jpg");
    BatchSnapshot s = sydney();
    s.kapplynotes = true;

    // Missing tool: not written, bundle folder made all the same.
    WriteOutcome w = updatenotesnonstore(s, 0, photo);
    EXPECT_FALSE(w.written);
    EXPECT_EQ(w.reason, "the metadata tool is missing");
    EXPECT_TRUE(QFileInfo(dataDir() + "/Not Found").isDir());

    // The tool's line is turned into a reason for the user, while details keeps the original
    // wording and adds that the photo is unchanged.
    installTool("echo 'Error: Not a valid JPG - x' >&2\nexit 1\n");
    w = updatenotesnonstore(s, 0, photo);
    EXPECT_FALSE(w.written);
    EXPECT_EQ(w.reason, "the file is damaged or of a kind the tool cannot write");
    EXPECT_EQ(w.details, "Error: Not a valid JPG - x\nThe photo was not changed.");

    installTool("echo 'Error: cannot write' >&2\nexit 0\n"); // an error line counts even with status 0
    EXPECT_FALSE(updatenotesnonstore(s, 0, photo).written);

    // This line has no colon after "Error", unlike the ones above. Only the presence of a reason
    // is checked, not its wording.
    installTool("echo 'Error opening file for writing' >&2\nexit 1\n");
    w = updatenotesnonstore(s, 0, photo);
    EXPECT_FALSE(w.written);
    EXPECT_FALSE(w.reason.isEmpty());

    // A warning that concerns no written value does not spoil the result, and neither does the
    // lack of a printed file count.
    installTool("echo 'Warning: minor' >&2\nexit 0\n");
    EXPECT_TRUE(updatenotesnonstore(s, 0, photo).written);

    // With exec the shell is replaced by sleep, so ending the tool ends the sleeping process too
    // and leaves no child behind.
    installTool("exec sleep 30\n");
    w = updatenotesnonstore(s, 0, photo, std::chrono::milliseconds(300));
    EXPECT_FALSE(w.written);
    EXPECT_EQ(w.reason, "the metadata tool did not finish in time");

    // Present but cannot be started.
    QFile::setPermissions(toolPath(), QFile::ReadOwner | QFile::WriteOwner);
    // A tool that is there but will not start raises an error, whereas a missing one is returned
    // as an ordinary failed outcome.
    EXPECT_THROW(updatenotesnonstore(s, 0, photo), ToolError);
}

// The tool copies its finished file over the photo in place; a run ended in the
// middle of that (time limit, a write error) leaves a half-written photo and its
// temporary file. The photo must come back as it was, and the leftover must not
// block the next write of the same photo.
TEST_F(Writer, PhotoSurvivesAToolEndedMidWrite)
{
    const QString photo = makePhoto("mid.jpg");
    const QByteArray before = bytes(photo);
    // Comparing with an empty copy would prove nothing about a restored photo.
    ASSERT_FALSE(before.isEmpty());
    BatchSnapshot s = sydney();
    s.kapplynotes = true;

    struct Case {
        const char *what;
        QByteArray script;
        std::chrono::milliseconds limit;
    };
    // The two scripts damage the photo in different ways. The first overwrites its first 7 bytes
    // and keeps the length, leaves a temporary file and hangs until it is stopped; its limit must
    // give the script time to do this. The second truncates the photo to those 7 bytes and fails
    // by itself, so restoring has to bring back the length as well.
    const Case cases[] = {
        {"killed at its time limit",
         "printf 'x' > \"$1_exiftool_tmp\"\nprintf 'DAMAGED' | dd of=\"$1\" conv=notrunc 2>/dev/null\nexec sleep 30\n",
         std::chrono::milliseconds(400)},
        {"a write error part way",
         "printf 'DAMAGED' > \"$1\"\necho \"Warning: Couldn't overwrite in place - $1\" >&2\n"
         "echo 'Error: write failed' >&2\nexit 1\n",
         std::chrono::seconds(20)},
    };
    // Both cases use the same photo, so the second also depends on the first having been put back
    // properly.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        installTool(c.script);
        const WriteOutcome w = updatenotesnonstore(s, 0, photo, c.limit);
        EXPECT_FALSE(w.written);
        EXPECT_EQ(bytes(photo), before);
        EXPECT_FALSE(QFileInfo::exists(photo + "_exiftool_tmp"));
    }

    // A temporary file that was there before the run is not ours to remove.
    QFile other(photo + "_exiftool_tmp");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    installTool("echo 'Error: Temporary file already exists' >&2\nexit 1\n");
    EXPECT_FALSE(updatenotesnonstore(s, 0, photo).written);
    EXPECT_EQ(bytes(photo + "_exiftool_tmp"), QByteArray("someone else's"));
    EXPECT_EQ(bytes(photo), before);
}

// How one finished run is judged: the photo counts as written only when the
// tool wrote it and said nothing changed or dropped a value.
TEST(JudgeWrite, CountsWarningsAndErrors)
{
    // Three kinds of request, which the same tool result can turn into different verdicts: one
    // that sets a value, one that only clears, and one with nothing between the path and the
    // closing option.
    const QStringList values{"/p/a.jpg", "-UserComment=x", "-Keywords=", "-overwrite_original_in_place"};
    const QStringList erases{"/p/a.jpg", "-Keywords=", "-overwrite_original_in_place"};
    const QStringList nothing{"/p/a.jpg", "-overwrite_original_in_place"};
    // The results are filled in field order: time limit reached, exit status, errors, warnings,
    // number of files updated, and one further count. A count of -1 means the tool printed none.
    // No file updated is a failure when a value was to be set, but a success when there was only
    // something to erase. Truncation matters when it hits a value being written, not when it
    // describes data the file already held.
    const struct {
        const char *what;
        QStringList args;
        ToolWriteResult result;
        bool written;
        const char *reason;
    } cases[] = {
        {"written", values, {false, 0, {}, {}, 1, -1}, true, ""},
        {"a harmless warning", values, {false, 0, {}, {"Warning: [minor] Fixed incorrect URI for xmlns:MicrosoftPhoto"}, 1, -1},
         true, ""},
        {"a warning about what the file held", values,
         {false, 0, {}, {"Warning: [minor] ThumbnailImage runs outside EXIF data by 199 bytes (truncated) - /p/a.jpg"}, 1, -1},
         true, ""},
        {"the tool's words, not the path's", {"/p/Sorry, padded coats/a.png", "-Keywords=x", "-overwrite_original_in_place"},
         {false, 0, {}, {"Warning: Creating non-standard IPTC in PNG - /p/Sorry, padded coats/a.png"}, 1, -1}, true, ""},
        {"notes too large for the file", values,
         {false, 0, {}, {"Warning: [minor] Writing large value for ImageDescription - a.jpg"}, 1, -1}, false,
         "a value is longer than the photo can hold"},
        {"a keyword cut", values, {false, 0, {}, {"Warning: [Minor] IPTC:Keywords exceeds length limit (truncated)"}, 1, -1},
         false, "a value is longer than the photo can hold"},
        {"letters lost", values, {false, 0, {}, {"Warning: Some character(s) could not be encoded in Latin - a.jpg"}, 1, -1},
         false, "a value has letters the photo's text encoding cannot hold"},
        {"a value not taken", values, {false, 0, {}, {"Warning: Error converting value for GPS:GPSLatitude (ValueConvInv)"}, 1, -1},
         false, "the metadata tool reported a problem"},
        {"nothing written", values, {false, 0, {}, {}, 0, 1}, false, "the metadata tool wrote nothing into it"},
        {"nothing to erase", erases, {false, 0, {}, {}, 0, 1}, true, ""},
        {"nothing asked", nothing, {false, 0, {}, {}, -1, -1}, true, ""},
        {"no count printed", values, {false, 0, {}, {}, -1, -1}, true, ""},
        {"locked", values, {false, 1, {"Error opening file for update - a.jpg"}, {}, 0, -1}, false,
         "the file cannot be changed (read-only, locked, or the disk is full)"},
        {"status alone", values, {false, 2, {}, {}, -1, -1}, false, "the metadata tool failed (status 2)"},
        {"timed out", values, {true, -1, {}, {}, -1, -1}, false, "the metadata tool did not finish in time"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WriteOutcome o = judgewrite(c.result, c.args);
        EXPECT_EQ(o.written, c.written);
        // Written and changed differ: "nothing to erase" succeeds with 0 files updated, so it is
        // written but not changed. With no count printed the value is -1, which is not 0, and the
        // photo is taken as changed. More than two arguments means that something was asked for.
        EXPECT_EQ(o.changed, c.written && c.args.size() > 2 && c.result.updated != 0);
        EXPECT_EQ(o.reason, QString::fromUtf8(c.reason));
        for (const QString &line : c.result.errors + c.result.warnings)
            EXPECT_TRUE(o.details.contains(line)); // the tool's own words stay at hand
    }
}

// Which files the tool keeps IPTC keywords in, by their first bytes.
TEST_F(Writer, KeywordsOnlyWhereTheToolKeepsThem)
{
    // The lengths are given because several heads contain zero bytes, at which a plain string
    // would end. The literals before "ftyp" are split because f is a hexadecimal digit and would
    // otherwise be read as part of \x18.
    const struct {
        const char *name;
        QByteArray head;
        bool keeps;
    } cases[] = {
        {"a.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4), true},
        {"a.png", QByteArray("\x89PNG\r\n\x1a\n", 8), true},
        {"a.tif", QByteArray("II*\0", 4), true},
        {"a.nef", QByteArray("MM\0*", 4), true},
        {"a.orf", QByteArray("IIRO", 4), true},
        {"a.rw2", QByteArray("IIU\0", 4), true},
        {"a.cr3", QByteArray("\0\0\0\x18" "ftypcrx ", 12), false},
        {"a.heic", QByteArray("\0\0\0\x18" "ftypheic", 12), false},
        {"a.raf", QByteArray("FUJIFILMCCD-RAW ", 16), false},
        {"a.mrw", QByteArray("\0MRM", 4), false},
        {"a.jxl", QByteArray("\xFF\x0A", 2), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = photoDir() + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Zero bytes follow the head so that the file is longer than its signature; the two bytes
        // of a.jxl become 66.
        f.write(c.head + QByteArray(64, '\0'));
        f.close();
        EXPECT_EQ(photofacts(path).keepsKeywords, c.keeps);
    }
}

// The keywords as the field holds them, and what a photo can hold.
TEST(Keywords, SplitAndChecked)
{
    // Only commas separate. Five commas give six pieces, two of them empty, which leaves four
    // keywords after trimming. A line break stays inside its keyword.
    EXPECT_EQ(splitkeywords(QString::fromUtf8(" Москва ,東京,, sea, boats ,")),
              (QStringList{QString::fromUtf8("Москва"), QString::fromUtf8("東京"), "sea", "boats"}));
    EXPECT_EQ(splitkeywords("one\nline, two"), (QStringList{"one\nline", "two"}));
    EXPECT_TRUE(splitkeywords(" , ").isEmpty());

    // By default a photo keeps keywords and stores them as UTF-8, so jpeg needs no changes and the
    // other two each differ in one field.
    PhotoFacts jpeg, heic, latin;
    heic.keepsKeywords = false;
    latin.iptc = ImageSource::IptcText::Legacy;
    // An empty answer means no problem. The limit is 64 bytes in the photo's own encoding, not 64
    // characters: é takes two bytes in UTF-8, so 32 of them and one letter make 65, while the
    // legacy encoding holds 64 of them.
    EXPECT_EQ(keywordproblem({QString(64, 'a')}, jpeg), "");
    EXPECT_NE(keywordproblem({QString(65, 'a')}, jpeg), "");
    EXPECT_NE(keywordproblem({QString(32, QChar(0x00E9)) + "a"}, jpeg), ""); // 65 bytes of UTF-8
    EXPECT_EQ(keywordproblem({QString(64, QChar(0x00E9))}, latin), "");    // 64 bytes of Latin-1
    // The euro sign and these quotation marks are missing from ISO 8859-1 but present in
    // Windows-1252, so the check must allow the wider set.
    EXPECT_EQ(keywordproblem({QString::fromUtf8("€uro ‚quote‘")}, latin), "");
    EXPECT_NE(keywordproblem({QString::fromUtf8("Москва")}, latin), "");
    EXPECT_EQ(keywordproblem({"sea"}, heic), "this type of photo keeps no keywords");
    EXPECT_EQ(keywordproblem({}, heic), "");

    BatchSnapshot s;
    s.kapplykeywords = true;
    s.kkeywords = "a, b";
    // Each keyword gets its own element. The character set elements are absent here because the
    // photo keeps its legacy encoding.
    EXPECT_EQ(buildwritevector(s, kPhoto, latin),
              (QStringList{kPhoto, "-Keywords=a", "-Keywords=b", "-overwrite_original_in_place"}));
    s.kkeywords = "";
    // An empty field clears the keywords with one bare assignment and needs no character set. A
    // photo that keeps no keywords gets no element at all, not even the clearing one.
    EXPECT_EQ(buildwritevector(s, kPhoto, jpeg), (QStringList{kPhoto, "-Keywords=", "-overwrite_original_in_place"}));
    EXPECT_EQ(buildwritevector(s, kPhoto, heic), (QStringList{kPhoto, "-overwrite_original_in_place"}));
}

// A field the program emptied because a service failed is left out, so its
// tag stays as each photo has it.
TEST(WriteVector, WithheldPlaceFieldsAreLeftOut)
{
    BatchSnapshot s = sydney();
    s.kapplycoords = true;
    // Unlike an empty field, which deletes its tag, a withheld one adds no element. The address is
    // still allowed, so five of the seven coordinate elements remain.
    s.kwriteplace = s.kwritecountry = false;
    EXPECT_EQ(buildwritevector(s, kPhoto),
              (QStringList{kPhoto, "-GPSLatitude=-33.8688", "-GPSLongitude=151.2093",
                           "-XMP-iptcCore:CreatorAddress=Bennelong Point", "-GPSLatitudeRef=S", "-GPSLongitudeRef=E",
                           "-overwrite_original_in_place"}));
}
