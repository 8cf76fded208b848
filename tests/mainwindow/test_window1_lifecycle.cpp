#include "mainwindow/busyindicator.h"
#include "mainwindow/segmentedbutton.h"
#include "map/bigmap.h"
#include "window1fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

TEST_F(Window1Test, OpeningResetsTheWindow)
{
    Window1 &w = makeWindow();
    // Leave traces the opening has to clear.
    w.isstillcoding = true;
    w.alldone = false;
    w.csvtimer->start();
    w.processtimer->start();
    w.PhotoList->setRowCount(3);
    w.numberofphotos->setText(QStringLiteral("3"));
    w.updatebutton->setEnabled(true);
    w.updatebutton->setText(QStringLiteral("Update 3 Photos"));

    w.show();
    // Handles what the show has queued, so that the checks below see the finished opening.
    QCoreApplication::processEvents();

    EXPECT_FALSE(w.isstillcoding);
    EXPECT_TRUE(w.alldone);
    EXPECT_FALSE(w.csvtimer->isActive());
    EXPECT_FALSE(w.processtimer->isActive());
    EXPECT_EQ(w.PhotoList->rowCount(), 0);
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("0"));
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update Photo"));
    EXPECT_FALSE(w.updatebutton->isEnabled());
    // focusWidget() names the child that would get the focus, which holds even when the test
    // window is not the active one.
    EXPECT_EQ(w.focusWidget(), w.searchaddress2);
    // No stored settings yet: all six boxes on.
    for (const QString &key : Window1::settingKeys())
        EXPECT_TRUE(w.optionBox(key)->isChecked()) << key.toStdString();
    // The layout rule has been applied.
    EXPECT_EQ(w.layoutRect(w.imagepreview).height(), 322);
    EXPECT_TRUE(w.DateTakenOn->isHidden());
    EXPECT_TRUE(w.searchprogress->isHidden());
    EXPECT_TRUE(w.csvwheel->isHidden());
}

TEST_F(Window1Test, OpeningRunsOnceAndActivationRefreshesTheCount)
{
    Window1 &w = openWindow();
    // This box serves as the marker. Opening loads the settings, and with nothing stored it turns
    // the boxes on, so a box that is still off after the second show proves that the opening steps
    // did not run again.
    w.applytakenondate->setChecked(false);
    w.hide();
    w.show(); // a second show is no second opening
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.applytakenondate->isChecked());

    w.PhotoList->setRowCount(2);
    // The handler is called directly here; BecomingActiveRefreshesTheCount reaches it through a
    // real activation.
    w.Event_Activated();
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("2"));
}

TEST_F(Window1Test, CloseAnsweredNoKeepsTheWindowAndStoresTheBoxes)
{
    Window1 &w = openWindow();
    w.PhotoList->setRowCount(1);
    w.preservedates->setChecked(false);
    // The question is asked and answered inside close(), so the answer has to be in the queue
    // before the call. false stands for No.
    services.dialogs->questionAnswers.push_back(false);

    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(w.close());

    EXPECT_EQ(services.dialogs->questions(), QStringList{QStringLiteral("Did You Want to Exit ?")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.PhotoList->rowCount(), 1);
    EXPECT_TRUE(exits.empty());
    // Stored before the question, whatever the answer.
    QSettings stored(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("preservedates")).toString(), QStringLiteral("false"));
    // A box that was left alone is written too, so the file holds the state of the boxes and not
    // just the change.
    EXPECT_EQ(stored.value(QStringLiteral("applycoord")).toString(), QStringLiteral("true"));
}

TEST_F(Window1Test, CloseAnsweredYesStoresTheBoxesAndExitsWithZero)
{
    Window1 &w = openWindow();
    w.applykeywords->setChecked(false);
    services.dialogs->questionAnswers.push_back(true);

    EXPECT_TRUE(w.close());

    EXPECT_EQ(services.dialogs->questions(), QStringList{QStringLiteral("Did You Want to Exit ?")});
    // The whole list is compared, so a second exit call, giving 0 twice, would fail as well.
    EXPECT_EQ(exits, std::vector<int>{0});
    QSettings stored(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("applykeywords")).toString(), QStringLiteral("false"));
}

TEST_F(Window1Test, CancelClosingAsksTheSameWhenTheApplicationQuits)
{
    Window1 &w = openWindow();
    services.dialogs->questionAnswers.push_back(false);
    // true means that closing is cancelled, the opposite sense of the result of close(). The No
    // queued above therefore gives true.
    EXPECT_TRUE(w.Event_CancelClosing(true));
    EXPECT_EQ(services.dialogs->questions().size(), 1);
    EXPECT_TRUE(exits.empty());
}

