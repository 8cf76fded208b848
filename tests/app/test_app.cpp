/*
 * Runs the application object as a user would, by triggering menu items by name, and reads back
 * what the scripted services recorded: addresses opened, dialogs called, questions asked. The
 * fixture makes the instance, binds the commands to the menu bar and makes a temporary folder the
 * program's contents, so a test decides which resources exist. Tests that need another order of
 * construction, or no application object, are plain tests with a services scope of their own.
 */
#include "app/aboutwindow.h"
#include "app/app.h"
#include "app/mainmenubar.h"
#include "app/mashelper.h"
#include "app/startup.h"
#include "app/toolbardownload.h"
#include "apptestutil.h"
#include "mainwindow/window1.h"
#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The application object as start-up makes it, for one test.
class AppTest : public ::testing::Test {
protected:
    // The instance is made before the commands are bound. If the last assertion fails, googletest
    // skips the test body, so the tests use app without checking it.
    void SetUp() override
    {
        _NewAppInstance();
        _ApplicationAddMenuHandlers();
        app = App::instance();
        ASSERT_NE(app, nullptr);
    }
    // Runs even when SetUp failed; app may then be null, and deleting null does nothing. The about
    // window is looked up afresh because a test may already have deleted it, and one left over
    // would be found by the next test.
    void TearDown() override
    {
        if (aboutwindow *w = aboutwindow::existing())
            delete w;
        delete app;
    }
    // The name has to be one the bar knows, since item() answers null for any other. trigger()
    // runs the bound handler before it returns, so its effects can be checked on the next line.
    void choose(const char *name) { MainMenuBar::instance()->item(QString::fromLatin1(name))->trigger(); }

    App *app = nullptr;
    ScriptedServicesScope services;
    TestDir dir;
    // Has to stand after dir, whose path it reads: members are built in this order and destroyed
    // in reverse, so the scope ends while the folder still exists.
    ContentsScope contents{dir.path()};
};

TEST_F(AppTest, VersionDataAndMenuBar)
{
    EXPECT_EQ(app->MajorVersion, 4);
    EXPECT_EQ(app->MinorVersion, 8);
    EXPECT_EQ(app->BugVersion, 3);
    EXPECT_EQ(app->NonReleaseVersion, 0);
    EXPECT_EQ(app->StageCode, 3);
    EXPECT_EQ(app->Copyright, QStringLiteral("4.8.3"));
    // The digits of 4, 8, 3 and 0 checked above, run together without dots. A new version number
    // has to be entered in each of these lines.
    EXPECT_EQ(app->Version, QStringLiteral("4830"));
    EXPECT_EQ(app->Description, QStringLiteral("4.8.3"));
    EXPECT_EQ(app->MenuBar, MainMenuBar::instance());
    EXPECT_EQ(app->thebigmap, nullptr);
    EXPECT_FALSE(app->isshowing);
    // Asked twice on purpose: the first answer must not change the second.
    EXPECT_FALSE(app->Event_CancelClosing());
    EXPECT_FALSE(app->Event_CancelClosing());
    EXPECT_EQ(Checkforupdatesitem(), MainMenuBar::instance()->item(QStringLiteral("Checkforupdatesitem")));
}

TEST_F(AppTest, HelpFileOpensTheDocumentWhenPresent)
{
    // The contents folder has no document yet, so neither an address nor a dialog may appear, and
    // the handler must still report the command as handled.
    choose("HelpOnlineHelpMenu");
    EXPECT_TRUE(services.urls->opened.isEmpty());
    EXPECT_TRUE(services.dialogs->calls.isEmpty());
    EXPECT_TRUE(app->_HelpOnlineHelpMenu_Action());

    const QString pdf = dir.file(QStringLiteral("Resources/Tavelin.pdf"));
    ASSERT_TRUE(writeFile(pdf, "%PDF-1.4\n"));
    choose("HelpOnlineHelpMenu");
    ASSERT_EQ(services.urls->opened.size(), 1);
    EXPECT_EQ(services.urls->opened[0], QUrl::fromLocalFile(pdf));
    EXPECT_TRUE(services.dialogs->calls.isEmpty());
}

