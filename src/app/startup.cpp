#include "app/startup.h"

#include "app/app.h"
#include "app/mainmenubar.h"
#include "engine/filetypes.h"
#include "export/core/filetypes2.h"
#include "platform/imagesource/imagesource.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

namespace {

// For the start-up benchmark only: with TAVELIN_QUIT_WHEN_IDLE set, print
// "idle" and end once the main window is on screen and the event loop first
// waits for input.
void quitWhenIdle(QMainWindow *window)
{
    if (!qEnvironmentVariableIsSet("TAVELIN_QUIT_WHEN_IDLE"))
        return;
    QPointer<QMainWindow> w = window;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [w] {
        if (w && w->windowHandle() && w->windowHandle()->isExposed()) {
            std::fputs("idle\n", stdout);
            std::fflush(stdout);
            ::_exit(0);
        }
    });
}

} // namespace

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
    App *app = App::instance();
    app->setMainWindow(window);
    // The window shows the application's menu bar.
    if (window->menuWidget() != app->MenuBar)
        window->setMenuBar(app->MenuBar);
    window->show();
    quitWhenIdle(window);
}

int _Main(int &argc, char **argv, MakeDefaultView makeDefaultView)
{
    // High-resolution drawing and the desktop's dark or light appearance are
    // Qt 6's own behaviour; only the scale rounding is chosen, before the
    // application exists, so that fractional scales draw sharp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavelin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavelin"));
    // The metadata library is set up once on the main thread, before any worker reads.
    tavelin::imagesource::initialize();

    _EarlyStartup();
    _LateStartup(makeDefaultView);
    // The application's opening runs from the first turn of the event loop,
    // so the silent update check never holds up the window.
    QTimer::singleShot(0, App::instance(), &App::Event_Opening);
    qapp.exec();
    return 0;
}
