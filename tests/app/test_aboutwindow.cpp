#include "app/aboutwindow.h"
#include "app/app.h"
#include "apptestutil.h"
#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Members are made from top to bottom and destroyed in reverse, after TearDown(). The window is
// therefore deleted while the app, the services and the environment values are still in place.
class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This member supplies the version line: "4.8.3" is expected as "Version 4.8.3".
        app.Copyright = QStringLiteral("4.8.3");
        services.clock->time = QDateTime(QDate(2031, 5, 4), QTime(12, 0));
    }
    void TearDown() override
    {
        // Deleted directly, as a window left over would be handed to the next test with its old
        // texts.
        if (aboutwindow *w = aboutwindow::existing())
            delete w;
    }
    App app;
    ScriptedServicesScope services;
    EnvScope mail{"TAVELIN_SUPPORT_EMAIL", QStringLiteral("help@tavelin.test")};
    // The holder is the build's default: none given at run time.
    EnvScope holder{"TAVELIN_COPYRIGHT_HOLDER", QString()};
    ContentsScope contents{QStringLiteral(TAVELIN_TEST_APPDIR)};
    TestDir settingsDir;
    // The initializer is run for its effect: user settings go to the test's own folder. It must
    // stay below settingsDir, whose path it uses.
    bool settingsPath = [this] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        return true;
    }();
};

TEST_F(AboutWindowTest, TextsAndWindow)
{
    aboutwindow *w = aboutwindow::instance();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("About Tavelin"));
    EXPECT_EQ(w->version->text(), QStringLiteral("Version 4.8.3"));
    EXPECT_EQ(w->version1->text(), QStringLiteral("Tavelin"));
    EXPECT_EQ(w->contactinfo->text(), QStringLiteral("Support Email\nhelp@tavelin.test"));
    EXPECT_EQ(w->copyright->text(), QStringLiteral("Copyright \u00A9 2019-2031 Vantrel"));
    // The address and the holder can come from the environment, so the labels must not read them
    // as markup.
    for (QLabel *l : std::initializer_list<QLabel *>{w->version, w->version1, w->contactinfo, w->copyright}) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    }
    EXPECT_EQ(w->contactinfo->geometry(), QRect(0, 359, 310, 37));

    // Fixed size, only a close button.
    EXPECT_EQ(w->size(), QSize(310, 416));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w->minimumSize(), QSize(310, 416));
    EXPECT_EQ(w->maximumSize(), QSize(310, 416));
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowFullscreenButtonHint);
    // Slightly see-through. Qt keeps opacity in steps of 1/255, so a value may read back a little
    // lower than it was set: 0.9 comes back as about 0.898.
    EXPECT_LT(w->windowOpacity(), 1.0);
    EXPECT_GE(w->windowOpacity(), 0.85);
}

TEST_F(AboutWindowTest, PictureFromTheApplicationFolder)
{
    aboutwindow *w = aboutwindow::instance();
    const QPixmap p = w->ImageMBS1->pixmap();
    ASSERT_FALSE(p.isNull());
    // Measured without the screen's scale: 500 pixels at a ratio of 2 count as 250. The span from
    // 249 to 250 leaves room for rounding.
    EXPECT_LE(p.deviceIndependentSize().width(), 250.0);
    EXPECT_GE(p.deviceIndependentSize().width(), 249.0);
}

// A screen reader reads the picture by what it shows and the contact line
// with the address it opens a mail to.
TEST_F(AboutWindowTest, PictureAndContactLineAreReadWithWhatTheyShow)
{
    aboutwindow *w = aboutwindow::instance();
    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(w->ImageMBS1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("Tavelin Icon"));
    QAccessibleInterface *contact = QAccessible::queryAccessibleInterface(w->contactinfo);
    ASSERT_NE(contact, nullptr);
    // The label breaks the line before the address; the name read aloud has a space there.
    EXPECT_EQ(contact->text(QAccessible::Name), QStringLiteral("Support Email help@tavelin.test"));
}

