#pragma once
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// Photo files for tests, made on the spot: pixels with Qt's encoders or
// heif-enc / avifenc / cjxl, tags with exiftool.
namespace fixtures {

enum class Format { Jpeg, Png, Tiff, Heic, Avif, Jxl, JxlBare };

struct PhotoSpec {
    Format format = Format::Jpeg;
    QSize size{64, 48};
    QColor color{40, 120, 200};
    // Unsigned degrees and the reference letter, each written only when set;
    // the letter is written raw, so "s" stays lower-case.
    std::optional<double> latitude;
    QString latitudeRef;
    std::optional<double> longitude;
    QString longitudeRef;
    QString userComment;   // EXIF user comment, when not empty
    QString digitized;     // EXIF digitized date as written, when not empty
    QStringList keywords;  // IPTC keywords, when not empty
    int orientation = 0;   // EXIF orientation, when not 0
    bool exifThumbnail = false; // a 160-pixel thumbnail in the EXIF (JPEG)
    bool noExif = false;   // strip every EXIF tag after writing the pixels
};

// Makes the photo as dir/name and returns its path; an empty text (with a
// test failure recorded) when a tool failed.
QString makePhoto(const QString &dir, const QString &name, const PhotoSpec &spec);

// Writes exiftool arguments to an existing file ("-Tag=value" ...); true on success.
bool exiftool(const QString &path, const QStringList &args);

// The system's exiftool.
QString exiftoolPath();

// Not-quite photos.
QString makeDamagedJpeg(const QString &dir, const QString &name);   // JPEG start, then garbage
QString makeTruncatedJpeg(const QString &dir, const QString &name, int keepBytes); // a real JPEG cut short
QString makeEmptyFile(const QString &dir, const QString &name);
QString makeTextFile(const QString &dir, const QString &name);

// File names that break naive quoting: blanks, quotation marks, apostrophes
// and letters outside ASCII, each ending in the given suffix.
QStringList awkwardNames(const QString &suffix);

} // namespace fixtures
