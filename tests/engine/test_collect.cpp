/*
 * Checks how photos are found on disk: which names count as photos, what a folder listing
 * contains, and how a walk through folders avoids going round in circles. The tests build small
 * trees in a temporary folder, with links, packages and undecodable names, and compare what
 * folderentries, isbundle and WalkPath say about them.
 */
#include "engine/collect.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tavelin;

TEST(PhotoName, SuffixesInAnyCase)
{
    // Only the last suffix decides, so "a.jpg.txt" fails, and a bare "jpg" without a dot has no
    // suffix at all. A leading dot does no harm: ".hidden.JPG" passes. Of the related types "heic"
    // is taken and "heif" is not.
    const struct {
        const char *name;
        bool pass;
    } cases[] = {
        {"a.jpg", true},    {"a.JPG", true},     {"a.Jpg", true},    {".hidden.JPG", true}, {"b.jpeg", true},
        {"b.jfif", true},   {"b.jpe", true},     {"r.cr2", true},    {"r.CR3", true},       {"r.nef", true},
        {"r.arw", true},    {"r.sr2", true},     {"p.png", true},    {"t.tif", true},       {"t.tiff", true},
        {"x.jxl", true},    {"x.JXL", true},     {"h.heic", true},   {"v.avif", true},      {"d.dng", true},
        {"a.heif", false},  {"a.gif", false},    {"a.webp", false},  {"jpg", false},        {"a.jpg.txt", false},
        {"", false},        {"a.jp g", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isphotoname(QString::fromUtf8(c.name)), c.pass) << c.name;
}

TEST(FolderEntries, ListsHiddenEntriesByNameAndSkipsPackages)
{
    TestDir dir;
    QDir d(dir.path());
    d.mkpath("Sub");
    d.mkpath("Viewer.app/Contents");
    d.mkpath("Library.photoslibrary");
    d.mkpath(".hiddenfolder");
    for (const char *n : {"b.jpg", ".a.jpg", "c.txt"}) {
        QFile f(dir.file(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList names;
    for (const FolderEntry &e : folderentries(dir.path()))
        names << e.name + (e.isFolder ? "/" : "");
    // Files and folders are sorted together with capitals before small letters, so "Sub" comes
    // before "b.jpg". The listing does not filter by type, as "c.txt" shows; the two packages are
    // left out.
    EXPECT_EQ(names, (QStringList{".a.jpg", ".hiddenfolder/", "Sub/", "b.jpg", "c.txt"}));
    EXPECT_TRUE(isbundle(dir.file("Viewer.app")));
    EXPECT_FALSE(isbundle(dir.file("b.jpg")));
    EXPECT_FALSE(isbundle(dir.file(".app"))); // a hidden folder named ".app" is just a folder
}

TEST(FolderEntries, LinksResolvedDanglingDroppedUnreadableEmpty)
{
    TestDir dir;
    QDir d(dir.path());
    d.mkpath("real");
    ASSERT_TRUE(QFile::link(dir.file("real"), dir.file("alias")));
    ASSERT_TRUE(QFile::link(dir.file("missing"), dir.file("dangling")));
    const QList<FolderEntry> entries = folderentries(dir.path());
    // The two entries are the folder itself and the alias that leads to it, so one target can be
    // listed twice. The dangling link gives no entry.
    ASSERT_EQ(entries.size(), 2);
    // What the link leads to, by its path and its name alike.
    EXPECT_EQ(entries[0].name, "real");
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_EQ(entries[0].path, QFileInfo(dir.file("real")).canonicalFilePath());
    EXPECT_FALSE(entries[0].nameLost);
    EXPECT_TRUE(folderentries(dir.file("nonexistent")).isEmpty());
}

TEST(WalkPath, CutsLinksBackIntoTheWalk)
{
    TestDir dir;
    QDir(dir.path()).mkpath("a/b");
    ASSERT_TRUE(QFile::link(dir.file("a"), dir.file("a/b/up")));
    // enter() compares what a path leads to, not its text: "a/b/up" has not been entered under
    // that name but resolves to "a", which is still open.
    WalkPath walk;
    EXPECT_TRUE(walk.enter(dir.file("a")));
    EXPECT_TRUE(walk.enter(dir.file("a/b")));
    EXPECT_FALSE(walk.enter(dir.file("a/b/up"))); // the link leads back to "a"
    walk.leave(dir.file("a/b"));
    walk.leave(dir.file("a"));
    // Only folders that are open at the moment count. After both leave() calls "a" is free again,
    // so the same link is accepted.
    EXPECT_TRUE(walk.enter(dir.file("a/b/up"))); // a sibling walk may enter it again
}

// A name whose bytes are no valid UTF-8 cannot be opened by its text: the
// entry says so; names in any script that are valid UTF-8 are kept.
TEST(FolderEntries, NamesThatAreNoValidUtf8AreMarkedLost)
{
    TestDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray &name : {QByteArray("caf\xe9.jpg"), QByteArray("Ф\xff.jpg"), QByteArray("東京 ✓.jpg")}) {
        // The files are made with raw bytes through open(), since a QString could not carry these
        // names unchanged. In the first, 0xE9 starts a sequence that the dot breaks off; in the
        // second, 0xFF never occurs in UTF-8.
        const int fd = ::open((folder + '/' + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QList<FolderEntry> entries = folderentries(dir.path());
    ASSERT_EQ(entries.size(), 3);
    int lost = 0;
    for (const FolderEntry &e : entries) {
        lost += e.nameLost ? 1 : 0;
        // The mark has to agree with the disk: a path built from a lost name finds no file, and a
        // kept one does. That gives two lost names and one kept.
        EXPECT_EQ(e.nameLost, !QFileInfo::exists(e.path)) << e.name.toStdString();
    }
    EXPECT_EQ(lost, 2);
}
