// The start-up baseline: a bare Qt program that opens one empty window and
// ends, like the program under TAVELIN_QUIT_WHEN_IDLE, once the window is
// on screen and the event loop first waits. With BASELINE_WITH_MENU set it
// also carries a menu bar and a label, to show what text alone costs.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1204, 745);
    if (qEnvironmentVariableIsSet("BASELINE_WITH_MENU")) {
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"));
        window.setCentralWidget(new QLabel(QStringLiteral("Tavelin")));
    }
    window.show();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&window] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            std::fputs("idle\n", stdout);
            std::fflush(stdout);
            ::_exit(0);
        }
    });
    return app.exec();
}
