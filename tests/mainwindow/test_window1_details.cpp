#include "window1fixture.h"

#include "app/mainmenubar.h"

#include "app/apptestutil.h"

#include <QAction>
#include <QApplication>

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {

const QString kBackspace(QChar(8)), kLeft(QChar(28)), kRight(QChar(29)), kUp(QChar(30)), kDown(QChar(31)),
    kDelete(QChar(127));

void type(QWidget *w, Qt::Key key, const QString &text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

TEST(CoordinateKeyFilter, RulesInOrder)
{
    struct Case {
        QString key, text;
        int start;
        bool rejected;
    };
    const Case cases[] = {
        {"5", "", 0, false},
        {"-", "", 0, false},
        {"-", "12", 0, false},     // in front of a positive value
        {"-", "12", 1, true},      // after the first character
        {"-", "-12", 0, true},     // a second minus, wherever
        {".", "1.5", 0, true},     // a second point, wherever
        {".", "15", 2, false},
        {"7", "-12", 0, false},    // a digit before the leading minus passes
        {kBackspace, "1", 1, false}, {kDelete, "1", 0, false}, {kLeft, "1", 1, false},
        {kRight, "1", 0, false},   {kUp, "1", 0, false},
        {kDown, "1", 0, true},     {"\t", "", 0, true}, {"\r", "", 0, true}, {QString(QChar(27)), "", 0, true},
        {"a", "", 0, true},        {"e", "1", 1, true}, {"+", "", 0, true}, {",", "1", 1, true}, {"", "", 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Window1::coordinatekeyrejected(c.key, c.text, c.start), c.rejected)
            << "key " << c.key.toStdString() << " text " << c.text.toStdString() << " at " << c.start;
}

TEST_F(Window1Test, CoordinateFieldsFilterTypedAndPastedText)
{
    Window1 &w = openWindow();
    QLineEdit *lat = w.gpslatitude;
    lat->setFocus();
    for (const char *k : {"1", "2", ".", "5", ".", "x", "-"})
        type(lat, Qt::Key_unknown, QString::fromLatin1(k));
    EXPECT_EQ(lat->text(), QStringLiteral("12.5"));
    lat->setCursorPosition(0);
    type(lat, Qt::Key_unknown, QStringLiteral("-"));
    EXPECT_EQ(lat->text(), QStringLiteral("-12.5"));
    lat->setCursorPosition(0);
    type(lat, Qt::Key_Backspace);
    EXPECT_EQ(lat->text(), QStringLiteral("-12.5")); // nothing before the cursor
    type(lat, Qt::Key_unknown, QStringLiteral("7")); // before the minus: passes
    EXPECT_EQ(lat->text(), QStringLiteral("7-12.5"));
    type(lat, Qt::Key_Down); // passes, types nothing
    EXPECT_EQ(lat->text(), QStringLiteral("7-12.5"));
    type(lat, Qt::Key_Delete);
    EXPECT_EQ(lat->text(), QStringLiteral("712.5"));
    lat->setCursorPosition(5);
    type(lat, Qt::Key_Backspace);
    EXPECT_EQ(lat->text(), QStringLiteral("712."));
    // Text the program puts in is not filtered.
    w.gpslongitude->setText(QStringLiteral("abc"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("abc"));

    // Pasted text goes through the same rules, character by character.
    QGuiApplication::clipboard()->setText(QStringLiteral("4-5.6.7 x\n"));
    if (QGuiApplication::clipboard()->text() != QStringLiteral("4-5.6.7 x\n"))
        GTEST_SKIP() << "no clipboard on this platform";
    w.gpslongitude->clear();
    w.gpslongitude->setFocus();
    type(w.gpslongitude, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("45.67"));
}

// Only typed characters are filtered: the keys that move in the field or out
// of it reach it, so keyboard users are never trapped.
TEST_F(Window1Test, CoordinateFieldsLetNavigationKeysThrough)
{
    Window1 &w = openWindow();
    w.activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 2000));
    QLineEdit *lat = w.gpslatitude;
    lat->setText(QStringLiteral("-12.5"));
    lat->setFocus();
    ASSERT_TRUE(waitFor([&] { return lat->hasFocus(); }, 2000));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int cursor;
    } moves[] = {
        {Qt::Key_Home, Qt::NoModifier, 0},  {Qt::Key_End, Qt::NoModifier, 5}, {Qt::Key_Left, Qt::NoModifier, 4},
        {Qt::Key_Home, Qt::ShiftModifier, 0}, // selects to the start
    };
    for (const auto &m : moves) {
        type(lat, m.key, QString(), m.mods);
        EXPECT_EQ(lat->cursorPosition(), m.cursor) << "key " << m.key;
    }
    EXPECT_EQ(lat->selectedText(), QStringLiteral("-12."));
    EXPECT_EQ(lat->text(), QStringLiteral("-12.5"));

    // Tab leaves the field, Shift+Tab comes back.
    type(lat, Qt::Key_Tab, QStringLiteral("\t"));
    EXPECT_FALSE(lat->hasFocus());
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    type(next, Qt::Key_Backtab, QStringLiteral("\t"), Qt::ShiftModifier);
    EXPECT_TRUE(lat->hasFocus());
    EXPECT_EQ(lat->text(), QStringLiteral("-12.5"));
}

// Escape is the window's cancel key, "Clear Notes", pressed wherever the
// focus is, as one edit that Undo in the notes takes back; in the
// coordinate fields it is the field's own refused key and clears nothing.
TEST_F(Window1Test, EscapePressesClearNotes)
{
    Window1 &w = openWindow();
    w.activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 2000));
    const QString notes = QStringLiteral("Café ☕ 東京\nзаметки 🙂");
    w.picnote->setPlainText(notes);
    const auto pressEscapeIn = [](QWidget *field) {
        field->setFocus();
        ASSERT_TRUE(waitFor([field] { return field->hasFocus(); }, 2000));
        QTest::keyClick(field, Qt::Key_Escape);
    };

    for (QLineEdit *coordinate : {w.gpslatitude, w.gpslongitude}) {
        coordinate->setText(QStringLiteral("48.8584"));
        pressEscapeIn(coordinate);
        EXPECT_EQ(w.picnote->toPlainText(), notes) << coordinate->objectName().toStdString();
        EXPECT_EQ(coordinate->text(), QStringLiteral("48.8584"));
    }

    pressEscapeIn(w.gpsplace);
    EXPECT_EQ(w.picnote->toPlainText(), QString());
    w.picnote->setFocus();
    ASSERT_TRUE(waitFor([&] { return w.picnote->hasFocus(); }, 2000));
    QTest::keyClick(w.picnote, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.picnote->toPlainText(), notes);

    pressEscapeIn(w.picnote);
    EXPECT_EQ(w.picnote->toPlainText(), QString());
}

