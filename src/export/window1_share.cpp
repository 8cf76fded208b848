// Window1's Share Photo button: the share text on the clipboard and the
// share picker with the text and the preview picture.
#include "app/symbolicons.h"
#include "export/core/sharetext.h"
#include "mainwindow/window1.h"
#include "platform/services/services.h"
#include "platform/share/sharepicker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace tavelin;

void Window1::sharebutton_Opening()
{
    QPushButton *button = sharebutton;
    symbolicons::apply(button, QStringLiteral("square.and.arrow.up.fill"), 15,
                       [button](const QIcon &icon) { button->setIcon(icon); });
    sharebutton->setIconSize(QSize(15, 15)); // left of the caption
}

void Window1::sharebutton_Pressed()
{
    if (PhotoList->rowCount() < 1)
        return;
    if (displaypending()) {
        services().dialogs->message(this, kDetailsOnTheirWay);
        return;
    }
    // The picture the preview holds, at its own size: the view shows it shrunk.
    if (previewpicture.isNull())
        return;

    shares = std::make_shared<ShareItems>();
    const QImage image = previewpicture.copy();
    ShareFields fields;
    fields.notes = picnote->toPlainText();
    fields.datetaken = DateTakenOn->text();
    fields.latitude = gpslatitude->text();
    fields.longitude = gpslongitude->text();
    fields.place = gpsplace->text();
    fields.address = gpsaddress->toPlainText();
    fields.country = gpscountry->text();
    const QString text = BuildShareText(fields);
    QGuiApplication::clipboard()->setText(text);
    shares->text = text;
    shares->image = image;
    if (!gpslatitude->text().trimmed().isEmpty() && !gpslongitude->text().trimmed().isEmpty())
        centerthemap(true);

    services().dialogs->message(
        this, QStringLiteral("The Notes has been Saved to the Clipboard. You can paste it into the text"));

    delete picker;
    picker = new SharePicker(*shares, this);
    picker->setObjectName(QStringLiteral("picker"));
    const QRect b = sharebutton->rect();
    picker->showRelativeTo(sharebutton, QRect(b.x() + 22, b.y() + 15, b.width(), b.height()));
}
