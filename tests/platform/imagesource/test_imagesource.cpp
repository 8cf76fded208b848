/*
 * Checks ImageSource against photos written into a temporary folder: which properties it reads,
 * which pixels a full decode gives, and how thumbnails are picked and turned. A test fills a
 * PhotoSpec, has the fixtures write the file, opens it and compares the answers with the spec. The
 * parameterised tests repeat this for each row of a format table; the others deal with single
 * formats, unusable files, orientation, threads and the stop flag of the decoders. The test of
 * library loading also depends on what has run before it in the same process.
 */
#include "platform/imagesource/imagesource.h"

#include "platform/imagesource/decoders.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tavelin;
using fixtures::Format;
using fixtures::PhotoSpec;

namespace {

struct FormatCase {
    const char *label;
    Format format;
    const char *suffix;
    ImageSource::Kind kind;
};

// HEIC and AVIF files report one shared kind, Heif, so the kind alone does not tell which of the
// two was opened. A row added here runs through all parameterised tests.
const FormatCase kFormats[] = {
    {"jpeg", Format::Jpeg, ".jpg", ImageSource::Kind::Jpeg},
    {"png", Format::Png, ".png", ImageSource::Kind::Png},
    {"tiff", Format::Tiff, ".tif", ImageSource::Kind::Tiff},
    {"heic", Format::Heic, ".heic", ImageSource::Kind::Heif},
    {"avif", Format::Avif, ".avif", ImageSource::Kind::Heif},
    {"jxl", Format::Jxl, ".jxl", ImageSource::Kind::Jxl},
};

class ImageSourceFormats : public ::testing::TestWithParam<FormatCase> {};

// Is the picture's top-left corner the white marker block of the fixture?
bool whiteAt(const QImage &img, int x, int y)
{
    // The limit of 200 rather than 255 leaves room for the colour shifts of lossy formats. A point
    // outside the picture gives an invalid colour with zero channels, so a wrong size also reads
    // as not white.
    const QColor c = img.pixelColor(x, y);
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

} // namespace

TEST_P(ImageSourceFormats, PropertiesAndPixels)
{
    const FormatCase fc = GetParam();
    TestDir dir;
    PhotoSpec spec;
    spec.format = fc.format;
    spec.size = QSize(96, 64);
    // The south and west positions are given as positive numbers with a reference letter. The
    // checks below expect the same split back: the value keeps its positive sign and the letter
    // carries the direction.
    spec.latitude = 12.3456789;
    spec.latitudeRef = "S";
    spec.longitude = 45.5;
    spec.longitudeRef = "W";
    spec.userComment = "Harbour at dawn";
    spec.digitized = "2021:05:06 14:30:00";
    const QString path = fixtures::makePhoto(dir.path(), QString("photo") + fc.suffix, spec);
    ASSERT_FALSE(path.isEmpty());

    const std::optional<ImageSource> src = ImageSource::open(path);
    ASSERT_TRUE(src.has_value());
    EXPECT_EQ(src->kind(), fc.kind);
    EXPECT_TRUE(src->hasGps());
    EXPECT_TRUE(src->hasExif());
    ASSERT_TRUE(src->latitude().value.has_value());
    // EXIF holds degrees, minutes and seconds as fractions. 12.3456789 is 12° 20' 44.44404", which
    // may be rounded when stored, so 1e-7 degrees (about a centimetre) is allowed; 45.5 is 45° 30'
    // 0" and gets the tighter limit below.
    EXPECT_NEAR(*src->latitude().value, 12.3456789, 1e-7);
    EXPECT_EQ(src->latitude().reference, QString("S"));
    ASSERT_TRUE(src->longitude().value.has_value());
    EXPECT_NEAR(*src->longitude().value, 45.5, 1e-9);
    EXPECT_EQ(src->longitude().reference, QString("W"));
    EXPECT_EQ(src->userComment(), QString("Harbour at dawn"));
    EXPECT_EQ(src->dateTimeDigitized(), QString("2021:05:06 14:30:00"));
    EXPECT_EQ(src->orientation(), 1);

    EXPECT_TRUE(src->probe());
    const QImage full = src->image();
    EXPECT_EQ(full.size(), QSize(96, 64));
    EXPECT_TRUE(whiteAt(full, 2, 2));
    // A point near the opposite corner must not be white, or a blank white picture would pass the
    // check above.
    EXPECT_FALSE(whiteAt(full, 90, 60));
    const QImage thumb = src->thumbnail(48);
    ASSERT_FALSE(thumb.isNull());
    // The longest side is bounded, not fixed: 96 x 64 scaled to fit 48 would be 48 x 32. The next
    // check makes sure the landscape shape survives.
    EXPECT_LE(std::max(thumb.width(), thumb.height()), 48);
    EXPECT_EQ(thumb.width() > thumb.height(), true);
}

TEST_P(ImageSourceFormats, WithoutMetadata)
{
    const FormatCase fc = GetParam();
    TestDir dir;
    // The spec keeps its defaults apart from the format. Properties that are absent must come back
    // as empty optionals, because 0 is a real latitude and an empty string could be a real
    // comment.
    PhotoSpec spec;
    spec.format = fc.format;
    const QString path = fixtures::makePhoto(dir.path(), QString("plain") + fc.suffix, spec);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<ImageSource> src = ImageSource::open(path);
    ASSERT_TRUE(src.has_value());
    EXPECT_FALSE(src->hasGps());
    EXPECT_FALSE(src->latitude().value.has_value());
    EXPECT_FALSE(src->latitude().reference.has_value());
    EXPECT_FALSE(src->longitude().value.has_value());
    EXPECT_FALSE(src->userComment().has_value());
    EXPECT_FALSE(src->dateTimeDigitized().has_value());
    EXPECT_TRUE(src->probe());
    EXPECT_EQ(src->image().size(), QSize(64, 48));
}

// A picture no longer wanted: once its stop is set, no decode gives it,
// asked for whole or as a thumbnail; unset, the same calls give it.
TEST_P(ImageSourceFormats, ADecodeGivenUpGivesNoPicture)
{
    const FormatCase fc = GetParam();
    TestDir dir;
    PhotoSpec spec;
    spec.format = fc.format;
    spec.size = QSize(96, 64);
    const QString path = fixtures::makePhoto(dir.path(), QString("photo") + fc.suffix, spec);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<ImageSource> src = ImageSource::open(path);
    ASSERT_TRUE(src.has_value());
    // The flag is set before the decode starts, so the result does not depend on timing. The
    // second flag shows that passing a pointer is harmless as long as its value is false.
    const std::atomic<bool> stop{true}, go{false};
    EXPECT_TRUE(src->image(&stop).isNull());
    EXPECT_TRUE(src->thumbnail(48, false, &stop).isNull());
    EXPECT_TRUE(src->thumbnail(48, true, &stop).isNull());
    // The same source object is used after three refused decodes, so giving up must leave nothing
    // behind in it.
    EXPECT_EQ(src->image(&go).size(), QSize(96, 64));
    EXPECT_FALSE(src->thumbnail(48, false, &go).isNull());
}

// The label becomes the last part of the test name, so it must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(All, ImageSourceFormats, ::testing::ValuesIn(kFormats),
                         [](const auto &p) { return std::string(p.param.label); });

