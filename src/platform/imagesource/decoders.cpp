// The decoders, reached through their module (decodertable.h), which is
// loaded on first use from the application folder's lib/ or, for programs
// run from the build tree, from where the build put it.
#include "platform/imagesource/decoders.h"
#include "platform/imagesource/decodertable.h"

#include "platform/imagesource/modules.h"

namespace tavelin::decoders {

namespace {

const Table *table()
{
    static const Table *const loaded = modules::table<Table>(
        QStringLiteral("tavelin-decoders.so"), TAVELIN_DECODERS_MODULE, kTavelinDecodersTableSymbol, kTableVersion);
    return loaded;
}

} // namespace

// Without the module every decoder fails as it does on a file it cannot read.
QImage heifPrimary(const QString &path, const std::atomic<bool> *stop)
{
    return table() ? table()->heifPrimary(path, stop) : QImage();
}
QImage heifThumbnail(const QString &path) { return table() ? table()->heifThumbnail(path) : QImage(); }
QSize heifSize(const QString &path) { return table() ? table()->heifSize(path) : QSize(); }
QByteArray heifExif(const QString &path) { return table() ? table()->heifExif(path) : QByteArray(); }
QImage jxl(const QString &path, const std::atomic<bool> *stop) { return table() ? table()->jxl(path, stop) : QImage(); }
QSize jxlSize(const QString &path) { return table() ? table()->jxlSize(path) : QSize(); }
QImage raw(const QString &path, bool halfSize, const std::atomic<bool> *stop)
{
    return table() ? table()->raw(path, halfSize, stop) : QImage();
}
QImage rawThumbnail(const QString &path) { return table() ? table()->rawThumbnail(path) : QImage(); }
bool rawReadable(const QString &path) { return table() && table()->rawReadable(path); }

} // namespace tavelin::decoders
