/*
 * Turns a picture file into an ImageSource that gives its properties, its thumbnail and its full
 * image. Opening checks the file's framing, tells the format from the first bytes, then reads the
 * metadata, and the other methods work from the Impl this leaves behind. Pixels come from a stored
 * preview, from the decoders for HEIF, JPEG XL and raw, or from Qt's plugins. Each decode reports
 * through a turned flag whether its picture is already upright, and uprightImage applies the
 * recorded orientation only where it is not. Failures and exceptions end as an empty result.
 */
#include "platform/imagesource/imagesource.h"

#include "platform/imagesource/decoders.h"
#include "platform/imagesource/metadatatable.h"
#include "platform/imagesource/modules.h"
#include "platform/imagesource/structure.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {

namespace {

// Without the module no file has properties, as a file the library cannot read.
const metadata::Table *metadataTable()
{
    // Loaded once, on the first call. A failed load is remembered as well, so callers get null
    // from then on and must test for it.
    static const metadata::Table *const loaded =
        modules::table<metadata::Table>(QStringLiteral("tavelin-metadata.so"), TAVELIN_METADATA_MODULE,
                                        kTavelinMetadataTableSymbol, metadata::kTableVersion);
    return loaded;
}

// Needs no null test on the table: unique_ptr calls this only for a file that is set, and such a
// file came from the table's own open.
struct CloseMetadata {
    void operator()(metadata::File *file) const { metadataTable()->close(file); }
};

} // namespace

namespace imagesource {

// Brings the one-time load forward to this call; later uses find the table ready.
void initialize()
{
    metadataTable();
}

} // namespace imagesource

namespace {

// Compares without regard to case, so "NEF" and "nef" both match.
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
    // Reads past the end count as 0, so a short head fails the comparisons instead of being read
    // out of bounds.
    const auto at = [&](int i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
    if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF)
        return K::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return K::Png;
    if (at(0) == 0xFF && at(1) == 0x0A)
        return K::Jxl; // bare codestream
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        // Takes in the major brand and as much of the compatible list as the head holds. With a
        // 64-byte head that is 56 bytes, so a file whose major brand is unfamiliar is still HEIF
        // if "mif1" follows among them.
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
        // Many raw formats are TIFF inside, and then only the suffix separates them: the same
        // leading bytes give Raw for "a.nef" and Tiff for "a.tif". The other signatures belong to
        // raw files alone and need no suffix.
        if (isRawSuffix(suffix) || head.startsWith("IIRO") || head.startsWith("IIU\0") || head.startsWith("FUJIFILM")
            || head.startsWith(QByteArray("\0MRM", 4)))
            return K::Raw;
        return K::Tiff;
    }
    *known = false;
    // Not a refusal yet: open still accepts such a file if a Qt plugin can read its header.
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
    // The path may have come to name something else since the stat above, so the opened descriptor
    // is checked again.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(length);
        const ssize_t n = ::read(fd, head.data(), size_t(length));
        // Cuts the array to the bytes really read: a 20-byte file gives 20 bytes whatever the
        // length asked for, and a failed read gives none.
        head.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd);
    return head;
}

namespace {

// Limits the longer side to maxSide and keeps the proportions: 4000x3000 at 256 gives 256x192.
// Zero or less means no limit, and smaller sizes are never enlarged. The final step keeps a very
// narrow picture from losing a side: 10000x10 at 100 would be 100x0 and becomes 100x1.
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
    // The target already has the right proportions, so the ratio is ignored here; keeping it could
    // bring back the zero side that bounded prevents.
    return img.scaled(bounded(img.size(), maxSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

struct ImageSource::Impl {
    QString path;
    Kind kind = Kind::Other;
    std::unique_ptr<metadata::File, CloseMetadata> file; // kept for the stored previews
    metadata::Properties p;
    // Unset means not asked yet, which differs from a remembered false. Neither answer is asked
    // for twice.
    mutable std::optional<bool> headerReads; // the decoder's answer, once asked

    bool decoderReadsHeader() const;
    bool decoderReadsHeaderNow() const;
    // For these kinds the decoder applies the container's turns, so the orientation tag must not
    // be applied on top.
    bool turnsItself() const { return kind == Kind::Heif || kind == Kind::Jxl; }
    QImage storedPreview(int maxSide) const; // as stored; null when none
    QImage scaledDecode(int maxSide, bool *turned, const std::atomic<bool> *stop) const;
    QImage fullDecode(bool *turned, const std::atomic<bool> *stop) const;
};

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
        // Goes by content, so a PNG named ".jpg" is still read.
        reader.setDecideFormatFromContent(true);
        return reader.canRead() && reader.size().isValid();
    }
    }
}

