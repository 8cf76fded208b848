/*
 * Turns HEIF, JPEG XL and camera raw files into QImages, and reads their sizes, stored thumbnails
 * and EXIF bytes, through libheif, libjxl and LibRaw. The entry point at the end hands these
 * functions out as one table, so callers reach them by pointer. Each function takes a path, opens
 * the file anew and keeps nothing between calls. Failures, thrown std::exceptions included, come
 * back as a null image, an invalid size, empty bytes or false. Sizes are checked against one pixel
 * bound before libheif or libjxl decodes, and a stop flag is looked at between steps.
 */
#include "platform/imagesource/decoders.h"
#include "platform/imagesource/decodertable.h"

#include <QFile>

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>
#include <libheif/heif.h>
#include <libraw.h>

#include <algorithm>
#include <memory>

namespace tavelin::decoders {

namespace {

// The C libraries take the path as bytes in the file system's encoding. The string is a temporary:
// a c_str() taken from it holds only until the end of the calling statement.
std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A hostile header must not make us allocate gigabytes.
constexpr quint64 kMaxPixels = 256ull * 1024 * 1024;
// libheif bounds each side of what it decodes, a grid's canvas included,
// which the size it reports for an image may not match: this side keeps any
// canvas within the pixel bound.
constexpr int kMaxHeifSide = 16384;
// Ties the two limits together: 16384 * 16384 = 268435456, which is 256 * 1024 * 1024. Changing
// one without the other stops the build.
static_assert(quint64(kMaxHeifSide) * kMaxHeifSide == kMaxPixels);

// A null flag means the caller offers no way to stop, so the work runs to its end.
bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Both sides must be positive before the casts, as a negative int would turn into a huge unsigned
// number. The product is taken in 64 bits because two int sides can overflow an int. 16384 x 16384
// still passes, 16385 x 16384 does not.
bool withinPixelBound(int width, int height)
{
    return width > 0 && height > 0 && quint64(width) * quint64(height) <= kMaxPixels;
}

struct HeifContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;
using HeifImage = std::unique_ptr<heif_image, HeifImageDeleter>;

// A context that decodes pixels gets the side bound once the file is read:
// reading keeps libheif's own, so that a panorama wider than the bound still
// gives its size, metadata and stored thumbnail.
HeifContext heifOpen(const QString &path, bool forPixels)
{
    HeifContext ctx(heif_context_alloc());
    if (!ctx)
        return {};
    const heif_error err = heif_context_read_from_file(ctx.get(), nativePath(path).c_str(), nullptr);
    if (err.code != heif_error_Ok)
        return {};
    if (forPixels)
        heif_context_set_maximum_image_size_limit(ctx.get(), kMaxHeifSide);
    return ctx;
}

// The returned handle owns its reference and releases it; an empty one means that the file names
// no usable primary image.
HeifHandle heifPrimaryHandle(heif_context *ctx)
{
    heif_image_handle *h = nullptr;
    if (heif_context_get_primary_image_handle(ctx, &h).code != heif_error_Ok)
        return {};
    return HeifHandle(h);
}

// libheif has no stop inside its decode: `stop` is looked at before and after.
QImage heifDecode(heif_image_handle *handle, const std::atomic<bool> *stop = nullptr)
{
    if (!withinPixelBound(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)) || stopped(stop))
        return {};
    heif_image *raw = nullptr;
    const heif_error err = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok || !raw)
        return {};
    // Owned from here on, so that the early returns below release the decoded picture too.
    HeifImage img(raw);
    if (stopped(stop))
        return {};
    // Taken from the decoded picture, not from the handle, since the two may differ and the copy
    // below must match the plane. The stride goes along with them because a row may be longer than
    // w * 4 bytes.
    const int w = heif_image_get_width(raw, heif_channel_interleaved);
    const int h = heif_image_get_height(raw, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *data = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
    if (!data || w <= 0 || h <= 0)
        return {};
    // Copy: the plane belongs to the libheif image released on return.
    return QImage(data, w, h, stride, QImage::Format_RGBA8888).copy();
}

// Opens the file's primary image and hands it to `use`; any failure on the
// way, thrown or returned, gives the empty value.
template<typename Use>
auto withHeifPrimary(const QString &path, bool forPixels, Use use)
    -> decltype(use(static_cast<heif_image_handle *>(nullptr)))
{
    try {
        // Declared before the handle, so the handle is released first and the context last. What
        // `use` returns must therefore hold its own data and not point into either of them.
        HeifContext ctx = heifOpen(path, forPixels);
        if (!ctx)
            return {};
        HeifHandle handle = heifPrimaryHandle(ctx.get());
        if (!handle)
            return {};
        return use(handle.get());
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

QImage heifPrimary(const QString &path, const std::atomic<bool> *stop)
{
    return withHeifPrimary(path, true, [stop](heif_image_handle *handle) { return heifDecode(handle, stop); });
}

// Asks for a single thumbnail ID, so the first one listed is taken whatever its size. It goes
// through heifDecode and meets the same pixel bound as the main picture.
QImage heifThumbnail(const QString &path)
{
    return withHeifPrimary(path, true, [](heif_image_handle *handle) -> QImage {
        if (heif_image_handle_get_number_of_thumbnails(handle) < 1)
            return {};
        heif_item_id id = 0;
        if (heif_image_handle_get_list_of_thumbnail_IDs(handle, &id, 1) < 1)
            return {};
        heif_image_handle *th = nullptr;
        if (heif_image_handle_get_thumbnail(handle, id, &th).code != heif_error_Ok)
            return {};
        HeifHandle thumb(th);
        return heifDecode(thumb.get());
    });
}

QSize heifSize(const QString &path)
{
    return withHeifPrimary(path, false, [](heif_image_handle *handle) {
        const QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
        // Like JPEG XL's: a picture too large to decode does not read.
        return withinPixelBound(size.width(), size.height()) ? size : QSize();
    });
}

QByteArray heifExif(const QString &path)
{
    return withHeifPrimary(path, false, [](heif_image_handle *handle) -> QByteArray {
        heif_item_id id = 0;
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
            return {};
        const size_t size = heif_image_handle_get_metadata_size(handle, id);
        // At least the 4 offset bytes must be there, and at most 64 MiB is accepted; both are
        // settled before the buffer is allocated from a size the file claims.
        if (size < 4 || size > (64u << 20))
            return {};
        QByteArray block(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
            return {};
        // The block begins with a 4-byte big-endian offset to the TIFF header.
        const auto *b = reinterpret_cast<const unsigned char *>(block.constData());
        const quint32 offset = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
        // size is at least 4 here, so the subtraction can't wrap. With a block of 100 bytes and
        // offset 6, the TIFF data starts at byte 10; an offset of 96 is still accepted and gives
        // an empty result.
        if (offset > size - 4)
            return {};
        QByteArray tiff = block.mid(4 + static_cast<qsizetype>(offset));
        // Some blocks put the marker "Exif" and two NULs where the offset points. The literal
        // keeps both NULs, so it matches exactly the 6 bytes removed, and the result starts at the
        // TIFF header.
        if (tiff.startsWith(QByteArrayLiteral("Exif\0\0")))
            tiff.remove(0, 6);
        return tiff;
    });
}

namespace {

// The input goes to the decoder in pieces of this size when it decodes
// pixels: between them it can be stopped.
constexpr qsizetype kJxlStep = 256 * 1024;

// Reads a JPEG XL file; with wantPixels false stops after the basic info.
bool jxlRun(const QString &path, bool wantPixels, QImage *out, QSize *size, const std::atomic<bool> *stop = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The size alone needs just the start of the file: if the basic info does not fit in 64 KiB,
    // the decoder asks for more input and the run fails.
    const QByteArray data = wantPixels ? f.readAll() : f.read(64 * 1024);
    if (data.isEmpty())
        return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    // The signature values are ordered: "not enough bytes" and "invalid" lie below the bare
    // codestream, the container above it, so this one comparison turns away both bad cases.
    if (JxlSignatureCheck(bytes, static_cast<size_t>(data.size())) < JXL_SIG_CODESTREAM)
        return false;

    JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec)
        return false;
    JxlThreadParallelRunnerPtr runner;
    int events = JXL_DEC_BASIC_INFO;
    if (wantPixels) {
        events |= JXL_DEC_FULL_IMAGE;
        runner = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
        // Without a runner the decoder works on the calling thread; only a runner that it refuses
        // ends the run.
        if (runner && JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
            return false;
    }
    if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS)
        return false;
    // What the decoder holds: data[from, to).
    qsizetype from = 0;
    qsizetype to = wantPixels ? std::min(data.size(), kJxlStep) : data.size();
    if (JxlDecoderSetInput(dec.get(), bytes, static_cast<size_t>(to)) != JXL_DEC_SUCCESS)
        return false;
    // Tells the decoder that no more bytes will follow. A file of up to 256 KiB is handed over
    // whole and closed here, a longer one in the loop below.
    if (wantPixels && to == data.size())
        JxlDecoderCloseInput(dec.get());

    // Four 8-bit channels and no row padding, the layout of Format_RGBA8888 with rows of exactly w
    // * 4 bytes.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    for (;;) {
        const JxlDecoderStatus st = JxlDecoderProcessInput(dec.get());
        switch (st) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
                return false;
            // The sides are unsigned 32-bit values from the file, so they are limited before the
            // casts to int. This event comes before the request for a buffer, so an oversized
            // picture is refused before its pixels are allocated.
            if (info.xsize > 65535 || info.ysize > 65535 || !withinPixelBound(int(info.xsize), int(info.ysize)))
                return false;
            if (size) {
                // The decoder turns the picture upright; report that shape.
                const bool swap = info.orientation >= JXL_ORIENT_TRANSPOSE;
                *size = swap ? QSize(int(info.ysize), int(info.xsize)) : QSize(int(info.xsize), int(info.ysize));
            }
            if (!wantPixels)
                return true;
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(dec.get(), &format, &needed) != JXL_DEC_SUCCESS)
                return false;
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
                return false;
            // Orientations 5 to 8 exchange the sides: 4000 x 3000 stored with orientation 6 needs
            // a buffer of 3000 x 4000.
            const bool swap = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const int w = int(swap ? info.ysize : info.xsize);
            const int h = int(swap ? info.xsize : info.ysize);
            image = QImage(w, h, QImage::Format_RGBA8888);
            if (image.isNull() || size_t(image.sizeInBytes()) < needed || size_t(image.bytesPerLine()) != size_t(w) * 4)
                return false;
            // The decoder writes straight into the image's own memory, so `image` must not be
            // replaced or shared until the frame is complete.
            if (JxlDecoderSetImageOutBuffer(dec.get(), &format, image.bits(), needed) != JXL_DEC_SUCCESS)
                return false;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            break;
        case JXL_DEC_SUCCESS:
            if (out)
                *out = image;
            return !image.isNull();
        case JXL_DEC_NEED_MORE_INPUT: {
            // Running dry with the whole file handed over means that it is cut short. In a pixel
            // decode this is also the point, once per piece, where the stop flag is looked at.
            if (!wantPixels || to == data.size() || stopped(stop))
                return false;
            // The decoder returns how many bytes it has not used, and these must be offered again
            // ahead of the new ones. With to = 262144 and 100 bytes left over, from becomes 262044
            // and to 524288, or the file's end if that comes first. The release is also required
            // before the input can be set again.
            from = to - qsizetype(JxlDecoderReleaseInput(dec.get()));
            to = std::min(data.size(), to + kJxlStep);
            if (JxlDecoderSetInput(dec.get(), bytes + from, static_cast<size_t>(to - from)) != JXL_DEC_SUCCESS)
                return false;
            if (to == data.size())
                JxlDecoderCloseInput(dec.get());
            break;
        }
        case JXL_DEC_ERROR:
        default:
            return false;
        }
    }
}

} // namespace

