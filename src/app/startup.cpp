#include "app/startup.h"

#include "app/app.h"
#include "app/commandline.h"
#include "app/deferredicons.h"
#include "app/firstframe.h"
#include "app/mainmenubar.h"
#include "app/symbolicons.h"
#include "app/toolbar.h"
#include "engine/filetypes.h"
#include "export/core/filetypes2.h"
#include "platform/imagesource/imagesource.h"
#include "platform/mapview/mapview.h"
#include "platform/net/quitting.h"
#include "platform/process/process.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <fontconfig/fontconfig.h>
#include <thread>
#include <cstdio>
#include <memory>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {


qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// For the start-up benchmark only. With TAVELIN_QUIT_WHEN_IDLE set: print
// "idle" and end once the main window is on screen and the event loop first
// waits for input. With TAVELIN_STARTUP_REPORT set: print the steady clock
// (ns) when the first frame is on screen ("frame": right behind the window's
// first paint, before anything that paint asked for runs), when the maps'
// opening animation has ended ("settled"), then how often the event loop woke
// and how much processor time the program took in 1.5 s from 100 ms after
// that ("quiet"), and end.
void reportStartup(QMainWindow *window)
{
    if (qEnvironmentVariableIsSet("TAVELIN_QUIT_WHEN_IDLE")) {
        QPointer<QMainWindow> w = window;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [w] {
            if (w && w->windowHandle() && w->windowHandle()->isExposed()) {
                std::fputs("idle\n", stdout);
                std::fflush(stdout);
                ::_exit(0);
            }
        });
        return;
    }
    if (!qEnvironmentVariableIsSet("TAVELIN_STARTUP_REPORT"))
        return;
    struct Watch {
        bool quiet = false;
        int wakeups = 0;
        double cpuAtQuiet = 0;
    };
    auto watch = std::make_shared<Watch>();
    afterFirstFrame(window, [watch] {
        std::printf("frame %lld\n", static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
        auto *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [watch] {
            if (watch->quiet)
                ++watch->wakeups;
        });
        auto settled = std::make_shared<QMetaObject::Connection>();
        *settled = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [watch, settled] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (tavelin::MapView *m : top->findChildren<tavelin::MapView *>())
                    if (m->isAnimating())
                        return;
            QObject::disconnect(*settled);
            std::printf("settled %lld\n", static_cast<long long>(monotonicNs()));
            std::fflush(stdout);
            // The animation's last frame is painted and its timer stopped
            // on the turns right after; the quiet is counted from 100 ms on.
            QTimer::singleShot(100, [watch] {
                watch->quiet = true;
                watch->cpuAtQuiet = processCpuMs();
                QTimer::singleShot(1500, [watch] {
                    // This timer's own wake-up is not counted.
                    std::printf("quiet %d %.1f\n", watch->wakeups - 1, processCpuMs() - watch->cpuAtQuiet);
                    std::fflush(stdout);
                    ::_exit(0);
                });
            });
        });
    });
}

// The first picture read from a file loads every image-format plugin, with
// their libraries; the window's first paint reads one (the group boxes'
// frame). Loading them meanwhile on a worker of its own takes that off the
// main thread; the pool, a child of the application, is ended (and waited
// for) when the application is about to quit.
void loadImageFormatsMeanwhile()
{
    auto *pool = new QThreadPool(qApp);
    tavelin::deleteWhenQuitting(pool);
    pool->setMaxThreadCount(1);
    pool->start([] {
        QByteArray bytes("?");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer).canRead(); // asks every plugin
    });
}

} // namespace



void endWorkWhenQuitting(QWidget *mainWindow)
{
    // Tools would outlive the program: each runs in a process group of its own.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, mainWindow, [] { tavelin::process::endAll(); });
    // The window's workers are stopped and joined while the application
    // still runs.
    tavelin::deleteWhenQuitting(mainWindow);
}

namespace {
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}
} // namespace

void quitOnSignals()
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    // The handler only writes a byte; the event loop does the rest.
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        if (App *app = App::instance())
            app->Event_Closing();
        else
            QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

void _InitFileTypes()
{
    FileTypes1::_Initialize();
    FileTypes2::_Initialize();
}

