#include "engine/window/photolistfixture.h"
#include "platform/mapview/mapview.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>
#include <limits>

class PhotoListSelectionTest : public PhotoListTest {
protected:
    void SetUp() override
    {
        PhotoListTest::SetUp();
        Window1 &w = openWindow();
        w.resize(1400, 900);
        QCoreApplication::processEvents();
        a = photo(d.path(), QStringLiteral("a.jpg"), photoAt(10.25, 20.5));
        b = photo(d.path(), QStringLiteral("b.jpg"), photoAt(-33.5, 151.25));
        c = photo(d.path(), QStringLiteral("c.jpg"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
        w.PhotoList_DropObject(&data);
        ASSERT_EQ(w.PhotoList->rowCount(), 3);
    }

    // Clicks the middle of the row's cell in column 1. The events go to the viewport, since that
    // is the widget that gets the mouse in an item view, and the position is in its coordinates.
    // The row has to exist, or there is no cell to aim at.
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *vp = window->PhotoList->viewport();
        const QPoint pos = window->PhotoList->visualRect(window->PhotoList->model()->index(row, 1)).center();
        QMouseEvent press(QEvent::MouseButtonPress, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton, mods);
        QCoreApplication::sendEvent(vp, &release);
        // A failed ASSERT ends only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(waitForDisplay()); // the preview and details come through the event loop
    }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, mods, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(window->PhotoList, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QCoreApplication::sendEvent(window->PhotoList, &release);
        ASSERT_TRUE(waitForDisplay());
    }

    // Holds the photo files. The paths below let the tests rename, delete or overwrite a file
    // while its row is still listed.
    TestDir d;
    QString a, b, c;
};

TEST_F(PhotoListSelectionTest, ArrowKeysShowNothingUntilTheFirstClick)
{
    Window1 &w = *window;
    w.PhotoList->setFocus();
    w.PhotoList->setCurrentCell(0, 1);
    // The current row moves from 0 to 1, yet the display stays empty: keys show a photo only once
    // a click has been made since the last drop.
    key(Qt::Key_Down);
    EXPECT_TRUE(w.thefilename->text().isEmpty());
    EXPECT_TRUE(w.previewpicture.isNull());

    click(0);
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("a.jpg"));
    EXPECT_EQ(w.gpslatitude->text(), QStringLiteral("10.25"));
    EXPECT_FALSE(w.previewpicture.isNull());
    EXPECT_TRUE(w.GroupBox3->isEnabled());
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update 1 Photos"));
    EXPECT_TRUE(w.updatebutton->isEnabled());
    // Both maps centred on the photo.
    EXPECT_NEAR(w.mapview->region().center.latitude, 10.25, 1e-6);
    EXPECT_NEAR(w.bigmapview->region().center.longitude, 20.5, 1e-6);
    EXPECT_TRUE(w.canaddpin);

    EXPECT_EQ(w.PhotoList->horizontalScrollBar()->value(), 0); // a click never scrolls sideways
    // The same key as before the click, but now row 1 is shown.
    key(Qt::Key_Down);
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("b.jpg"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("151.25"));

    // Ctrl-click a second row: the lowest selected row is shown, n = 2.
    click(0, Qt::ControlModifier);
    EXPECT_EQ(w.selectedphotocount(), 2);
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("a.jpg"));
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update 2 Photos"));

    // Adding photos makes clicks necessary again.
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(c)});
    w.PhotoList_DropObject(&more);
    EXPECT_FALSE(w.isclicked);
    // isclicked is off again, so this selection is not shown and a.jpg stays from the Ctrl-click.
    w.PhotoList->selectRow(3);
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("a.jpg"));
}