QImage jxl(const QString &path, const std::atomic<bool> *stop)
{
    try {
        QImage img;
        // The flag is looked at once more because a file handed over in one piece may never reach
        // the check inside the loop.
        return jxlRun(path, true, &img, nullptr, stop) && !stopped(stop) ? img : QImage();
    } catch (const std::exception &) {
        return {};
    }
}

QSize jxlSize(const QString &path)
{
    try {
        QSize s;
        return jxlRun(path, false, nullptr, &s) ? s : QSize();
    } catch (const std::exception &) {
        return {};
    }
}

namespace {

// Takes over `p` and frees it, so callers must not touch it afterwards. Null, or a bitmap that is
// not 8-bit with one or three colors, gives a null image.
QImage fromProcessed(libraw_processed_image_t *p)
{
    if (!p)
        return {};
    QImage result;
    if (p->type == LIBRAW_IMAGE_JPEG) {
        result = QImage::fromData(p->data, int(p->data_size), "JPEG");
    } else if (p->type == LIBRAW_IMAGE_BITMAP && p->bits == 8 && (p->colors == 3 || p->colors == 1)) {
        const auto fmt = p->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
        // LibRaw packs its rows without padding, while QImage would assume rows aligned to 4
        // bytes: an RGB row 5 pixels wide has 15 bytes, not 16. The copy is needed because the
        // memory is freed below.
        const int stride = int(p->width) * p->colors;
        result = QImage(p->data, p->width, p->height, stride, fmt).copy();
    }
    LibRaw::dcraw_clear_mem(p);
    return result;
}

} // namespace

