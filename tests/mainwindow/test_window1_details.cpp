#include "window1fixture.h"

#include "app/mainmenubar.h"

#include "app/apptestutil.h"

#include <QAction>
#include <QApplication>

#include <QClipboard>
#include <QDropEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {

// The rule gets keys as one-character strings, so keys without a printable character are written
// here as their control codes. The four arrows are 28 to 31 in the order left, right, up, down.
const QString kBackspace(QChar(8)), kLeft(QChar(28)), kRight(QChar(29)), kUp(QChar(30)), kDown(QChar(31)),
    kDelete(QChar(127));

// Sends the press and the release straight to the widget, so both are handled before this returns.
// A line edit inserts the event's text and not its key code, which is why plain characters can go
// out as Key_unknown.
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
    // Here text is the content before the key arrives and start is the cursor position counted
    // from 0. So "-" with "12" and 1 means a minus typed between the 1 and the 2.
    struct Case {
        QString key, text;
        int start;
        bool rejected;
    };
    // A key rejected in this table is not dead in the field: Tab is rejected by the bare rule, yet
    // CoordinateFieldsLetNavigationKeysThrough expects it to move the focus.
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


    // A typed decimal comma is the decimal point, under the same rules.
    const struct {
        const char *keys;
        const char *text;
    } typed[] = {{"9,5", "9.5"}, {"48,7", "48.7"}, {"-0,25", "-0.25"}, {"1.5,", "1.5"}, {"1,5,3", "1.53"}};
    for (const auto &t : typed) {
        lat->clear();
        for (const char c : QByteArray(t.keys))
            type(lat, Qt::Key_unknown, QString(QLatin1Char(c)));
        EXPECT_EQ(lat->text(), QString::fromLatin1(t.text)) << t.keys;
    }
}

