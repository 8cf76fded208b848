// What start-up leaves for later must still come out as it would have at
// once: the overflow buttons' icons, the theme's icons, the thread pool.
#include "app/deferredicons.h"
#include "app/firstframe.h"
#include "app/symbolicons.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Brings every picture to one format, because images in different formats do not compare equal
// even when they look the same.
QImage pictureOf(const QIcon &icon, int size)
{
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The counter in the maker shows when the icon is made and how often. Asking for emptiness, a
// pixmap, painting and the sizes are four uses, through the original and a copy, and must add up
// to a single making.
TEST(DeferredIcon, MadeOnceOnFirstUseAndSharedByCopies)
{
    int made = 0;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QIcon icon = deferredIcon([&] {
        ++made;
        return QIcon(QPixmap::fromImage(red));
    });
    // Copied before the first use, so the copy can only show the right picture if it shares what
    // the original makes later.
    QIcon copy = icon;
    EXPECT_EQ(made, 0) << "made before anybody used it";
    EXPECT_FALSE(icon.isNull()); // asking whether it is empty makes it
    EXPECT_EQ(pictureOf(copy, 16), red);
    // Starts transparent, so the comparison holds only if painting covers all 16 by 16 pixels.
    QImage painted(16, 16, QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    {
        QPainter p(&painted);
        icon.paint(&p, QRect(0, 0, 16, 16));
    }
    EXPECT_EQ(painted, red);
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(made, 1);
}

// The wrapper has to pass on the emptiness of what it made; code that tests isNull() before using
// an icon would otherwise show a blank one.
TEST(DeferredIcon, AnEmptyMadeIconIsNull)
{
    QIcon icon = deferredIcon([] { return QIcon(); });
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(icon.pixmap(16).isNull());
}

TEST(DeferredIconStyle, OverflowIconsLookAsTheStylesOwn)
{
    // Two separate Fusion styles: one is asked directly for the expected picture, the other
    // through the deferring style.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    DeferredIconStyle deferred(QStyleFactory::create(QStringLiteral("Fusion")));
    for (auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon want = plain->standardIcon(which);
        const QIcon got = deferred.standardIcon(which);
        // Without this, two empty pictures would compare equal and the loop would prove nothing.
        ASSERT_FALSE(want.isNull());
        for (int size : {8, 16, 32})
            EXPECT_EQ(pictureOf(got, size), pictureOf(want, size)) << which << " at " << size;
    }
    // Right to left, as the toolbar asks for it.
    QWidget rtl;
    // The direction reaches the deferring style through the widget and the plain style through the
    // option. Both ways have to lead to the same arrow.
    rtl.setLayoutDirection(Qt::RightToLeft);
    QStyleOption opt;
    opt.direction = Qt::RightToLeft;
    EXPECT_EQ(pictureOf(deferred.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &rtl), 16),
              pictureOf(plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &opt), 16));
    // Every other icon is the style's own.
    EXPECT_EQ(pictureOf(deferred.standardIcon(QStyle::SP_DialogOkButton), 16),
              pictureOf(plain->standardIcon(QStyle::SP_DialogOkButton), 16));
}

// The application's style is shared by the whole process and is not put back here, so tests that
// run later in the same process get the deferring style.
TEST(DeferredIconStyle, InstalledOverTheCurrentStyleKeepsItsName)
{
    QStyle *before = QApplication::style();
    // Taken before the install, because the old style object is then handed over and should not be
    // used through this pointer again.
    const QString name = before->name();
    installDeferredIconStyle();
    auto *now = dynamic_cast<DeferredIconStyle *>(QApplication::style());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->baseStyle()->name(), name);
    installDeferredIconStyle(); // a second call changes nothing
    EXPECT_EQ(QApplication::style(), now);

    // A menu bar and a toolbar built under it still show the overflow arrow
    // when the window is too narrow for them.
    QMainWindow window;
    auto *bar = window.addToolBar(QStringLiteral("tools"));
    // Twelve actions cannot fit in a window 120 pixels wide, so the toolbar has to show its
    // overflow button.
    for (int i = 0; i < 12; ++i)
        bar->addAction(QStringLiteral("Action %1").arg(i));
    window.resize(120, 200);
    window.show();
    QApplication::processEvents();
    QToolButton *extension = nullptr;
    // The toolbar's actions have tool buttons as well, so the overflow button is told apart by the
    // object name Qt gives it.
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->objectName() == QLatin1String("qt_toolbar_ext_button"))
            extension = b;
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->isVisible());
    // Asking for a pixmap forces the deferred icon to be made, which shows that it works in a real
    // toolbar too.
    EXPECT_FALSE(extension->icon().pixmap(16).isNull());
}