namespace {

// LibRaw asks between the stages of its work; non-zero ends it.
int rawProgress(void *stop, LibRaw_progress, int, int)
{
    // A non-zero answer makes the running LibRaw call return an error, which raw() turns into a
    // null image.
    return stopped(static_cast<const std::atomic<bool> *>(stop)) ? 1 : 0;
}

} // namespace

QImage raw(const QString &path, bool halfSize, const std::atomic<bool> *stop)
{
    try {
        auto lr = std::make_unique<LibRaw>(0);
        // Merges each 2 x 2 group of sensor cells into one pixel, so both sides come out about
        // half as long and the decode is quicker. It has to be set before the file is processed.
        if (halfSize)
            lr->imgdata.params.half_size = 1;
        // The cast only fits the handler's void pointer; rawProgress reads the flag and never
        // writes it. The flag must stay alive until the decode returns.
        if (stop)
            lr->set_progress_handler(&rawProgress, const_cast<std::atomic<bool> *>(stop));
        if (lr->open_file(nativePath(path).c_str()) != LIBRAW_SUCCESS)
            return {};
        if (lr->unpack() != LIBRAW_SUCCESS || lr->dcraw_process() != LIBRAW_SUCCESS || stopped(stop))
            return {};
        int err = 0;
        return fromProcessed(lr->dcraw_make_mem_image(&err));
    } catch (const std::exception &) {
        return {};
    }
}

