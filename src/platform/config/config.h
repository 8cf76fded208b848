#pragma once
#include <QByteArray>
#include <QString>

namespace tavelin::config {

// Service addresses and texts that a user may change without a new build.
enum class Key {
    UpdateServer,
    SupportEmail,
    GeocoderUrl,
    TilesStandard,
    TilesSatellite,
    TilesLabels,
    AttributionStandard,
    AttributionSatellite,
    CopyrightHolder,
};

// Environment variable TAVELIN_<NAME> first, then the "services/<name>" entry
// of the program's settings, then the build default.
QString value(Key key);

// Every key, in the order above.
inline constexpr Key allKeys[] = {Key::UpdateServer,        Key::SupportEmail,         Key::GeocoderUrl,
                                  Key::TilesStandard,       Key::TilesSatellite,       Key::TilesLabels,
                                  Key::AttributionStandard, Key::AttributionSatellite, Key::CopyrightHolder};
// The environment variable that overrides the key ("TAVELIN_UPDATE_SERVER").
const char *environmentVariable(Key key);

// The program's version, "4.8.3".
QString versionText();

QString bundleIdentifier();

// "Tavelin/<version> (<update server>)", sent with every web request.
QByteArray userAgent();

} // namespace tavelin::config

namespace tavelin::appfolder {

// The folder that plays the part of the bundle's Contents: the parent of the
// folder holding the executable. Tests may point it elsewhere.
QString contentsDir();
QString resourcesDir();
void setContentsDir(const QString &dir); // empty restores the default

// The value line after "<key>KEY</key>" in Info.plist (key compared without
// case), stripped of "<string>" and "</string>" without testing them; "Not
// Found" when the file cannot be read, lacks the key or ends on the key line.
QString infoplistvalue(const QString &key);

} // namespace tavelin::appfolder
