#pragma once
#include <QImage>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace tavelin {

namespace imagesource {
// Sets up the metadata library: XMP parser, ISO-BMFF support, silent log.
// Call on the main thread before any worker opens an image; calling it again
// does nothing.
void initialize();
} // namespace imagesource

// One GPS coordinate as the file stores it: unsigned degrees and the
// reference letter, each absent when missing or unreadable.
struct GpsCoordinate {
    std::optional<double> value;
    std::optional<QString> reference;
};

// A photo file opened for reading: its properties (GPS, EXIF user comment and
// digitized date, orientation) are read at open; pixels only when asked.
// Never throws: a failure gives an empty value or a null image.
// Safe to use from any thread, one object per thread.
class ImageSource {
public:
    enum class Kind { Jpeg, Png, Tiff, Heif, Jxl, Raw, Other };

    // Opens the file. Empty when it is not an image that can be read
    // (missing, empty, damaged header, not a picture at all).
    static std::optional<ImageSource> open(const QString &path);

    ImageSource(ImageSource &&) noexcept;
    ImageSource &operator=(ImageSource &&) noexcept;
    ~ImageSource();

    Kind kind() const;
    QString path() const;

    bool hasGps() const;  // the file holds a GPS dictionary
    bool hasExif() const; // the file holds an EXIF dictionary
    GpsCoordinate latitude() const;
    GpsCoordinate longitude() const;
    std::optional<QString> userComment() const;       // EXIF user comment as text
    std::optional<QString> dateTimeDigitized() const; // as stored, untrimmed
    std::optional<QString> dateTimeOriginal() const;  // as stored, untrimmed

    // How the file's IPTC texts are encoded: declared UTF-8, plain ASCII (or
    // no IPTC at all), or bytes of an older 8-bit encoding without a declaration.
    enum class IptcText { Ascii, Utf8, Legacy };
    IptcText iptcText() const;

    // EXIF orientation of the pixels, the value as stored (1..8, or any other
    // a file holds); 1 when none, and for formats whose decoder turns the
    // picture itself (HEIC, AVIF, JPEG XL).
    int orientation() const;

    // The thumbnail stored in the file (the smallest, when there are several),
    // upright; null when there is none.
    QImage embeddedThumbnail() const;

    // A picture whose longer side is at most maxSide: the stored thumbnail or
    // preview when there is one (never enlarged), else a scaled decode.
    // Upright unless asStored is set (then as the pixels lie in the file,
    // to be turned by orientation()).
    // Both decodes give up with a null image once `stop` is set, at their
    // next point: between their steps, or where the decoder offers a stop.
    QImage thumbnail(int maxSide, bool asStored = false, const std::atomic<bool> *stop = nullptr) const;

    // The full picture, upright.
    QImage image(const std::atomic<bool> *stop = nullptr) const;

    // Cheap check that the pixels can be had: the stored thumbnail decodes, or
    // the decoder reads the picture's header. Never decodes the full picture.
    bool probe() const;

private:
    struct Impl;
    explicit ImageSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The first bytes of a regular file (links followed); empty for anything
// else (missing, a named pipe, a socket, a device) and never blocks.
QByteArray regularFileHead(const QString &path, int length);

// Turns a picture upright for an EXIF orientation: 3, 6 and 8 are turned;
// the mirrored values 2, 4, 5 and 7 and any other are left as they are.
QImage uprightImage(const QImage &image, int orientation);

} // namespace tavelin
