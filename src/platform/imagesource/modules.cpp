/*
 * Finds a shared library in one of two places, tried in order, and returns the address of the
 * named symbol from the first that loads and has it.
 */
#include "platform/imagesource/modules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>

namespace tavelin::modules {

void *entry(const QString &fileName, const char *builtAt, const char *symbol)
{
    QStringList places;
    // applicationDirPath() needs an application object; without one only `builtAt` is tried.
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/") + fileName;
    places << QString::fromUtf8(builtAt);
    for (const QString &place : places) {
        if (!QFileInfo(place).isFile())
            continue;
        void *module = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            continue;
        if (void *found = dlsym(module, symbol))
            return found;
    }
    return nullptr;
}

} // namespace tavelin::modules
