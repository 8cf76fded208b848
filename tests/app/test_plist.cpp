/*
 * Checks how a value is read from an Info.plist, which is scanned line by line and not parsed as
 * XML. The key element must stand alone on its line, and the value is the next line with its
 * string markers cut off. Each test points the application folder at a directory of its own,
 * writes the file there and asks for a key; whatever cannot be found or read gives the text "Not
 * Found".
 */
#include "app/mashelper.h"
#include "apptestutil.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

struct PlistCase {
    const char *label;
    QByteArray content;
    const char *key;
    QString expected;
};

class PlistScan : public ::testing::Test {
protected:
    TestDir dir;
    // Declared after dir, because it uses its path when it is made.
    ContentsScope scope{dir.path()};
    QString plist() const { return dir.file(QStringLiteral("Info.plist")); }
};

TEST_F(PlistScan, MissingFileIsNotFound)
{
    EXPECT_EQ(MASHelper::getplistinfo(QStringLiteral("CFBundleVersion")), QStringLiteral("Not Found"));
}

TEST_F(PlistScan, UnreadableFileIsNotFound)
{
    // A folder in the file's place cannot be read as text, even by root.
    ASSERT_TRUE(QDir().mkpath(plist()));
    EXPECT_EQ(MASHelper::getplistinfo(QStringLiteral("CFBundleVersion")), QStringLiteral("Not Found"));
}

TEST_F(PlistScan, LineRules)
{
    // Blanks around a line are dropped, those inside the markers kept: "<string> a b </string>"
    // gives " a b ". The value "<string/>" has 9 characters, fewer than the 17 of both markers
    // together, and gives an empty text, not "Not Found".
    const PlistCase cases[] = {
        {"plain", "<dict>\n<key>CFBundleVersion</key>\n<string>4.8.3</string>\n</dict>\n", "CFBundleVersion", "4.8.3"},
        {"key given with blanks", "<key>CFBundleVersion</key>\n<string>4.8.3</string>\n", "  CFBundleVersion ", "4.8.3"},
        {"key in other letter case", "<key>CFBundleVersion</key>\n<string>4.8.3</string>\n", "cfbundleversion", "4.8.3"},
        {"blanks and tabs around lines", "\t  <key>CFBundleVersion</key>  \n \t<string>4.8.3</string>\t\n",
         "CFBundleVersion", "4.8.3"},
        {"blanks inside the markers stay", "<key>K</key>\n<string> a b </string>\n", "K", " a b "},
        {"first of two wins", "<key>K</key>\n<string>one</string>\n<key>K</key>\n<string>two</string>\n", "K", "one"},
        {"key and value on one line do not match",
         "<key>K</key><string>x</string>\n<key>Other</key>\n<string>y</string>\n", "K", "Not Found"},
        {"name inside a value does not match", "<key>A</key>\n<string>K</string>\n<string><key>K</key></string>\n",
         "K", "Not Found"},
        {"file without the key", "<key>CFBundleIdentifier</key>\n<string>com.x</string>\n", "CFBundleVersion",
         "Not Found"},
        {"key on the last line", "<key>A</key>\n<string>a</string>\n<key>CFBundleVersion</key>", "CFBundleVersion",
         "Not Found"},
        {"key on the last line with a line end", "<key>CFBundleVersion</key>\n", "CFBundleVersion", "Not Found"},
        {"empty string element", "<key>K</key>\n<string></string>\n", "K", ""},
        {"value line shorter than the markers", "<key>K</key>\n<string/>\n", "K", ""},
        {"windows line ends", "<key>K</key>\r\n<string>v</string>\r\n", "K", "v"},
        {"UTF-8 value", "<key>K</key>\n<string>Ærø ✓</string>\n", "K", QStringLiteral("Ærø ✓")},
        {"empty file", "", "K", "Not Found"},
    };
    for (const PlistCase &c : cases) {
        // Opening for writing cuts the old content, so each case sees its own text alone.
        ASSERT_TRUE(writeFile(plist(), c.content));
        EXPECT_EQ(MASHelper::getplistinfo(QString::fromUtf8(c.key)), c.expected) << c.label;
    }
}

TEST(PlistScanBuild, ApplicationFolderCarriesTheVersion)
{
    ContentsScope scope(QStringLiteral(TAVELIN_TEST_APPDIR));
    // Reads the file in the build's application folder, so the version written there must agree
    // with the 4.8.3 expected here.
    EXPECT_EQ(MASHelper::getplistinfo(MASHelper::pappversion), QStringLiteral("4.8.3"));
    EXPECT_EQ(MASHelper::pappversion, QStringLiteral("CFBundleVersion"));
}

} // namespace
