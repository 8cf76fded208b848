// Pixels of an opened photo: the stored thumbnail, the bounded thumbnail or
// preview (upright and as stored), and the full picture.
#include "fuzzsupport.h"

#include "platform/imagesource/imagesource.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::start(argc, argv, fuzzsupport::App::Gui);
    return 0;
}

namespace {
// The photo list's thumbnail side.
constexpr int kMaxSide = 160;

void checkBounded(const QImage &img)
{
    if (!img.isNull())
        FUZZ_CHECK(std::max(img.width(), img.height()) <= kMaxSide);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = fuzzsupport::photoName(data, size);
    if (name.isEmpty())
        return -1;
    const QString path = fuzzsupport::writeInput(name, data, size);
    const std::optional<tavelin::ImageSource> src = tavelin::ImageSource::open(path);
    if (!src)
        return 0;
    (void)src->embeddedThumbnail();
    const QImage upright = src->thumbnail(kMaxSide);
    checkBounded(upright);
    const QImage stored = src->thumbnail(kMaxSide, true);
    checkBounded(stored);
    // One of the two is turned from the other, so they hold the same pixels.
    FUZZ_CHECK(upright.isNull() == stored.isNull());
    if (!upright.isNull())
        FUZZ_CHECK(upright.width() * upright.height() == stored.width() * stored.height());
    (void)src->image();
    return 0;
}
