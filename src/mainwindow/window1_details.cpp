// The detail fields' own handlers: the coordinate key filter, "Clear Notes"
// and the start value of the "Taken On" pickers.
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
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
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

int insertionPoint(const QLineEdit *f)
{
    return f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
}

// Pasted text passes the same rules, one character at a time, each as if
// typed at the insertion point.
void pasteFiltered(QLineEdit *f, const QString &text)
{
    for (const QChar c : text) {
        const QString key(c);
        if (!Window1::coordinatekeyrejected(key, f->text(), insertionPoint(f)))
            f->insert(key);
    }
}

class CoordinateFieldFilter : public QObject {
public:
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
        // Escape is one of the field's refused keys: it is taken here and
        // never reaches the window, whose Escape clears the notes.
        if (e->type() == QEvent::ShortcutOverride && isEscape(static_cast<QKeyEvent *>(e))) {
            e->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(e);
            if (isEscape(ke))
                return true;
            if (ke->matches(QKeySequence::Paste)) {
                pasteFiltered(m_field, QGuiApplication::clipboard()->text());
                return true;
            }
            if (!typesCharacter(ke))
                return false;
            return (m_window->*m_handler)(ke->text());
        }
        if (e->type() == QEvent::ContextMenu) {
            auto *ce = static_cast<QContextMenuEvent *>(e);
            QMenu *menu = m_field->createStandardContextMenu();
            for (QAction *a : menu->actions()) {
                if (a->objectName() == QLatin1String("edit-paste")) {
                    a->disconnect();
                    QLineEdit *field = m_field;
                    connect(a, &QAction::triggered, field,
                            [field] { pasteFiltered(field, QGuiApplication::clipboard()->text()); });
                }
            }
            menu->exec(ce->globalPos());
            delete menu;
            return true;
        }
        return false;
    }

private:
    static bool isEscape(const QKeyEvent *e) { return e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier; }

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
    if (key == QLatin1String(".") && text.split(QLatin1Char('.')).size() >= 2)
        return true;
    if (key == QLatin1String("-") && text.split(QLatin1Char('-')).size() >= 2)
        return true;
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
    const QDateTime now = tavelin::services().clock->now().toLocalTime();
    TakenOnTime->setTime(now.time());
    TakenOnDay->setDate(now.date());
}

void Window1::setupDetailFields()
{
    gpslatitude->installEventFilter(new CoordinateFieldFilter(this, gpslatitude, &Window1::gpslatitude_KeyDown));
    gpslongitude->installEventFilter(new CoordinateFieldFilter(this, gpslongitude, &Window1::gpslongitude_KeyDown));
    // Dropped text would bypass the filter.
    gpslatitude->setAcceptDrops(false);
    gpslongitude->setAcceptDrops(false);
    connect(PushButton1, &QPushButton::clicked, this, &Window1::PushButton1_Pressed);
    TakenOnTime_Open();
}