// A bare codestream has no container boxes around it and so no place for EXIF data. It must still
// be recognised as the same kind as a boxed file and decode normally.
TEST(ImageSource, BareJpegXlCodestreamIsAPictureWithoutProperties)
{
    TestDir dir;
    PhotoSpec spec;
    spec.format = Format::JxlBare;
    const QString path = fixtures::makePhoto(dir.path(), "bare.jxl", spec);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<ImageSource> src = ImageSource::open(path);
    ASSERT_TRUE(src.has_value());
    EXPECT_EQ(src->kind(), ImageSource::Kind::Jxl);
    EXPECT_FALSE(src->hasGps());
    EXPECT_FALSE(src->hasExif());
    EXPECT_TRUE(src->probe());
    EXPECT_EQ(src->image().size(), QSize(64, 48));
}

TEST(ImageSource, NonImagesDoNotOpen)
{
    TestDir dir;
    // The names end in .jpg even where the content is text or nothing, so the suffix must not be
    // enough to open a file. The last two entries are a path that does not exist and a directory.
    const QString cases[] = {
        fixtures::makeDamagedJpeg(dir.path(), "damaged.jpg"),
        fixtures::makeTruncatedJpeg(dir.path(), "cut-in-header.jpg", 20),
        fixtures::makeEmptyFile(dir.path(), "empty.jpg"),
        fixtures::makeTextFile(dir.path(), "words.jpg"),
        dir.file("missing.jpg"),
        dir.path(),
    };
    for (const QString &path : cases) {
        // Stops if a fixture gave no path, since an empty path would fail to open for the wrong
        // reason.
        ASSERT_FALSE(path.isEmpty());
        EXPECT_FALSE(ImageSource::open(path).has_value()) << path.toStdString();
    }
}

