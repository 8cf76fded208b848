// Exiv2 0.27 declares std::auto_ptr in its interface.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "platform/imagesource/imagesource.h"

#include "platform/imagesource/decoders.h"
#include "platform/imagesource/structure.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>

namespace tavelin {

namespace imagesource {

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            Exiv2::XmpParser::initialize();
            Exiv2::enableBMFF(true);
            Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
            Exiv2::LogMsg::setHandler(nullptr);
        } catch (...) {
        }
    });
}

} // namespace imagesource

namespace {

bool isRawSuffix(const QString &suffix)
{
    static const QStringList raws{"cr2", "cr3", "nef", "nrw", "orf", "sr2", "arw", "pef", "mef",
                                  "raf", "rw2", "srw", "dng", "mrw", "crw", "erf", "kdc", "3fr"};
    return raws.contains(suffix.toLower());
}

// Recognises the format from the first bytes; Other when unknown.
ImageSource::Kind sniff(const QByteArray &head, const QString &suffix, bool *known)
{
    using K = ImageSource::Kind;
    *known = true;
    const auto at = [&](int i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
    if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF)
        return K::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return K::Png;
    if (at(0) == 0xFF && at(1) == 0x0A)
        return K::Jxl; // bare codestream
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        const QByteArray brands = head.mid(8);
        if (head.mid(8, 4) == "jxl ")
            return K::Jxl;
        if (head.mid(8, 4) == "crx ")
            return K::Raw;
        if (brands.contains("heic") || brands.contains("heix") || brands.contains("mif1") || brands.contains("msf1")
            || brands.contains("hevc") || brands.contains("avif") || brands.contains("avis") || brands.contains("heif"))
            return K::Heif;
    }
    if (head.size() >= 12 && head.mid(4, 8) == QByteArray("JXL \r\n\x87\n", 8))
        return K::Jxl;
    if (head.startsWith("II*\0") || head.startsWith(QByteArray("MM\0*", 4)) || head.startsWith("IIRO")
        || head.startsWith("IIU\0") || head.startsWith("FUJIFILM") || head.startsWith(QByteArray("\0MRM", 4))) {
        if (isRawSuffix(suffix) || head.startsWith("IIRO") || head.startsWith("IIU\0") || head.startsWith("FUJIFILM")
            || head.startsWith(QByteArray("\0MRM", 4)))
            return K::Raw;
        return K::Tiff;
    }
    *known = false;
    return K::Other;
}

} // namespace

QByteArray regularFileHead(const QString &path, int length)
{
    // Non-blocking, so that a named pipe can never hold the caller; anything
    // but a regular file (pipe, socket, device, also behind a link) is no photo.
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return {}; // a device is never opened: opening some has effects of its own
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray head;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(length);
        const ssize_t n = ::read(fd, head.data(), size_t(length));
        head.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd);
    return head;
}

