/*
 * Builds small files byte by byte and checks whether framingSound accepts the sizes that frame
 * their boxes or chunks. A table row passes through soundFile, which writes its bytes to a
 * temporary file, opens it and hands framingSound the open file with its first 64 bytes. check
 * expects one answer for both reaches, while the PNG test has its own loop because there the
 * answer can depend on the reach. A row's label is printed with a failed expectation, so it should
 * say what is special about the bytes.
 */
#include "platform/imagesource/structure.h"

#include "crafted.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace crafted;
using tavelin::structure::framingSound;
using tavelin::structure::kMaxBoxDepth;
using tavelin::structure::kMaxBoxes;
using tavelin::structure::Reach;

namespace {

struct Case {
    const char *label;
    QByteArray bytes;
    bool sound;
};

// Returning false alone would satisfy a row that expects an unsound file, so a failed write or
// open is also recorded as a test failure.
bool soundFile(const QByteArray &bytes, Reach reach)
{
    TestDir dir;
    const QString path = write(dir.path(), QStringLiteral("f"), bytes);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot write the file";
        return false;
    }
    // The read comes first, so framingSound receives the file positioned after the head, at byte
    // 64 or at the end of a shorter file, not at 0.
    return framingSound(f, f.read(64), reach);
}

// Boxes are walked whole for either reach.
void check(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(soundFile(c.bytes, Reach::Header), c.sound) << c.label;
        EXPECT_EQ(soundFile(c.bytes, Reach::Whole), c.sound) << c.label;
    }
}

QByteArray zeros(int n) { return QByteArray(n, '\0'); }

// `levels` boxes each inside the one before, the innermost a leaf.
QByteArray nested(const char *container, int levels)
{
    // The leaf counts as a level, so the loop adds levels - 1 containers: nested("moov", 3) is a
    // moov in a moov around one free box.
    QByteArray inner = box("free");
    for (int i = 1; i < levels; ++i)
        inner = box(container, inner);
    return inner;
}

} // namespace

TEST(FramingSound, BoxSizes)
{
    const QByteArray heic = ftyp("heic");
    // The four zeros stand for the version and flags that open a meta box, ahead of its children;
    // iprp and ipco hold their children directly.
    const QByteArray tree = box("meta", zeros(4) + box("hdlr", zeros(24)) + box("iprp", box("ipco", box("ispe", zeros(12)))));
    // The number given to largeBox is the size it writes, and a header with a 64-bit size takes 4
    // + 4 + 8 = 16 bytes. So 20 covers the header and "data", 16 is an empty box and 15 is one too
    // few. ~0ull - 15 is 2^64 - 16, which reads as -16 in a signed 64-bit number and would step
    // backwards.
    check({
        {"a plain HEIF tree", heic + tree + box("mdat", "data"), true},
        {"a last box of size 0 runs to the end", heic + tree + be32(0) + "mdat" + "data", true},
        {"a 64-bit size that fits", heic + largeBox("mdat", 20, "data"), true},
        {"a 64-bit size of 16, no content", heic + largeBox("free", 16), true},
        {"fewer than 8 bytes after the last box", heic + tree + zeros(7), true},
        {"a 64-bit size of 0", heic + largeBox("free", 0) + zeros(8), false},
        {"a 64-bit size shorter than its header", heic + largeBox("free", 15) + zeros(8), false},
        {"a 64-bit size cut off", heic + be32(1) + "free" + zeros(4), false},
        {"a size shorter than its header", heic + be32(7) + "free" + zeros(8), false},
        {"a box past the end", heic + be32(100) + "mdat" + "data", false},
        {"a 64-bit size past the end", heic + largeBox("mdat", 1ull << 40, "data"), false},
        {"a 64-bit size that is negative as signed", heic + largeBox("mdat", ~0ull - 15, "data"), false},
        {"a child past its parent", heic + box("meta", zeros(4) + be32(40) + "hdlr" + zeros(8)) + box("mdat", zeros(40)),
         false},
        {"a child of size 0 inside a parent", heic + box("meta", zeros(4) + be32(0) + "hdlr" + zeros(8)) + box("mdat"),
         false},
        {"a bad box down the property tree",
         heic + box("meta", zeros(4) + box("iprp", box("ipco", largeBox("ispe", 0) + zeros(12)))), false},
    });
}

TEST(FramingSound, ItemInfoEntriesFollowTheirCount)
{
    const QByteArray heic = ftyp("heic");
    const QByteArray infe = box("infe", zeros(12));
    // The width of the count decides where the entries start: 4 + 2 = 6 bytes into the content for
    // version 0, 4 + 4 = 8 for version 1. The last two bytes of be32(1) make the 16-bit count of
    // 1.
    const auto iinf = [&](char version, const QByteArray &count, const QByteArray &entries) {
        return heic + box("meta", zeros(4) + box("iinf", QByteArray(1, version) + zeros(3) + count + entries));
    };
    check({
        {"version 0, 16-bit count", iinf(0, be32(1).right(2), infe), true},
        {"version 1, 32-bit count", iinf(1, be32(1), infe), true},
        {"version 0, a bad entry", iinf(0, be32(1).right(2), largeBox("infe", 0) + zeros(8)), false},
        {"version 1, a bad entry", iinf(1, be32(1), largeBox("infe", 0) + zeros(8)), false},
    });
}