void _NewAppInstance()
{
    App *app = new App(qApp);
    app->Constructor();
    app->setVersionData(4, 8, 3, 0, 3, QStringLiteral("4.8.3"), QStringLiteral("4830"), QStringLiteral("4.8.3"));
    QCoreApplication::setApplicationVersion(app->Description);
    app->MenuBar = MainMenuBar::instance();
    // Quit is the application's own quit sequence.
    if (QAction *quit = app->MenuBar->item(QStringLiteral("FileQuit")))
        QObject::connect(quit, &QAction::triggered, app, &App::quitSequence);
}

void _ApplicationAddMenuHandlers()
{
    App *app = App::instance();
    struct Row {
        const char *name;
        bool (App::*handler)();
    };
    const Row rows[] = {
        {"AboutTavelin", &App::_AboutTavelin_Action},
        {"HelpOnlineHelpMenu", &App::_HelpOnlineHelpMenu_Action},
        {"mClearList", &App::_mClearList_Action},
        {"mLoadFiles", &App::_mLoadFiles_Action},
        {"mLoadFolders", &App::_mLoadFolders_Action},
        {"Checkforupdatesitem", &App::_Checkforupdatesitem_Action},
    };
    for (const Row &r : rows) {
        auto handler = r.handler;
        app->addMenuHandler(QString::fromLatin1(r.name), [app, handler] { return (app->*handler)(); });
    }
}

void _EarlyStartup()
{
    _InitFileTypes();
    _NewAppInstance();
    _ApplicationAddMenuHandlers();
}

void _LateStartup(MakeDefaultView makeDefaultView)
{
    QMainWindow *window = makeDefaultView();
    endWorkWhenQuitting(window);
    App *app = App::instance();
    app->setMainWindow(window);
    // The window shows the application's menu bar.
    if (window->menuWidget() != app->MenuBar)
        window->setMenuBar(app->MenuBar);
    paintFirstFrameOnOneThread(window);
    window->show();
    afterFirstFrame(window, [] { symbolicons::releaseThemeLookups(); });
    // The metadata library loads on a worker once the frame is on screen, so
    // that the first photo added finds it ready.
    afterFirstFrame(window, [] { QThreadPool::globalInstance()->start([] { tavelin::imagesource::initialize(); }); });
    // The application's opening, with its silent update check, waits for the
    // window's first frame, which needs nothing of it.
    QPointer<App> opening = app;
    afterFirstFrame(window, [opening] {
        if (opening)
            opening->Event_Opening();
    });
    // Last, so that its report is queued first, right behind the first frame:
    // the window's watchers run in the reverse of the order they were set.
    reportStartup(window);
}

int _Main(int &argc, char **argv, MakeDefaultView makeDefaultView)
{
    // --help and --version are answered without a window or a display.
    if (const std::optional<int> answered = answeroptions(argc, argv))
        return *answered;
    // High-resolution drawing and the desktop's dark or light appearance are
    // Qt 6's own behaviour; only the scale rounding is chosen, before the
    // application exists, so that fractional scales draw sharp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The font configuration is read on another thread meanwhile: the first
    // text the window lays out would otherwise wait for it here.
    std::jthread fonts([] { FcInit(); });
    // The menus stand in the window: no desktop-wide menu bar is looked for
    // (that alone costs a session-bus connection before the first frame).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    std::optional<DisplayConnectionGuard> noDisplay(std::in_place);
    QApplication qapp(argc, argv);
    noDisplay.reset();
    QCoreApplication::setApplicationName(QStringLiteral("Tavelin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavelin"));
    loadImageFormatsMeanwhile();
    installDeferredIconStyle();
    symbolicons::holdThemeLookups();
    NSToolbarMain::drawSymbolsMeanwhile();
    _EarlyStartup();
    _LateStartup(makeDefaultView);
    quitOnSignals();
    qapp.exec();
    // Every thread ends before the application object: Qt's pool (its
    // destructor waits for it only once the application is half gone), and
    // the font configuration's.
    QThreadPool::globalInstance()->waitForDone();
    fonts.join();
    return 0;
}
