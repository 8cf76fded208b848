// The Info.plist scan: the input is the application folder's Info.plist.
#include "fuzzsupport.h"

#include "engine/bundleid.h"
#include "platform/config/config.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::start(argc, argv, fuzzsupport::App::Core);
    tavelin::appfolder::setContentsDir(fuzzsupport::folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::writeInput(QStringLiteral("Info.plist"), data, size);
    const QString id = tavelin::getbundleid();
    // One line's worth, never more than the file holds.
    FUZZ_CHECK(!id.contains(QLatin1Char('\n')));
    FUZZ_CHECK(id == QLatin1String("Not Found") || id.size() <= qsizetype(size));
    (void)tavelin::appfolder::infoplistvalue(QStringLiteral("CFBundleVersion"));
    (void)tavelin::appfolder::infoplistvalue(QStringLiteral("CFBundleShortVersionString"));
    return 0;
}
