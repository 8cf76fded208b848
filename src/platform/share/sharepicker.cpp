#include "platform/share/sharepicker.h"

#include "platform/services/services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace tavelin {

SharePicker::SharePicker(ShareItems items, QObject *parent)
    : QObject(parent)
    , m_items(std::move(items))
{
    // A pop-up of the window that asked for it, named as the services it offers.
    m_menu = new QMenu(qobject_cast<QWidget *>(parent));
    m_menu->setObjectName(QStringLiteral("sharepicker"));
    m_menu->setAccessibleName(QStringLiteral("Share Photo"));
    m_menu->addAction(QStringLiteral("Copy Text"), this, [this] { copyText(); });
    QAction *pic = m_menu->addAction(QStringLiteral("Copy Picture"), this, [this] { copyPicture(); });
    m_menu->addAction(QStringLiteral("Send by E-mail"), this, [this] { sendByMail(); });
    QAction *save = m_menu->addAction(QStringLiteral("Save Picture…"), this,
                                      [this] { savePicture(m_menu ? m_menu->parentWidget() : nullptr); });
    pic->setEnabled(!m_items.image.isNull());
    save->setEnabled(!m_items.image.isNull());
}

SharePicker::~SharePicker()
{
    // The menu is made without a parent widget, so it has to be freed here; if it is already gone,
    // the QPointer is null and the delete does nothing.
    delete m_menu;
}

void SharePicker::showRelativeTo(QWidget *anchor, const QRect &rect)
{
    if (!m_menu)
        return;
    // y plus height is one past the last row: y 10 with height 20 gives 30, where rect.bottom() is
    // 29. Without an anchor the rectangle is taken as screen coordinates.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(rect.x(), rect.y() + rect.height())) : rect.bottomLeft();
    m_menu->popup(at);
}

void SharePicker::copyText() const
{
    QGuiApplication::clipboard()->setText(m_items.text);
}

void SharePicker::copyPicture() const
{
    if (!m_items.image.isNull())
        QGuiApplication::clipboard()->setImage(m_items.image);
}

bool SharePicker::sendByMail() const
{
    // A mailto link carries text only; the picture is offered by the other
    // services. The body is encoded here, every byte but the unreserved
    // ones: the text holds links whose own escapes (%26, %20) must reach the
    // mail program as typed, not read as escapes of the mailto link itself.
    // Line breaks go as CR LF, as mailto links write them.
    const QString body = QString(m_items.text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QUrl url(QStringLiteral("mailto:"));
    url.setQuery(QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)), QUrl::StrictMode);
    return services().urls->open(url);
}

bool SharePicker::savePicture(QWidget *parent) const
{
    if (m_items.image.isNull())
        return false;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path = services().dialogs->saveFile(parent, QStringLiteral("Save Picture"), dir,
                                                      QStringLiteral("Photo.png"), {{QStringLiteral("PNG"), {QStringLiteral(".png")}}});
    // An empty path ends the save silently, while a failed write further down tells the user.
    if (path.isEmpty())
        return false;
    if (!m_items.image.save(path, "PNG")) {
        services().dialogs->message(parent, QStringLiteral("The picture could not be saved to ") + path);
        return false;
    }
    return true;
}

} // namespace tavelin
