// The main window on screens of different sizes (support/screens.json): on a
// desk-sized screen it opens at its designed size; on a smaller one it fits
// the free area and its content scrolls, laid out as designed; either way
// its frame stands in the middle of the free area.
#include "app/mainmenubar.h"
#include "mainwindow/segmentedbutton.h"
#include "window1fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace {

std::string str(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QScreen *screenNamed(const char *name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == QLatin1String(name))
            return s;
    return nullptr;
}

} // namespace

class ScreenTest : public Window1Test {
protected:
    // The window as the program opens it, with its menu bar, on that screen.
    Window1 &openOn(const char *screenName)
    {
        QScreen *s = screenNamed(screenName);
        EXPECT_NE(s, nullptr) << screenName;
        Window1 &w = makeWindow();
        w.setMenuBar(MainMenuBar::instance());
        if (s && s != QGuiApplication::primaryScreen()) // the main screen is where it opens by itself
            w.move(s->geometry().topLeft() + QPoint(10, 10));
        w.show();
        QCoreApplication::processEvents();
        return w;
    }

    static QScrollArea *scrollOf(Window1 &w) { return w.findChild<QScrollArea *>(QStringLiteral("Window1Scroll")); }

    // Every control's place in the content area, by name.
    static QMap<QString, QRect> layoutOf(Window1 &w)
    {
        QMap<QString, QRect> out;
        for (QWidget *c : w.contentArea()->findChildren<QWidget *>())
            if (!c->objectName().isEmpty() && w.layoutRect(c).isValid())
                out.insert(c->objectName(), w.layoutRect(c));
        return out;
    }
};

// A laptop's 1366 x 768 and a desktop scaled to twice its size (960 x 600
// logical pixels): the window fits the free area, the content keeps its
// designed layout and scrolls, and the keyboard brings every control it
// reaches into view.
TEST_F(ScreenTest, OnASmallScreenTheWindowFitsAndItsContentScrolls)
{
    // The layout on a desk-sized screen, at the content's smallest size.
    QMap<QString, QRect> designed;
    {
        Window1 &big = openOn("desk");
        setContentHeight(big, Window1::kMinHeight, Window1::kMinWidth);
        ASSERT_EQ(big.contentSize(), QSize(Window1::kMinWidth, Window1::kMinHeight));
        designed = layoutOf(big);
        window.reset();
    }
    ASSERT_GT(designed.size(), 50);

    for (const char *name : {"laptop", "scaled"}) {
        SCOPED_TRACE(name);
        Window1 &w = openOn(name);
        const QRect avail = screenNamed(name)->availableGeometry();
        EXPECT_TRUE(avail.contains(w.frameGeometry())) << str(w.frameGeometry()) << " on " << str(avail);

        QScrollArea *scroll = scrollOf(w);
        ASSERT_NE(scroll, nullptr);
        QWidget *viewport = scroll->viewport();
        EXPECT_EQ(w.contentSize(), QSize(Window1::kMinWidth, Window1::kMinHeight));
        EXPECT_EQ(layoutOf(w), designed);
        // All of the content can be scrolled to.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), w.contentSize().width() - viewport->width());
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), w.contentSize().height() - viewport->height());
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

        // Tab through the window: each control that takes the focus is in view.
        w.activateWindow();
        w.searchaddress2->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        for (int i = 0; i < 80; ++i) {
            QWidget *f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            if (w.contentArea()->isAncestorOf(f)) {
                reached.insert(f);
                const QRect at(f->mapTo(viewport, QPoint(0, 0)), f->size());
                EXPECT_TRUE(viewport->rect().contains(at))
                    << f->objectName().toStdString() << " at " << str(at) << " in " << str(viewport->rect());
            }
            QTest::keyClick(f, Qt::Key_Tab);
        }
        const QList<QWidget *> wanted = {w.searchaddress2, w.pbSearch,   w.gpscountry,
                                         w.addpin,         w.centermap,  w.sharebutton,
                                         w.applycoord,     w.changefiledatetoexif, w.maptype->segment(0)};
        for (QWidget *c : wanted)
            EXPECT_TRUE(reached.contains(c)) << c->objectName().toStdString();

        // What takes no focus is in view once scrolled to.
        const QList<QWidget *> unfocused = {w.status, w.updatebutton, w.Label6};
        for (QWidget *c : unfocused) {
            scroll->ensureWidgetVisible(c, 0, 0);
            const QRect at(c->mapTo(viewport, QPoint(0, 0)), c->size());
            EXPECT_TRUE(viewport->rect().contains(at)) << c->objectName().toStdString() << " at " << str(at);
        }
        window.reset();
    }
}

