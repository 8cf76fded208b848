#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

// Pixel decoders for the formats Qt's plugins do not read. Each returns a
// null image (or an invalid size) on any failure and never throws. A decode
// given `stop` ends with a null image at its next point once it is set.
namespace tavelin::decoders {

// HEIC and AVIF through libheif; the container's turns are applied.
QImage heifPrimary(const QString &path, const std::atomic<bool> *stop = nullptr);
QImage heifThumbnail(const QString &path); // the stored thumbnail item, if any
QSize heifSize(const QString &path);
// The primary image's "Exif" block, from its TIFF header on; empty when none.
QByteArray heifExif(const QString &path);

// JPEG XL (bare codestream or container) through libjxl, upright.
QImage jxl(const QString &path, const std::atomic<bool> *stop = nullptr);
QSize jxlSize(const QString &path);

// Camera raw through LibRaw, upright.
QImage raw(const QString &path, bool halfSize, const std::atomic<bool> *stop = nullptr);
QImage rawThumbnail(const QString &path); // as stored
bool rawReadable(const QString &path);

} // namespace tavelin::decoders