// The program's own way out when its window closes: "Yes" stores the boxes,
// closes the large map and ends the application's event loop with status 0.
TEST_F(Window1Test, ClosingStoresTheBoxesAndExitsWithZero)
{
    Window1::setExitFunction(nullptr); // the program's: leave the event loop
    Window1 &w = openWindow();
    w.PushButton2_Pressed();
    ASSERT_TRUE(w.thebigmapwindow->isVisible());
    w.changefiledatetoexif->setChecked(false);
    services.dialogs->questionAnswers.push_back(true);

    QTimer::singleShot(0, &w, [&w] { w.close(); });
    const int status = QCoreApplication::exec();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(services.dialogs->questions(), QStringList{QStringLiteral("Did You Want to Exit ?")});
    EXPECT_FALSE(w.thebigmapwindow->isVisible());
    EXPECT_FALSE(w.isVisible());
    QSettings stored(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("changefiledatetoexif")).toString(), QStringLiteral("false"));
}

// ---- Layout rule and locks ----

TEST_F(Window1Test, LayoutRuleByWindowHeight)
{
    // In these rows the preview gets half of the height less 101, rounded up: 746 gives 322.5, so
    // 323. GroupBox3 starts 16 further down than that number, at 339, and fills the rest down to
    // 35 above the bottom edge: 746 - 35 - 339 = 372. GroupBox4 starts at the height less 361.
    struct Row {
        int height, groupBox4Top, previewHeight, groupBox3Top, groupBox3Height;
    };
    const Row rows[] = {
        {745, 384, 322, 338, 372},
        {746, 385, 323, 339, 372}, // the list box grows with the window
        {747, 386, 323, 339, 373},
        {945, 584, 422, 438, 472},
    };
    Window1 &w = openWindow();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.height);
        setContentHeight(w, r.height);
        // Makes sure that the window really took the height. Otherwise the numbers below would
        // fail because of the size and not because of the rule.
        ASSERT_EQ(w.contentHeight(), r.height);
        EXPECT_EQ(w.layoutRect(w.GroupBox4).top(), r.groupBox4Top);
        EXPECT_EQ(w.layoutRect(w.imagepreview).height(), r.previewHeight);
        EXPECT_EQ(w.layoutRect(w.GroupBox3).top(), r.groupBox3Top);
        EXPECT_EQ(w.layoutRect(w.GroupBox3).height(), r.groupBox3Height);
        // The widgets themselves stand there too.
        EXPECT_EQ(w.imagepreview->height(), r.previewHeight);
        // mapTo gives the position inside the content area, the same coordinates that layoutRect
        // uses.
        EXPECT_EQ(w.GroupBox3->mapTo(w.contentArea(), QPoint()).y(), r.groupBox3Top);
        EXPECT_EQ(w.GroupBox3->height(), r.groupBox3Height);
        // Information box 10 below the preview and 35 above the bottom edge.
        EXPECT_EQ(w.GroupBox3->y() - (w.imagepreview->y() + w.imagepreview->height()), 10);
        EXPECT_EQ(r.height - (w.GroupBox3->y() + w.GroupBox3->height()), 35);
    }
}

TEST_F(Window1Test, LayoutRuleDoesNotDependOnTheWayThere)
{
    Window1 &w = openWindow();
    // The same size is reached twice, the second time by way of a larger and a smaller window.
    // Were the layout worked out from the preceding one, rounding or clamping on the way could add
    // up and shift the map.
    setContentHeight(w, 945, 1304);
    const QRect map945 = w.layoutRect(w.map);
    setContentHeight(w, 1100, 1500);
    setContentHeight(w, 746, 1200);
    setContentHeight(w, 945, 1304);
    EXPECT_EQ(w.layoutRect(w.map), map945);
    // Opening hides this box, but its rectangle still has to follow the window.
    EXPECT_EQ(w.layoutRect(w.DateTakenOn), QRect(766, 427, 181, 69));
}

