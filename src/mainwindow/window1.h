#pragma once
#include <QMainWindow>

// The main window: the one object holding the state the subsystems share.
class Window1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Window1(QWidget *parent = nullptr);
};
