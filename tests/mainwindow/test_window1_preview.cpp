#include "engine/window/photolistfixture.h"

#include <QLabel>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <cmath>

namespace {

// JPEG compression and scaling shift the colours a little, so pure white would be too strict.
// Above 200 in all three channels is enough.
bool whiteish(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}

} // namespace

// List thumbnails: the box by orientation, the other side by the stored
// proportions, turned upright afterwards. Small sources with the same
// proportions give the same 144-pixel thumbnails as camera-sized ones.
TEST_F(PhotoListTest, ListThumbnailSizesByOrientationAndProportions)
{
    Window1 &w = makeWindow();
    TestDir d;
    struct Case {
        QSize stored;
        int orientation;
        QSize expected;
    };
    const Case cases[] = {
        {{400, 300}, 0, {240, 179}},  // 4000 x 3000
        {{300, 400}, 0, {134, 180}},  // 3000 x 4000
        {{600, 400}, 1, {240, 160}},  // 6000 x 4000
        {{640, 360}, 0, {240, 134}},  // 1920 x 1080
        {{200, 200}, 0, {180, 180}},
        {{400, 300}, 6, {134, 180}},  // a phone's 4032 x 3024, turned
        {{200, 200}, 6, {240, 240}},
        {{200, 200}, 8, {240, 240}},
        {{400, 300}, 3, {180, 134}},  // half a turn: the portrait box
        {{400, 300}, 2, {180, 134}},  // mirrored: shown as stored
        {{400, 300}, 9, {180, 134}},  // no orientation of the table: not 1, and not turned
        {{400, 300}, 65535, {180, 134}},
    };
    int n = 0;
    for (const Case &c : cases) {
        fixtures::PhotoSpec spec;
        spec.size = c.stored;
        spec.orientation = c.orientation;
        const QString path = fixtures::makePhoto(d.path(), QStringLiteral("t%1.jpg").arg(n++), spec);
        const QImage thumb = w.loadpicturefast(path);
        SCOPED_TRACE(n);
        ASSERT_EQ(thumb.size(), c.expected);
        // The white block marks the stored top-left corner.
        const QRgb tl = thumb.pixel(3, 3), tr = thumb.pixel(thumb.width() - 4, 3),
                   br = thumb.pixel(thumb.width() - 4, thumb.height() - 4);
        switch (c.orientation) {
        case 6: EXPECT_TRUE(whiteish(tr)); EXPECT_FALSE(whiteish(tl)); break;
        case 3: EXPECT_TRUE(whiteish(br)); EXPECT_FALSE(whiteish(tl)); break;
        case 8: EXPECT_FALSE(whiteish(tl)); EXPECT_FALSE(whiteish(tr)); break;
        default: EXPECT_TRUE(whiteish(tl)); break;
        }
    }
    // A stored 0 is no 1 either; no orientation at all is.
    fixtures::PhotoSpec plain;
    plain.size = QSize(400, 300);
    const QString zero = fixtures::makePhoto(d.path(), QStringLiteral("zero.jpg"), plain);
    ASSERT_TRUE(fixtures::exiftool(zero, {QStringLiteral("-Orientation#=0")}));
    EXPECT_EQ(w.loadpicturefast(zero).size(), QSize(180, 134));
    EXPECT_EQ(w.loadpicturefast(fixtures::makePhoto(d.path(), QStringLiteral("none.jpg"), plain)).size(),
              QSize(240, 179));

    // The stored 160-pixel EXIF thumbnail is the source when there is one.
    fixtures::PhotoSpec withThumb;
    withThumb.size = QSize(1600, 1200);
    withThumb.exifThumbnail = true;
    EXPECT_EQ(w.loadpicturefast(fixtures::makePhoto(d.path(), QStringLiteral("e.jpg"), withThumb)).size(),
              QSize(240, 179));
}

