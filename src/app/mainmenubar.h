#pragma once
#include <QMenuBar>
#include <QString>

class QAction;
class QMenu;

// The application's menus: File, Edit, Window and Help. One instance, made on
// first use; items are found by name (their objectName). Linux has no
// application menu, so Quit closes the File menu and About closes the Help
// menu, where desktop users look for them.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    static MainMenuBar *instance();

    // The menu (its menu action) or item of that name, or null.
    QAction *item(const QString &name) const;
    QMenu *menu(const QString &name) const;

private:
    MainMenuBar();
    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Window
    void Untitled3(); // Help

    QMenu *addNamedMenu(const QString &name, const QString &text);
    QAction *addNamedItem(const QString &menuName, const QString &name, const QString &text,
                          const QString &shortcut = QString());
    QAction *addNamedSeparator(const QString &menuName, const QString &name);
};
