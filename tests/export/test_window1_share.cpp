/*
 * Presses the share button and checks what it hands over: the text on the clipboard, the items
 * given to the picker, the message and the position of the maps. The text comes from the window's
 * fields and the picture from the current preview, so the tests fill these directly and mostly use
 * rows whose files do not exist. A press needs both a row and a preview picture. The clipboard is
 * shared by all tests of the process, so those that expect it unchanged or emptied put a known
 * text there first.
 */
#include "exportwindowfixture.h"

#include "export/core/sharetext.h"
#include "platform/mapview/mapview.h"
#include "platform/share/sharepicker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace {
const QString kSharedMessage =
    QStringLiteral("The Notes has been Saved to the Clipboard. You can paste it into the text");

QImage previewPicture()
{
    // One opaque colour at a small, uneven size, so a swapped width and height or a changed pixel
    // can be told apart.
    QImage pm(40, 30, QImage::Format_RGB32);
    pm.fill(QColor(10, 200, 30));
    return pm;
}
} // namespace

// Adds nothing to the fixture; it gives the share tests a suite name of their own.
class ShareTest : public ExportWindowTest {};

TEST_F(ShareTest, NothingHappensWithoutRowsOrWithoutAPreview)
{
    Window1 &w = openExportWindow();
    QGuiApplication::clipboard()->setText("before");
    w.picnote->setPlainText("notes");

    w.setpreviewpicture(previewPicture()); // a picture, but no rows
    w.sharebutton->click();
    // An empty image takes the preview away again, so the second press has a row but no picture.
    w.setpreviewpicture(QImage());
    addRow(w, dir.file("a.jpg"));
    w.sharebutton->click(); // rows, but no picture

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(services.dialogs->calls.isEmpty());
    EXPECT_EQ(w.shares, nullptr);
    EXPECT_EQ(w.picker, nullptr);
}

TEST_F(ShareTest, PressPutsTheTextOnTheClipboardAndOpensThePicker)
{
    Window1 &w = openExportWindow();
    // The file is not created: the button needs a row in the list, and the picture is set directly
    // below.
    addRow(w, dir.file("a.jpg"));
    w.setpreviewpicture(previewPicture());
    tavelin::ShareFields f;
    // Double blanks, a line end and quotes have to arrive unchanged; the share text is not quoted
    // like the CSV file.
    f.notes = "Evening  light,\n\"golden\"";
    f.datetaken = "Monday, 5 January 2026 09:07:03";
    f.latitude = "48.85826";
    f.longitude = "2.294499";
    f.place = "Tour Eiffel";
    f.address = "5 Avenue Anatole France\nParis";
    f.country = "France";
    w.picnote->setPlainText(f.notes);
    w.DateTakenOn->setText(f.datetaken);
    w.gpslatitude->setText(f.latitude);
    w.gpslongitude->setText(f.longitude);
    w.gpsplace->setText(f.place);
    w.gpsaddress->setPlainText(f.address);
    w.gpscountry->setText(f.country);

    w.sharebutton->click();

    // Built from the same values that were put into the window, so the test shows that each field
    // is read from its own widget. The layout of the text is not checked here.
    const QString text = tavelin::BuildShareText(f);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(services.dialogs->messages(), QStringList{kSharedMessage});
    ASSERT_NE(w.shares, nullptr);
    EXPECT_EQ(w.shares->text, text);
    EXPECT_EQ(w.shares->image.size(), QSize(40, 30));
    EXPECT_EQ(w.shares->image.pixelColor(5, 5), QColor(10, 200, 30));
    ASSERT_NE(w.picker, nullptr);
    EXPECT_EQ(w.picker->items().text, text);
    EXPECT_EQ(w.picker->items().image, w.shares->image);
    ASSERT_NE(w.picker->menu(), nullptr);
    EXPECT_TRUE(w.picker->menu()->isVisible());

    // A second press makes new items and a new picker.
    QPointer<tavelin::SharePicker> first = w.picker;
    const auto firstItems = w.shares;
    w.gpscountry->setText("Frankreich");
    w.sharebutton->click();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(w.shares, firstItems);
    EXPECT_TRUE(w.picker->items().text.contains("Country : Frankreich"));
    EXPECT_EQ(services.dialogs->messages().size(), 2);
}