TEST_F(PhotoListTest, ThumbnailsFollowAFileThatChangesOrGoes)
{
    Window1 &w = makeWindow();
    TestDir d;
    fixtures::PhotoSpec wide;
    wide.size = QSize(400, 300);
    const QString path = fixtures::makePhoto(d.path(), QStringLiteral("x.jpg"), wide);
    ASSERT_EQ(w.loadpicturefast(path).size(), QSize(240, 179));
    fixtures::PhotoSpec tall;
    tall.size = QSize(300, 400);
    QFile::remove(path);
    // The new photo has the same path but upright proportions. A thumbnail remembered by path
    // alone would still be 240 x 179.
    fixtures::makePhoto(d.path(), QStringLiteral("x.jpg"), tall);
    EXPECT_EQ(w.loadpicturefast(path).size(), QSize(134, 180));
    QFile::remove(path);
    EXPECT_TRUE(w.loadpicturefast(path).isNull());
    fixtures::makeTextFile(d.path(), QStringLiteral("x.jpg"));
    // The path exists again, but what it holds is no picture. Both loaders have to return an empty
    // image and not an earlier one.
    EXPECT_TRUE(w.loadpicturefast(path).isNull());
    EXPECT_TRUE(w.loadpicturepreview(path).isNull());
}

TEST_F(PhotoListTest, PreviewTakesTheFullImageOrABoundedThumbnail)
{
    // The window has to be open and laid out, because the limit below is taken from the real width
    // of the view.
    Window1 &w = openWindow();
    TestDir d;
    const int bound = 2 * w.imagepreview->width();
    struct Case {
        const char *name;
        fixtures::Format format;
        QSize stored;
        int orientation;
        QSize expected;
    };
    // JPEG and HEIC come back in full size, whatever the spelling of the ending; PNG and TIFF are
    // limited to bound, and small ones are not enlarged. Orientation 6 swaps the sides, 800 x 600
    // to 600 x 800, while the mirrored 5 keeps them.
    const Case cases[] = {
        {"big.jpg", fixtures::Format::Jpeg, {2400, 1600}, 0, {2400, 1600}},
        {"odd.jPe", fixtures::Format::Jpeg, {1200, 800}, 0, {1200, 800}},
        {"JFIF.JFIF", fixtures::Format::Jpeg, {1200, 800}, 0, {1200, 800}},
        {"phone.JPG", fixtures::Format::Jpeg, {800, 600}, 6, {600, 800}},
        {"mirror.jpeg", fixtures::Format::Jpeg, {800, 600}, 5, {800, 600}},
        {"small.jpg", fixtures::Format::Jpeg, {300, 200}, 0, {300, 200}},
        {"photo.heic", fixtures::Format::Heic, {1400, 700}, 0, {1400, 700}},
        {"wide.png", fixtures::Format::Png, {2400, 1200}, 0, {bound, bound / 2}},
        {"small.png", fixtures::Format::Png, {300, 200}, 0, {300, 200}},
        {"wide.tif", fixtures::Format::Tiff, {2400, 1200}, 0, {bound, bound / 2}},
    };
    for (const Case &c : cases) {
        fixtures::PhotoSpec spec;
        spec.format = c.format;
        spec.size = c.stored;
        spec.orientation = c.orientation;
        const QString path = fixtures::makePhoto(d.path(), QString::fromLatin1(c.name), spec);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w.loadpicturepreview(path).size(), c.expected);
    }

    // Shown shrunk into the view with its proportions, small ones at their size.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(d.file(QStringLiteral("big.jpg"))),
                  QUrl::fromLocalFile(d.file(QStringLiteral("small.jpg")))});
    w.PhotoList_DropObject(&data);
    w.Dopreviewrow(0);
    const QSize view = w.imagepreview->contentsRect().size();
    const QSize shown = w.imagepreview->pixmap().size();
    // The loaded picture stays in full size; only the pixmap made from it is shrunk.
    EXPECT_EQ(w.previewpicture.size(), QSize(2400, 1600));
    EXPECT_TRUE(shown.width() == view.width() || shown.height() == view.height());
    EXPECT_LE(shown.width(), view.width());
    // 2400 / 1600 is 1.5. The tolerance allows for sides rounded to whole pixels.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 1.5, 0.02);
    w.Dopreviewrow(1);
    EXPECT_EQ(w.imagepreview->pixmap().size(), QSize(300, 200));
    // The list has two rows, so row 9 is an error that reaches the caller. The picture of row 1
    // must still be there afterwards.
    EXPECT_ANY_THROW(w.Dopreviewrow(9));
    EXPECT_EQ(w.imagepreview->pixmap().size(), QSize(300, 200));
}

