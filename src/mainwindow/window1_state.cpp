#include "mainwindow/controllocks.h"
#include "mainwindow/window1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {
Window1 *g_current = nullptr;
} // namespace

// The content area passes its size changes on to the window's locks, also
// when a menu bar or toolbar arrives and the window itself keeps its size.
class Window1Content : public QWidget {
public:
    explicit Window1Content(Window1 *w)
        : QWidget(w)
        , m_window(w)
    {
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_window->contentResized(); }

private:
    Window1 *m_window;
};

Window1::Window1(QWidget *parent)
    : QMainWindow(parent)
    , m_locks(std::make_unique<tavelin::ControlLocks>())
{
    // Counts as the current instance at once, so that code run while the
    // window is still being built reaches this window, never a second one.
    g_current = this;

    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Tavelin"));
    m_content = new Window1Content(this);
    m_content->setObjectName(QStringLiteral("Window1Content"));
    m_content->setMinimumSize(kMinWidth, kMinHeight);
    m_content->setMaximumSize(32000, 32000);
    // The content keeps its designed size at least; on a screen too small
    // for it the window fits the screen and the content scrolls inside.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("Window1Scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_content);
    m_scroll->setMinimumSize(kMinWidth, kMinHeight);
    setCentralWidget(m_scroll);
    // The keyboard brings each control it reaches into view; a click does
    // not move what is under the mouse.
    m_focuswatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            scrolltocontrol(now);
    });
    m_content->resize(kWidth, kHeight);
    resize(kWidth, kHeight);

    buildLayout();
    setupPhotoControls();
    // Placed on its screen when it opens, once its menu bar and toolbar are in.
    connectBatch();
}

Window1::~Window1()
{
    // The focus moves and the screen goes while the widgets are taken down,
    // after this window has ceased to be one.
    disconnect(m_focuswatch);
    disconnect(m_screenchange);
    disconnect(m_screenwatch);
    if (g_current == this)
        g_current = nullptr;
}

Window1 *Window1::instance()
{
    if (!g_current)
        new Window1; // lives for the whole run; registers itself
    return g_current;
}

QWidget *Window1::contentArea() const
{
    return m_content;
}

QScreen *Window1::placementscreen() const
{
    // Opened where nothing placed it: on the main screen. Moved: where it stands.
    if (!testAttribute(Qt::WA_Moved))
        return QGuiApplication::primaryScreen();
    if (QScreen *s = QGuiApplication::screenAt(frameGeometry().center()))
        return s;
    return screen() ? screen() : QGuiApplication::primaryScreen();
}

void Window1::fitscreen(bool centre)
{
    QScreen *s = placementscreen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // The most the window itself may take, its frame around it on the screen.
    const QSize room(avail.width() - frame.left() - frame.right(), avail.height() - frame.top() - frame.bottom());
    if (QLayout *l = layout())
        l->activate();
    const QSize chrome = size() - m_scroll->size(); // the menu bar and the toolbar
    // The window keeps its designed minimum where the screen has room for
    // it, and gives way to the screen where it has not.
    const QSize least = QSize(kMinWidth, kMinHeight)
                            .boundedTo(room - chrome)
                            .expandedTo(QSize(kMinWidth / 4, kMinHeight / 4));
    m_scroll->setMinimumSize(least);
    if (QLayout *l = layout())
        l->activate();
    QSize want = size().boundedTo(room).expandedTo(minimumSize());
    // Scrolling one way takes a scroll bar's breadth from the other: where
    // the screen has room for it, the window grows by it rather than scroll
    // both ways.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    const bool across = want.height() - chrome.height() < kMinHeight;
    const bool down = want.width() - chrome.width() < kMinWidth;
    if (across && !down)
        want.setWidth(std::min(room.width(), std::max(want.width(), chrome.width() + kMinWidth + bar)));
    else if (down && !across)
        want.setHeight(std::min(room.height(), std::max(want.height(), chrome.height() + kMinHeight + bar)));
    if (want != size())
        resize(want);
    if (centre) {
        // The frame, not the content, stands in the middle of the free area.
        const QSize outer = size().grownBy(frame);
        move(avail.x() + (avail.width() - outer.width()) / 2, avail.y() + (avail.height() - outer.height()) / 2);
        m_placedat = pos();
        m_placedframe = frame;
    }
    scrolltocontrol(focusWidget()); // also before the window has the keyboard
}

void Window1::scrolltocontrol(QWidget *control)
{
    if (!control || !m_content->isAncestorOf(control))
        return;
    // The whole control where it fits in view, else its start.
    const QRect r(control->mapTo(m_content, QPoint(0, 0)), control->size());
    const QSize view = m_scroll->viewport()->size();
    const auto follow = [](QScrollBar *bar, int start, int length, int viewLength) {
        const int shown = bar->value();
        if (length > viewLength || start < shown)
            bar->setValue(start);
        else if (start + length > shown + viewLength)
            bar->setValue(start + length - viewLength);
    };
    follow(m_scroll->horizontalScrollBar(), r.x(), r.width(), view.width());
    follow(m_scroll->verticalScrollBar(), r.y(), r.height(), view.height());
}

void Window1::watchscreen()
{
    QWindow *handle = windowHandle();
    if (!handle)
        return;
    // Fitted from the event loop, once the move or change that brought it
    // about has been carried out.
    const auto refit = [this] { QTimer::singleShot(0, this, [this] { fitscreen(false); }); };
    const auto rewatch = [this, refit] {
        disconnect(m_screenwatch);
        if (QScreen *s = windowHandle() ? windowHandle()->screen() : nullptr)
            m_screenwatch = connect(s, &QScreen::availableGeometryChanged, this, refit);
    };
    m_screenchange = connect(handle, &QWindow::screenChanged, this, [rewatch, refit] {
        rewatch();
        refit();
    });
    rewatch();
}

QSize Window1::contentSize() const
{
    return m_content->size();
}

int Window1::contentHeight() const
{
    return m_content->height();
}

QRect Window1::layoutRect(const QWidget *control) const
{
    return m_locks->rect(control);
}

int Window1::layoutLocks(const QWidget *control) const
{
    return m_locks->locks(control);
}
