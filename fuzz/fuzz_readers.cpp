// The photo test and the light reader on one file, with every property the
// image source reads at open. The full reader is left out: it runs the
// metadata tool.
#include "fuzzsupport.h"

#include "engine/readers.h"
#include "platform/imagesource/imagesource.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::start(argc, argv, fuzzsupport::App::Gui);
    return 0;
}

namespace {

void checkCoordinate(const tavelin::GpsCoordinate &c)
{
    if (c.value)
        FUZZ_CHECK(std::isfinite(*c.value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = fuzzsupport::photoName(data, size);
    if (name.isEmpty())
        return -1;
    const QString path = fuzzsupport::writeInput(name, data, size);

    const bool valid = tavelin::isvalidpic(path);
    const std::optional<tavelin::ImageSource> src = tavelin::ImageSource::open(path);
    // The photo test is opening plus a probe.
    FUZZ_CHECK(!valid || src.has_value());
    if (src) {
        (void)src->kind();
        (void)src->hasGps();
        (void)src->hasExif();
        checkCoordinate(src->latitude());
        checkCoordinate(src->longitude());
        (void)src->userComment();
        (void)src->dateTimeDigitized();
        (void)src->dateTimeOriginal();
        (void)src->iptcText();
        (void)src->orientation(); // any value a file holds
        (void)src->probe();
    }

    try {
        const filecoord rec = tavelin::getonlygpsfromfile(path);
        FUZZ_CHECK(src.has_value());
        (void)rec;
    } catch (const tavelin::ReadError &) {
        // Not an image: the documented failure.
        FUZZ_CHECK(!src.has_value());
    }
    return 0;
}
