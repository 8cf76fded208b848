#pragma once
#include <QToolButton>

// The button of the toolbar item "csvexport": starts the CSV export of the
// photo list, or says that the list is empty.
class NSToolbarCSVExport : public QToolButton {
    Q_OBJECT
public:
    explicit NSToolbarCSVExport(QWidget *parent = nullptr);
    void Event_Action();

    // The message for an empty list.
    static QString emptyListMessage();
};