// Without a mouse: arrows move the highlight and show nothing until a
// press; Return, Enter or Space on the current row is that press, and the
// row's photo is shown; after it, arrows show each photo as after a click.
TEST_F(PhotoListSelectionTest, KeyboardPressOnTheCurrentRowShowsItsPhoto)
{
    struct Case {
        const char *name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> moves; // before the press
        Qt::Key press;
        Qt::KeyboardModifiers mods;
        const char *shown; // file name on display afterwards
        int selected;
        const char *caption;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"Return", {{Qt::Key_Down, none}}, Qt::Key_Return, none, "b.jpg", 1, "Update 1 Photos"},
        {"Enter", {{Qt::Key_Down, none}}, Qt::Key_Enter, Qt::KeypadModifier, "b.jpg", 1, "Update 1 Photos"},
        {"Space", {{Qt::Key_Down, none}, {Qt::Key_Down, none}}, Qt::Key_Space, none, "c.jpg", 1, "Update 1 Photos"},
        {"Return on the first row", {}, Qt::Key_Return, none, "a.jpg", 1, "Update 1 Photos"},
        // Ctrl+Down moves the highlight only; Return then selects that row alone.
        {"Return on an unselected row", {{Qt::Key_Down, Qt::ControlModifier}}, Qt::Key_Return, none, "b.jpg", 1,
         "Update 1 Photos"},
        // Space adds the highlighted row, as the list's own Space does; the
        // lowest selected row is shown.
        {"Space on an unselected row", {{Qt::Key_Down, Qt::ControlModifier}}, Qt::Key_Space, none, "a.jpg", 2,
         "Update 2 Photos"},
        // Ctrl+Space takes the highlighted row out: nothing left to update.
        {"Ctrl+Space", {}, Qt::Key_Space, Qt::ControlModifier, "", 0, "Update Photo"},
    };
    for (const Case &step : cases) {
        SCOPED_TRACE(step.name);
        makeWindow().show();
        Window1 &w = *window;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
        w.PhotoList_DropObject(&data);
        ASSERT_EQ(w.PhotoList->rowCount(), 3);
        w.PhotoList->setFocus();
        w.PhotoList->setCurrentCell(0, 0); // highlighted and selected, as the first Down leaves it
        ASSERT_TRUE(waitForDisplay());
        ASSERT_TRUE(w.thefilename->text().isEmpty());
        for (const auto &[k, mods] : step.moves)
            key(k, mods);
        EXPECT_TRUE(w.thefilename->text().isEmpty()) << "shown before the press";
        EXPECT_FALSE(w.updatebutton->isEnabled());

        key(step.press, step.mods);
        EXPECT_TRUE(w.isclicked);
        EXPECT_EQ(w.thefilename->text(), QString::fromLatin1(step.shown));
        EXPECT_EQ(w.previewpicture.isNull(), *step.shown == '\0');
        EXPECT_EQ(w.selectedphotocount(), step.selected);
        EXPECT_EQ(w.updatebutton->text(), QString::fromLatin1(step.caption));
        EXPECT_EQ(w.updatebutton->isEnabled(), step.selected > 0);
    }
    // From then on the arrows show each photo.
    Window1 &w = *window;
    w.PhotoList->setCurrentCell(0, 0);
    ASSERT_TRUE(waitForDisplay());
    key(Qt::Key_Down);
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("b.jpg"));
    EXPECT_EQ(w.gpslongitude->text(), QStringLiteral("151.25"));
}

// The count caption shows whole in its button at any count a list can
// hold; a caption that fits keeps the button's designed font.
TEST_F(PhotoListSelectionTest, CountCaptionFitsItsButtonAtAnyCount)
{
    Window1 &w = *window;
    QPushButton *b = w.updatebutton;
    QStyleOptionButton opt;
    opt.initFrom(b);
    const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    const QFont designed = b->font();
    ASSERT_EQ(QFontInfo(designed).pixelSize(), 14);
    const auto fits = [&](const QFont &f) { return QFontMetrics(f).horizontalAdvance(b->text()) <= room; };

    // 10,000 rows selected, as the list counts them.
    w.PhotoList->setRowCount(10000);
    w.PhotoList->selectAll();
    w.setupdatebutton();
    ASSERT_EQ(b->text(), QStringLiteral("Update 10000 Photos"));
    EXPECT_TRUE(fits(b->font())) << "font " << QFontInfo(b->font()).pixelSize() << " px";

    // Any count up to the largest a list can hold, and back to the short captions.
    const qint64 counts[] = {1, 3, 10000, 99999, 1000000, std::numeric_limits<int>::max(), 0, 2};
    for (qint64 n : counts) {
        const QString caption = n == 0 ? QStringLiteral("Update Photo")
                                       : QStringLiteral("Update ") + QString::number(n) + QStringLiteral(" Photos");
        SCOPED_TRACE(caption.toStdString());
        w.setupdatecaption(caption);
        EXPECT_EQ(b->text(), caption);
        EXPECT_TRUE(fits(b->font())) << "font " << QFontInfo(b->font()).pixelSize() << " px";
        if (fits(designed)) {
            EXPECT_EQ(b->font(), designed);
        }
    }
}