TEST(ImageSource, JpegCutInItsPixelsStillOpens)
{
    // The header and properties are whole; decoders show the part that is there.
    TestDir dir;
    const QString path = fixtures::makeTruncatedJpeg(dir.path(), "cut.jpg", 1500);
    ASSERT_FALSE(path.isEmpty());
    const std::optional<ImageSource> src = ImageSource::open(path);
    ASSERT_TRUE(src.has_value());
    // Ten whole degrees need no rounding, so exact comparison works. An empty optional would
    // compare unequal and fail here too.
    EXPECT_EQ(src->latitude().value, 10.0);
    EXPECT_TRUE(src->probe());
}

TEST(ImageSource, StoredThumbnailComesFirstAndIsNeverEnlarged)
{
    TestDir dir;
    PhotoSpec spec;
    spec.size = QSize(1200, 900);
    spec.exifThumbnail = true;
    const QString with = fixtures::makePhoto(dir.path(), "with.jpg", spec);
    // The spec is reused with one field changed, so the two files differ in the stored thumbnail
    // and not in the size asked for.
    spec.exifThumbnail = false;
    const QString without = fixtures::makePhoto(dir.path(), "without.jpg", spec);
    ASSERT_FALSE(with.isEmpty());
    ASSERT_FALSE(without.isEmpty());

    const auto a = ImageSource::open(with);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->embeddedThumbnail().size(), QSize(160, 120));
    // The size tells where the thumbnail came from: a decode scaled to 400 would be 400 x 300, as
    // the second file shows below. The stored 160 x 120 is shrunk for a request of 80 but not
    // enlarged for one of 400.
    EXPECT_EQ(a->thumbnail(400).size(), QSize(160, 120)); // the stored one, not a decode
    EXPECT_EQ(a->thumbnail(80).size(), QSize(80, 60));

    const auto b = ImageSource::open(without);
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(b->embeddedThumbnail().isNull());
    EXPECT_EQ(b->thumbnail(400).size(), QSize(400, 300)); // a scaled decode
    EXPECT_EQ(b->image().size(), QSize(1200, 900));
}

TEST(ImageSource, PicturesStandUprightByOrientation)
{
    // Stored 80 x 40 with the white block at the stored top-left corner.
    struct Case {
        int orientation;
        QSize upright;
        QPoint white; // where the block lands once upright
    };
    // The sample point (2, 2) lies inside the white block and moves with the turn. Half a turn
    // takes it to (79 - 2, 39 - 2) = (77, 37); a clockwise quarter (6) to (39 - 2, 2) = (37, 2); a
    // counter-clockwise quarter (8) to (2, 79 - 2) = (2, 77).
    const Case cases[] = {
        {1, {80, 40}, {2, 2}},
        {3, {80, 40}, {77, 37}},
        {6, {40, 80}, {37, 2}},
        {8, {40, 80}, {2, 77}},
        {2, {80, 40}, {2, 2}}, // mirrored: shown as stored
        {5, {80, 40}, {2, 2}},
    };
    for (const Format format : {Format::Jpeg, Format::Tiff}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.orientation);
            TestDir dir;
            PhotoSpec spec;
            spec.format = format;
            spec.size = QSize(80, 40);
            spec.orientation = c.orientation;
            // The JPEG files carry a stored thumbnail and the TIFF files do not, so both a stored
            // thumbnail and one made from the pixels have to be turned.
            spec.exifThumbnail = format == Format::Jpeg;
            const QString path = fixtures::makePhoto(dir.path(), format == Format::Jpeg ? "o.jpg" : "o.tif", spec);
            ASSERT_FALSE(path.isEmpty());
            const auto src = ImageSource::open(path);
            ASSERT_TRUE(src.has_value());
            EXPECT_EQ(src->orientation(), c.orientation);
            const QImage full = src->image();
            EXPECT_EQ(full.size(), c.upright);
            EXPECT_TRUE(whiteAt(full, c.white.x(), c.white.y()));
            const QImage thumb = src->thumbnail(1000);
            EXPECT_EQ(thumb.width() > thumb.height(), c.upright.width() > c.upright.height());
            // With the second argument true the thumbnail comes as stored, without the turn. It
            // therefore stays landscape in every row, even for 6 and 8, where the upright picture
            // is portrait.
            const QImage stored = src->thumbnail(1000, true);
            EXPECT_GT(stored.width(), stored.height());
        }
    }
}

