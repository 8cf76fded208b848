// The readers of the geocoder's answers (search and reverse, jsonv2).
#include "fuzzsupport.h"

#include "platform/geocoder/geocoder.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::start(argc, argv, fuzzsupport::App::Core);
    return 0;
}

namespace {

// An answer holds placemarks or an error, never both, never neither; a
// position is given only when it is on the globe.
void checkAnswer(const tavelin::GeocodeAnswer &answer)
{
    FUZZ_CHECK(answer.error.has_value() == answer.placemarks.isEmpty());
    for (const tavelin::Placemark &p : answer.placemarks) {
        if (!p.hasLocation)
            continue;
        FUZZ_CHECK(std::isfinite(p.latitude) && std::fabs(p.latitude) <= 90.0);
        FUZZ_CHECK(std::isfinite(p.longitude) && std::fabs(p.longitude) <= 180.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    checkAnswer(tavelin::nominatim::parseSearch(body));
    const tavelin::GeocodeAnswer reverse = tavelin::nominatim::parseReverse(body);
    checkAnswer(reverse);
    FUZZ_CHECK(reverse.placemarks.size() <= 1);
    return 0;
}
