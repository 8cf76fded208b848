#include "mainwindow/controllocks.h"
#include "mainwindow/window1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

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
    setCentralWidget(m_content);
    m_content->resize(kWidth, kHeight);
    resize(kWidth, kHeight);

    buildLayout();
    setupPhotoControls();

    // Centred on the main screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    connectBatch();
}

Window1::~Window1()
{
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