// A theme with one icon, "image-x-generic", the first theme name of the
// "photo" symbol.
class ThemeScope {
public:
    // The old paths and name are saved in the initialisers, before the body changes them. The
    // files are complete before the theme is selected, since Qt reads index.theme when it loads a
    // theme.
    ThemeScope()
        : m_paths(QIcon::themeSearchPaths())
        , m_name(QIcon::themeName())
    {
        const QString theme = m_dir.path() + QStringLiteral("/tavelintest");
        // The folder has to match the Directories entry of index.theme, or the icon would not be
        // found.
        QDir().mkpath(theme + QStringLiteral("/16x16/mimetypes"));
        QFile index(theme + QStringLiteral("/index.theme"));
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=tavelintest\nDirectories=16x16/mimetypes\n\n"
                    "[16x16/mimetypes]\nSize=16\nType=Fixed\n");
        index.close();
        QImage green(16, 16, QImage::Format_ARGB32);
        green.fill(Qt::green);
        green.save(theme + QStringLiteral("/16x16/mimetypes/image-x-generic.png"));
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("tavelintest"));
    }
    // Puts the process-wide theme settings back. This runs before m_dir is destroyed, so the theme
    // in use never points at a deleted folder.
    ~ThemeScope()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }

private:
    TestDir m_dir;
    QStringList m_paths;
    QString m_name;
};

TEST(ThemeLookups, RunAtOnceUnlessHeld)
{
    ThemeScope theme;
    QObject context;
    QList<QString> got;
    // The icon's name tells the two sources apart: an icon from the theme carries its theme name,
    // a drawn one has an empty name. A single entry in the list also shows that no drawing was set
    // first.
    symbolicons::apply(&context, QStringLiteral("photo"), 15, [&](const QIcon &icon) { got << icon.name(); });
    EXPECT_EQ(got, QList<QString>{QStringLiteral("image-x-generic")});
    got.clear();
    // A symbol the theme lacks gets the drawing.
    symbolicons::apply(&context, QStringLiteral("document"), 15, [&](const QIcon &icon) {
        got << icon.name();
        EXPECT_FALSE(icon.isNull());
    });
    EXPECT_EQ(got, QList<QString>{QString()});
}

// Follows three requests made while lookups are held: one the theme can answer, one it cannot, and
// one whose object is deleted before the release. Each gets the drawing at once; only the first is
// set a second time.
TEST(ThemeLookups, HeldOnesShowTheDrawingFirstAndTheThemesIconOnRelease)
{
    ThemeScope theme;
    auto context = std::make_unique<QObject>();
    QObject gone;
    auto *goneToo = new QObject;
    QList<QString> photo, document, dropped;
    symbolicons::holdThemeLookups();
    symbolicons::apply(context.get(), QStringLiteral("photo"), 15, [&](const QIcon &icon) {
        EXPECT_FALSE(icon.isNull());
        photo << icon.name();
    });
    symbolicons::apply(context.get(), QStringLiteral("document"), 15,
                       [&](const QIcon &icon) { document << icon.name(); });
    symbolicons::apply(goneToo, QStringLiteral("photo"), 15, [&](const QIcon &icon) { dropped << icon.name(); });
    EXPECT_EQ(photo, QList<QString>{QString()}) << "the drawing, at once";
    EXPECT_EQ(document, QList<QString>{QString()});
    // Deleted while its lookup is still waiting, so the release must notice that the object is
    // gone.
    delete goneToo;

    symbolicons::releaseThemeLookups();
    EXPECT_EQ(photo.size(), 1) << "released on a later turn of the event loop";
    QElapsedTimer t;
    t.start();
    // Waits for the one request that is due a second icon, for two seconds at most. The other two
    // lists are checked afterwards, when a wrong second entry has had its chance to arrive.
    while (photo.size() < 2 && t.elapsed() < 2000)
        QApplication::processEvents();
    EXPECT_EQ(photo, (QList<QString>{QString(), QStringLiteral("image-x-generic")}));
    EXPECT_EQ(document.size(), 1) << "the theme has no icon for it: the drawing stays";
    EXPECT_EQ(dropped.size(), 1) << "its object is gone: nothing more is set";

    // Released: lookups run at once again.
    photo.clear();
    symbolicons::apply(context.get(), QStringLiteral("photo"), 15, [&](const QIcon &icon) { photo << icon.name(); });
    EXPECT_EQ(photo, QList<QString>{QStringLiteral("image-x-generic")});
}

