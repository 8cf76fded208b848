#pragma once
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>


class QWidget;

namespace tavelin {

// What is handed to the share services: a text and a picture, in that order.
struct ShareItems {
    QString text;
    QImage image;
};

// A pop-up menu of share services for a text and a picture: copy the text,
// copy the picture, send by e-mail through the desktop's mail client, save
// the picture. Opens next to an anchor and returns at once.
class SharePicker : public QObject {
    Q_OBJECT
public:
    explicit SharePicker(ShareItems items, QObject *parent = nullptr);
    ~SharePicker() override;

    const ShareItems &items() const { return m_items; }

    // Shows the menu below the rectangle's bottom edge of the anchor widget.
    void showRelativeTo(QWidget *anchor, const QRect &rect);

    // The services, also callable directly (tests, keyboard users).
    void copyText() const;
    void copyPicture() const;
    bool sendByMail() const;
    bool savePicture(QWidget *parent) const;

    QMenu *menu() const { return m_menu; }

private:
    ShareItems m_items;
    QPointer<QMenu> m_menu;
};

} // namespace tavelin