QImage rawThumbnail(const QString &path)
{
    try {
        auto lr = std::make_unique<LibRaw>(0);
        if (lr->open_file(nativePath(path).c_str()) != LIBRAW_SUCCESS)
            return {};
        if (lr->unpack_thumb() != LIBRAW_SUCCESS)
            return {};
        int err = 0;
        return fromProcessed(lr->dcraw_make_mem_thumb(&err));
    } catch (const std::exception &) {
        return {};
    }
}

// Opening parses the file's headers without unpacking any pixels, so true does not promise that
// raw() will succeed.
bool rawReadable(const QString &path)
{
    try {
        auto lr = std::make_unique<LibRaw>(0);
        return lr->open_file(nativePath(path).c_str()) == LIBRAW_SUCCESS;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace tavelin::decoders

// Built with hidden symbols: only the table is seen from outside.
extern "C" __attribute__((visibility("default"))) const tavelin::decoders::Table *tavelin_decoders_table()
{
    using namespace tavelin::decoders;
    // A local static is initialized once, even when several threads ask at the same time, so
    // heif_init has finished before any caller can reach a decoder.
    static const Table table = [] {
        heif_init(nullptr);
        return Table{kTableVersion, &heifPrimary, &heifThumbnail, &heifSize, &heifExif,
                     &jxl,          &jxlSize,     &raw,           &rawThumbnail, &rawReadable};
    }();
    return &table;
}