// Edit > Paste takes the way of the paste key: the coordinate fields filter
// it the same; Edit > Delete acts on the selection only.
TEST_F(Window1Test, EditMenuPasteIsFilteredAndDeleteTakesOnlyTheSelection)
{
    Window1 &w = openWindow();
    w.setMenuBar(MainMenuBar::instance());
    w.activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 2000));
    QGuiApplication::clipboard()->setText(QStringLiteral("4-5.6.7 x\n"));
    if (QGuiApplication::clipboard()->text() != QStringLiteral("4-5.6.7 x\n"))
        GTEST_SKIP() << "no clipboard on this platform";
    auto menu = [](const char *name) { MainMenuBar::instance()->item(QString::fromLatin1(name))->trigger(); };

    QLineEdit *lon = w.gpslongitude;
    lon->setFocus();
    ASSERT_TRUE(waitFor([&] { return lon->hasFocus(); }, 2000));
    menu("EditPaste");
    EXPECT_EQ(lon->text(), QStringLiteral("45.67"));

    // Another field takes the clipboard as it is.
    w.gpsplace->setFocus();
    ASSERT_TRUE(waitFor([&] { return w.gpsplace->hasFocus(); }, 2000));
    menu("EditPaste");
    EXPECT_TRUE(w.gpsplace->text().startsWith(QLatin1String("4-5.6.7 x"))) << w.gpsplace->text().toStdString();

    lon->setFocus();
    ASSERT_TRUE(waitFor([&] { return lon->hasFocus(); }, 2000));
    lon->setCursorPosition(0);
    menu("EditClear"); // nothing selected: nothing deleted
    EXPECT_EQ(lon->text(), QStringLiteral("45.67"));
    lon->setSelection(0, 2);
    menu("EditClear");
    EXPECT_EQ(lon->text(), QStringLiteral(".67"));
}

TEST_F(Window1Test, ClearNotesAndEscapeEmptyOnlyTheNotes)
{
    Window1 &w = openWindow();
    w.picnote->setPlainText(QStringLiteral("note"));
    w.pickeywords->setPlainText(QStringLiteral("kw"));
    w.gpsplace->setText(QStringLiteral("place"));
    w.PushButton1->click();
    EXPECT_TRUE(w.picnote->toPlainText().isEmpty());
    EXPECT_EQ(w.pickeywords->toPlainText(), QStringLiteral("kw"));
    EXPECT_EQ(w.gpsplace->text(), QStringLiteral("place"));
}

TEST_F(Window1Test, TakenOnPickersStartAtNow)
{
    services.clock->time = QDateTime(QDate(2030, 2, 3), QTime(4, 5, 6));
    Window1 &w = openWindow();
    EXPECT_EQ(w.TakenOnDay->date(), QDate(2030, 2, 3));
    EXPECT_EQ(w.TakenOnTime->time(), QTime(4, 5, 6));
}
