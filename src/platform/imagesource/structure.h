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

// How much of a PNG to walk: reading its header (the photo test) loads the
// chunks before the picture data; decoding the pixels loads those after it
// too. A libpng-written PNG holds a chunk per 8 KiB of pixel data, so the
// whole walk is left to decoding, where it costs little beside the decode.
enum class Reach { Header, Whole };

// False when the file (open for reading; `head` its first bytes) is a PNG
// whose chunks, or an ISO-BMFF file (HEIF, AVIF, Canon CR3, JPEG XL
// container) whose boxes, do not fit in the file and in each other. Any other
// file passes. Reads only chunk and box headers.
bool framingSound(QFile &file, const QByteArray &head, Reach reach);
bool framingSound(const QString &path, Reach reach);

} // namespace tavelin::structure