TEST(FramingSound, DepthAndCountAreBounded)
{
    const QByteArray crx = ftyp("crx ");
    QByteArray many = crx;
    // ftyp is the first box, so starting at 1 brings the total to exactly kMaxBoxes.
    for (int i = 1; i < kMaxBoxes; ++i)
        many += box("free");
    check({
        {"as deep as allowed", crx + nested("moov", kMaxBoxDepth), true},
        {"one level deeper", crx + nested("moov", kMaxBoxDepth + 1), false},
        {"as many boxes as allowed", many, true},
        {"one box more", many + box("free"), false},
    });
}

// LibRaw opens only some boxes of a CR3, skipping a header of its own length
// in some; a bad box where it looks must be found, one where it does not
// must not refuse the file.
TEST(FramingSound, Cr3BoxesAsLibRawReadsThem)
{
    const QByteArray crx = ftyp("crx ");
    // A reader that moved on by this box's size of 0 would stay on the same box for ever.
    const QByteArray loop = largeBox("free", 0) + zeros(8);
    const auto track = [&](const QByteArray &sampleEntry) {
        // Eight bytes of version, flags and entry count precede the entries of stsd. The count is
        // left at 0 here, yet a bad entry has to be found.
        return crx + box("moov", box("trak", box("mdia", box("minf", box("stbl", box("stsd", zeros(8) + sampleEntry))))));
    };
    // These 82 bytes come before the child boxes of a CRAW entry. A walk that started at the first
    // of them would read a child of size 0 and refuse the sound row.
    const QByteArray craw = zeros(82);
    check({
        {"a CRAW entry", track(box("CRAW", craw + box("CMP1", zeros(40)))), true},
        {"a bad box in a CRAW entry", track(box("CRAW", craw + loop)), false},
        {"a bad sample entry", track(loop), false},
        {"Canon's uuid and its CCTP", crx + box("moov", box("uuid", kCanonUuid + box("CCTP", zeros(12) + box("CCDT", zeros(8))))),
         true},
        {"a bad box in Canon's CCTP", crx + box("moov", box("uuid", kCanonUuid + box("CCTP", zeros(12) + loop))), false},
        {"a bad box in Canon's uuid", crx + box("moov", box("uuid", kCanonUuid + loop)), false},
        {"another uuid is not read", crx + box("moov", box("uuid", QByteArray(16, 'x') + loop)), true},
        {"a top-level uuid is not read", crx + box("uuid", kCanonUuid + loop), true},
        {"LibRaw reads a skip box as boxes", crx + box("skip", loop), false},
        {"a HEIF's skip box is not read", ftyp("heic") + box("skip", loop), true},
    });
}

TEST(FramingSound, JpegXlContainer)
{
    const QByteArray signature = box("JXL ", QByteArray("\r\n\x87\n", 4));
    const QByteArray ftypJxl = box("ftyp", QByteArray("jxl ") + be32(0) + "jxl ");
    check({
        {"codestream to the end", signature + ftypJxl + be32(0) + "jxlc" + "\xff\x0a", true},
        {"a 64-bit size of 0", signature + ftypJxl + largeBox("jxlc", 0) + zeros(8), false},
        {"a box past the end", signature + ftypJxl + be32(4096) + "jxlc" + "\xff\x0a", false},
    });
}

TEST(FramingSound, PngChunks)
{
    const QByteArray ihdr = chunk("IHDR", zeros(13));
    const QByteArray idat = chunk("IDAT", zeros(20));
    const QByteArray iend = chunk("IEND", {});
    // 1600000000 is below 2^31, so this length is refused for running past the end of the file,
    // not for its range.
    const QByteArray huge = chunkHeader(1600000000u, "tEXt");
    struct PngCase {
        const char *label;
        QByteArray bytes;
        bool header; // sound up to the picture data
        bool whole;
    };
    // An IDAT chunk here is 8 + 20 + 4 = 32 bytes, so its first 20 hold the header and 12 bytes of
    // data. Reach::Header accepts that cut because it stops at the picture data.
    const PngCase cases[] = {
        {"whole", kPngSignature + ihdr + idat + iend, true, true},
        {"bytes after the end chunk", kPngSignature + ihdr + idat + iend + "trailing", true, true},
        {"no end chunk, ending between chunks", kPngSignature + ihdr + idat, true, true},
        {"a chunk past the end before the pixels", kPngSignature + ihdr + huge, false, false},
        {"a chunk past the end after the pixels", kPngSignature + ihdr + idat + huge, true, false},
        {"cut in the pixels", kPngSignature + ihdr + idat.left(20), true, false},
        {"a chunk's check sum cut off", kPngSignature + ihdr + chunkHeader(4, "tEXt") + "abcd", false, false},
        {"a length of 2^31 or more", kPngSignature + ihdr + chunkHeader(0x80000000u, "tEXt") + zeros(64), false, false},
        {"a header cut off", kPngSignature + ihdr + be32(0), false, false},
    };
    for (const PngCase &c : cases) {
        EXPECT_EQ(soundFile(c.bytes, Reach::Header), c.header) << c.label;
        EXPECT_EQ(soundFile(c.bytes, Reach::Whole), c.whole) << c.label;
    }
}

TEST(FramingSound, OtherFilesAreNotItsConcern)
{
    // True here means not refused. Taken as a box, the text would start with a size of about 1.87
    // billion ("only" as four bytes) and fail, so the row shows that it is not walked as boxes.
    check({
        {"JPEG", QByteArray("\xff\xd8\xff\xe0", 4) + zeros(100), true},
        {"text", QByteArray("only a few words"), true},
        {"empty", QByteArray(), true},
    });
}
