/*
 * Connects menu choices to the work behind them, and runs the application's opening and quitting.
 * The menu bar must be set before handlers are bound, because addMenuHandler looks each item up in
 * it by name. A triggered item then calls its handler, which passes the work to the main window,
 * the about window, the desktop or a new UpdateCheck. Quitting runs through quitSequence, where
 * the main window can still refuse before Event_Closing ends the event loop.
 */
#include "app/app.h"

#include "app/aboutwindow.h"
#include "app/mainmenubar.h"
#include "app/updatecheck.h"
#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "platform/services/services.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {
App *&current()
{
    static App *app = nullptr;
    return app;
}
} // namespace

App::App(QObject *parent)
    : QObject(parent)
    , m_updateTimeLimitMs(UpdateCheck::defaultTimeLimitMs)
{
    current() = this;
}

App::~App()
{
    // Cleared only while it still points here, so that destroying an older App does not unregister
    // a newer one.
    if (current() == this)
        current() = nullptr;
}

App *App::instance()
{
    return current();
}

void App::setVersionData(int major, int minor, int bug, int nonRelease, int stage, const QString &copyright,
                         const QString &version, const QString &description)
{
    MajorVersion = major;
    MinorVersion = minor;
    BugVersion = bug;
    NonReleaseVersion = nonRelease;
    StageCode = stage;
    Copyright = copyright;
    Version = version;
    Description = description;
}

void App::Constructor()
{
}

void App::Event_Opening()
{
    // The application ends when its last window closes.
    QApplication::setQuitOnLastWindowClosed(true);
    if (QAction *item = Checkforupdatesitem())
        item->setVisible(true);
    CheckforUpdates(false);
}

bool App::Event_CancelClosing()
{
    return false;
}

void App::Event_Closing()
{
    if (QWidget *map = thebigmap.data())
        map->close();
    QCoreApplication::exit(0);
}

bool App::_AboutTavelin_Action()
{
    aboutwindow *about = aboutwindow::instance();
    about->show();
    about->raise();
    about->activateWindow();
    return true;
}

bool App::_HelpOnlineHelpMenu_Action()
{
    // When the file is absent nothing opens, yet the command still counts as handled.
    const QString path = tavelin::appfolder::resourcesDir() + QStringLiteral("/Tavelin.pdf");
    if (QFileInfo(path).isFile())
        tavelin::services().urls->open(QUrl::fromLocalFile(path));
    return true;
}

bool App::_mClearList_Action()
{
    Window1::instance()->clearList();
    return true;
}

bool App::_mLoadFiles_Action()
{
    Window1::instance()->loadfiles();
    return true;
}

bool App::_mLoadFolders_Action()
{
    Window1::instance()->Loadfolders();
    return true;
}

bool App::_Checkforupdatesitem_Action()
{
    CheckforUpdates(true);
    return true;
}

void App::CheckforUpdates(bool userInitiated)
{
    // Each call makes its own check, a child of this object. The time limit and the signal relay
    // are set before start(), so no outcome can come too early to be passed on.
    auto *check = new UpdateCheck(userInitiated, this);
    check->setTimeLimit(m_updateTimeLimitMs);
    connect(check, &UpdateCheck::finished, this, &App::updateCheckFinished);
    check->start();
}

bool App::addMenuHandler(const QString &itemName, std::function<bool()> handler)
{
    QAction *item = MenuBar ? MenuBar->item(itemName) : nullptr;
    // Returning here, before m_bound is touched, leaves an earlier binding of the same name in
    // force.
    if (!item || !handler)
        return false;
    // A name is bound to one handler; binding again replaces it.
    if (auto old = m_bound.take(itemName))
        disconnect(old);
    // The handler's result is dropped. With this object as context, the connection ends when the
    // App is destroyed.
    m_bound.insert(itemName, connect(item, &QAction::triggered, this, [handler = std::move(handler)] { handler(); }));
    return true;
}

void App::quitSequence()
{
    if (Event_CancelClosing())
        return;
    QWidget *window = m_mainWindow.data();
    // A main window that is gone or hidden is not asked; close() returns false when the window
    // ignores its close event.
    if (window && window->isVisible() && !window->close())
        return; // the main window's question kept it open
    Event_Closing();
}

QAction *Checkforupdatesitem()
{
    App *app = App::instance();
    if (!app || !app->MenuBar)
        return nullptr;
    return app->MenuBar->item(QStringLiteral("Checkforupdatesitem"));
}