namespace {

// A click on a row: it shows that photo, its preview through the event loop.
void clickRow(Window1 &w, int row)
{
    QWidget *vp = w.PhotoList->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, w.PhotoList->visualRect(w.PhotoList->model()->index(row, 1)).center());
}

// The size a label shows its pixmap at, in points.
QSize shownSize(const QLabel *label)
{
    return label->pixmap().deviceIndependentSize().toSize();
}

// Shown shrunk into the box with its proportions: it meets two sides and
// fits in the box.
void expectFitted(QSize shown, QSize box, double aspect)
{
    EXPECT_TRUE(std::abs(shown.width() - box.width()) <= 1 || std::abs(shown.height() - box.height()) <= 1)
        << shown.width() << "x" << shown.height() << " in " << box.width() << "x" << box.height();
    EXPECT_LE(shown.width(), box.width());
    EXPECT_LE(shown.height(), box.height());
    EXPECT_NEAR(double(shown.width()) / shown.height(), aspect, 0.02);
}

} // namespace

// A new size of the window fits the photo shown into the preview again; the
// preview never goes blank.
TEST_F(PhotoListTest, PreviewStaysThroughAResize)
{
    Window1 &w = openWindow();
    TestDir d;
    fixtures::PhotoSpec spec;
    spec.size = QSize(2400, 1600);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fixtures::makePhoto(d.path(), QStringLiteral("Fjällsjön 🏔.jpg"), spec))});
    w.PhotoList_DropObject(&data);
    clickRow(w, 0);
    ASSERT_TRUE(waitForDisplay());
    ASSERT_FALSE(w.imagepreview->pixmap().isNull());
    QSize previous = w.imagepreview->contentsRect().size();
    for (const QSize grow : {QSize(240, 160), QSize(-240, -160)}) {
        w.resize(w.size() + grow);
        QCoreApplication::processEvents();
        const QSize box = w.imagepreview->contentsRect().size();
        ASSERT_NE(box, previous); // the view changed with the window
        previous = box;
        EXPECT_EQ(w.previewpicture.size(), QSize(2400, 1600));
        ASSERT_FALSE(w.imagepreview->pixmap().isNull());
        expectFitted(shownSize(w.imagepreview), box, 1.5);
    }
}

// On a screen of two pixels per point the preview is drawn in the screen's
// pixels: a large photo fills the view with twice as many pixels as it has
// points, one between the view's points and its pixels is not enlarged,
// and a small one keeps its own size in points. (Registered with
// QT_SCALE_FACTOR=2.)
TEST_F(PhotoListTest, PreviewAtTwoPixelsPerPoint)
{
    Window1 &w = openWindow();
    ASSERT_EQ(w.imagepreview->devicePixelRatioF(), 2.0) << "runs on a screen of two pixels per point";
    TestDir d;
    const QSize box = w.imagepreview->contentsRect().size();
    struct Case {
        const char *name;
        QSize stored;
    };
    const Case cases[] = {
        {"big.jpg", {2400, 1600}},
        {"middle.jpg", {box.width() * 3 / 2, box.width()}}, // 3:2, wider than the view, narrower than its pixels
        {"small.jpg", {300, 200}},
    };
    QMimeData data;
    QList<QUrl> urls;
    for (const Case &c : cases) {
        fixtures::PhotoSpec spec;
        spec.size = c.stored;
        urls << QUrl::fromLocalFile(fixtures::makePhoto(d.path(), QString::fromLatin1(c.name), spec));
    }
    data.setUrls(urls);
    w.PhotoList_DropObject(&data);

    const auto check = [&] {
        const QPixmap big = w.imagepreview->pixmap();
        EXPECT_EQ(big.devicePixelRatio(), 2.0);
        expectFitted(big.size(), box * 2, 1.5); // in pixels: twice the view
        expectFitted(shownSize(w.imagepreview), box, 1.5);
    };
    clickRow(w, 0);
    ASSERT_TRUE(waitForDisplay());
    check();
    w.Dopreviewrow(0);
    check();

    w.Dopreviewrow(1);
    EXPECT_EQ(w.imagepreview->pixmap().size(), cases[1].stored); // all its pixels, none made up
    expectFitted(shownSize(w.imagepreview), box, 1.5);

    clickRow(w, 2);
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(w.imagepreview->pixmap().size(), QSize(300, 200));
    EXPECT_EQ(shownSize(w.imagepreview), QSize(300, 200));
}
