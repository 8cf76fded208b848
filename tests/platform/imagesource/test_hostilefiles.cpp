// Damaged and hostile photo files: each gives "not a photo" or a null
// picture, soon and without a large allocation, never a hang.
#include "platform/imagesource/imagesource.h"

#include "crafted.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace tavelin;
using namespace crafted;
using fixtures::Format;
using fixtures::PhotoSpec;

namespace {

// Runs `work` in a child process and gives its exit status, or nothing when
// it has not finished in time (the child is then killed): a decoder that
// loops for ever fails the test instead of hanging it.
std::optional<int> inChild(const std::function<int()> &work, std::chrono::seconds limit)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        int code = 99;
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The folder walk's photo test, as the program makes it.
bool photoTest(const QString &path)
{
    const std::optional<ImageSource> src = ImageSource::open(path);
    return src && src->probe();
}

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// How much the process's resident size rose above where it stood when made.
class PeakGrowth {
public:
    PeakGrowth() : m_start(statusKb("VmRSS:"))
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        m_ok = m_start >= 0 && f.open(QIODevice::WriteOnly) && f.write("5") == 1; // resets the peak
    }
    bool ok() const { return m_ok; }
    qint64 mib() const { return (statusKb("VmHWM:") - m_start) / 1024; }

private:
    qint64 m_start;
    bool m_ok = false;
};

constexpr qint64 kModestMib = 256;

} // namespace

// LibRaw's CR3 parser never returns on a box whose 64-bit size is 0. The
// suffix does not matter: the content says CR3.
TEST(HostileFiles, BoxWithZeroLargeSizeIsNotAPhotoAndDoesNotHang)
{
    const QByteArray crx = ftyp("crx ");
    const QByteArray loop = largeBox("free", 0);
    QByteArray topLevel = crx + loop;
    topLevel.append(64 - topLevel.size(), '\0'); // 64 bytes
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"top.cr3", topLevel},
        {"top.jpg", topLevel},
        {"top.heic", topLevel},
        {"in-track.cr3", crx + box("moov", box("trak", box("mdia", loop + QByteArray(8, '\0'))))},
        {"in-canon-uuid.cr3", crx + box("moov", box("uuid", kCanonUuid + loop + QByteArray(8, '\0')))},
    };
    TestDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir.path(), c.name, c.bytes);
        ASSERT_FALSE(path.isEmpty());
        const std::optional<int> verdict =
            inChild([&] { return ImageSource::open(path).has_value() ? 1 : 0; }, std::chrono::seconds(10));
        EXPECT_EQ(verdict, std::optional<int>(0)) << "1: opened; no value: did not return";
    }
}

// libpng allocates what a text chunk claims before it finds the file is
// shorter: the photo test reads the chunks before the pixels, a decode those
// after them too.
TEST(HostileFiles, PngChunkRunningPastTheFileReachesNoLibrary)
{
    TestDir dir;
    PhotoSpec spec;
    spec.format = Format::Png;
    spec.size = QSize(400, 300);
    const QString good = fixtures::makePhoto(dir.path(), "good.png", spec);
    ASSERT_FALSE(good.isEmpty());
    const QByteArray png = readAll(good);
    ASSERT_EQ(png.mid(12, 4), "IHDR");
    ASSERT_EQ(png.right(12).mid(4, 4), "IEND");
    const QByteArray untilPixels = png.left(33);              // signature and IHDR
    const QByteArray withoutEnd = png.left(png.size() - 12); // every chunk but IEND
    const QByteArray hugeText = chunkHeader(1600000000u, "tEXt");

    struct Case {
        const char *name;
        QByteArray bytes;
        bool photo; // what the photo test says
    };
    const Case cases[] = {
        {"text-before-pixels.png", untilPixels + hugeText, false}, // 41 bytes
        {"text-after-pixels.png", withoutEnd + hugeText, true},
        {"cut-in-pixels.png", png.left(png.size() / 2), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir.path(), c.name, c.bytes);
        ASSERT_FALSE(path.isEmpty());
        const PeakGrowth peak;
        ASSERT_TRUE(peak.ok());
        EXPECT_EQ(photoTest(path), c.photo);
        const std::optional<ImageSource> src = ImageSource::open(path);
        if (src) {
            EXPECT_TRUE(src->thumbnail(160).isNull());
            EXPECT_TRUE(src->image().isNull());
        }
        EXPECT_LT(peak.mib(), kModestMib);
    }
    const auto whole = ImageSource::open(good);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->probe());
    EXPECT_EQ(whole->image().size(), QSize(400, 300));
}

// A HEIC grid's canvas is allocated whole before its tiles are decoded; its
// size and the size libheif reports for the image are stored apart.
TEST(HostileFiles, HeicClaimingAHugeCanvasDecodesToNothingWithoutAllocating)
{
    TestDir dir;
    PhotoSpec spec;
    spec.format = Format::Heic; // 64 x 48: the encoder stores it as a one-tile grid
    const QString made = fixtures::makePhoto(dir.path(), "grid.heic", spec);
    ASSERT_FALSE(made.isEmpty());
    const QByteArray heic = readAll(made);

    // The grid's description (in the idat box) and its size property (ispe).
    const qsizetype idat = heic.indexOf("idat");
    ASSERT_GT(idat, 0) << "the encoder no longer writes a grid";
    const qsizetype canvas = idat + 8; // after version, flags, rows and columns
    ASSERT_EQ(heic.at(idat + 5) & 1, 0) << "16-bit canvas size expected";
    ASSERT_EQ(qFromBigEndian<quint16>(heic.constData() + canvas), 64);
    ASSERT_EQ(qFromBigEndian<quint16>(heic.constData() + canvas + 2), 48);
    qsizetype ispe = -1;
    for (qsizetype at = heic.indexOf("ispe"); at >= 0; at = heic.indexOf("ispe", at + 4)) {
        if (qFromBigEndian<quint32>(heic.constData() + at + 8) == 64
            && qFromBigEndian<quint32>(heic.constData() + at + 12) == 48)
            ispe = at;
    }
    ASSERT_GT(ispe, 0);

    const auto claim = [&](bool inIspe) {
        QByteArray bytes = heic;
        constexpr quint16 side = 16500; // 272 million pixels, over the bound
        qToBigEndian(side, bytes.data() + canvas);
        qToBigEndian(side, bytes.data() + canvas + 2);
        if (inIspe) {
            qToBigEndian(quint32(side), bytes.data() + ispe + 8);
            qToBigEndian(quint32(side), bytes.data() + ispe + 12);
        }
        return bytes;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        bool headerReads; // what the reported size says
    };
    const Case cases[] = {
        {"canvas-and-size.heic", claim(true), false},
        {"canvas-only.heic", claim(false), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir.path(), c.name, c.bytes);
        ASSERT_FALSE(path.isEmpty());
        const PeakGrowth peak;
        ASSERT_TRUE(peak.ok());
        const std::optional<ImageSource> src = ImageSource::open(path);
        ASSERT_TRUE(src.has_value());
        EXPECT_EQ(src->probe(), c.headerReads);
        EXPECT_TRUE(src->thumbnail(160).isNull());
        EXPECT_TRUE(src->image().isNull());
        EXPECT_LT(peak.mib(), kModestMib);
    }

    const auto whole = ImageSource::open(made);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->image().size(), QSize(64, 48));
}
