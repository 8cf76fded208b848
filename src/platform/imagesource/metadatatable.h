#pragma once
#include "platform/imagesource/imagesource.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// Exiv2, which reads the properties, lives in a module of its own, loaded on
// the first photo: the library and what it pulls in cost every start a few
// milliseconds before the window could show. The module hands out this table.
namespace tavelin::metadata {

inline constexpr int kTableVersion = 1;

struct Properties {
    bool hasGps = false;
    bool hasExif = false;
    GpsCoordinate latitude;
    GpsCoordinate longitude;
    std::optional<QString> comment;
    std::optional<QString> digitized;
    std::optional<QString> original;
    ImageSource::IptcText iptc = ImageSource::IptcText::Ascii;
    int orientation = 1;
    bool sized = false; // the header gave the picture's width and height
};

struct File; // one opened file, kept for its stored previews

struct Table {
    int version;
    // Reads the file's properties into `out`; null when the library cannot
    // read the file (then `out` may hold what was read before it failed).
    File *(*open)(const QString &path, Properties *out);
    // The properties of a bare EXIF block (from its TIFF header on); false
    // when it does not parse.
    bool (*decodeExif)(const QByteArray &tiff, Properties *out);
    // The smallest stored preview whose longer side covers maxSide, else the
    // largest (maxSide 0: the smallest), as stored; null when there is none.
    QImage (*storedPreview)(const File *file, int maxSide);
    void (*close)(File *file);
};

} // namespace tavelin::metadata

// The module's one entry point, a function without arguments that returns the
// table; Exiv2 is set up by then.
inline constexpr const char *kTavelinMetadataTableSymbol = "tavelin_metadata_table";