// Every way text goes into a coordinate field in one piece takes it whole
// when it is one coordinate, and otherwise leaves the field as it was.
TEST_F(Window1Test, EveryWayInTakesOneCoordinateOrNothing)
{
    Window1 &w = openWindow();
    QLineEdit *lon = w.gpslongitude;
    const bool selection = QGuiApplication::clipboard()->supportsSelection();
    QGuiApplication::clipboard()->setText(QStringLiteral("probe"));
    const bool clipboard = QGuiApplication::clipboard()->text() == QStringLiteral("probe");
    enum class Way { PasteKey, Drop, MiddleClick, InputMethod };
    const auto put = [&](Way way, const QString &text) {
        switch (way) {
        case Way::PasteKey:
            QGuiApplication::clipboard()->setText(text);
            type(lon, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
            break;
        case Way::Drop: {
            QMimeData data;
            data.setText(text);
            const QPointF at(lon->width() - 2, lon->height() / 2); // after the text
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(lon, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(lon, &drop);
            break;
        }
        case Way::MiddleClick: {
            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
            const QPointF at(lon->width() - 2, lon->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, at, lon->mapToGlobal(at), Qt::MiddleButton,
                              Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(lon, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, lon->mapToGlobal(at), Qt::MiddleButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(lon, &release);
            break;
        }
        case Way::InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(lon, &commit);
            break;
        }
        }
    };
    const struct {
        const char *before;
        const char *text;
        const char *after;
    } cases[] = {
        {"", "48.8584", "48.8584"},
        {"", " -9,5\n", "-9.5"},               // a decimal comma, a cell's line break
        {"", "48.8584, 2.2945", ""},            // a pasted pair is not one coordinate
        {"", "Lisbon", ""},
        {"", "4-5.6.7 x", ""},
        {"", "٤٨٫٥", ""},                       // digits of another script
        {"12", ".5", "12.5"},
        {"12.5", ".3", "12.5"},                 // a second point
        {"12", "-3", "12"},                     // a minus after the first character
        {"-1", "2", "-12"},
        {"", "", ""},
    };
    for (Way way : {Way::PasteKey, Way::Drop, Way::MiddleClick, Way::InputMethod}) {
        if ((way == Way::PasteKey && !clipboard) || (way == Way::MiddleClick && !selection))
            continue; // this platform has no such clipboard
        for (const auto &c : cases) {
            lon->setText(QString::fromUtf8(c.before));
            lon->setFocus();
            lon->end(false);
            put(way, QString::fromUtf8(c.text));
            EXPECT_EQ(lon->text(), QString::fromUtf8(c.after))
                << "way " << static_cast<int>(way) << ": \"" << c.text << "\" into \"" << c.before << '"';
        }
    }
}

// Only typed characters are filtered: the keys that move in the field or out
// of it reach it, so keyboard users are never trapped.
TEST_F(Window1Test, CoordinateFieldsLetNavigationKeysThrough)
{
    Window1 &w = openWindow();
    w.activateWindow();
    // Activation comes through the event loop, so it is waited for, up to 2000 ms. In a window
    // that is not active, hasFocus() stays false and the checks below could not hold.
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 2000));
    QLineEdit *lat = w.gpslatitude;
    lat->setText(QStringLiteral("-12.5"));
    lat->setFocus();
    ASSERT_TRUE(waitFor([&] { return lat->hasFocus(); }, 2000));
    // The moves build on each other, so their order matters: End goes to 5, Left from there to 4,
    // and Shift+Home from 4 selects the four characters "-12.".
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
    // Shift+Tab has to go to the widget that now has the focus. It is looked up, so the test does
    // not depend on which one follows the latitude field.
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

// Edit > Paste takes the way of the paste key: the coordinate fields take
// one coordinate or nothing; Edit > Delete acts on the selection only.
TEST_F(Window1Test, EditMenuPasteIsFilteredAndDeleteTakesOnlyTheSelection)
{
    Window1 &w = openWindow();
    w.setMenuBar(MainMenuBar::instance());
    w.activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 2000));
    QGuiApplication::clipboard()->setText(QStringLiteral("48.8584, 2.2945"));
    if (QGuiApplication::clipboard()->text() != QStringLiteral("48.8584, 2.2945"))
        GTEST_SKIP() << "no clipboard on this platform";
    auto menu = [](const char *name) { MainMenuBar::instance()->item(QString::fromLatin1(name))->trigger(); };

    QLineEdit *lon = w.gpslongitude;
    lon->setFocus();
    ASSERT_TRUE(waitFor([&] { return lon->hasFocus(); }, 2000));
    menu("EditPaste");
    EXPECT_EQ(lon->text(), QString()); // a pair is no longitude
    QGuiApplication::clipboard()->setText(QStringLiteral("-33,8688"));
    menu("EditPaste");
    EXPECT_EQ(lon->text(), QStringLiteral("-33.8688"));

    // Another field takes the clipboard as it is.
    w.gpsplace->setFocus();
    ASSERT_TRUE(waitFor([&] { return w.gpsplace->hasFocus(); }, 2000));
    menu("EditPaste");
    EXPECT_EQ(w.gpsplace->text(), QStringLiteral("-33,8688"));

    lon->setFocus();
    ASSERT_TRUE(waitFor([&] { return lon->hasFocus(); }, 2000));
    lon->setCursorPosition(0);
    menu("EditClear"); // nothing selected: nothing deleted
    EXPECT_EQ(lon->text(), QStringLiteral("-33.8688"));
    lon->setSelection(0, 2);
    menu("EditClear");
    EXPECT_EQ(lon->text(), QStringLiteral("3.8688"));
}

TEST_F(Window1Test, ClearNotesAndEscapeEmptyOnlyTheNotes)
{
    Window1 &w = openWindow();
    // All three fields get content, so a button that cleared too much would show in the keywords
    // or the place.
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
    // The time has to be set before the window opens, because opening is when the pickers are
    // filled. A fixed time allows an exact comparison down to the second.
    services.clock->time = QDateTime(QDate(2030, 2, 3), QTime(4, 5, 6));
    Window1 &w = openWindow();
    EXPECT_EQ(w.TakenOnDay->date(), QDate(2030, 2, 3));
    EXPECT_EQ(w.TakenOnTime->time(), QTime(4, 5, 6));
}