TEST_F(AboutWindowTest, MissingPictureLeavesItEmpty)
{
    // Must come before instance(), so that the window is built with a folder that does not exist.
    ContentsScope none(QStringLiteral("/nonexistent-tavelin"));
    aboutwindow *w = aboutwindow::instance();
    EXPECT_TRUE(w->ImageMBS1->pixmap().isNull());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(AboutWindowTest, ContactLineOpensMailAndWindowPressHides)
{
    aboutwindow *w = aboutwindow::instance();
    const QUrl mail(QStringLiteral("mailto:help@tavelin.test"));
    // Press and release are delivered before clickWidget() returns, so the results can be checked
    // without running the event loop.
    clickWidget(w->contactinfo);
    ASSERT_EQ(services.urls->opened.size(), 1);
    EXPECT_EQ(services.urls->opened[0], mail);
    EXPECT_TRUE(w->isVisible());

    clickWidget(w->version); // a press anywhere else
    EXPECT_FALSE(w->isVisible());
    // Hidden but not destroyed: the same object is kept for the next showing.
    EXPECT_EQ(aboutwindow::existing(), w);
    EXPECT_EQ(services.urls->opened.size(), 1);
    EXPECT_TRUE(services.dialogs->calls.isEmpty());
}

// Keys on the contact line: only those that activate a link open the mail;
// Escape closes the window and opens nothing.
TEST_F(AboutWindowTest, OnlyLinkKeysOpenTheMailAndEscapeCloses)
{
    const struct {
        Qt::Key key;
        const char *text;
        bool opens;
    } cases[] = {
        {Qt::Key_Return, "\r", true}, {Qt::Key_Enter, "\r", true}, {Qt::Key_Space, " ", true},
        {Qt::Key_X, "x", false},      {Qt::Key_Tab, "\t", false},  {Qt::Key_Down, "", false},
    };
    aboutwindow *w = aboutwindow::instance();
    for (const auto &c : cases) {
        // Cleared for each key, so the count below belongs to that key alone.
        services.urls->opened.clear();
        pressKey(w->contactinfo, c.key, QString::fromLatin1(c.text));
        EXPECT_EQ(services.urls->opened.size(), c.opens ? 1 : 0) << "key " << c.key;
        EXPECT_TRUE(w->isVisible());
    }
    services.urls->opened.clear();
    QPointer<aboutwindow> gone = w;
    pressKey(w->contactinfo, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_TRUE(services.urls->opened.isEmpty());
    EXPECT_FALSE(w->isVisible());
    // The deletion is deferred, and no event loop runs here to carry it out, so it is delivered by
    // hand. From then on w dangles and only the QPointer may be read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// The holder is a setting: what the run names replaces the maker's name.
TEST_F(AboutWindowTest, CopyrightHolderCanBeOverridden)
{
    // Set before the window is first made, since the texts are built then. At the end of the test
    // the fixture's value is put back.
    EnvScope other{"TAVELIN_COPYRIGHT_HOLDER", QStringLiteral("Someone Else")};
    EXPECT_EQ(aboutwindow::instance()->copyright->text(), QStringLiteral("Copyright \u00A9 2019-2031 Someone Else"));
}

TEST_F(AboutWindowTest, TextsAreMadeOncePerWindow)
{
    aboutwindow *w = aboutwindow::instance();
    // Hiding keeps the window, so the new date and version set next must not show up when the
    // action brings it back.
    w->hide();
    services.clock->time = QDateTime(QDate(2032, 1, 1), QTime(0, 0, 1));
    app.Copyright = QStringLiteral("9.9.9");
    EXPECT_TRUE(app._AboutTavelin_Action());
    EXPECT_EQ(aboutwindow::existing(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->copyright->text(), QStringLiteral("Copyright \u00A9 2019-2031 Vantrel"));

    // The close button ends the window; the next one shows the new year.
    QPointer<aboutwindow> gone = w;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // A new window reads the clock and the version afresh: the range now ends in 2032, and the
    // version is 9.9.9.
    aboutwindow *again = aboutwindow::instance();
    EXPECT_EQ(again->copyright->text(), QStringLiteral("Copyright \u00A9 2019-2032 Vantrel"));
    EXPECT_EQ(again->version->text(), QStringLiteral("Version 9.9.9"));
}

} // namespace