// Ctrl-clicks that take rows out of the selection: the Update button counts
// what is left, down to none.
TEST_F(PhotoListSelectionTest, CtrlClickThatDeselectsLeavesTheButtonCountingWhatIsLeft)
{
    struct Case {
        std::vector<int> selected; // before the Ctrl-click
        int clicked;
        const char *caption;
        bool enabled;
    };
    const Case cases[] = {
        {{0}, 0, "Update Photo", false},
        {{2}, 2, "Update Photo", false},
        {{0, 1}, 1, "Update 1 Photos", true},
        {{0, 1}, 0, "Update 1 Photos", true},
        {{0, 1, 2}, 1, "Update 2 Photos", true},
        {{1}, 2, "Update 2 Photos", true}, // a row added, for contrast
    };
    Window1 &w = *window;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selected) + " then " + std::to_string(c.clicked));
        click(c.selected.front());
        for (size_t i = 1; i < c.selected.size(); ++i)
            click(c.selected[i], Qt::ControlModifier);
        ASSERT_EQ(w.selectedphotocount(), int(c.selected.size()));
        click(c.clicked, Qt::ControlModifier);
        EXPECT_EQ(w.updatebutton->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(w.updatebutton->isEnabled(), c.enabled);
    }
}

TEST_F(PhotoListSelectionTest, APhotoThatHasGoneIsRemovedAndTheDisplayStays)
{
    Window1 &w = *window;
    click(0);
    ASSERT_EQ(w.thefilename->text(), QStringLiteral("a.jpg"));
    // Keeps the picture itself, so that the comparisons below notice a preview that was loaded
    // again from something else or emptied.
    const QImage shown = w.previewpicture;
    // The row is still there after the rename. The loss is noticed when the row is clicked, and
    // then the row goes.
    ASSERT_TRUE(QFile::rename(b, d.file(QStringLiteral("moved.jpg"))));
    click(1);
    EXPECT_EQ(services.dialogs->messages(), QStringList{QStringLiteral("This Photo has been moved or deleted")});
    EXPECT_EQ(w.PhotoList->rowCount(), 2);
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("2"));
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("a.jpg"));
    EXPECT_EQ(w.previewpicture, shown);

    // A listed file replaced by something that is no picture: no message,
    // the preview and details stay, the information box is enabled.
    QFile::remove(c);
    fixtures::makeTextFile(d.path(), QStringLiteral("c.jpg"));
    // With b.jpg gone, c.jpg has moved up from row 2 to row 1.
    click(1);
    // Still the one message about b.jpg. The file c.jpg exists, so it does not count as moved or
    // deleted.
    EXPECT_EQ(services.dialogs->messages().size(), 1);
    EXPECT_EQ(w.previewpicture, shown);
    EXPECT_TRUE(w.GroupBox3->isEnabled());
    EXPECT_TRUE(w.PhotoList->isEnabled());
    EXPECT_EQ(w.photolistcelltext(1), QStringLiteral("c.jpg"));
}

