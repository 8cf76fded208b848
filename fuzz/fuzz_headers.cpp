// The HEIF and JPEG XL header paths, and the framing checks made before any
// image library reads a file.
#include "fuzzsupport.h"

#include "platform/imagesource/decoders.h"
#include "platform/imagesource/structure.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::start(argc, argv, fuzzsupport::App::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tavelin;
    const QString path = fuzzsupport::writeInput(QStringLiteral("input.heic"), data, size);

    const bool header = structure::framingSound(path, structure::Reach::Header);
    const bool whole = structure::framingSound(path, structure::Reach::Whole);
    // The whole walk goes past the header's: sound in whole is sound in part.
    FUZZ_CHECK(!whole || header);
    // The libraries trust the sizes a file claims: like the image source,
    // hand them only files whose framing holds.
    if (!header)
        return 0;

    const QSize heif = decoders::heifSize(path);
    FUZZ_CHECK(!heif.isValid() || (heif.width() > 0 && heif.height() > 0));
    const QByteArray exif = decoders::heifExif(path);
    FUZZ_CHECK(exif.size() <= qsizetype(size));
    const QImage thumb = decoders::heifThumbnail(path);
    (void)thumb;
    const QSize jxl = decoders::jxlSize(path);
    FUZZ_CHECK(!jxl.isValid() || (jxl.width() > 0 && jxl.height() > 0));
    return 0;
}
