/*
 * Makes small image files on disk for tests in two passes: first the pixels, encoded by Qt or by a
 * command-line encoder fed a temporary PNG, then a single exiftool run that writes the requested
 * tags into the finished file. Both passes depend on the same process runner, which records a test
 * failure with the tool's output when a run goes wrong. The functions that return a path give an
 * empty text on failure, so callers check it before using the file. The truncated JPEG starts as a
 * complete tagged photo, while the other broken files are written byte by byte or left empty.
 */
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fixtures {

namespace {

bool runTool(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    // Error output is merged into standard output, so the single readAll() below also catches what
    // a tool prints when it fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return false;
    }
    if (!p.waitForFinished(120000)) {
        // After the kill, the second wait lets the process really end before p is destroyed.
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return false;
    }
    // Handed over before the exit check, so a caller gets the output of a failed run too.
    const QString out = QString::fromUtf8(p.readAll());
    if (output)
        *output = out;
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " failed: " << out.toStdString();
        return false;
    }
    return true;
}

// A picture with some structure, so that encoders have work to do and turns can be told apart.
QImage picture(QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, color);
    // A factor of 250 divides the brightness by 2.5: (40, 120, 200) fades to about (16, 48, 80) at
    // the bottom right.
    g.setColorAt(1, color.darker(250));
    // The gradient covers the whole image, so it has to come before the corner block. At 64 by 48
    // that block is 16 by 12; sides under 4 pixels still get one pixel.
    p.fillRect(img.rect(), g);
    // A white block in the top-left corner marks the stored top.
    p.fillRect(QRect(0, 0, std::max(1, size.width() / 4), std::max(1, size.height() / 4)), Qt::white);
    p.end();
    return img;
}

} // namespace

QString exiftoolPath()
{
    return QStringLiteral("/usr/bin/exiftool");
}

bool exiftool(const QString &path, const QStringList &args)
{
    QStringList all = args;
    // -overwrite_original keeps exiftool from leaving a backup copy beside the photo, which would
    // show up in a test that lists the folder; -m lets it go on past minor errors.
    all << QStringLiteral("-q") << QStringLiteral("-m") << QStringLiteral("-overwrite_original") << path;
    return runTool(exiftoolPath(), all);
}

QString makePhoto(const QString &dir, const QString &name, const PhotoSpec &spec)
{
    const QString path = QDir(dir).filePath(name);
    const QImage img = picture(spec.size, spec.color);
    bool ok = false;
    // Has to outlive the exiftool run at the end, which reads the thumbnail from this folder.
    QTemporaryDir work;
    const QString png = work.filePath(QStringLiteral("pixels.png"));
    switch (spec.format) {
    case Format::Jpeg: {
        // The format is named explicitly, so the file name may have any suffix. The file is closed
        // at the end of the block, which flushes it before exiftool opens the same path.
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly) && img.save(&f, "JPEG", 90);
        break;
    }
    case Format::Png: {
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly) && img.save(&f, "PNG");
        break;
    }
    case Format::Tiff: {
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly) && img.save(&f, "TIFF");
        break;
    }
    case Format::Heic:
        ok = img.save(png, "PNG") && runTool(QStringLiteral("heif-enc"), {"-q", "60", "-o", path, png});
        break;
    case Format::Avif:
        ok = img.save(png, "PNG") && runTool(QStringLiteral("avifenc"), {"-s", "10", png, path});
        break;
    case Format::Jxl:
        // Forces the box container; the next case leaves that choice to cjxl.
        ok = img.save(png, "PNG") && runTool(QStringLiteral("cjxl"), {"--container=1", png, path});
        break;
    case Format::JxlBare:
        ok = img.save(png, "PNG") && runTool(QStringLiteral("cjxl"), {png, path});
        break;
    }
    if (!ok) {
        ADD_FAILURE() << "cannot make the pixels of " << path.toStdString();
        return QString();
    }

    QStringList args;
    // Tests for presence, not for zero, so a latitude of 0 is written. 17 significant digits carry
    // a double through text unchanged.
    if (spec.latitude)
        args << QStringLiteral("-GPSLatitude=%1").arg(*spec.latitude, 0, 'g', 17);
    if (!spec.latitudeRef.isNull())
        args << QStringLiteral("-GPSLatitudeRef#=%1").arg(spec.latitudeRef);
    if (spec.longitude)
        args << QStringLiteral("-GPSLongitude=%1").arg(*spec.longitude, 0, 'g', 17);
    if (!spec.longitudeRef.isNull())
        args << QStringLiteral("-GPSLongitudeRef#=%1").arg(spec.longitudeRef);
    if (!spec.userComment.isEmpty())
        args << QStringLiteral("-UserComment=%1").arg(spec.userComment);
    // The # turns off exiftool's print conversion, so the text isn't parsed as a date first.
    if (!spec.digitized.isEmpty())
        args << QStringLiteral("-CreateDate#=%1").arg(spec.digitized);
    // One argument per keyword: exiftool gathers repeated assignments in one run into a list.
    for (const QString &k : spec.keywords)
        args << QStringLiteral("-Keywords=%1").arg(k);
    // With # the plain number is accepted, such as 6, where exiftool would otherwise expect its
    // description.
    if (spec.orientation)
        args << QStringLiteral("-Orientation#=%1").arg(spec.orientation);
    if (spec.exifThumbnail) {
        const QString thumb = work.filePath(QStringLiteral("thumb.jpg"));
        const QImage small = picture(QSize(160, 120), spec.color);
        if (!small.save(thumb, "JPEG", 80)) {
            ADD_FAILURE() << "cannot make the thumbnail";
            return QString();
        }
        args << QStringLiteral("-ThumbnailImage<=%1").arg(thumb);
    }
    // Stays behind the other tags, because exiftool writes back a tag that is assigned after its
    // group is deleted. IPTC keywords are outside the EXIF group and stay.
    if (spec.noExif)
        args << QStringLiteral("-EXIF:all=");
    if (!args.isEmpty() && !exiftool(path, args))
        return QString();
    return path;
}

QString makeDamagedJpeg(const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    // The mask keeps each value below 0x80, so 0xFF can't occur: i = 0 gives 11, i = 1 gives 48, i
    // = 4 gives 159 & 0x7F = 31.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 37 + 11) & 0x7F)); // never a marker byte
    f.write(bytes);
    return path;
}

QString makeTruncatedJpeg(const QString &dir, const QString &name, int keepBytes)
{
    PhotoSpec spec;
    spec.size = QSize(400, 300);
    spec.latitude = 10;
    spec.latitudeRef = QStringLiteral("N");
    const QString path = makePhoto(dir, name, spec);
    if (path.isEmpty())
        return path;
    QFile f(path);
    // resize() also lengthens a file, so keepBytes must be below the encoded size for a real cut.
    if (!f.resize(keepBytes))
        return QString();
    return path;
}

QString makeEmptyFile(const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    // Opening for writing also empties a file that already has this name.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) ? path : QString();
}

QString makeTextFile(const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("This is not a picture, only a few words of text.\n");
    return path;
}

QStringList awkwardNames(const QString &suffix)
{
    return {
        QStringLiteral("with blanks  twice") + suffix,
        QStringLiteral("say \"cheese\"") + suffix,
        QStringLiteral("l'été à Zürich") + suffix,
        QStringLiteral("-leading dash") + suffix,
        QStringLiteral("Ελλάδα 東京") + suffix,
    };
}

} // namespace fixtures
