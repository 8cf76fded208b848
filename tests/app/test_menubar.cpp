/*
 * Compares the menu bar with a written table of menus, items and shortcuts, then checks that menus
 * open from the keyboard and that the edit commands reach the field holding the focus. The bar is
 * one shared instance whose menus and items are found by object name. Tests fetch it through
 * instance() when they need it, since a window that was given the bar destroys it. Tests that
 * depend on focus first wait until the window is active and the field focused, as both may arrive
 * late from the window system.
 */
#include "app/mainmenubar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include "apptestutil.h"
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The shortcut has three cases: null for a separator, an empty string for an item without a
// shortcut, and otherwise the key text, such as "Ctrl+Q".
struct ItemRow {
    const char *name;
    const char *text;
    const char *shortcut; // nullptr: separator
};

struct MenuRow {
    const char *name;
    const char *text;
    std::vector<ItemRow> items;
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Texts are compared exactly, including the & before the mnemonic letter and the space that
// ends "&Help ". The order of rows is the order on screen.
const std::vector<MenuRow> &expectedMenus()
{
    static const std::vector<MenuRow> menus = {
        {"FileMenu",
         "&File",
         {{"mLoadFiles", "Load Files", ""},
          {"mLoadFolders", "Load Folders", ""},
          {"mClearList", "Clear List", ""},
          {"FileQuit", "&Quit", "Ctrl+Q"}}},
        {"EditMenu",
         "&Edit",
         {{"EditUndo", "&Undo", "Ctrl+Z"},
          {"EditSeparator1", "-", nullptr},
          {"EditCut", "Cu&t", "Ctrl+X"},
          {"EditCopy", "&Copy", "Ctrl+C"},
          {"EditPaste", "&Paste", "Ctrl+V"},
          {"EditClear", "&Delete", ""},
          {"EditSeparator2", "-", nullptr},
          {"EditSelectAll", "Select &All", "Ctrl+A"}}},
        {"WindowMenu", "&Window", {}},
        {"HelpMenu",
         "&Help ",
         {{"HelpOnlineHelpMenu", "Help File", ""},
          {"UntitledSeparator", "-", nullptr},
          {"Checkforupdatesitem", "Check for Updates", ""},
          {"AboutTavelin", "About Tavelin", ""}}},
    };
    return menus;
}

TEST(MainMenuBar, MenusItemsTextsAndShortcuts)
{
    MainMenuBar *bar = MainMenuBar::instance();
    const QList<QAction *> menuActions = bar->actions();
    const auto &menus = expectedMenus();
    // Has to be fatal: the loop indexes the bar's actions by the table's row numbers and would run
    // past the end of a shorter bar. The item count below is asserted for the same reason.
    ASSERT_EQ(menuActions.size(), qsizetype(menus.size()));
    for (size_t m = 0; m < menus.size(); ++m) {
        const MenuRow &row = menus[m];
        QAction *menuAction = menuActions[qsizetype(m)];
        EXPECT_EQ(menuAction->objectName(), QString::fromLatin1(row.name));
        EXPECT_EQ(menuAction->text(), QString::fromLatin1(row.text));
        EXPECT_TRUE(menuAction->isVisible());
        ASSERT_NE(menuAction->menu(), nullptr);
        // item() finds the menus' own actions too, not just the entries inside them.
        EXPECT_EQ(bar->item(QString::fromLatin1(row.name)), menuAction);

        const QList<QAction *> items = menuAction->menu()->actions();
        ASSERT_EQ(items.size(), qsizetype(row.items.size())) << row.name;
        for (size_t i = 0; i < row.items.size(); ++i) {
            const ItemRow &it = row.items[i];
            QAction *a = items[qsizetype(i)];
            SCOPED_TRACE(it.name);
            EXPECT_EQ(a->objectName(), QString::fromLatin1(it.name));
            EXPECT_EQ(a->text(), QString::fromLatin1(it.text));
            EXPECT_TRUE(a->isVisible());
            EXPECT_TRUE(a->isEnabled());
            EXPECT_EQ(a->isSeparator(), it.shortcut == nullptr);
            if (it.shortcut) {
                // An empty text makes an empty key sequence, which equals that of an action
                // without a shortcut, so "" really checks that there is none.
                EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(it.shortcut)));
            }
            EXPECT_EQ(bar->item(QString::fromLatin1(it.name)), a);
        }
    }
}

// Each menu of the bar opens from the keyboard with its own letter.
TEST(MainMenuBar, EveryMenuHasItsOwnMnemonic)
{
    QStringList letters;
    for (QAction *menuAction : MainMenuBar::instance()->actions()) {
        // Gives Alt+F for "&File", and an empty sequence for a text that marks no letter.
        const QKeySequence mnemonic = QKeySequence::mnemonic(menuAction->text());
        EXPECT_FALSE(mnemonic.isEmpty()) << menuAction->text().toStdString();
        letters << mnemonic.toString();
    }
    // If two menus shared a letter, four entries would shrink to three and no longer match the
    // number of menus.
    letters.removeDuplicates();
    EXPECT_EQ(letters.size(), MainMenuBar::instance()->actions().size()) << letters.join(' ').toStdString();
}