QImage ImageSource::Impl::storedPreview(int maxSide) const
{
    if (kind == Kind::Heif)
        return decoders::heifThumbnail(path);
    // An open file implies a loaded table, so the table needs no test of its own.
    return file ? metadataTable()->storedPreview(file.get(), maxSide) : QImage();
}

namespace {

// A null pointer means the caller cannot cancel, and the work runs to its end.
bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Qt's plugins decode in one call: `stop` is looked at between the steps.
QImage qtDecode(const QString &path, int maxSide, const std::atomic<bool> *stop)
{
    // open checked the framing only as far as the header; before pixels are decoded the whole file
    // is checked.
    if (!structure::framingSound(path, structure::Reach::Whole) || stopped(stop))
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // The callers turn the picture through uprightImage; if Qt turned it too, it would be turned
    // twice.
    reader.setAutoTransform(false);
    if (maxSide > 0) {
        // Asking for the small size up front lets a plugin decode less. If the size is not known
        // before decoding, the picture is read in full and the shrink below brings it down.
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(bounded(size, maxSide));
    }
    QImage img = reader.read();
    return stopped(stop) ? QImage() : shrink(img, maxSide);
}

} // namespace

QImage ImageSource::Impl::scaledDecode(int maxSide, bool *turned, const std::atomic<bool> *stop) const
{
    *turned = turnsItself();
    switch (kind) {
    case Kind::Heif:
        return shrink(decoders::heifPrimary(path, stop), maxSide);
    case Kind::Jxl:
        return shrink(decoders::jxl(path, stop), maxSide);
    case Kind::Raw: {
        // The camera's own thumbnail is tried first, being far cheaper than developing the raw
        // data. It comes as stored, so turned stays false and the caller applies the orientation.
        const QImage thumb = decoders::rawThumbnail(path);
        if (!thumb.isNull())
            return shrink(thumb, maxSide);
        *turned = true; // LibRaw's processed picture is upright already
        // The true asks for the half-size decode, enough for a thumbnail.
        return shrink(decoders::raw(path, true, stop), maxSide);
    }
    default:
        return qtDecode(path, maxSide, stop);
    }
}

QImage ImageSource::Impl::fullDecode(bool *turned, const std::atomic<bool> *stop) const
{
    *turned = turnsItself();
    switch (kind) {
    case Kind::Heif:
        return decoders::heifPrimary(path, stop);
    case Kind::Jxl:
        return decoders::jxl(path, stop);
    case Kind::Raw:
        *turned = true;
        return decoders::raw(path, false, stop);
    default:
        return qtDecode(path, 0, stop);
    }
}

