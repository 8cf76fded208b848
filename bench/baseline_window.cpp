// The start-up baseline: a bare Qt program that opens one empty window and,
// right behind its first paint (the frame handed to the screen), prints the
// steady clock (ns) as "frame" and ends, as the program under
// TAVELIN_STARTUP_REPORT reports its first frame. With BASELINE_WITH_MENU set
// it also carries a menu bar and a label, to show what text alone costs; with
// BASELINE_WIDGETS naming a widget set (widgetset.h), it is that window.
#include "widgetset.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (e->type() == QEvent::Paint && w && w->windowHandle() && w->windowHandle()->isExposed())
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    const auto now = std::chrono::steady_clock::now().time_since_epoch();
                    std::printf("frame %lld\n", static_cast<long long>(
                                                    std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                    std::fflush(stdout);
                    ::_exit(0);
                },
                Qt::QueuedConnection);
        return false;
    }
};
} // namespace

int main(int argc, char **argv)
{
    // As the program: its menus stand in the window, and no desktop-wide menu
    // bar is looked for.
    if (qEnvironmentVariableIsSet("BASELINE_WIDGETS"))
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1204, 745);
    if (qEnvironmentVariableIsSet("BASELINE_WIDGETS")) {
        if (!widgetset::build(window, qEnvironmentVariable("BASELINE_WIDGETS")))
            return 1;
    } else if (qEnvironmentVariableIsSet("BASELINE_WITH_MENU")) {
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"));
        window.setCentralWidget(new QLabel(QStringLiteral("Tavelin")));
    }
    FirstPaint watch;
    window.installEventFilter(&watch);
    window.show();
    return app.exec();
}
