#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace {

qsizetype threadsOfThisProcess()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Qt's threads are detached: a thread that QThread::wait() saw finish still
// takes its last steps a moment later, among them the release of its thread
// data. Should the process end first, Qt's own exit-time clean-up has taken
// that step away (it deletes the key the release hangs on), and the thread
// data is reported as leaked. So the process waits until it is alone; a
// thread a test left running is waited for 10 s, then named.
void waitUntilOnlyThisThreadRuns()
{
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (threadsOfThisProcess() > 1) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "%lld threads still running at exit\n",
                         static_cast<long long>(threadsOfThisProcess() - 1));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// Every test binary gets a QApplication (offscreen under ctest) so that
// GUI and event-loop code can run.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TAVELIN_TEST_SCREENS
    // The main window's tests run on a desk-sized screen (the window at its
    // designed size), some beside the smaller screens of laptops and scaled
    // desktops they move the window to.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TAVELIN_TEST_SCREENS);
#endif
    // A window with maps must never reach the public tile and geocoding
    // services from a test: unless a test says otherwise, point them at a
    // closed port on this machine.
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    if (!qEnvironmentVariableIsSet("TAVELIN_GEOCODER_URL"))
        qputenv("TAVELIN_GEOCODER_URL", "http://127.0.0.1:9/");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // Then the program's own ending: its event loop ends, so that what ends
    // when the application is about to quit (the shared tile loader and
    // geocoding queue, with their network threads) ends here too, while the
    // application still runs; then Qt's pool.
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    app.exec();
    QThreadPool::globalInstance()->waitForDone();
    waitUntilOnlyThisThreadRuns();
    return failed;
}
