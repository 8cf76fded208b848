#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What every harness shares: the Qt application object, the image libraries'
// set-up, and a private folder where each input becomes a file.
namespace fuzzsupport {

enum class App { Core, Gui };

// Once, from LLVMFuzzerInitialize: a QCoreApplication, or a QGuiApplication
// on the offscreen platform (Qt's image plugins need one) with the metadata
// library initialised on this, the main, thread.
void start(int *argc, char ***argv, App app);

// Writes the input as `name` in this process's own folder (in memory where
// the system has /dev/shm) and returns its path; aborts when it cannot.
QString writeInput(const QString &name, const uint8_t *data, size_t size);

// This process's folder.
QString folder();

// The photo suffixes the image harnesses choose from.
extern const char *const kPhotoSuffixes[];
extern const int kPhotoSuffixCount;

// The image harnesses' inputs begin with one byte that picks the file's
// suffix (it decides TIFF or camera raw); the rest is the file. Takes the
// byte off; empty when there is none.
QString photoName(const uint8_t *&data, size_t &size);

} // namespace fuzzsupport

// A broken promise of the code under test: report it as a crash.
#define FUZZ_CHECK(cond)                                                                                        \
    do {                                                                                                        \
        if (!(cond))                                                                                            \
            fuzzsupport::fail(#cond, __FILE__, __LINE__);                                                       \
    } while (0)

namespace fuzzsupport {
[[noreturn]] void fail(const char *what, const char *file, int line);
}
