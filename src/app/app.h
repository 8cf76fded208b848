#pragma once
#include "app/versioncheck.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class MainMenuBar;
class QAction;
class QWidget;

// The application object: version data, the big map window, the menu
// handlers bound by item name, the update check and the end of the process.
// One instance, made at start-up and kept until the process ends.
class App : public QObject {
    Q_OBJECT
public:
    explicit App(QObject *parent = nullptr);
    ~App() override;

    // The one application object; null before start-up made it. Creates nothing.
    static App *instance();

    // Version data.
    int MajorVersion = 0;
    int MinorVersion = 0;
    int BugVersion = 0;
    int NonReleaseVersion = 0;
    int StageCode = 0;
    QString Copyright;   // the long version text the about window shows
    QString Version;     // "4830"
    QString Description;
    void setVersionData(int major, int minor, int bug, int nonRelease, int stage, const QString &copyright,
                        const QString &version, const QString &description);

    // The application's menu bar.
    MainMenuBar *MenuBar = nullptr;

    // The big map window, set by the main window's opening; isshowing is
    // written and read by the map side.
    QPointer<QWidget> thebigmap;
    bool isshowing = false;

    void Constructor();

    void Event_Opening();
    bool Event_CancelClosing();
    void Event_Closing();

    bool _AboutTavelin_Action();
    bool _HelpOnlineHelpMenu_Action();
    // The list commands act on the main window, whichever window is in front.
    bool _mClearList_Action();
    bool _mLoadFiles_Action();
    bool _mLoadFolders_Action();
    bool _Checkforupdatesitem_Action();

    // The check for a newer version; userInitiated: the user chose the menu item.
    // Returns at once; the answer is handled from the event loop.
    void CheckforUpdates(bool userInitiated);

    // Binds the menu item of that name to a handler; a handler returns true
    // when it has handled the command. False when the bar has no such item.
    bool addMenuHandler(const QString &itemName, std::function<bool()> handler);

    // The quit sequence of the Quit item: the application never refuses, the
    // main window may (its close question), then the application closes.
    void quitSequence();
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

    // Time limit of every update check (UpdateCheck::defaultTimeLimitMs).
    void setUpdateTimeLimit(int ms) { m_updateTimeLimitMs = ms; }

signals:
    void updateCheckFinished(versioncheck::UpdateOutcome outcome, const QString &answer);

private:
    QPointer<QWidget> m_mainWindow;
    int m_updateTimeLimitMs;
    QHash<QString, QMetaObject::Connection> m_bound;
};

// The "Check for Updates" item of the application's menu bar; null when the
// application object, its bar or the item is missing.
QAction *Checkforupdatesitem();
