// Exiv2 0.27 declares std::auto_ptr in its interface.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "platform/imagesource/metadatatable.h"

#include <QFile>
#include <QStringDecoder>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavelin::metadata {

// The handle callers hold between open() and close(). It owns the Exiv2 image, which
// storedPreview() goes back to for the embedded pictures after open() has copied out the tags.
struct File {
    Exiv2::Image::AutoPtr image;
};

namespace {

// Adds up to three parts, each worth a sixtieth of the one before, so 48/1, 51/1, 30/1 gives 48 +
// 51/60 + 30/3600 = 48.8583. Missing trailing parts count as zero, and a single part is taken as
// plain decimal degrees.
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
            // A zero denominator drops the whole value, not just this part.
            if (r.second == 0)
                return std::nullopt;
            part = double(r.first) / double(r.second);
        } else {
            part = double(v.toFloat(i));
            // ok() speaks for the latest conversion only, so it is asked after each part.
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
    // The decoder converts lazily: the work is done on assignment to a QString, so hasError() must
    // come after it. A lone byte E9 is an error here and becomes é through Latin-1.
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
    // With nothing after the 8-byte code the text is empty, and the result is an empty string
    // rather than no value.
    QByteArray text = raw.size() > 8 ? QByteArray(raw.data() + 8, qsizetype(raw.size() - 8)) : QByteArray();
    switch (cv->charsetId()) {
    case Exiv2::CommentValue::unicode: {
        bool bigEndian = cv->byteOrder_ == Exiv2::bigEndian;
        if (text.startsWith("\xFE\xFF") || text.startsWith("\xFF\xFE")) {
            // FE FF means big-endian, FF FE little-endian. The mark overrides the block's order
            // and is cut off so that it doesn't end up in the text.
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

void readExif(const Exiv2::ExifData &exif, Properties *p)
{
    for (const auto &datum : exif) {
        const std::string group = datum.groupName();
        if (group == "GPSInfo")
            p->hasGps = true;
        else if (group == "Photo")
            p->hasExif = true;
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
    p->latitude = coordinate("Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
    p->longitude = coordinate("Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
    p->digitized = text("Exif.Photo.DateTimeDigitized");
    p->original = text("Exif.Photo.DateTimeOriginal");
    try {
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (it != exif.end())
            p->comment = decodeComment(it->value());
    } catch (...) {
    }
    try {
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() > 0) {
            // Kept as stored: a value outside 1..8 turns nothing, but it is
            // no 1 either (the list thumbnail's box goes by it).
            const long o = it->toLong(0);
            p->orientation = int(std::clamp<long>(o, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
    } catch (...) {
    }
}

// Decides how the IPTC texts are encoded. A declared UTF-8 character set settles it; otherwise one
// byte above 7F in a string dataset other than the keywords makes it Legacy, and no such byte, or
// no data at all, makes it Ascii.
void readIptc(const Exiv2::IptcData &iptcData, Properties *p)
{
    bool eightBit = false;
    for (const auto &datum : iptcData) {
        const std::string bytes = datum.toString();
        // The keywords are what an Update replaces; only the other texts
        // must keep reading as they did.
        if (datum.key() == "Iptc.Application2.Keywords")
            continue;
        if (datum.key() == "Iptc.Envelope.CharacterSet") {
            // ESC % G is the ISO 2022 switch to UTF-8. Returning at once lets it win over high
            // bytes already seen; any other declaration is ignored and the bytes decide.
            if (bytes == "\x1b%G") {
                p->iptc = ImageSource::IptcText::Utf8;
                return;
            }
            continue;
        }
        if (datum.typeId() == Exiv2::string)
            eightBit = eightBit || std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; });
    }
    p->iptc = eightBit ? ImageSource::IptcText::Legacy : ImageSource::IptcText::Ascii;
}

// Returns a handle the caller must pass to close(), or null on failure, when `out` may already be
// partly filled. Exceptions stop here, as the callers reach this through a plain function pointer.
File *open(const QString &path, Properties *out)
{
    try {
        auto file = std::make_unique<File>();
        file->image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!file->image.get())
            return nullptr;
        file->image->readMetadata();
        readExif(file->image->exifData(), out);
        readIptc(file->image->iptcData(), out);
        out->sized = file->image->pixelWidth() > 0 && file->image->pixelHeight() > 0;
        return file.release();
    } catch (...) {
        return nullptr;
    }
}

// Reads a bare EXIF block with no image around it, so the IPTC and `sized` fields stay untouched.
bool decodeExif(const QByteArray &tiff, Properties *out)
{
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(tiff.constData()),
                                  uint32_t(tiff.size()));
        readExif(exif, out);
        return true;
    } catch (...) {
        return false;
    }
}

QImage storedPreview(const File *file, int maxSide)
{
    if (!file || !file->image.get())
        return {};
    try {
        Exiv2::PreviewManager manager(*file->image);
        const Exiv2::PreviewPropertiesList list = manager.getPreviewProperties(); // smallest first
        // Also keeps end() - 1 below valid.
        if (list.empty())
            return {};
        // The smallest that covers maxSide, else the largest there is.
        auto pick = list.end() - 1;
        // With long sides 160, 570 and 1620, a maxSide of 500 picks 570 and 2000 picks 1620; zero
        // or less picks 160.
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
        // When a preview can't be decoded the next smaller one is tried, down to the first. The
        // test against begin() comes before the decrement, which must not step past it.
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

void close(File *file)
{
    delete file;
}

} // namespace

} // namespace tavelin::metadata

// Built with hidden symbols: only the table is seen from outside.
extern "C" __attribute__((visibility("default"))) const tavelin::metadata::Table *tavelin_metadata_table()
{
    using namespace tavelin::metadata;
    // Set up once, before any caller has the table.
    static const Table table = [] {
        try {
            Exiv2::XmpParser::initialize();
            // Exiv2 0.27 doesn't open ISO-BMFF files such as HEIF until this is called.
            Exiv2::enableBMFF(true);
            Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
            Exiv2::LogMsg::setHandler(nullptr);
        } catch (...) {
        }
        // Filled by position, so the order must match Table's members. The loader compares the
        // version before it hands the table on.
        return Table{kTableVersion, &open, &decodeExif, &storedPreview, &close};
    }();
    return &table;
}
