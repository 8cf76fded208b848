/*
 * Checks the table of image types: the joined list of names, the fields of selected types, and the
 * lookup from names to file suffixes. The table is static and shared by the whole process, so each
 * test calls _Initialize itself, and repeated calls must change nothing.
 */
#include "engine/filetypes.h"

#include <gtest/gtest.h>

TEST(FileTypes1, AllIsTheSameBeforeAndAfterInitialize)
{
    const QString before = FileTypes1::All();
    FileTypes1::_Initialize();
    EXPECT_EQ(FileTypes1::All(), before);
    const QStringList names = before.split(';');
    // Must hold before first() and last() are used, which need a list that is not empty.
    ASSERT_EQ(names.size(), 19);
    EXPECT_EQ(names.first(), "image/jpeg");
    EXPECT_EQ(names.last(), "public.jxl");
    QStringList built;
    for (const FileType *t : FileTypes1::types())
        built << t->Name;
    EXPECT_EQ(built, names); // All lists the built types in build order
}

TEST(FileTypes1, FieldsOfTheTypesThatDiffer)
{
    FileTypes1::_Initialize();
    struct Case {
        const FileType *type;
        const char *name, *ext, *macType, *macCreator, *uti, *conforms;
    };
    const Case cases[] = {
        {FileTypes1::Jpeg(), "image/jpeg", ".jpg;.jpe;.jpeg;.jfif", "JPEG", "prvw", "public.jpeg", ""},
        {FileTypes1::ImageSony(), "image/sr2", ".sr2;.arw", "", "", "com.sony.raw-image", "public.camera-raw-image"},
        {FileTypes1::HEIC(), "image/heic", ".heic", "", "", "public.heic", ""},
        {FileTypes1::ImageXTiff(), "image/x-tiff", ".tif;.tiff", "TIFF", "", "", ""},
        {FileTypes1::imageJXL(), "public.jxl", ".jxl", ".jxl", "", "", ""},
        {FileTypes1::ImagePng(), "image/png", ".png", "PNGf", "", "public.png", ""},
        {FileTypes1::AVIF(), "image/avif", ".avif", "AVIF", "", "public.avif", ""},
        {FileTypes1::ImageNRW(), "image/nrw", ".nrw", "", "", "com.nikon.nrw-raw-image", "public.camera-raw-image"},
    };
    for (const Case &c : cases) {
        // Ends the test on a missing type, as the checks below go through the pointer.
        ASSERT_NE(c.type, nullptr);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->Name, c.name);
        EXPECT_EQ(c.type->Extensions, c.ext);
        EXPECT_EQ(c.type->MacType, c.macType);
        EXPECT_EQ(c.type->MacCreator, c.macCreator);
        EXPECT_EQ(c.type->UTI, c.uti);
        EXPECT_EQ(c.type->ConformsTo, c.conforms);
        EXPECT_TRUE(c.type->MIMEType.isEmpty());
        EXPECT_TRUE(c.type->Imported);
    }
    int raw = 0;
    for (const FileType *t : FileTypes1::types()) {
        // The comparison adds 1 for a match and 0 otherwise. Of the 19 types 13 are camera raw;
        // the other six are JPEG, HEIC, TIFF, JXL, PNG and AVIF.
        raw += t->ConformsTo == "public.camera-raw-image";
        EXPECT_TRUE(t->Name.startsWith("image/") || t == FileTypes1::imageJXL()) << t->Name.toStdString();
    }
    EXPECT_EQ(raw, 13);
}

TEST(FileTypes1, AccessorsKeepTheirObjects)
{
    FileTypes1::_Initialize();
    const FileType *jpeg = FileTypes1::Jpeg();
    FileTypes1::_Initialize(); // a second build replaces nothing
    // Compares addresses, not contents: a pointer taken before the second call must still be the
    // current one.
    EXPECT_EQ(FileTypes1::Jpeg(), jpeg);
}

TEST(FileTypes1, RegistryResolvesNamesToExtensions)
{
    FileTypes1::_Initialize();
    const QStringList ext = filetyperegistry::extensionsFor(FileTypes1::All());
    EXPECT_TRUE(ext.contains(".jfif"));
    EXPECT_TRUE(ext.contains(".arw"));
    EXPECT_TRUE(ext.contains(".jxl"));
    // More suffixes than types: JPEG has three beyond its first, Sony and TIFF one each, so 19 + 3
    // + 1 + 1 = 24.
    EXPECT_EQ(ext.size(), 24);
    // An unknown name gives an empty list, not an error.
    EXPECT_TRUE(filetyperegistry::extensionsFor("text/plain").isEmpty());
}