TEST(DrawnSymbols, MadeAheadTheyAreTheOnesDrawnOnDemand)
{
    // Takes each drawing at two pixel ratios: size 25 gives images 25 and 50 pixels wide.
    auto pictures = [](const QIcon &icon) {
        QList<QImage> images;
        for (qreal dpr : {1.0, 2.0})
            images << icon.pixmap(QSize(25, 25), dpr).toImage();
        return images;
    };
    // Taken before anything is made ahead, so it is a true picture of drawing on demand to compare
    // with later.
    const QList<QImage> onDemand = pictures(symbolicons::drawn(QStringLiteral("arrow.up.document"), 25));
    const QList<QImage> circle = pictures(symbolicons::drawn(QStringLiteral("document"), 25));
    ASSERT_EQ(onDemand.size(), 2);
    EXPECT_EQ(onDemand[1].width(), 50);
    // The unknown symbol is included to show that it does not disturb the others; asked for later,
    // it still gives a null icon.
    symbolicons::drawMeanwhile({{QStringLiteral("arrow.up.document"), 25}, {QStringLiteral("no.such.symbol"), 25}});
    EXPECT_EQ(pictures(symbolicons::drawn(QStringLiteral("arrow.up.document"), 25)), onDemand);
    // Two different symbols must differ, or the equality above would hold for any drawing.
    EXPECT_NE(onDemand, circle);
    EXPECT_TRUE(symbolicons::drawn(QStringLiteral("no.such.symbol"), 25).isNull());

    // Under another palette the drawing takes its colour, not the one made ahead.
    const QPalette before = QApplication::palette();
    QPalette red = before;
    red.setColor(QPalette::ButtonText, Qt::red);
    QApplication::setPalette(red);
    const QImage inRed = symbolicons::drawn(QStringLiteral("arrow.up.document"), 25).pixmap(25).toImage();
    // The palette is put back before the checks, so a failed one cannot leave the application red
    // for later tests.
    QApplication::setPalette(before);
    EXPECT_NE(inRed, onDemand[0]);
    bool sawRed = false;
    // Edge pixels may be blended with the background, so the search is for at least one fully
    // opaque pixel with red at 255 and green at 0.
    for (int y = 0; y < inRed.height(); ++y)
        for (int x = 0; x < inRed.width(); ++x)
            if (const QColor c = inRed.pixelColor(x, y); c.alpha() == 255 && c.red() == 255 && c.green() == 0)
                sawRed = true;
    EXPECT_TRUE(sawRed);
}

TEST(FirstFrame, TheThreadPoolGetsItsSizeBackOnceTheWindowIsOnScreen)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // With a pool of one thread, the reduced size and the restored size would be the same and the
    // test could not tell them apart.
    ASSERT_GT(threads, 1) << "needs a machine with more than one processor";
    QMainWindow window;
    window.setCentralWidget(new QPushButton(QStringLiteral("Paint me")));
    // Called before show(), so the limit of one thread is already in place for the first painting.
    paintFirstFrameOnOneThread(&window);
    EXPECT_EQ(pool->maxThreadCount(), 1);
    window.show();
    QElapsedTimer t;
    t.start();
    while (pool->maxThreadCount() == 1 && t.elapsed() < 5000)
        QApplication::processEvents();
    // The loop ends when the pool grows again, and by then the window must be on screen: the size
    // may not come back earlier.
    EXPECT_TRUE(window.windowHandle()->isExposed());
    EXPECT_EQ(pool->maxThreadCount(), threads);
}

} // namespace