// A value outside the EXIF table (0 by some writers, garbage by others) is
// reported as stored and turns nothing.
TEST(ImageSource, OrientationOutsideTheTableIsKeptAndTurnsNothing)
{
    // The table runs from 1 to 8, so these are the values just below and just above it, and the
    // largest a 16-bit field can hold.
    for (const int stored : {0, 9, 65535}) {
        SCOPED_TRACE(stored);
        TestDir dir;
        PhotoSpec spec;
        spec.size = QSize(80, 40);
        spec.exifThumbnail = true;
        const QString path = fixtures::makePhoto(dir.path(), "o.jpg", spec);
        // The # in the tag name makes exiftool write the raw number instead of looking it up among
        // its orientation names.
        ASSERT_TRUE(fixtures::exiftool(path, {QStringLiteral("-Orientation#=%1").arg(stored)}));
        const auto src = ImageSource::open(path);
        ASSERT_TRUE(src.has_value());
        EXPECT_EQ(src->orientation(), stored);
        const QImage full = src->image();
        EXPECT_EQ(full.size(), QSize(80, 40));
        // The size alone would not reveal half a turn, which keeps 80 x 40; the white corner does.
        EXPECT_TRUE(whiteAt(full, 2, 2));
        EXPECT_GT(src->thumbnail(1000).width(), src->thumbnail(1000).height());
    }
}

TEST(ImageSource, UprightImageTurns)
{
    // One white pixel at (0, 0) in a 4 x 2 picture shows each turn exactly: 6 moves it to (1, 0)
    // in a 2 x 4 picture, 8 to (0, 3), and 3 to (3, 1).
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixelColor(0, 0, Qt::white);
    EXPECT_EQ(uprightImage(img, 6).size(), QSize(2, 4));
    EXPECT_EQ(uprightImage(img, 6).pixelColor(1, 0), QColor(Qt::white));
    EXPECT_EQ(uprightImage(img, 8).pixelColor(0, 3), QColor(Qt::white));
    EXPECT_EQ(uprightImage(img, 3).pixelColor(3, 1), QColor(Qt::white));
    // Mirrored orientations count as unturned here along with values outside the table: the
    // picture must come back pixel for pixel the same.
    for (int o : {0, 1, 2, 4, 5, 7, 9})
        EXPECT_EQ(uprightImage(img, o), img) << o;
}

TEST(ImageSource, InitializeTwiceIsHarmless)
{
    imagesource::initialize();
    imagesource::initialize();
    TestDir dir;
    PhotoSpec spec;
    spec.latitude = 1.5;
    spec.latitudeRef = "N";
    const QString path = fixtures::makePhoto(dir.path(), "x.jpg", spec);
    const auto src = ImageSource::open(path);
    ASSERT_TRUE(src.has_value());
    EXPECT_EQ(src->latitude().value, 1.5);
}

