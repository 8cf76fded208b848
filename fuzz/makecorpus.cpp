// Photo seeds for the image harnesses, made the way the tests make their
// fixtures. Usage: fuzz_makecorpus OUTDIR (make-corpus.sh runs it).
#include "fuzzsupport.h"
#include "platform/imagesource/crafted.h" // from tests/
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

using fixtures::Format;
using fixtures::PhotoSpec;

// One fixture photo and where it goes. Each selector gives one seed in readers and one in decode,
// so tagged.tif with its three selectors gives six, besides its one plain copy in headers.
struct Seed {
    const char *name; // also the name of the fixture file, whose suffix the reader sees
    PhotoSpec spec;
    QStringList selectors; // the suffixes the image harnesses try it under
};

// The metadata that most specs share; seeds() changes single fields afterwards, such as the
// orientation or the reference letters.
PhotoSpec tagged(Format format)
{
    PhotoSpec s;
    s.format = format;
    s.size = QSize(32, 24);
    s.latitude = 48.8584;
    s.latitudeRef = QStringLiteral("N");
    s.longitude = 2.2945;
    s.longitudeRef = QStringLiteral("E");
    s.userComment = QStringLiteral("Tour Eiffel, été");
    s.digitized = QStringLiteral("2023:06:01 12:34:56");
    return s;
}

QList<Seed> seeds()
{
    PhotoSpec plain;
    plain.size = QSize(32, 24);
    PhotoSpec full = tagged(Format::Jpeg);
    full.keywords = {QStringLiteral("Paris"), QStringLiteral("tower")};
    full.orientation = 6;
    full.exifThumbnail = true;
    PhotoSpec south = tagged(Format::Jpeg);
    south.latitudeRef = QStringLiteral("s");
    south.longitudeRef = QStringLiteral("W");
    south.orientation = 3;
    PhotoSpec bare;
    bare.format = Format::JxlBare;
    bare.size = QSize(32, 24);
    return {
        {"plain.jpg", plain, {"jpg"}},
        {"full.jpg", full, {"jpg"}},
        {"south.jpg", south, {"jpg"}},
        {"tagged.png", tagged(Format::Png), {"png"}},
        {"tagged.tif", tagged(Format::Tiff), {"tif", "dng", "nef"}},
        {"tagged.heic", tagged(Format::Heic), {"heic"}},
        {"tagged.avif", tagged(Format::Avif), {"avif"}},
        {"tagged.jxl", tagged(Format::Jxl), {"jxl"}},
        {"bare.jxl", bare, {"jxl"}},
    };
}

// A file that cannot be opened gives an empty array, just as an empty file does; the callers take
// both as a failure.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False when the file cannot be opened or is written short. An existing file is replaced, but a
// missing folder is not made, so main creates the three folders first.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The inverse of photoName's choice: it returns the index in kPhotoSuffixes, "heic" giving 3, and
// the remainder taken there leaves such an index unchanged. A suffix missing from the table ends
// the program with status 1, so a new selector must be added to the table first.
char selector(const QString &suffix)
{
    for (int i = 0; i < fuzzsupport::kPhotoSuffixCount; ++i)
        if (suffix == QLatin1String(fuzzsupport::kPhotoSuffixes[i]))
            return char(i);
    std::fprintf(stderr, "no selector for %s\n", qPrintable(suffix));
    std::exit(1);
}

// A HEIC with a stored thumbnail item, which the fixtures do not make.
QByteArray heicWithThumbnail(const QString &work)
{
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(QColor(200, 80, 40));
    const QString png = work + QStringLiteral("/thumbsrc.png");
    const QString heic = work + QStringLiteral("/thumb.heic");
    if (!img.save(png, "PNG"))
        return {};
    QProcess p;
    // heif-enc must be on the PATH; "-t 16" asks it for the thumbnail. A program that does not
    // start, runs past a minute or returns an error gives the empty result that main reports.
    p.start(QStringLiteral("heif-enc"), {"-q", "50", "-t", "16", "-o", heic, png});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return readAll(heic);
}