namespace {

QSize bounded(QSize size, int maxSide)
{
    if (!size.isValid() || maxSide <= 0 || std::max(size.width(), size.height()) <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage shrink(const QImage &img, int maxSide)
{
    if (img.isNull() || maxSide <= 0 || std::max(img.width(), img.height()) <= maxSide)
        return img;
    return img.scaled(bounded(img.size(), maxSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<double> degrees(const Exiv2::Value &v)
{
    const long n = v.count();
    if (n < 1)
        return std::nullopt;
    double total = 0;
    double scale = 1;
    for (long i = 0; i < n && i < 3; ++i) {
        double part = 0;
        if (v.typeId() == Exiv2::unsignedRational || v.typeId() == Exiv2::signedRational) {
            const Exiv2::Rational r = v.toRational(i);
            if (r.second == 0)
                return std::nullopt;
            part = double(r.first) / double(r.second);
        } else {
            part = double(v.toFloat(i));
            if (!v.ok())
                return std::nullopt;
        }
        total += part / scale;
        scale *= 60;
    }
    if (!std::isfinite(total))
        return std::nullopt;
    return total;
}

// A stored text ends at its first NUL, as readers of the tag take it.
QString trimNulls(QString s)
{
    if (const qsizetype nul = s.indexOf(QChar(0)); nul >= 0)
        s.truncate(nul);
    return s;
}

// Text bytes of unknown encoding: UTF-8 when they are valid UTF-8, else Latin-1.
QString utf8OrLatin1(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The EXIF user comment: an 8-byte character code, then the text. UNICODE is
// UTF-16 in the EXIF block's byte order unless a byte-order mark says
// otherwise; Exiv2's own conversion takes it as UCS-2 and fails on any
// character outside the basic plane (an emoji).
std::optional<QString> decodeComment(const Exiv2::Value &value)
{
    const auto *cv = dynamic_cast<const Exiv2::CommentValue *>(&value);
    if (!cv)
        return trimNulls(utf8OrLatin1(QByteArray::fromStdString(value.toString())));
    const std::string &raw = cv->value_;
    QByteArray text = raw.size() > 8 ? QByteArray(raw.data() + 8, qsizetype(raw.size() - 8)) : QByteArray();
    switch (cv->charsetId()) {
    case Exiv2::CommentValue::unicode: {
        bool bigEndian = cv->byteOrder_ == Exiv2::bigEndian;
        if (text.startsWith("\xFE\xFF") || text.startsWith("\xFF\xFE")) {
            bigEndian = static_cast<unsigned char>(text[0]) == 0xFE;
            text.remove(0, 2);
        }
        QStringDecoder utf16(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                             QStringDecoder::Flag::Stateless);
        return trimNulls(utf16(text));
    }
    case Exiv2::CommentValue::jis:
        return trimNulls(QString::fromStdString(cv->comment()));
    default: // ASCII, undefined: writers put UTF-8 there as often as Latin-1
        return trimNulls(utf8OrLatin1(text));
    }
}

} // namespace

struct ImageSource::Impl {
    QString path;
    Kind kind = Kind::Other;
    Exiv2::Image::AutoPtr exiv; // kept for the stored previews
    bool hasGps = false;
    bool hasExif = false;
    GpsCoordinate latitude;
    GpsCoordinate longitude;
    std::optional<QString> comment;
    std::optional<QString> digitized;
    std::optional<QString> original;
    IptcText iptc = IptcText::Ascii;
    int orientation = 1;
    mutable std::optional<bool> headerReads; // the decoder's answer, once asked

    void readExif(const Exiv2::ExifData &exif);
    void readIptc(const Exiv2::IptcData &iptcData);
    bool decoderReadsHeader() const;
    bool decoderReadsHeaderNow() const;
    bool turnsItself() const { return kind == Kind::Heif || kind == Kind::Jxl; }
    QImage storedPreview(int maxSide) const; // as stored; null when none
    QImage scaledDecode(int maxSide, bool *turned) const;
    QImage fullDecode(bool *turned) const;
};

void ImageSource::Impl::readExif(const Exiv2::ExifData &exif)
{
    for (const auto &datum : exif) {
        const std::string group = datum.groupName();
        if (group == "GPSInfo")
            hasGps = true;
        else if (group == "Photo")
            hasExif = true;
    }
    const auto text = [&](const char *key) -> std::optional<QString> {
        try {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it == exif.end())
                return std::nullopt;
            return trimNulls(QString::fromStdString(it->toString()));
        } catch (...) {
            return std::nullopt;
        }
    };
    const auto coordinate = [&](const char *valueKey, const char *refKey) {
        GpsCoordinate c;
        try {
            const auto it = exif.findKey(Exiv2::ExifKey(valueKey));
            if (it != exif.end())
                c.value = degrees(it->value());
        } catch (...) {
        }
        c.reference = text(refKey);
        return c;
    };
    latitude = coordinate("Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
    longitude = coordinate("Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
    digitized = text("Exif.Photo.DateTimeDigitized");
    original = text("Exif.Photo.DateTimeOriginal");
    try {
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (it != exif.end())
            comment = decodeComment(it->value());
    } catch (...) {
    }
    try {
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0) {
            const long o = it->toLong(0);
            orientation = (o >= 1 && o <= 8) ? int(o) : 1;
        }
    } catch (...) {
    }
}

void ImageSource::Impl::readIptc(const Exiv2::IptcData &iptcData)
{
    bool eightBit = false;
    for (const auto &datum : iptcData) {
        const std::string bytes = datum.toString();
        // The keywords are what an Update replaces; only the other texts
        // must keep reading as they did.
        if (datum.key() == "Iptc.Application2.Keywords")
            continue;
        if (datum.key() == "Iptc.Envelope.CharacterSet") {
            if (bytes == "\x1b%G") {
                iptc = IptcText::Utf8;
                return;
            }
            continue;
        }
        if (datum.typeId() == Exiv2::string)
            eightBit = eightBit || std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
    }
    iptc = eightBit ? IptcText::Legacy : IptcText::Ascii;
}

bool ImageSource::Impl::decoderReadsHeader() const
{
    if (!headerReads)
        headerReads = decoderReadsHeaderNow();
    return *headerReads;
}

bool ImageSource::Impl::decoderReadsHeaderNow() const
{
    switch (kind) {
    case Kind::Heif:
        return decoders::heifSize(path).isValid();
    case Kind::Jxl:
        return decoders::jxlSize(path).isValid();
    case Kind::Raw:
        return decoders::rawReadable(path);
    default: {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.canRead() && reader.size().isValid();
    }
    }
}

QImage ImageSource::Impl::storedPreview(int maxSide) const
{
    if (kind == Kind::Heif)
        return decoders::heifThumbnail(path);
    if (!exiv.get())
        return {};
    try {
        Exiv2::PreviewManager manager(*exiv);
        const Exiv2::PreviewPropertiesList list = manager.getPreviewProperties(); // smallest first
        if (list.empty())
            return {};
        // The smallest that covers maxSide, else the largest there is.
        auto pick = list.end() - 1;
        if (maxSide > 0) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (int(std::max(it->width_, it->height_)) >= maxSide) {
                    pick = it;
                    break;
                }
            }
        } else {
            pick = list.begin();
        }
        for (auto it = pick;; --it) {
            const Exiv2::PreviewImage preview = manager.getPreviewImage(*it);
            QImage img = QImage::fromData(preview.pData(), int(preview.size()));
            if (!img.isNull())
                return img;
            if (it == list.begin())
                break;
        }
    } catch (...) {
    }
    return {};
}

QImage ImageSource::Impl::scaledDecode(int maxSide, bool *turned) const
{
    *turned = turnsItself();
    switch (kind) {
    case Kind::Heif:
        return shrink(decoders::heifPrimary(path), maxSide);
    case Kind::Jxl:
        return shrink(decoders::jxl(path), maxSide);
    case Kind::Raw: {
        const QImage thumb = decoders::rawThumbnail(path);
        if (!thumb.isNull())
            return shrink(thumb, maxSide);
        *turned = true; // LibRaw's processed picture is upright already
        return shrink(decoders::raw(path, true), maxSide);
    }
    default: {
        if (!structure::framingSound(path, structure::Reach::Whole))
            return {};
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(bounded(size, maxSide));
        return shrink(reader.read(), maxSide);
    }
    }
}

QImage ImageSource::Impl::fullDecode(bool *turned) const
{
    *turned = turnsItself();
    switch (kind) {
    case Kind::Heif:
        return decoders::heifPrimary(path);
    case Kind::Jxl:
        return decoders::jxl(path);
    case Kind::Raw:
        *turned = true;
        return decoders::raw(path, false);
    default: {
        if (!structure::framingSound(path, structure::Reach::Whole))
            return {};
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(false);
        return reader.read();
    }
    }
}

ImageSource::ImageSource(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
ImageSource::ImageSource(ImageSource &&) noexcept = default;
ImageSource &ImageSource::operator=(ImageSource &&) noexcept = default;
ImageSource::~ImageSource() = default;

std::optional<ImageSource> ImageSource::open(const QString &path)
{
    try {
        imagesource::initialize();
        const QByteArray head = regularFileHead(path, 64);
        if (head.size() < 8)
            return std::nullopt;
        // Before any library reads it: a damaged file's sizes run past its end.
        QFile file(path); // a regular file: opening it cannot block
        if (!file.open(QIODevice::ReadOnly) || !structure::framingSound(file, head, structure::Reach::Header))
            return std::nullopt;

        auto impl = std::make_unique<Impl>();
        impl->path = path;
        bool known = false;
        impl->kind = sniff(head, QFileInfo(path).suffix(), &known);

        bool metadataRead = false;
        if (impl->kind == Kind::Heif) {
            // Exiv2 does not find the EXIF block ExifTool writes into HEIC.
            const QByteArray tiff = decoders::heifExif(path);
            if (!tiff.isEmpty()) {
                try {
                    Exiv2::ExifData exif;
                    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(tiff.constData()),
                                              uint32_t(tiff.size()));
                    impl->readExif(exif);
                    metadataRead = true;
                } catch (...) {
                }
            }
        }
        const bool bareJxl = impl->kind == Kind::Jxl && static_cast<unsigned char>(head[0]) == 0xFF;
        if (!metadataRead && !bareJxl) {
            try {
                impl->exiv = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
                if (impl->exiv.get()) {
                    impl->exiv->readMetadata();
                    impl->readExif(impl->exiv->exifData());
                    impl->readIptc(impl->exiv->iptcData());
                    metadataRead = true;
                }
            } catch (...) {
                impl->exiv.reset();
            }
        }
        if (!metadataRead) {
            // No properties to be had: still a picture when its decoder can
            // read the header (a bare JPEG XL codestream, an unusual PNG).
            impl->hasGps = impl->hasExif = false;
            impl->latitude = impl->longitude = GpsCoordinate{};
            impl->comment.reset();
            impl->digitized.reset();
            impl->original.reset();
            if (!impl->decoderReadsHeader())
                return std::nullopt;
        } else {
            // Properties alone do not make a picture: the header must give its
            // size (Exiv2 reads it for JPEG and PNG), else the decoder must.
            const bool sized = impl->exiv.get() && impl->exiv->pixelWidth() > 0 && impl->exiv->pixelHeight() > 0;
            if (!(sized && known) && impl->kind != Kind::Heif && !impl->decoderReadsHeader())
                return std::nullopt;
        }
        if (impl->turnsItself())
            impl->orientation = 1;
        return ImageSource(std::move(impl));
    } catch (...) {
        return std::nullopt;
    }
}

ImageSource::Kind ImageSource::kind() const { return d->kind; }
QString ImageSource::path() const { return d->path; }
bool ImageSource::hasGps() const { return d->hasGps; }
bool ImageSource::hasExif() const { return d->hasExif; }
GpsCoordinate ImageSource::latitude() const { return d->latitude; }
GpsCoordinate ImageSource::longitude() const { return d->longitude; }
std::optional<QString> ImageSource::userComment() const { return d->comment; }
std::optional<QString> ImageSource::dateTimeDigitized() const { return d->digitized; }
std::optional<QString> ImageSource::dateTimeOriginal() const { return d->original; }
ImageSource::IptcText ImageSource::iptcText() const { return d->iptc; }
int ImageSource::orientation() const { return d->orientation; }

QImage ImageSource::embeddedThumbnail() const
{
    try {
        const QImage img = d->storedPreview(0);
        return d->turnsItself() ? img : uprightImage(img, d->orientation);
    } catch (...) {
        return {};
    }
}

QImage ImageSource::thumbnail(int maxSide, bool asStored) const
{
    try {
        QImage img = d->storedPreview(maxSide);
        bool turned = d->turnsItself();
        if (!img.isNull())
            img = shrink(img, maxSide);
        else
            img = d->scaledDecode(maxSide, &turned);
        if (img.isNull())
            return {};
        if (turned) // already upright: as stored means turned back
            return asStored ? uprightImage(img, d->orientation == 6 ? 8 : d->orientation == 8 ? 6 : d->orientation) : img;
        return asStored ? img : uprightImage(img, d->orientation);
    } catch (...) {
        return {};
    }
}

QImage ImageSource::image() const
{
    try {
        bool turned = false;
        const QImage img = d->fullDecode(&turned);
        return turned ? img : uprightImage(img, d->orientation);
    } catch (...) {
        return {};
    }
}

bool ImageSource::probe() const
{
    try {
        if (d->headerReads.value_or(false)) // opening already read the header
            return true;
        if (d->kind != Kind::Heif && !d->storedPreview(0).isNull())
            return true;
        return d->decoderReadsHeader();
    } catch (...) {
        return false;
    }
}

QImage uprightImage(const QImage &image, int orientation)
{
    if (image.isNull())
        return image;
    int angle = 0;
    switch (orientation) {
    case 3: angle = 180; break;
    case 6: angle = 90; break;  // stored turned a quarter counter-clockwise
    case 8: angle = 270; break;
    default: return image;      // mirrored values are shown as stored
    }
    return image.transformed(QTransform().rotate(angle));
}

} // namespace tavelin
