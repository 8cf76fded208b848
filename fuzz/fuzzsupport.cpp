/*
 * Gives a fuzz harness its Qt application object and a temporary folder, and turns each input into
 * a file there. start has to come first, since folder() is empty until then and writeInput builds
 * its path on it. photoName moves the caller's data and size past the selector byte, so it runs
 * before writeInput, which then stores only the photo itself. A folder or file that cannot be
 * made, like a broken check, prints a line and aborts the process.
 */
#include "fuzzsupport.h"

#include "platform/imagesource/imagesource.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

namespace {
QTemporaryDir *g_dir = nullptr;
}

void start(int *argc, char ***argv, App app)
{
    if (g_dir)
        return;
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    // Held for the whole run; each fuzzing process (one per -jobs worker) has
    // its own. Removed when the run ends; a crash leaves it.
    g_dir = new QTemporaryDir(base + QStringLiteral("/tavelin-fuzz-XXXXXX"));
    std::atexit([] { delete g_dir; });
    if (!g_dir->isValid()) {
        std::fprintf(stderr, "cannot make a folder for the inputs under %s\n", qPrintable(base));
        std::abort();
    }
    // The application objects live until the process ends.
    if (app == App::Gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(*argc, *argv);
        tavelin::imagesource::initialize();
    } else {
        new QCoreApplication(*argc, *argv);
    }
}

QString folder()
{
    return g_dir ? g_dir->path() : QString();
}

QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = folder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "cannot write the input to %s\n", qPrintable(path));
        std::abort();
    }
    // f is closed, and so flushed, as the function returns, before the caller can open the path.
    return path;
}

// The position is the selector byte stored in the seeds, so reordering makes existing seeds open
// under other suffixes.
const char *const kPhotoSuffixes[] = {"jpg", "png", "tif", "heic", "avif", "jxl", "cr2",
                                     "cr3", "nef", "dng", "arw", "orf", "raf", "rw2"};
const int kPhotoSuffixCount = int(sizeof kPhotoSuffixes / sizeof kPhotoSuffixes[0]);

QString photoName(const uint8_t *&data, size_t &size)
{
    if (size < 1)
        return {};
    // With 14 suffixes, bytes 3 and 17 both pick "heic".
    const int pick = data[0] % kPhotoSuffixCount;
    ++data;
    --size;
    return QStringLiteral("input.") + QLatin1String(kPhotoSuffixes[pick]);
}

void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzzsupport
