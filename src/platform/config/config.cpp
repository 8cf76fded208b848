/*
 * Resolves the program's configurable service settings, and finds the application's folder and
 * reads entries of its Info.plist. A table gives each key a stored name, an environment variable
 * and a build default. The lookup goes through those sources anew on each call, and the user agent
 * is built on the same lookup. The folder functions start from one directory that can be
 * overridden, so the resources path and the plist path both follow it.
 */
#include "platform/config/config.h"

#include "builddefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringConverter>
#include <QTextStream>

namespace tavelin::config {

namespace {
struct Entry {
    const char *name;
    const char *env;
    const char *fallback;
};

Entry entry(Key key)
{
    // There is no default label, so a compiler that checks enum switches can point out a key
    // missing here.
    switch (key) {
    case Key::UpdateServer: return {"updateServer", "TAVELIN_UPDATE_SERVER", TAVELIN_DEFAULT_UPDATE_SERVER};
    case Key::SupportEmail: return {"supportEmail", "TAVELIN_SUPPORT_EMAIL", TAVELIN_DEFAULT_SUPPORT_EMAIL};
    case Key::GeocoderUrl: return {"geocoderUrl", "TAVELIN_GEOCODER_URL", TAVELIN_DEFAULT_GEOCODER_URL};
    case Key::TilesStandard: return {"tilesStandard", "TAVELIN_TILES_STANDARD", TAVELIN_DEFAULT_TILES_STANDARD};
    case Key::TilesSatellite: return {"tilesSatellite", "TAVELIN_TILES_SATELLITE", TAVELIN_DEFAULT_TILES_SATELLITE};
    case Key::TilesLabels: return {"tilesLabels", "TAVELIN_TILES_LABELS", TAVELIN_DEFAULT_TILES_LABELS};
    case Key::AttributionStandard: return {"attributionStandard", "TAVELIN_ATTRIBUTION_STANDARD", TAVELIN_DEFAULT_ATTRIBUTION_STANDARD};
    case Key::AttributionSatellite: return {"attributionSatellite", "TAVELIN_ATTRIBUTION_SATELLITE", TAVELIN_DEFAULT_ATTRIBUTION_SATELLITE};
    case Key::CopyrightHolder: return {"copyrightHolder", "TAVELIN_COPYRIGHT_HOLDER", TAVELIN_DEFAULT_COPYRIGHT_HOLDER};
    }
    // Empty strings, not null pointers, so that callers can use the fields unchecked.
    return {"", "", ""};
}
} // namespace

QString value(Key key)
{
    const Entry e = entry(key);
    const QByteArray env = qgetenv(e.env);
    // A variable that is set but empty counts as unset and cannot blank a setting.
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, bundleIdentifier());
    // For Key::GeocoderUrl the entry read is "services/geocoderUrl".
    const QVariant stored = settings.value(QStringLiteral("services/") + QLatin1String(e.name));
    if (stored.isValid() && !stored.toString().isEmpty())
        return stored.toString();
    return QString::fromUtf8(e.fallback);
}

const char *environmentVariable(Key key)
{
    return entry(key).env;
}

QString versionText()
{
    return QStringLiteral(TAVELIN_VERSION_TEXT);
}

QString bundleIdentifier()
{
    return QStringLiteral(TAVELIN_BUNDLE_ID);
}

QByteArray userAgent()
{
    // Overriding the update server therefore changes this header too.
    return QByteArrayLiteral("Tavelin/") + TAVELIN_VERSION_TEXT + " (" + value(Key::UpdateServer).toUtf8() + ")";
}

} // namespace tavelin::config

namespace tavelin::appfolder {

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

QString contentsDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    // An executable in "/opt/x/bin" gives "/opt/x". The path is cleaned as text only, so symbolic
    // links are not resolved.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString resourcesDir()
{
    return contentsDir() + QStringLiteral("/Resources");
}

// Takes effect at the next call of the other functions, since they build their paths from
// contentsDir() each time.
void setContentsDir(const QString &dir)
{
    overrideDir() = dir;
}

QString infoplistvalue(const QString &key)
{
    const QString notFound = QStringLiteral("Not Found");
    const QString path = contentsDir() + QStringLiteral("/Info.plist");
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return notFound;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return notFound;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);

    const QString target = QStringLiteral("<key>") + key.trimmed() + QStringLiteral("</key>");
    QString line;
    while (in.readLineInto(&line)) {
        // The key has to stand alone on its line; a line that also holds the value does not match.
        if (line.trimmed().compare(target, Qt::CaseInsensitive) != 0)
            continue;
        QString value;
        if (!in.readLineInto(&value))
            return notFound; // the key stood on the last line
        value = value.trimmed();
        // Between "<string>" and "</string>"; the line's form is not checked.
        const qsizetype length = value.size() - 8 - 9;
        // "<string>" has 8 characters and "</string>" has 9. For "<string>4.8</string>", 20
        // characters, the length is 3 and the result "4.8". A line of 17 characters or fewer gives
        // an empty text, which differs from "Not Found".
        return length > 0 ? value.mid(8, length) : QString();
    }
    return notFound;
}

} // namespace tavelin::appfolder
