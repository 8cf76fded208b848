#pragma once
#include <QByteArray>
#include <QFile>

// Checks of a photo file's framing, made before any image library reads it:
// some libraries trust the sizes a file claims, so a damaged or hostile one
// can make them allocate gigabytes or never return.
namespace tavelin::structure {

// How deep boxes may nest, and how many a file may hold, for the box check.
constexpr int kMaxBoxDepth = 16;
constexpr int kMaxBoxes = 16384;

// False when the file (open for reading; `head` its first bytes) is a PNG
// whose chunks, or an ISO-BMFF file (HEIF, AVIF, Canon CR3, JPEG XL
// container) whose boxes, do not fit in the file and in each other. Any other
// file passes. Reads only chunk and box headers.
bool framingSound(QFile &file, const QByteArray &head);

} // namespace tavelin::structure