TEST_F(PhotoListSelectionTest, ContextMenuSelectAllAndDeSelectAll)
{
    Window1 &w = *window;
    QMenu menu;
    w.PhotoList_ConstructContextualMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Select All"));
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("DeSelect All"));

    // Previous coordinates never offered: Select All empties the fields first.
    w.gpslatitude->setText(QStringLiteral("1"));
    w.gpslongitude->setText(QStringLiteral("2"));
    // The handler goes by the text of the entry and ignores upper and lower case; further down the
    // same entry is chosen in its menu spelling.
    w.PhotoList_ContextualMenuItemSelected(QStringLiteral("select all"));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(w.selectedphotocount(), 3);
    EXPECT_EQ(w.thefilename->text(), QStringLiteral("a.jpg"));
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update 3 Photos"));
    EXPECT_TRUE(w.isclicked);
    EXPECT_FALSE(w.isselectingall);
    // c.jpg has no position and is among the selected, but with the coordinate fields emptied
    // there was nothing to offer.
    EXPECT_TRUE(services.dialogs->questions().isEmpty());

    w.PhotoList_ContextualMenuItemSelected(QStringLiteral("DeSelect All"));
    EXPECT_EQ(w.selectedphotocount(), 0);
    EXPECT_TRUE(w.gpslatitude->text().isEmpty());
    EXPECT_TRUE(w.thefilename->text().isEmpty());
    EXPECT_TRUE(w.previewpicture.isNull());
    EXPECT_TRUE(w.Pins.isEmpty());
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update Photo"));
    EXPECT_FALSE(w.updatebutton->isEnabled());
    EXPECT_FALSE(w.isselectingall);

    // A click brings the offer for a photo without position.
    click(0);
    // The click on a.jpg filled the coordinate fields, so now there are previous coordinates to
    // offer for c.jpg, and one question appears.
    click(2);
    EXPECT_EQ(services.dialogs->questions().size(), 1);

    // Select All with row 0 gone: the display fails quietly.
    QFile::remove(a);
    w.PhotoList_ContextualMenuItemSelected(QStringLiteral("Select All"));
    ASSERT_TRUE(waitForDisplay());
    EXPECT_TRUE(w.GroupBox3->isEnabled());
    EXPECT_FALSE(w.isselectingall);
    // The missing a.jpg keeps its row here and is still counted, whereas a click on a missing
    // photo removes the row.
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update 3 Photos"));

    w.clearList();
    QMenu empty;
    w.PhotoList_ConstructContextualMenu(&empty);
    EXPECT_TRUE(empty.actions().isEmpty());
}

TEST_F(PhotoListSelectionTest, RowsShowNameAndCoordinatesAndTheThumbnail)
{
    Window1 &w = *window;
    // Name, blank line, then the two coordinates. The space before the second colon is part of the
    // expected text.
    EXPECT_EQ(w.photolistcelltext(0), QStringLiteral("a.jpg\n\nLatitude: 10.25\nLongitude : 20.5"));
    EXPECT_EQ(w.photolistcelltext(2), QStringLiteral("c.jpg"));

    // Column 0 draws the thumbnail at (2, 2), half its pixel size.
    QImage cell(120, 94, QImage::Format_RGB32);
    // On a black ground, a pixel that was not painted can be told from the picture.
    cell.fill(Qt::black);
    {
        // The painter lives in its own block, so painting has ended before the pixels are read.
        QPainter p(&cell);
        EXPECT_TRUE(w.PhotoList_PaintCellBackground(p, 0, 0, cell.rect()));
        EXPECT_FALSE(w.PhotoList_PaintCellBackground(p, 0, 1, cell.rect()));
        // Row 7 does not exist in a list of three, and that has to give false and not an error.
        EXPECT_FALSE(w.PhotoList_PaintCellBackground(p, 7, 0, cell.rect()));
    }
    const QImage thumb = w.loadpicturefast(a); // 64 x 48 stored: 240 x 179
    ASSERT_EQ(thumb.size(), QSize(240, 179));
    EXPECT_NE(cell.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_NE(cell.pixel(120 - 1, 2 + 89 - 2), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel(60, 93), qRgb(0, 0, 0)); // below the 89.5-point picture

    // A deleted photo: its name alone, no thumbnail.
    QFile::remove(a);
    // The row is still listed, but the coordinates are shown only while the file is there to give
    // them.
    EXPECT_EQ(w.photolistcelltext(0), QStringLiteral("a.jpg"));
    QImage blank(120, 94, QImage::Format_RGB32);
    QPainter p(&blank);
    EXPECT_FALSE(w.PhotoList_PaintCellBackground(p, 0, 0, blank.rect()));

    // The whole list paints without trouble.
    const QPixmap grab = w.PhotoList->grab();
    EXPECT_FALSE(grab.isNull());
}