namespace {

bool mapped(const char *library)
{
    // Linux lists the files mapped into the process here, so a shared library that has been loaded
    // appears by name. If the list cannot be opened the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// The metadata library is left out of the start and loaded by the first photo,
// whichever thread opens it: photos opened side by side all read.
TEST(ImageSource, TheMetadataLibraryLoadsWithTheFirstPhotoOnAnyThread)
{
    // This holds only while nothing in the process has opened a photo. The tests above do open
    // photos, so this one needs a process of its own.
    EXPECT_FALSE(mapped("libexiv2")) << "loaded before any photo was opened";
    TestDir dir;
    std::vector<QString> paths;
    for (int i = 0; i < 6; ++i) {
        PhotoSpec spec;
        // Each photo gets its own latitude, 10 to 15, and a numbered comment, so results mixed up
        // between threads would show.
        spec.latitude = 10 + i;
        spec.latitudeRef = "N";
        spec.userComment = QString::fromUtf8("Fjällbacka 🌅 %1").arg(i);
        paths.push_back(fixtures::makePhoto(dir.path(), QString("p%1.jpg").arg(i), spec));
        ASSERT_FALSE(paths.back().isEmpty());
    }
    // Both vectors get their full size before the threads start. Each thread then writes only the
    // element of its own index, so no lock is needed and nothing is reallocated under them.
    std::vector<std::optional<double>> latitudes(paths.size());
    std::vector<std::optional<QString>> comments(paths.size());
    std::vector<std::thread> readers;
    // The index is captured by value because the loop variable changes while the threads run. A
    // photo that fails to open leaves its slots empty, which the comparison after the join
    // reports.
    for (size_t i = 0; i < paths.size(); ++i)
        readers.emplace_back([&, i] {
            if (const auto src = ImageSource::open(paths[i])) {
                latitudes[i] = src->latitude().value;
                comments[i] = src->userComment();
            }
        });
    // The results may be read only after all threads are joined. A thread object destroyed while
    // still joinable would end the whole process.
    for (std::thread &t : readers)
        t.join();
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(latitudes[i], std::optional<double>(10 + int(i))) << i;
        EXPECT_EQ(comments[i], QString::fromUtf8("Fjällbacka 🌅 %1").arg(i)) << i;
    }
    EXPECT_TRUE(mapped("libexiv2"));
}

// The module's decoders give up where they can: libheif and libjxl before
// and after their decode, libjxl also between the pieces of a large file's
// input, which still decodes whole when nothing stops it.
TEST(ImageSource, TheModulesDecodersGiveUpWhenStopped)
{
    TestDir dir;
    PhotoSpec spec;
    spec.format = Format::Heic;
    const QString heic = fixtures::makePhoto(dir.path(), "photo.heic", spec);
    ASSERT_FALSE(heic.isEmpty());
    // Noise does not compress: several pieces of input, losslessly.
    QImage noise(512, 512, QImage::Format_RGB32);
    // The fixed seed gives the same noise, and so about the same file size, on every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QString png = dir.file("noise.png");
    const QString jxl = dir.file("noise.jxl");
    ASSERT_TRUE(noise.save(png, "PNG"));
    // Distance 0 asks cjxl for lossless coding, which the exact comparison at the end relies on.
    // The test needs that program on the search path.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cjxl"), {"-d", "0", "--quiet", png, jxl}), 0);
    // 3 * 256 * 1024 is 786432 bytes, exactly 512 x 512 pixels at three bytes each. The file must
    // be larger than the raw colours, so it is long enough to be read in several pieces.
    ASSERT_GT(QFileInfo(jxl).size(), 3 * 256 * 1024);

    const std::atomic<bool> stop{true}, go{false};
    EXPECT_TRUE(decoders::heifPrimary(heic, &stop).isNull());
    EXPECT_EQ(decoders::heifPrimary(heic, &go).size(), QSize(64, 48));
    EXPECT_TRUE(decoders::jxl(jxl, &stop).isNull());
    const QImage whole = decoders::jxl(jxl, &go);
    ASSERT_EQ(whole.size(), noise.size());
    // Pictures of different formats do not compare equal, so the decoded one is first brought to
    // the format of the noise.
    EXPECT_EQ(whole.convertToFormat(QImage::Format_RGB32), noise);
}
