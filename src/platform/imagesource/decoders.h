#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pixel decoders for the formats Qt's plugins do not read. Each returns a
// null image (or an invalid size) on any failure and never throws.
namespace tavelin::decoders {

// HEIC and AVIF through libheif; the container's turns are applied.
QImage heifPrimary(const QString &path);
QImage heifThumbnail(const QString &path); // the stored thumbnail item, if any
QSize heifSize(const QString &path);
// The primary image's "Exif" block, from its TIFF header on; empty when none.
QByteArray heifExif(const QString &path);

// JPEG XL (bare codestream or container) through libjxl, upright.
QImage jxl(const QString &path);
QSize jxlSize(const QString &path);

// Camera raw through LibRaw, upright.
QImage raw(const QString &path, bool halfSize);
QImage rawThumbnail(const QString &path); // as stored
bool rawReadable(const QString &path);

} // namespace tavelin::decoders
