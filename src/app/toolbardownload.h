#pragma once
#include <QToolButton>

// The button of the toolbar item "download": opens the companion viewer's
// web page in the browser.
class NSToolbarDownload : public QToolButton {
    Q_OBJECT
public:
    explicit NSToolbarDownload(QWidget *parent = nullptr);
    void Event_Action();
};
