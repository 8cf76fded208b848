// The decoders, reached through their module (decodertable.h), which is
// loaded on first use from the application folder's lib/ or, for programs
// run from the build tree, from where the build put it.
#include "platform/imagesource/decoders.h"
#include "platform/imagesource/decodertable.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>
#include <mutex>

namespace tavelin::decoders {

namespace {

const Table *table()
{
    static const Table *loaded = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList places;
        if (QCoreApplication::instance())
            places << QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tavelin-decoders.so");
        places << QStringLiteral(TAVELIN_DECODERS_MODULE);
        for (const QString &place : places) {
            if (!QFileInfo(place).isFile())
                continue;
            // Never unloaded: the pictures it makes may outlive any caller.
            void *module = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!module)
                continue;
            const auto entry = reinterpret_cast<TavelinDecodersTableFunction>(dlsym(module, kTavelinDecodersTableSymbol));
            const Table *t = entry ? entry() : nullptr;
            if (t && t->version == kTableVersion) {
                loaded = t;
                return;
            }
        }
    });
    return loaded;
}

} // namespace

// Without the module every decoder fails as it does on a file it cannot read.
QImage heifPrimary(const QString &path) { return table() ? table()->heifPrimary(path) : QImage(); }
QImage heifThumbnail(const QString &path) { return table() ? table()->heifThumbnail(path) : QImage(); }
QSize heifSize(const QString &path) { return table() ? table()->heifSize(path) : QSize(); }
QByteArray heifExif(const QString &path) { return table() ? table()->heifExif(path) : QByteArray(); }
QImage jxl(const QString &path) { return table() ? table()->jxl(path) : QImage(); }
QSize jxlSize(const QString &path) { return table() ? table()->jxlSize(path) : QSize(); }
QImage raw(const QString &path, bool halfSize) { return table() ? table()->raw(path, halfSize) : QImage(); }
QImage rawThumbnail(const QString &path) { return table() ? table()->rawThumbnail(path) : QImage(); }
bool rawReadable(const QString &path) { return table() && table()->rawReadable(path); }

} // namespace tavelin::decoders
