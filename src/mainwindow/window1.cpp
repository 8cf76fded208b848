/*
 * Gives the main window its title and the size it starts with.
 */
#include "mainwindow/window1.h"

Window1::Window1(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tavelin"));
    resize(1200, 800);
}
