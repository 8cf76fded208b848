#pragma once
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

// The name used for the key in the environment (without prefix) and settings.
QString keyName(Key key);

QString bundleIdentifier();

} // namespace tavelin::config

namespace tavelin::appfolder {

// The folder that plays the part of the bundle's Contents: the parent of the
// folder holding the executable. Tests may point it elsewhere.
QString contentsDir();
QString resourcesDir();
void setContentsDir(const QString &dir); // empty restores the default

} // namespace tavelin::appfolder
