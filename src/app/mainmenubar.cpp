/*
 * Builds the menu bar and its four menus, and carries out the Edit commands on whichever widget
 * has the focus. The first call of instance() runs the constructor, which fills the bar menu by
 * menu through the addNamed helpers. Each menu, item and separator gets an object name, and menu()
 * and item() find them again by it. Edit items are wired here to runEditCommand; the File and Help
 * items only get their names, through which the application binds its handlers. Each menu must be
 * added before its items.
 */
#include "app/mainmenubar.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

enum class EditCommand { Undo, Cut, Copy, Paste, Delete, SelectAll };

// Paste from the menu is the paste key given to the field: one way in for
// pasted text, so that a field that filters what it takes filters both.
void sendPasteKey(QWidget *w)
{
    // The platform's first paste binding is used, and of it the first key combination: for Ctrl+V,
    // a press and release of V with the Control modifier. Without a binding nothing is sent.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Paste);
    if (keys.isEmpty() || keys.first().isEmpty())
        return;
    const QKeyCombination k = keys.first()[0];
    QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
    // sendEvent delivers before it returns, so the events can live on the stack.
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
    QCoreApplication::sendEvent(w, &release);
}

// The standard editing commands act on the text field or text area that has
// the focus; when the keys are typed, the field itself takes them first.
void runEditCommand(EditCommand command)
{
    // Null when nothing has the focus; every cast below then yields null and the command does
    // nothing.
    QWidget *w = QApplication::focusWidget();
    // A spin box takes Select All only; the other commands end here without effect.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
        if (command == EditCommand::SelectAll)
            spin->selectAll();
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        switch (command) {
        case EditCommand::Undo: line->undo(); break;
        case EditCommand::Cut: line->cut(); break;
        case EditCommand::Copy: line->copy(); break;
        case EditCommand::Paste: sendPasteKey(line); break;
        case EditCommand::Delete:
            if (line->hasSelectedText()) // the selection only, never the next character
                line->del();
            break;
        case EditCommand::SelectAll: line->selectAll(); break;
        }
        return;
    }
    // A generic lambda, because QTextEdit and QPlainTextEdit offer the same editing calls without
    // sharing a base class that declares them.
    auto apply = [command](auto *edit) {
        switch (command) {
        case EditCommand::Undo: edit->undo(); break;
        case EditCommand::Cut: edit->cut(); break;
        case EditCommand::Copy: edit->copy(); break;
        case EditCommand::Paste: sendPasteKey(edit); break;
        case EditCommand::Delete: {
            // The cursor is a copy but edits the same document, past the widget's read-only
            // setting, hence the check. With no selection nothing is removed.
            QTextCursor cursor = edit->textCursor();
            if (!edit->isReadOnly())
                cursor.removeSelectedText();
            break;
        }
        case EditCommand::SelectAll: edit->selectAll(); break;
        }
    };
    if (auto *text = qobject_cast<QTextEdit *>(w))
        apply(text);
    else if (auto *view = qobject_cast<QAbstractItemView *>(w); view && command == EditCommand::SelectAll)
        view->selectAll(); // the shortcut would otherwise hide the list's own Ctrl+A
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        apply(plain);
}

} // namespace

MainMenuBar *MainMenuBar::instance()
{
    // The bar has no parent at first; a main window that takes it by setMenuBar owns it and
    // deletes it. The QPointer then turns null, and the next call builds a new bar, without the
    // handlers bound from outside.
    static QPointer<MainMenuBar> bar;
    if (!bar)
        bar = new MainMenuBar;
    return bar;
}

MainMenuBar::MainMenuBar()
    : QMenuBar(nullptr)
{
    setObjectName(QStringLiteral("MainMenuBar"));
    Constructor();
}

