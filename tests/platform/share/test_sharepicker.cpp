/*
 * Exercises the share menu and its actions by calling the picker directly and looking at what
 * reaches the clipboard, the mail link or the disk. Tests that send mail or save a picture create
 * a ScriptedServicesScope first, so links are recorded and file dialogs are answered from a queue
 * instead of reaching the desktop. A null QImage stands for a share without a picture.
 */
#include "platform/share/sharepicker.h"

#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace tavelin;

namespace {
QImage redImage()
{
    // The sides differ so that a size check also notices swapped width and height.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}
} // namespace

TEST(SharePicker, OffersItsServicesInOrder)
{
    SharePicker picker({"text", redImage()});
    QStringList names;
    for (QAction *a : picker.menu()->actions())
        names << a->text();
    EXPECT_EQ(names, (QStringList{"Copy Text", "Copy Picture", "Send by E-mail", "Save Picture…"}));

    SharePicker noPicture({"text", QImage()});
    // Positions 1 and 3 are the two picture actions in the order checked above; without a picture
    // they stay in the menu but are disabled.
    EXPECT_FALSE(noPicture.menu()->actions().at(1)->isEnabled());
    EXPECT_FALSE(noPicture.menu()->actions().at(3)->isEnabled());
}

// The picker pops up as a menu of the window that asked for it, read by
// what it offers.
TEST(SharePicker, PopsUpAsTheWindowsNamedMenu)
{
    QWidget window;
    SharePicker picker({"text", redImage()}, &window);
    ASSERT_NE(picker.menu(), nullptr);
    EXPECT_EQ(picker.menu()->parentWidget(), &window);
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(picker.menu());
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), QAccessible::PopupMenu);
    EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("Share Photo"));
}

TEST(SharePicker, CopiesTextAndPicture)
{
    SharePicker picker({"Taken On : today\nPlace : Oslo & Co\n", redImage()});
    picker.copyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Taken On : today\nPlace : Oslo & Co\n");
    picker.copyPicture();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(8, 6));
}

TEST(SharePicker, MailCarriesTheWholeTextEncoded)
{
    ScriptedServicesScope scope;
    SharePicker picker({"Place : Oslo & Co\nq=1?", QImage()});
    ASSERT_TRUE(picker.sendByMail());
    // first() is invalid on an empty list, so a wrong count has to end the test here.
    ASSERT_EQ(scope.urls->opened.size(), 1);
    const QUrl url = scope.urls->opened.first();
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded), "Place : Oslo & Co\r\nq=1?");
}

// The mail program gets the share text itself: the link's body decodes,
// once, to the text, whatever escapes, signs and scripts it holds.
TEST(SharePicker, MailBodyDecodesToExactlyTheShareText)
{
    // Text that already looks escaped must survive a single decoding: "%20" has to travel as
    // "%2520", because a bare "%20" would come back as a blank.
    const char *texts[] = {
        "Place : Caf\u00e9 & Bar\n"
        "https://maps.apple.com/?ll=59.91,10.75&q=Caf%C3%A9%20%26%20Bar\n"
        "https://www.google.com/maps/search/?api=1&query=59.91%2C10.75",
        "query=Oslo%20Co%26Sons",
        "100% sure, 50%% off, %zz and %2",
        "a+b=c #1 ?x=y&z",
        "Z\u00fcrich \U0001F3D4 \u6771\u4eac \u041c\u043e\u0441\u043a\u0432\u0430",
        "Notes : two\n\nblank lines\n",
        "",
    };
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        SCOPED_TRACE(text.toStdString());
        // A fresh scope for each text starts with no recorded links, so the count below is 1 in
        // each round.
        ScriptedServicesScope scope;
        SharePicker picker({text, QImage()});
        ASSERT_TRUE(picker.sendByMail());
        ASSERT_EQ(scope.urls->opened.size(), 1);
        const QUrl url = scope.urls->opened.first();
        const QString expected = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        // What the desktop hands to the mail program.
        const QByteArray link = url.toEncoded();
        ASSERT_TRUE(link.startsWith("mailto:?body=")) << link.toStdString();
        const QByteArray body = link.mid(int(qstrlen("mailto:?body=")));
        // Looked at before decoding, because a bare "&" would end the body field and cut the text
        // short there.
        EXPECT_FALSE(body.contains(' '));
        EXPECT_FALSE(body.contains('&'));
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(body)), expected);
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), expected);
    }
}

TEST(SharePicker, SavesThePictureWhereTheUserChose)
{
    ScriptedServicesScope scope;
    TestDir dir;
    SharePicker picker({"t", redImage()});
    scope.dialogs->saveAnswers.push_back(dir.file("out.png"));
    ASSERT_TRUE(picker.savePicture(nullptr));
    EXPECT_EQ(QImage(dir.file("out.png")).size(), QSize(8, 6));
    // The first call used up the only queued answer, and an empty queue counts as a cancelled
    // dialog.
    EXPECT_FALSE(picker.savePicture(nullptr)); // cancelled
    scope.dialogs->saveAnswers.push_back(dir.file("missing/folder/out.png"));
    EXPECT_FALSE(picker.savePicture(nullptr));
    // One message after three calls: the failed write reports itself, while the successful save
    // and the cancelled one stay silent.
    ASSERT_EQ(scope.dialogs->messages().size(), 1);
    EXPECT_TRUE(scope.dialogs->messages().first().contains("could not be saved"));
}