// The picture shared is the photo's preview picture at its own size, not the
// shrunk copy the preview view draws.
TEST_F(ShareTest, SharesThePreviewPictureAtItsOwnSize)
{
    fixtures::PhotoSpec spec;
    spec.size = QSize(4000, 3000);
    const QString path = photo(QStringLiteral("big.jpg"), spec);
    Window1 &w = openExportWindow();
    addRow(w, path);
    w.Dopreviewrow(0);
    // Makes the size check below meaningful: were the view to hold the full picture, sharing the
    // view's copy would pass too.
    ASSERT_LT(w.imagepreview->pixmap().width(), 1000); // the view shows it shrunk
    w.sharebutton->click();
    ASSERT_NE(w.picker, nullptr);
    EXPECT_EQ(w.picker->items().image.size(), QSize(4000, 3000));
    EXPECT_TRUE(w.picker->items().image == w.loadpicturepreview(path));
}

TEST_F(ShareTest, EmptyFieldsStillShareThePicture)
{
    Window1 &w = openExportWindow();
    addRow(w, dir.file("a.jpg"));
    w.setpreviewpicture(previewPicture());
    QGuiApplication::clipboard()->setText("before");
    w.sharebutton->click();
    // The empty text replaces "before": with all fields empty the clipboard is still written, and
    // no captions are left without values.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_EQ(services.dialogs->messages(), QStringList{kSharedMessage});
    ASSERT_NE(w.picker, nullptr);
    EXPECT_TRUE(w.picker->items().text.isEmpty());
    EXPECT_FALSE(w.picker->items().image.isNull());
}

// The maps move to the pin only when both coordinates are filled.
TEST_F(ShareTest, CentresTheMapsOnlyWithBothCoordinates)
{
    Window1 &w = openExportWindow();
    ASSERT_NE(w.mapview, nullptr);
    addRow(w, dir.file("a.jpg"));
    w.setpreviewpicture(previewPicture());
    // The pin stands where the third case expects the centre.
    w.addthepin(45.5, 7.25, w.mapview, w.bigmapview);
    struct Case {
        const char *lat;
        const char *lon;
        bool centres;
    };
    // A coordinate of blanks counts as missing, just like an empty one. The first two cases leave
    // out one side each.
    for (const Case &c : {Case{"45.5", " ", false}, Case{"", "7.25", false}, Case{"45.5", "7.25", true}}) {
        SCOPED_TRACE(std::string(c.lat) + "/" + c.lon);
        // Moves the maps away from the pin before each press, so a centre left by an earlier case
        // cannot pass for a new one.
        w.centerbothmaps(-10, -20);
        w.gpslatitude->setText(c.lat);
        w.gpslongitude->setText(c.lon);
        w.sharebutton->click();
        const tavelin::Coordinate at = w.mapview->centerCoordinate();
        if (c.centres) {
            EXPECT_NEAR(at.latitude, 45.5, 1e-6);
            EXPECT_NEAR(at.longitude, 7.25, 1e-6);
        } else {
            EXPECT_NEAR(at.latitude, -10, 1e-6);
            EXPECT_NEAR(at.longitude, -20, 1e-6);
        }
    }
    // All three presses shared the photo; a missing coordinate holds back the move of the maps and
    // nothing else.
    EXPECT_EQ(services.dialogs->messages().size(), 3);
}

TEST_F(ShareTest, PickerOpensNextToTheButton)
{
    Window1 &w = openExportWindow();
    addRow(w, dir.file("a.jpg"));
    w.setpreviewpicture(previewPicture());
    // Put the button near the screen's top left, so that the menu fits there.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint buttonAt = w.sharebutton->mapToGlobal(QPoint(0, 0));
    // Shifts the window by the distance from the button to its wanted place. With the screen
    // starting at 0,0 and the button at 300,200, the shift is -280,-180.
    w.move(w.pos() + (screen.topLeft() + QPoint(20, 20) - buttonAt));
    QCoreApplication::processEvents();
    w.sharebutton->click();
    ASSERT_NE(w.picker, nullptr);
    const QRect b = w.sharebutton->rect();
    // 22 to the right of the button's left edge and 15 below its bottom: for a button 30 high this
    // is the point 22,45 in its own coordinates. It is worked out after the move, as it is a
    // screen position.
    const QPoint expected = w.sharebutton->mapToGlobal(QPoint(b.x() + 22, b.y() + 15 + b.height()));
    EXPECT_EQ(w.picker->menu()->pos(), expected);
}

TEST_F(ShareTest, ShareButtonHasItsSymbolLeftOfTheCaption)
{
    Window1 &w = openExportWindow();
    EXPECT_FALSE(w.sharebutton->icon().isNull());
    EXPECT_EQ(w.sharebutton->iconSize(), QSize(15, 15));
    EXPECT_EQ(w.sharebutton->text(), QStringLiteral("Share Photo"));
    // The button draws its icon at the start of the layout direction, so left to right puts it
    // before the caption.
    EXPECT_EQ(w.sharebutton->layoutDirection(), Qt::LeftToRight);
}