// Alt and a menu's letter, typed while a text field has the focus, open
// that menu and type nothing into the field.
TEST(MainMenuBar, AltAndTheLetterOpenTheMenuNotTheField)
{
    const std::pair<Qt::Key, const char *> keys[] = {
        {Qt::Key_F, "FileMenu"}, {Qt::Key_E, "EditMenu"}, {Qt::Key_W, "WindowMenu"}, {Qt::Key_H, "HelpMenu"}};
    for (const auto &[key, name] : keys) {
        SCOPED_TRACE(name);
        QMainWindow window;
        MainMenuBar *bar = MainMenuBar::instance();
        // The window takes ownership of the bar, so each round of the loop works with a bar of its
        // own.
        window.setMenuBar(bar);
        window.setCentralWidget(new QWidget);
        auto *field = new QLineEdit(window.centralWidget());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, 2000));
        field->setFocus();
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }, 2000));

        // The key goes to the field itself, which is where a user's typing would arrive; the field
        // must leave it to the menu bar.
        QTest::keyClick(field, key, Qt::AltModifier);
        EXPECT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
        EXPECT_EQ(QApplication::activePopupWidget(), bar->menu(QString::fromLatin1(name)));
        EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
        // The check above is not fatal, so there may be no pop-up. An open one is closed because
        // it would keep the keyboard from the next round.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    } // the window takes its menu bar with it; the next call makes a new one
}

// A menu's pop-up is read by the menu's title.
TEST(MainMenuBar, EveryPopUpIsNamedAsItsMenu)
{
    const std::pair<const char *, const char *> menus[] = {
        {"FileMenu", "File"}, {"EditMenu", "Edit"}, {"WindowMenu", "Window"}, {"HelpMenu", "Help"}};
    for (const auto &[name, title] : menus) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(MainMenuBar::instance()->menu(QString::fromLatin1(name)));
        ASSERT_NE(i, nullptr) << name;
        // The name is the bare title: "&Help " has to be read as "Help", without the ampersand or
        // the trailing space.
        EXPECT_EQ(i->text(QAccessible::Name), QString::fromLatin1(title)) << name;
    }
}

TEST(MainMenuBar, OneInstanceAndUnknownNames)
{
    MainMenuBar *bar = MainMenuBar::instance();
    EXPECT_EQ(MainMenuBar::instance(), bar);
    // Counts direct children only, so a submenu would not be included.
    EXPECT_EQ(bar->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
    EXPECT_EQ(bar->item(QStringLiteral("NoSuchItem")), nullptr);
    // An empty name must find nothing, even if some action had been left without a name.
    EXPECT_EQ(bar->item(QString()), nullptr);
}

// Gives each test an active window with a focused line edit that holds "Lisbon". The line belongs
// to the window's central widget and is deleted with it.
class EditCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setCentralWidget(new QWidget);
        line = new QLineEdit(window.centralWidget());
        line->setText(QStringLiteral("Lisbon"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitFor([this] { return window.isActiveWindow(); }, 2000));
        line->setFocus();
        ASSERT_TRUE(waitFor([this] { return QApplication::focusWidget() == line; }, 2000));
    }
    // Triggers the action directly, without opening a menu, so the focus stays in the field the
    // command is meant for.
    void trigger(const char *name) { MainMenuBar::instance()->item(QString::fromLatin1(name))->trigger(); }
    QMainWindow window;
    QLineEdit *line = nullptr;
};

TEST_F(EditCommands, ActOnTheFocusedField)
{
    trigger("EditSelectAll");
    EXPECT_EQ(line->selectedText(), QStringLiteral("Lisbon"));
    // The cut also supplies the clipboard for the paste below, so the test does not depend on what
    // was there before. Undo then takes back the paste alone and leaves the field empty.
    trigger("EditCut");
    EXPECT_EQ(line->text(), QString());
    trigger("EditPaste");
    EXPECT_EQ(line->text(), QStringLiteral("Lisbon"));
    trigger("EditUndo");
    EXPECT_EQ(line->text(), QString());
    line->setText(QStringLiteral("Porto"));
    trigger("EditSelectAll");
    // Delete acts on the selection, which is why everything is selected first.
    trigger("EditClear");
    EXPECT_EQ(line->text(), QString());
}

// The notes and keywords are plain text areas.
TEST_F(EditCommands, ActOnAFocusedTextArea)
{
    auto *area = new QPlainTextEdit(window.centralWidget());
    // Holds an umlaut, a character that takes two UTF-16 units and a line break, so a command that
    // cuts text in the wrong place shows up.
    const QString notes = QStringLiteral("Hütte am See 🏔\nzweite Zeile");
    area->setPlainText(notes);
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    area->show();
    area->setFocus();
    ASSERT_TRUE(waitFor([area] { return QApplication::focusWidget() == area; }, 2000));
    trigger("EditSelectAll");
    // QTextCursor reports line breaks in a selection as paragraph separators, so the expected text
    // is converted to match.
    EXPECT_EQ(area->textCursor().selectedText(), QString(notes).replace('\n', QChar::ParagraphSeparator));
    trigger("EditCut");
    EXPECT_EQ(area->toPlainText(), QString());
    // One undo has to bring back the whole text, both lines of it.
    trigger("EditUndo");
    EXPECT_EQ(area->toPlainText(), notes);
    trigger("EditSelectAll");
    trigger("EditClear");
    EXPECT_EQ(area->toPlainText(), QString());
}

} // namespace
