#include "app/firstframe.h"

#include <QApplication>
#include <QEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Runs a function on the turn of the event loop right after the window's
// first paint with the window on screen.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (e->type() == QEvent::Paint && w && w->windowHandle() && w->windowHandle()->isExposed()) {
            // The window paints before its children; the frame is handed to
            // the screen at the end of this pass, so this runs just after it.
            QMetaObject::invokeMethod(qApp, m_then, Qt::QueuedConnection);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstFrame(QWidget *window, std::function<void()> f)
{
    if (!window) {
        QTimer::singleShot(0, std::move(f));
        return;
    }
    new FirstPaintWatch(window, std::move(f));
}

// Qt's raster engine splits each large fill across the global thread pool
// and waits for the pieces; for the first frame's hundred small areas that
// took about a third of the paint here.
void paintFirstFrameOnOneThread(QWidget *window)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    afterFirstFrame(window, [threads] { QThreadPool::globalInstance()->setMaxThreadCount(threads); });
}
