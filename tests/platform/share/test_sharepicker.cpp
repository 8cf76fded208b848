/*
 * Checks the share menu and the four ways out of it: text and picture to the clipboard, text to a
 * mail address, picture to a file. The clipboard tests use the application's real clipboard. Mail
 * and saving go through a ScriptedServicesScope, which records opened addresses and messages and
 * supplies the answers of the save dialog, so it is set up before the action runs.
 */
#include "platform/share/sharepicker.h"

#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace tavelin;

namespace {
// The sides differ, 8 by 6, so a swapped width and height would fail the size checks.
QImage redImage()
{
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

    // A null picture leaves the entries in place but disables the two that need one, at positions
    // 1 and 3.
    SharePicker noPicture({"text", QImage()});
    EXPECT_FALSE(noPicture.menu()->actions().at(1)->isEnabled());
    EXPECT_FALSE(noPicture.menu()->actions().at(3)->isEnabled());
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
    ASSERT_EQ(scope.urls->opened.size(), 1);
    const QUrl url = scope.urls->opened.first();
    EXPECT_EQ(url.scheme(), "mailto");
    // Left unencoded, the & would start a new query item and cut the body to "Place : Oslo ". The
    // line break given as \n is expected as \r\n.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("body", QUrl::FullyDecoded), "Place : Oslo & Co\r\nq=1?");
}

TEST(SharePicker, SavesThePictureWhereTheUserChose)
{
    ScriptedServicesScope scope;
    TestDir dir;
    SharePicker picker({"t", redImage()});
    scope.dialogs->saveAnswers.push_back(dir.file("out.png"));
    ASSERT_TRUE(picker.savePicture(nullptr));
    EXPECT_EQ(QImage(dir.file("out.png")).size(), QSize(8, 6));
    EXPECT_FALSE(picker.savePicture(nullptr)); // cancelled
    // The folder does not exist, so writing fails after the user has chosen a name.
    scope.dialogs->saveAnswers.push_back(dir.file("missing/folder/out.png"));
    EXPECT_FALSE(picker.savePicture(nullptr));
    // Exactly one message: neither the successful save nor the cancelled one may add its own.
    ASSERT_EQ(scope.dialogs->messages().size(), 1);
    EXPECT_TRUE(scope.dialogs->messages().first().contains("could not be saved"));
}
