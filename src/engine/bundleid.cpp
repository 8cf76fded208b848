#include "engine/bundleid.h"

#include "engine/writer.h"
#include "platform/config/config.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tavelin {

namespace {
const QString kNotFound = QStringLiteral("Not Found");
}

QString getbundleid()
{
    QFile plist(appfolder::contentsDir() + QStringLiteral("/Info.plist"));
    if (!plist.open(QIODevice::ReadOnly | QIODevice::Text))
        return kNotFound;
    static const QString key = QStringLiteral("<key>CFBundleIdentifier</key>");
    while (!plist.atEnd()) {
        const QString line = QString::fromUtf8(plist.readLine()).trimmed();
        if (line.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (plist.atEnd())
            return kNotFound; // the key is the last line: there is no value line
        const QString value = QString::fromUtf8(plist.readLine()).trimmed();
        // The value line is taken as "<string>…</string>" without testing the tags.
        return value.size() > 17 ? value.mid(8, value.size() - 17) : QString();
    }
    return kNotFound;
}

QString ensurebundlefolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw WriterError("the user's data folder is unknown");
    QString name = getbundleid();
    // The name must stay one folder inside the data folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        name = kNotFound;
    const QString folder = base + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder))
        throw WriterError("cannot create the folder " + folder.toStdString());
    return folder;
}

} // namespace tavelin
