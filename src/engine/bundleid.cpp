/*
 * Makes the per-program folder below the user's generic data location. ensurebundlefolder takes
 * the folder name from getbundleid and returns the path once the folder exists.
 */
#include "engine/bundleid.h"

#include "engine/writer.h"
#include "platform/config/config.h"

#include <QDir>
#include <QStandardPaths>

namespace tavelin {

namespace {
const QString kNotFound = QStringLiteral("Not Found");
}

QString getbundleid()
{
    return appfolder::infoplistvalue(QStringLiteral("CFBundleIdentifier"));
}

QString ensurebundlefolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw WriterError("the user's data folder is unknown");
    // An identifier such as "a/b" would make two levels, so it becomes "Not Found".
    QString name = getbundleid();
    // The name must stay one folder inside the data folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        name = kNotFound;
    const QString folder = base + QLatin1Char('/') + name;
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw WriterError("cannot create the folder " + folder.toStdString());
    return folder;
}

} // namespace tavelin