TEST_F(Window1Test, LocksMoveAndStretchTheControls)
{
    Window1 &w = openWindow();
    setContentHeight(w, 945, 1304); // 100 wider and 200 higher than laid out
    ASSERT_EQ(w.contentSize(), QSize(1304, 945));
    // The letters name the edges a control is tied to. Tied to one of two opposite edges it moves,
    // tied to both it stretches. pbSearch (R B) moves by 100 and 200, from 782, 715 to 882, 915;
    // searchaddress2 (L R B) moves down by 200 and grows from 636 to 736 in width.
    const std::pair<QWidget *, QRect> rows[] = {
        {w.imagepreview, {412, 6, 554, 422}},    // L T R: wider; height by the rule
        {w.pbSearch, {882, 915, 84, 20}},        // R B: moves right and down
        {w.Label1, {10, 914, 100, 20}},          // L B: moves down
        {w.GroupBox2, {974, 4, 322, 742}},       // T R B: moves right, taller
        {w.picnote, {978, 36, 316, 570}},        // L T R B in its box
        {w.PushButton1, {1086, 618, 92, 20}},    // L R B in a box of the same width
        {w.pickeywords, {978, 668, 316, 70}},
        {w.Label10, {979, 639, 305, 22}},
        {w.GroupBox5, {974, 766, 322, 172}},     // R B
        {w.applycoord, {977, 774, 200, 20}},     // moves with its box
        {w.GroupBox3, {412, 438, 554, 472}},     // by the rule
        {w.GroupBox1, {412, 531, 553, 379}},
        {w.map, {412, 560, 553, 320}},
        {w.maptype, {412, 883, 240, 24}},
        {w.PushButton2, {929, 531, 36, 30}},     // T R
        {w.thefilename, {417, 462, 540, 39}},
        {w.Label11, {983, 741, 305, 22}},
        {w.searchaddress2, {122, 914, 736, 22}}, // L R B
        {w.Canvas1, {0, 0, 400, 904}},           // L T B
        {w.GroupBox6, {4, 7, 388, 567}},
        {w.PhotoList, {7, 7, 382, 527}},
        {w.numberofphotos, {285, 546, 96, 20}},
        {w.GroupBox4, {4, 584, 387, 314}},
        {w.gpscountry, {12, 868, 370, 22}},
        {w.Label12, {12, 590, 320, 20}},
    };
    for (const auto &[control, rect] : rows) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(w.layoutRect(control), rect);
        // The table uses content coordinates for controls inside a box too, so the widget's own
        // position is translated before it is compared.
        EXPECT_EQ(QRect(control->mapTo(w.contentArea(), QPoint()), control->size()), rect);
    }
}

TEST_F(Window1Test, WindowNeverSmallerThanItsMinimum)
{
    Window1 &w = openWindow();
    // Asks for far less than the minimum content of 1200 x 745. The window may end up larger, but
    // not smaller.
    w.resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_GE(w.contentSize().width(), 1200);
    EXPECT_GE(w.contentSize().height(), 745);
    // 322 is the preview height for a content height of 745, so the layout has stopped at the
    // minimum too.
    EXPECT_EQ(w.layoutRect(w.imagepreview).height(), 322);
}

TEST_F(Window1Test, BecomingActiveRefreshesTheCount)
{
    Window1 &w = openWindow();
    // A second window takes the activation away first, so that activating the main window again is
    // a real change. The row count is altered in between, while the label still shows the old
    // number.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    w.PhotoList->setRowCount(4);
    w.activateWindow();
    // Activation arrives as an event. After 20 passes the loop gives up and the ASSERT reports a
    // window that did not become active.
    for (int i = 0; i < 20 && !w.isActiveWindow(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(w.isActiveWindow());
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("4"));
}

// The tool's warm-up run is not needed for the first frame: it starts once
// the window is on screen and the event loop waits, not while it opens.
TEST_F(Window1Test, TheToolsWarmUpRunWaitsForTheFirstFrame)
{
    TestDir contents;
    const QString folder = contents.file(QStringLiteral("Resources/exiftool"));
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/exiftool"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script takes the tool's place and appends its first argument to runs.log in its own
    // folder. Each run leaves one line that tells which option it was started with.
    script.write("#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/runs.log\"\n");
    script.close();
    // Without the execute permission the script could not be started and the log would stay empty.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set before the window is made, so that the opening steps already find the script in the
    // temporary folder.
    tavelin::appfolder::setContentsDir(contents.path());
    // The log does not exist before the first run, and that reads as an empty list. Empty parts
    // are skipped because the line break at the end would otherwise count as a second entry.
    const auto runs = [&] {
        QFile log(folder + QStringLiteral("/runs.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
    };

    makeWindow().show(); // the opening steps run here
    // Sleeping does not run the event loop. A start that was merely scheduled stays pending here,
    // while one made during the opening would get its time to write.
    QThread::msleep(700); // long enough for a run started now to be in the log
    EXPECT_TRUE(runs().isEmpty());
    QElapsedTimer t;
    t.start();
    // Now the events are handled and the scheduled run can begin. The loop ends with the first
    // entry in the log, or after ten seconds at the latest.
    while (runs().isEmpty() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_EQ(runs(), QStringList{QStringLiteral("-ver")});
    tavelin::appfolder::setContentsDir(QString());
}
