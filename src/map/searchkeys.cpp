/*
 * Installs an event filter that turns key presses in a line edit into one-character texts for a
 * callback.
 */
#include "map/searchkeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace searchkeys {

namespace {
class KeyWatcher : public QObject {
public:
    // The field is the parent, so the watcher is deleted with it.
    KeyWatcher(QLineEdit *field, std::function<bool(const QString &)> onKey)
        : QObject(field)
        , m_onKey(std::move(onKey))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !m_onKey)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        QString text;
        if (key->key() == Qt::Key_Enter)
            text = QString(QChar(3));
        else if (key->key() == Qt::Key_Return)
            text = QString(QChar(13));
        else
            text = key->text().left(1);
        // Keys without text, such as Shift, reach the handler as an empty string, so it must cope
        // with one. Returning true keeps the key from the field.
        return m_onKey(text);
    }

private:
    std::function<bool(const QString &)> m_onKey;
};
} // namespace

void watch(QLineEdit *field, std::function<bool(const QString &key)> onKey)
{
    if (field)
        field->installEventFilter(new KeyWatcher(field, std::move(onKey)));
}

} // namespace searchkeys