// On a screen with room for it nothing changes: the designed size, no scroll
// bars, and the window cannot be made smaller than its content's minimum.
TEST_F(ScreenTest, OnALargeScreenTheWindowKeepsItsDesignedSize)
{
    for (const char *name : {"desk", "mid"}) {
        SCOPED_TRACE(name);
        Window1 &w = openOn(name);
        EXPECT_EQ(w.contentSize(), QSize(Window1::kWidth, Window1::kHeight));
        QScrollArea *scroll = scrollOf(w);
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        w.resize(400, 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.contentSize(), QSize(Window1::kMinWidth, Window1::kMinHeight));
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        window.reset();
    }
}

// The frame, with the menu bar and the toolbar the window carries, stands in
// the middle of the screen's free area; a window that fills it fills it.
TEST_F(ScreenTest, TheFrameIsCentredOnTheFreeArea)
{
    for (const char *name : {"desk", "mid", "laptop", "scaled"}) {
        SCOPED_TRACE(name);
        Window1 &w = openOn(name);
        const QRect avail = screenNamed(name)->availableGeometry();
        const QRect frame = w.frameGeometry();
        const int left = frame.left() - avail.left(), right = avail.right() - frame.right();
        const int top = frame.top() - avail.top(), bottom = avail.bottom() - frame.bottom();
        EXPECT_GE(std::min({left, right, top, bottom}), 0) << str(frame) << " on " << str(avail);
        EXPECT_LE(std::abs(left - right), 1) << "left " << left << ", right " << right;
        EXPECT_LE(std::abs(top - bottom), 1) << "top " << top << ", bottom " << bottom;
        EXPECT_NE(w.windowHandle()->frameMargins(), QMargins()); // the frame counts, not just the content
        window.reset();
    }
}

// Scrolled on a small screen under a dark desktop palette, the content
// still stands on the window's own background.
TEST_F(ScreenTest, ScrolledContentKeepsTheWindowBackgroundUnderADarkPalette)
{
    DarkPaletteScope dark;
    Window1 &w = openOn("scaled");
    QScrollArea *scroll = scrollOf(w);
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    // A point of the content between the left panel and the preview, where no control stands.
    const QPoint gap = w.contentArea()->mapTo(&w, QPoint(406, 500));
    ASSERT_TRUE(scroll->viewport()->rect().contains(scroll->viewport()->mapFrom(&w, gap)));
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(int(gap.x() * dpr), int(gap.y() * dpr))), QColor(0x35, 0x35, 0x35));
}

// Moved onto a smaller screen, the window fits that one; back on the large
// screen it takes its designed minimum again and nothing scrolls.
TEST_F(ScreenTest, MovedBetweenScreensItFitsEachInTurn)
{
    Window1 &w = openOn("desk");
    QScrollArea *scroll = scrollOf(w);
    ASSERT_NE(scroll, nullptr);
    QScreen *laptop = screenNamed("laptop");
    w.move(laptop->geometry().topLeft() + QPoint(40, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(w.screen(), laptop);
    EXPECT_LE(w.frameGeometry().height(), laptop->availableGeometry().height());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

    QScreen *desk = screenNamed("desk");
    w.move(desk->geometry().topLeft() + QPoint(40, 40));
    // The move, the fit it brings and the resize that follows, each a turn
    // of the event loop.
    const QSize designed(Window1::kMinWidth, Window1::kMinHeight);
    for (int turn = 0; turn < 10
                       && (scroll->minimumSize() != designed || scroll->verticalScrollBar()->isVisible());
         ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(w.screen(), desk);
    EXPECT_EQ(scroll->minimumSize(), designed);
    EXPECT_GE(w.contentSize().height(), Window1::kMinHeight);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}
