// The detail fields' own handlers: the coordinate fields' filter of what
// goes into them, "Clear Notes" and the start value of the "Taken On" pickers.
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeEdit>
#include <algorithm>

namespace {

// A key that types a character into the field; navigation and editing keys
// (Tab, Home, End, the arrows, Backspace, Delete, Return and the commands
// with Ctrl) type none and pass unfiltered.
bool typesCharacter(const QKeyEvent *e)
{
    const QString text = e->text();
    // The empty test is needed because all_of is true for an empty text, so an arrow key would
    // count as typing. Ctrl commands can give a control character, which isPrint refuses.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

int insertionPoint(const QLineEdit *f)
{
    // Typing replaces a selection, so the new character lands at its start, wherever the cursor
    // stands; the minus rule depends on this position.
    return f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
}

// Text put into a coordinate field in one piece (pasted, dropped, given by
// an input method) goes in only when it is one coordinate: a minus, digits
// and one decimal point or comma (taken as the point), blanks around it
// left out; and when the field's text stays one. Anything else, a pair such
// as "48.8584, 2.2945" or a word, is refused whole and the field is left as
// it was: going in character by character, it would become another number.
bool insertWhole(QLineEdit *f, const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    static const QRegularExpression partial(QStringLiteral("^-?\\d*\\.?\\d*$"));
    QString value = text.trimmed();
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    QString result = f->text();
    const int at = insertionPoint(f);
    result.replace(at, f->hasSelectedText() ? f->selectedText().size() : 0, value);
    if (!number.match(value).hasMatch() || !partial.match(result).hasMatch()) {
        QApplication::beep();
        return false;
    }
    f->insert(value);
    return true;
}

void pasteFrom(QLineEdit *f, QClipboard::Mode mode)
{
    insertWhole(f, QGuiApplication::clipboard()->text(mode));
}

class CoordinateFieldFilter : public QObject {
public:
    // The field is the parent, so the filter is deleted with it and m_field stays valid.
    CoordinateFieldFilter(Window1 *w, QLineEdit *field, bool (Window1::*handler)(const QString &))
        : QObject(field)
        , m_window(w)
        , m_field(field)
        , m_handler(handler)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // Escape is one of the field's refused keys: it is taken here and
            // never reaches the window, whose Escape clears the notes.
            if (isEscape(static_cast<QKeyEvent *>(e))) {
                e->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent *>(e));
        case QEvent::InputMethod: {
            auto *ie = static_cast<QInputMethodEvent *>(e);
            if (!ie->commitString().isEmpty())
                insertWhole(m_field, ie->commitString());
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            // The middle button pastes the selection, as a paste.
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() != Qt::MiddleButton)
                return false;
            if (e->type() == QEvent::MouseButtonRelease && QGuiApplication::clipboard()->supportsSelection()) {
                m_field->setCursorPosition(m_field->cursorPositionAt(me->position().toPoint()));
                pasteFrom(m_field, QClipboard::Selection);
            }
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *de = static_cast<QDragMoveEvent *>(e);
            if (!de->mimeData()->hasText()) {
                de->ignore();
                return true;
            }
            return false; // the field shows where it would go
        }
        case QEvent::Drop: {
            auto *de = static_cast<QDropEvent *>(e);
            m_field->deselect();
            m_field->setCursorPosition(m_field->cursorPositionAt(de->position().toPoint()));
            if (de->mimeData()->hasText() && insertWhole(m_field, de->mimeData()->text())) {
                de->setDropAction(Qt::CopyAction); // a drag from the field itself keeps its text
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::ContextMenu: {
            auto *ce = static_cast<QContextMenuEvent *>(e);
            QMenu *menu = m_field->createStandardContextMenu();
            for (QAction *a : menu->actions()) {
                if (a->objectName() == QLatin1String("edit-paste")) {
                    a->disconnect();
                    QLineEdit *field = m_field;
                    connect(a, &QAction::triggered, field, [field] { pasteFrom(field, QClipboard::Clipboard); });
                }
            }
            menu->exec(ce->globalPos());
            delete menu;
            return true;
        }
        default: return false;
        }
    }

private:
    static bool isEscape(const QKeyEvent *e) { return e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier; }

    bool keyPress(QKeyEvent *ke)
    {
        if (isEscape(ke))
            return true;
        if (ke->matches(QKeySequence::Paste)) {
            pasteFrom(m_field, QClipboard::Clipboard);
            return true;
        }
        if (!typesCharacter(ke))
            return false;
        // A decimal comma, as typed where it is the decimal sign, is the point.
        if (ke->text() == QLatin1String(",")) {
            if (!(m_window->*m_handler)(QStringLiteral(".")))
                m_field->insert(QStringLiteral("."));
            return true;
        }
        return (m_window->*m_handler)(ke->text());
    }

    Window1 *m_window;
    QLineEdit *m_field;
    bool (Window1::*m_handler)(const QString &);
};

} // namespace

bool Window1::coordinatekeyrejected(const QString &key, const QString &text, int selectionStart)
{
    static const QString accepted = QStringLiteral("0123456789.-") + QChar(8) + QChar(28) + QChar(29) + QChar(30)
                                    + QChar(127);
    if (key.size() != 1 || !accepted.contains(key))
        return true;
    // One point already splits the text in two, as "1.5" gives "1" and "5", so a second is
    // refused.
    if (key == QLatin1String(".") && text.split(QLatin1Char('.')).size() >= 2)
        return true;
    if (key == QLatin1String("-") && text.split(QLatin1Char('-')).size() >= 2)
        return true;
    // A minus is taken only at position 0.
    if (key == QLatin1String("-") && selectionStart >= 1)
        return true;
    return false;
}

bool Window1::gpslatitude_KeyDown(const QString &key)
{
    return coordinatekeyrejected(key, gpslatitude->text(), insertionPoint(gpslatitude));
}

bool Window1::gpslongitude_KeyDown(const QString &key)
{
    return coordinatekeyrejected(key, gpslongitude->text(), insertionPoint(gpslongitude));
}

void Window1::PushButton1_Pressed()
{
    // One edit of the field, which its Undo takes back (setting the text
    // would forget the field's undo steps).
    QTextCursor all(picnote->document());
    all.select(QTextCursor::Document);
    all.removeSelectedText();
}

void Window1::TakenOnTime_Open()
{
    // One reading serves both pickers; two could fall either side of midnight and pair the wrong
    // date and time.
    const QDateTime now = tavelin::services().clock->now().toLocalTime();
    TakenOnTime->setTime(now.time());
    TakenOnDay->setDate(now.date());
}

void Window1::setupDetailFields()
{
    gpslatitude->installEventFilter(new CoordinateFieldFilter(this, gpslatitude, &Window1::gpslatitude_KeyDown));
    gpslongitude->installEventFilter(new CoordinateFieldFilter(this, gpslongitude, &Window1::gpslongitude_KeyDown));
    connect(PushButton1, &QPushButton::clicked, this, &Window1::PushButton1_Pressed);
    TakenOnTime_Open();
}
