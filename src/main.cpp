#include "app/startup.h"
#include "mainwindow/window1.h"

namespace {
// The default window: the main window's single instance.
QMainWindow *makeDefaultView()
{
    return Window1::instance();
}
} // namespace

int main(int argc, char *argv[])
{
    return _Main(argc, argv, &makeDefaultView);
}