// A minimal DNG: a 16-bit grey TIFF from Qt that exiftool marks as a colour
// filter array, enough for LibRaw to decode; the fixtures make no raw file.
QByteArray dng(const QString &work)
{
    QImage img(32, 24, QImage::Format_Grayscale16);
    // A gradient, so that neighbouring samples differ. The mask keeps the low 16 bits: the last
    // pixel, x 31 and y 23, comes to 78100 and is stored as 12564.
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<quint16 *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = quint16((x * 2000 + y * 700) & 0xFFFF);
    }
    const QString path = work + QStringLiteral("/raw.dng");
    if (!img.save(path, "TIFF"))
        return {};
    // The "#" makes exiftool take 32803 as the raw tag value instead of looking it up as a printed
    // name. The pattern 0 1 1 2 is red, green, green, blue over a two by two cell, which has to
    // agree with the repeat dimensions given before it.
    if (!fixtures::exiftool(path, {"-DNGVersion=1.4.0.0", "-PhotometricInterpretation#=32803", "-CFARepeatPatternDim=2 2",
                                   "-CFAPattern2=0 1 1 2", "-UniqueCameraModel=Fuzz", "-Make=Canon", "-Model=Fuzz",
                                   "-ColorMatrix1=1 0 0 0 1 0 0 0 1", "-GPSLatitude=10.5", "-GPSLatitudeRef=N"}))
        return {};
    return readAll(path);
}

} // namespace

// Makes every seed in a scratch folder and stores it under OUTDIR. It returns 2 for a wrong
// argument count and 1 when a photo cannot be made; seeds written before such a stop stay in
// place.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    // Has to be set before the application object, which loads its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char *sub : {"readers", "decode", "headers"})
        out.mkpath(QLatin1String(sub));
    QTemporaryDir work;

    // Header seeds are the files as they are; image seeds carry the suffix byte.
    QList<std::pair<QString, QByteArray>> files;
    for (const Seed &s : seeds()) {
        const QString path = fixtures::makePhoto(work.path(), QLatin1String(s.name), s.spec);
        const QByteArray bytes = path.isEmpty() ? QByteArray() : readAll(path);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "cannot make %s\n", s.name);
            return 1;
        }
        files.append({QLatin1String(s.name), bytes});
        for (const QString &suffix : s.selectors) {
            // For "tif" this is a byte of 2 followed by the whole file; photoName takes that byte
            // off again, so the reader sees the photo unchanged.
            const QByteArray seed = selector(suffix) + bytes;
            // The suffix is added to the full name, so tagged.tif stored for "dng" becomes
            // tagged.tif.dng and the three variants do not overwrite each other.
            const QString name = QLatin1String(s.name) + QLatin1Char('.') + suffix;
            if (!write(out.filePath(QStringLiteral("readers/") + name), seed)
                || !write(out.filePath(QStringLiteral("decode/") + name), seed))
                return 1;
        }
    }
    const QByteArray thumbHeic = heicWithThumbnail(work.path());
    if (thumbHeic.isEmpty()) {
        std::fprintf(stderr, "cannot make a HEIC with a thumbnail\n");
        return 1;
    }
    files.append({QStringLiteral("thumbnail.heic"), thumbHeic});
    for (const char *sub : {"readers/", "decode/"})
        write(out.filePath(QLatin1String(sub) + QStringLiteral("thumbnail.heic.heic")), selector("heic") + thumbHeic);
    const QByteArray raw = dng(work.path());
    if (raw.isEmpty()) {
        std::fprintf(stderr, "cannot make a DNG\n");
        return 1;
    }
    files.append({QStringLiteral("raw.dng"), raw});
    for (const char *sub : {"readers/", "decode/"})
        write(out.filePath(QLatin1String(sub) + QStringLiteral("raw.dng.dng")), selector("dng") + raw);
    // A Canon CR3's box tree, down to the sample entry LibRaw reads.
    using namespace crafted;
    // Each box wraps the bytes passed to it, so the innermost call is the deepest box: CRAW lies
    // in stsd, stbl, minf, mdia and trak, beside the uuid box in moov. Only the structure is
    // there, with no picture data after it.
    const QByteArray cr3 = ftyp("crx ")
                           + box("moov", box("uuid", kCanonUuid + box("CCTP", QByteArray(12, '\0') + box("CCDT", QByteArray(8, '\0'))))
                                             + box("trak", box("mdia", box("minf", box("stbl", box("stsd", QByteArray(8, '\0') + box("CRAW", QByteArray(82, '\0'))))))));
    files.append({QStringLiteral("canon.cr3"), cr3});
    for (const char *sub : {"readers/", "decode/"})
        write(out.filePath(QLatin1String(sub) + QStringLiteral("canon.cr3.cr3")), selector("cr3") + cr3);

    // These go without a selector byte because the header harness writes its whole input to one
    // fixed name and never calls photoName.
    for (const auto &[name, bytes] : files)
        if (!write(out.filePath(QStringLiteral("headers/") + name), bytes))
            return 1;
    return 0;
}
