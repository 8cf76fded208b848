/*
 * Turns a fixed table of photo types into FileType objects and resolves type names to file
 * extensions. _Initialize walks the table, keeps one object per row in a static array and puts a
 * copy of it into a hash keyed by Name. The accessors and types() read the array; find and
 * extensionsFor read the hash. Until _Initialize has run, the accessors give null and the hash
 * holds only what was passed to registerType directly. No lock guards either store, so building
 * must be over before other threads read.
 */
#include "engine/filetypes.h"

#include <QHash>
#include <array>
#include <memory>

namespace {

struct Row {
    const char *name, *extensions, *macType, *macCreator, *uti, *conformsTo, *caption;
};

// Shared by the 13 raw rows; the other six leave conformsTo empty.
constexpr const char *kRaw = "public.camera-raw-image";

// Build order is the order of All().
constexpr std::array<Row, 19> kRows{{
    {"image/jpeg", ".jpg;.jpe;.jpeg;.jfif", "JPEG", "prvw", "public.jpeg", "", "JPEG image"},
    {"image/cr2", ".cr2", "", "", "com.canon.cr2-raw-image", kRaw, "Canon CR2 raw image"},
    {"image/nef", ".nef", "", "", "com.nikon.raw-image", kRaw, "Nikon NEF raw image"},
    {"image/heic", ".heic", "", "", "public.heic", "", "HEIC image"},
    {"image/orf", ".orf", "", "", "com.olympus.raw-image", kRaw, "Olympus ORF raw image"},
    {"image/sr2", ".sr2;.arw", "", "", "com.sony.raw-image", kRaw, "Sony SR2 and ARW raw image"},
    {"image/cr3", ".cr3", "", "", "com.canon.cr3-raw-image", kRaw, "Canon CR3 raw image"},
    {"image/pef", ".pef", "", "", "com.pentax.pef-raw-image", kRaw, "Pentax PEF raw image"},
    {"image/mef", ".mef", "", "", "com.mamiya.mef-raw-image", kRaw, "Mamiya MEF raw image"},
    {"image/raf", ".raf", "", "", "com.fujifilm.raf-raw-image", kRaw, "Fujifilm RAF raw image"},
    {"image/rw2", ".rw2", "", "", "com.panasonic.rw2-raw-image", kRaw, "Panasonic RW2 raw image"},
    {"image/srw", ".srw", "", "", "com.samsung.srw-raw-image", kRaw, "Samsung SRW raw image"},
    {"image/dng", ".dng", "", "", "com.adobe.dng-raw-image", kRaw, "DNG raw image"},
    {"image/mrw", ".mrw", "", "", "com.minolta.mrw-raw-image", kRaw, "Minolta MRW raw image"},
    {"image/nrw", ".nrw", "", "", "com.nikon.nrw-raw-image", kRaw, "Nikon NRW raw image"},
    {"image/png", ".png", "PNGf", "", "public.png", "", "PNG image"},
    {"image/x-tiff", ".tif;.tiff", "TIFF", "", "", "", "TIFF image"},
    {"image/avif", ".avif", "AVIF", "", "public.avif", "", "AVIF image"},
    {"public.jxl", ".jxl", ".jxl", "", "", "", "JPEG XL image"},
}};

// The size must stay equal to that of kRows: _Initialize indexes this array with the row number,
// and operator[] checks no bounds.
std::array<std::unique_ptr<FileType>, 19> &built()
{
    static std::array<std::unique_ptr<FileType>, 19> types;
    return types;
}

// Null while the slot is unbuilt. The array keeps ownership, so callers must not delete the
// result.
const FileType *at(size_t i)
{
    return built()[i].get();
}

QHash<QString, FileType> &registry()
{
    static QHash<QString, FileType> r;
    return r;
}

} // namespace

void FileTypes1::_Initialize()
{
    for (size_t i = 0; i < kRows.size(); ++i) {
        if (built()[i])
            continue; // built once; the objects are never replaced
        const Row &r = kRows[i];
        auto t = std::make_unique<FileType>();
        t->Name = QString::fromLatin1(r.name);
        t->Extensions = QString::fromLatin1(r.extensions);
        t->MacType = QString::fromLatin1(r.macType);
        t->MacCreator = QString::fromLatin1(r.macCreator);
        t->MIMEType = QString();
        t->Imported = true;
        t->ConformsTo = QString::fromLatin1(r.conformsTo);
        t->UTI = QString::fromLatin1(r.uti);
        t->Caption = QString::fromLatin1(r.caption);
        // Must come before the move below, which leaves t null.
        filetyperegistry::registerType(*t);
        built()[i] = std::move(t);
    }
}

// Each index is a row position in kRows, so a row inserted in the middle shifts every accessor
// after it. Index 5, for example, is the image/sr2 row, which also carries .arw.
const FileType *FileTypes1::Jpeg() { return at(0); }
const FileType *FileTypes1::ImageXCr2() { return at(1); }
const FileType *FileTypes1::ImageNEF() { return at(2); }
const FileType *FileTypes1::HEIC() { return at(3); }
const FileType *FileTypes1::ImageORF() { return at(4); }
const FileType *FileTypes1::ImageSony() { return at(5); }
const FileType *FileTypes1::ImageXCr3() { return at(6); }
const FileType *FileTypes1::ImagePEF() { return at(7); }
const FileType *FileTypes1::ImageMEF() { return at(8); }
const FileType *FileTypes1::ImageRAF() { return at(9); }
const FileType *FileTypes1::ImageRW2() { return at(10); }
const FileType *FileTypes1::ImageSRW() { return at(11); }
const FileType *FileTypes1::ImageDNG() { return at(12); }
const FileType *FileTypes1::ImageMRW() { return at(13); }
const FileType *FileTypes1::ImageNRW() { return at(14); }
const FileType *FileTypes1::ImagePng() { return at(15); }
const FileType *FileTypes1::ImageXTiff() { return at(16); }
const FileType *FileTypes1::AVIF() { return at(17); }
const FileType *FileTypes1::imageJXL() { return at(18); }

QString FileTypes1::All()
{
    // Written out by hand, not derived from kRows: a row added, renamed or moved there must be
    // changed here too.
    return QStringLiteral("image/jpeg;image/cr2;image/nef;image/heic;image/orf;image/sr2;image/cr3;image/pef;"
                          "image/mef;image/raf;image/rw2;image/srw;image/dng;image/mrw;image/nrw;image/png;"
                          "image/x-tiff;image/avif;public.jxl");
}

QList<const FileType *> FileTypes1::types()
{
    QList<const FileType *> out;
    for (const auto &t : built())
        if (t)
            out << t.get();
    return out;
}

namespace filetyperegistry {

// The first registration of a name wins; a later one is ignored even if its extensions differ.
void registerType(const FileType &type)
{
    if (!registry().contains(type.Name))
        registry().insert(type.Name, type);
}

// The match is exact and case-sensitive. The pointer leads into the hash's own copy, not to the
// object an accessor returns; don't keep it across a later registerType, since an insertion may
// rehash.
const FileType *find(const QString &name)
{
    auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : &it.value();
}

// Unknown names are skipped and a repeated name repeats its extensions. "image/sr2; image/png"
// gives .sr2, .arw, .png: the blank after ";" is trimmed before the lookup.
QStringList extensionsFor(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const FileType *t = find(n.trimmed()))
            for (const QString &e : t->extensionList())
                out << e.toLower();
    return out;
}

} // namespace filetyperegistry