void MainMenuBar::Constructor()
{
    // The order of these calls is the order of the menus in the bar.
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

void MainMenuBar::Untitled0()
{
    addNamedMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    // The application's handlers are bound by these object names, so a name changed here must
    // change in the handler table too.
    addNamedItem(QStringLiteral("FileMenu"), QStringLiteral("mLoadFiles"), QStringLiteral("Load Files"));
    addNamedItem(QStringLiteral("FileMenu"), QStringLiteral("mLoadFolders"), QStringLiteral("Load Folders"));
    addNamedItem(QStringLiteral("FileMenu"), QStringLiteral("mClearList"), QStringLiteral("Clear List"));
    QAction *quit = addNamedItem(QStringLiteral("FileMenu"), QStringLiteral("FileQuit"), QStringLiteral("&Quit"),
                                 QStringLiteral("Ctrl+Q"));
    quit->setMenuRole(QAction::QuitRole);
}

void MainMenuBar::Untitled1()
{
    const QString m = QStringLiteral("EditMenu");
    addNamedMenu(m, QStringLiteral("&Edit"));
    // A row with a null name is a separator: its text is then the object name, and its command is
    // not used.
    struct Row {
        const char *name;
        const char *text;
        const char *shortcut;
        EditCommand command;
    };
    const Row rows[] = {
        {"EditUndo", "&Undo", "Ctrl+Z", EditCommand::Undo},
        {nullptr, "EditSeparator1", nullptr, EditCommand::Undo},
        {"EditCut", "Cu&t", "Ctrl+X", EditCommand::Cut},
        {"EditCopy", "&Copy", "Ctrl+C", EditCommand::Copy},
        {"EditPaste", "&Paste", "Ctrl+V", EditCommand::Paste},
        {"EditClear", "&Delete", "", EditCommand::Delete},
        {nullptr, "EditSeparator2", nullptr, EditCommand::Undo},
        {"EditSelectAll", "Select &All", "Ctrl+A", EditCommand::SelectAll},
    };
    // EditClear's empty shortcut makes an empty key sequence, so the Delete key stays with the
    // focused widget.
    for (const Row &r : rows) {
        if (!r.name) {
            addNamedSeparator(m, QString::fromLatin1(r.text));
            continue;
        }
        QAction *a = addNamedItem(m, QString::fromLatin1(r.name), QString::fromUtf8(r.text),
                                  QString::fromLatin1(r.shortcut));
        // Copied by value into the lambda, which outlives the local table that r refers to.
        const EditCommand command = r.command;
        connect(a, &QAction::triggered, a, [command] { runEditCommand(command); });
    }
}

void MainMenuBar::Untitled2()
{
    addNamedMenu(QStringLiteral("WindowMenu"), QStringLiteral("&Window"));
}

void MainMenuBar::Untitled3()
{
    const QString m = QStringLiteral("HelpMenu");
    addNamedMenu(m, QStringLiteral("&Help "));
    addNamedItem(m, QStringLiteral("HelpOnlineHelpMenu"), QStringLiteral("Help File"));
    addNamedSeparator(m, QStringLiteral("UntitledSeparator"));
    addNamedItem(m, QStringLiteral("Checkforupdatesitem"), QStringLiteral("Check for Updates"));
    QAction *about = addNamedItem(m, QStringLiteral("AboutTavelin"), QStringLiteral("About Tavelin"));
    about->setMenuRole(QAction::AboutRole);
}

QMenu *MainMenuBar::addNamedMenu(const QString &name, const QString &text)
{
    auto *m = new QMenu(text, this);
    m->setObjectName(name);
    // "&Help " becomes "Help": the mnemonic mark and the outer spaces are dropped.
    m->setAccessibleName(QString(text).remove(QLatin1Char('&')).trimmed()); // its pop-up, named as its title
    // Menu and menu action share one name, so code that holds either can be matched by it.
    m->menuAction()->setObjectName(name);
    m->menuAction()->setVisible(true);
    addMenu(m);
    return m;
}

QAction *MainMenuBar::addNamedItem(const QString &menuName, const QString &name, const QString &text,
                                   const QString &shortcut)
{
    QMenu *m = menu(menuName);
    auto *a = new QAction(text, m);
    a->setObjectName(name);
    a->setVisible(true);
    // PortableText reads "Ctrl+Q" the same way in every interface language; the default empty
    // string gives no shortcut.
    a->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    m->addAction(a);
    return a;
}

QAction *MainMenuBar::addNamedSeparator(const QString &menuName, const QString &name)
{
    QMenu *m = menu(menuName);
    QAction *a = m->addSeparator();
    a->setObjectName(name);
    a->setText(QStringLiteral("-"));
    return a;
}

QMenu *MainMenuBar::menu(const QString &name) const
{
    // A null name would match any menu in findChild, as item() uses it on purpose to list them
    // all.
    if (name.isEmpty())
        return nullptr;
    return findChild<QMenu *>(name, Qt::FindDirectChildrenOnly);
}

QAction *MainMenuBar::item(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // Menus are tried before items, so a menu's name hides an item of the same name. "FileMenu"
    // gives the menu's action, "FileQuit" the entry inside it.
    if (QMenu *m = menu(name))
        return m->menuAction();
    // Looks one level deep: entries of a submenu are not searched. Separators carry names as well
    // and can be found this way.
    for (QMenu *m : findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        for (QAction *a : m->actions())
            if (a->objectName() == name)
                return a;
    return nullptr;
}