// Looks at the document in the built application folder, not at one written by a test. The first
// five bytes are the PDF signature, and the size limit catches a file that has a header but hardly
// any content.
TEST(HelpDocument, BuildMakesIt)
{
    QFile pdf(QStringLiteral(TAVELIN_TEST_APPDIR "/Resources/Tavelin.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_GT(pdf.size(), 10000);
}

TEST_F(AppTest, AboutShowsOneWindow)
{
    choose("AboutTavelin");
    aboutwindow *first = aboutwindow::existing();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Hidden, not deleted, so the second command has to show the same object again. The count of 1
    // among the top-level widgets rules out a second window.
    first->hide();
    choose("AboutTavelin");
    EXPECT_EQ(aboutwindow::existing(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
}

// Start-up binds the application's commands to the menu items by name (the
// list commands: AppListCommands); binding a name again replaces what it
// runs, and a name the bar lacks binds nothing.
TEST_F(AppTest, MenuHandlersAreBoundByName)
{
    choose("AboutTavelin");
    ASSERT_NE(aboutwindow::existing(), nullptr);
    EXPECT_TRUE(aboutwindow::existing()->isVisible());
    // Deleted so that the null check after the rebinding means something: had the old handler run
    // as well, a new about window would exist.
    delete aboutwindow::existing();

    const QString pdf = dir.file(QStringLiteral("Resources/Tavelin.pdf"));
    ASSERT_TRUE(writeFile(pdf, "%PDF-1.4\n"));
    choose("HelpOnlineHelpMenu");
    EXPECT_EQ(services.urls->opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});

    // Check for Updates asks the server; one that cannot be reached is told.
    EnvScope server("TAVELIN_UPDATE_SERVER", QStringLiteral("http://127.0.0.1:9"));
    bool checked = false;
    // Connected before the command is triggered, so that a check that fails at once is not missed.
    QObject::connect(app, &App::updateCheckFinished, [&] { checked = true; });
    choose("Checkforupdatesitem");
    ASSERT_TRUE(waitFor([&] { return checked; }, 30000));
    EXPECT_EQ(services.dialogs->messages(), QStringList{versioncheck::unreachableMessage});

    int calls = 0;
    EXPECT_TRUE(app->addMenuHandler(QStringLiteral("AboutTavelin"), [&] {
        ++calls;
        return true;
    }));
    choose("AboutTavelin");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(aboutwindow::existing(), nullptr);
    EXPECT_FALSE(app->addMenuHandler(QStringLiteral("NoSuchItem"), [] { return true; }));
}

// Load Files, Load Folders and Clear List are the application's commands,
// bound at start-up by name: they reach the main window also when it was
// made before the commands were bound.
TEST(AppListCommands, BoundAtStartUpAndActOnTheMainWindow)
{
    ScriptedServicesScope services;
    TestDir dir;
    // Has to come before the window is made, because the path counts only for QSettings objects
    // created later. Whatever the window reads or stores then stays in the test's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    auto window = std::make_unique<Window1>();
    _NewAppInstance();
    _ApplicationAddMenuHandlers();
    std::unique_ptr<App> app(App::instance());
    auto choose = [](const char *name) { MainMenuBar::instance()->item(QString::fromLatin1(name))->trigger(); };

    choose("mLoadFiles");
    ASSERT_EQ(services.dialogs->calls.size(), 1);
    EXPECT_EQ(services.dialogs->calls[0].kind, QStringLiteral("openFiles"));
    choose("mLoadFolders");
    ASSERT_EQ(services.dialogs->calls.size(), 2);
    EXPECT_EQ(services.dialogs->calls[1].kind, QStringLiteral("selectFolder"));
    // Only the row matters here; no file a.jpg is ever written.
    window->addphotorow(dir.file("a.jpg"), QStringLiteral("a.jpg"));
    choose("mClearList");
    EXPECT_EQ(window->PhotoList->rowCount(), 0);

    // Each handler reports the command as handled.
    EXPECT_TRUE(app->_mLoadFiles_Action());
    EXPECT_TRUE(app->_mLoadFolders_Action());
    EXPECT_TRUE(app->_mClearList_Action());
    // Two calls from the menu and two from the direct calls above, one each for files and folders;
    // clearing the list asks nothing.
    EXPECT_EQ(services.dialogs->calls.size(), 4);
}

TEST_F(AppTest, ClosingClosesTheBigMap)
{
    QWidget bigmap;
    bigmap.show();
    // The big map is a local object here, so closing may hide it but must not delete it.
    app->thebigmap = &bigmap;
    app->Event_Closing();
    EXPECT_FALSE(bigmap.isVisible());
    app->thebigmap = nullptr;
    app->Event_Closing(); // no big map: nothing to close, still ends
}

TEST_F(AppTest, QuitAsksTheMainWindowFirst)
{
    // A main window whose close question answers "No" keeps the program.
    struct Refusing : QWidget {
        int asked = 0;
        void closeEvent(QCloseEvent *e) override
        {
            ++asked;
            // An ignored close event is how a Qt window refuses to close, so it stays visible.
            e->ignore();
        }
    } window;
    window.show();
    app->setMainWindow(&window);
    QWidget bigmap;
    bigmap.show();
    app->thebigmap = &bigmap;
    choose("FileQuit");
    EXPECT_EQ(window.asked, 1);
    EXPECT_TRUE(window.isVisible());
    // The big map must still be open: the main window is asked before anything else is closed.
    EXPECT_TRUE(bigmap.isVisible());
    // Both widgets are locals that end before TearDown deletes app, so app must not keep pointers
    // to them.
    app->setMainWindow(nullptr);
    app->thebigmap = nullptr;
}

TEST(ViewerLink, AddressOnTheUpdateServer)
{
    ScriptedServicesScope services;
    {
        // The setting ends in a slash and the page's path follows it, yet the expected address has
        // a single slash between them.
        EnvScope env("TAVELIN_UPDATE_SERVER", QStringLiteral("https://updates.example.org/"));
        EXPECT_EQ(MASHelper::viewerPageUrl(), QUrl(QStringLiteral("https://updates.example.org/apps/tavelin-viewer/")));
        NSToolbarDownload button;
        button.click();
        button.click();
        // One page for each click: the second click is not swallowed.
        ASSERT_EQ(services.urls->opened.size(), 2);
        EXPECT_EQ(services.urls->opened[0], QUrl(QStringLiteral("https://updates.example.org/apps/tavelin-viewer/")));
        EXPECT_TRUE(services.dialogs->calls.isEmpty());
    }
    {
        // An address that is not a web address gives an invalid URL, and opening the page then
        // does nothing. The services scope spans both blocks, so the count stays at the 2 from
        // above.
        EnvScope env("TAVELIN_UPDATE_SERVER", QStringLiteral("javascript:alert(1)"));
        EXPECT_FALSE(MASHelper::viewerPageUrl().isValid());
        MASHelper::openViewerPage();
        EXPECT_EQ(services.urls->opened.size(), 2);
    }
}

TEST(Question, TrimmedYesAndNo)
{
    ScriptedServicesScope services;
    // The answers are used up in order: the first question gets true, the second false.
    services.dialogs->questionAnswers = {true, false};
    EXPECT_TRUE(MASHelper::messagedlg(QStringLiteral("  \nDownload now ?\n ")));
    EXPECT_FALSE(MASHelper::messagedlg(QStringLiteral("Again ?")));
    // Spaces and line breaks are cut at both ends only; the space before the question mark stays.
    EXPECT_EQ(services.dialogs->questions(), (QStringList{QStringLiteral("Download now ?"), QStringLiteral("Again ?")}));
}

} // namespace