// The constructor, moves and destructor are defined here because unique_ptr needs the complete
// Impl to destroy it. A moved-from ImageSource holds no Impl, and its accessors must not be
// called.
ImageSource::ImageSource(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
ImageSource::ImageSource(ImageSource &&) noexcept = default;
ImageSource &ImageSource::operator=(ImageSource &&) noexcept = default;
ImageSource::~ImageSource() = default;

std::optional<ImageSource> ImageSource::open(const QString &path)
{
    try {
        const QByteArray head = regularFileHead(path, 64);
        // Also catches files that are missing, unreadable or not regular, whose head is empty, and
        // makes the look at head[0] below valid.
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
        const metadata::Table *exif = metadataTable();
        if (impl->kind == Kind::Heif && exif) {
            // Exiv2 does not find the EXIF block ExifTool writes into HEIC.
            const QByteArray tiff = decoders::heifExif(path);
            if (!tiff.isEmpty())
                metadataRead = exif->decodeExif(tiff, &impl->p);
        }
        const bool bareJxl = impl->kind == Kind::Jxl && static_cast<unsigned char>(head[0]) == 0xFF;
        // Reached for HEIF too when it had no usable Exif block. When that block was decoded, file
        // stays null, and the picture has properties but no open metadata file.
        if (!metadataRead && !bareJxl && exif) {
            impl->file.reset(exif->open(path, &impl->p));
            metadataRead = impl->file != nullptr;
        }
        if (!metadataRead) {
            // No properties to be had: still a picture when its decoder can
            // read the header (a bare JPEG XL codestream, an unusual PNG).
            impl->p.hasGps = impl->p.hasExif = false;
            impl->p.latitude = impl->p.longitude = GpsCoordinate{};
            impl->p.comment.reset();
            impl->p.digitized.reset();
            impl->p.original.reset();
            if (!impl->decoderReadsHeader())
                return std::nullopt;
        } else {
            // Properties alone do not make a picture: the header must give its
            // size (Exiv2 reads it for JPEG and PNG), else the decoder must.
            const bool sized = impl->file && impl->p.sized;
            // A JPEG whose size the metadata gave passes without asking a decoder, leaving
            // headerReads unset. A format that sniff did not know must convince its decoder even
            // when a size was found.
            if (!(sized && known) && impl->kind != Kind::Heif && !impl->decoderReadsHeader())
                return std::nullopt;
        }
        // The value 1 makes uprightImage return the picture unchanged, so later code may call it
        // without asking for the kind.
        if (impl->turnsItself())
            impl->p.orientation = 1;
        return ImageSource(std::move(impl));
    } catch (...) {
        return std::nullopt;
    }
}

ImageSource::Kind ImageSource::kind() const { return d->kind; }
QString ImageSource::path() const { return d->path; }
bool ImageSource::hasGps() const { return d->p.hasGps; }
bool ImageSource::hasExif() const { return d->p.hasExif; }
GpsCoordinate ImageSource::latitude() const { return d->p.latitude; }
GpsCoordinate ImageSource::longitude() const { return d->p.longitude; }
std::optional<QString> ImageSource::userComment() const { return d->p.comment; }
std::optional<QString> ImageSource::dateTimeDigitized() const { return d->p.digitized; }
std::optional<QString> ImageSource::dateTimeOriginal() const { return d->p.original; }
ImageSource::IptcText ImageSource::iptcText() const { return d->p.iptc; }
int ImageSource::orientation() const { return d->p.orientation; }

QImage ImageSource::embeddedThumbnail() const
{
    try {
        const QImage img = d->storedPreview(0);
        return d->turnsItself() ? img : uprightImage(img, d->p.orientation);
    } catch (...) {
        return {};
    }
}

// Prefers the stored preview and decodes only when there is none. With asStored the result keeps
// the file's own rotation, otherwise it is upright.
QImage ImageSource::thumbnail(int maxSide, bool asStored, const std::atomic<bool> *stop) const
{
    try {
        if (stopped(stop))
            return {};
        QImage img = d->storedPreview(maxSide);
        bool turned = d->turnsItself();
        if (!img.isNull())
            img = shrink(img, maxSide);
        else if (!stopped(stop))
            img = d->scaledDecode(maxSide, &turned, stop);
        if (img.isNull() || stopped(stop))
            return {};
        // Orientations 6 and 8 undo each other (90 + 270 = 360) and 3 undoes itself (180 + 180).
        // So a raw file tagged 6 that was decoded upright is turned by 270 to look as stored. HEIF
        // and JPEG XL carry 1 here and stay as they are.
        if (turned) // already upright: as stored means turned back
            return asStored ? uprightImage(img, d->p.orientation == 6 ? 8 : d->p.orientation == 8 ? 6 : d->p.orientation) : img;
        return asStored ? img : uprightImage(img, d->p.orientation);
    } catch (...) {
        return {};
    }
}

QImage ImageSource::image(const std::atomic<bool> *stop) const
{
    try {
        if (stopped(stop))
            return {};
        bool turned = false;
        const QImage img = d->fullDecode(&turned, stop);
        // A decode that finished just as stop was set is dropped too, so a cancelled caller gets
        // no picture.
        if (stopped(stop))
            return {};
        return turned ? img : uprightImage(img, d->p.orientation);
    } catch (...) {
        return {};
    }
}

// Tries the cheapest evidence first: the answer remembered from opening, then a stored preview,
// then the decoder. HEIF skips the preview, so its header decides, a check that open leaves out
// when metadata was read.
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

// Turns by the EXIF orientation. For 6 and 8 the sides swap, so a stored 400x300 comes out as
// 300x400.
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
