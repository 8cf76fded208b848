#include "export/toolbarcsvexport.h"

#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QTableWidget>

NSToolbarCSVExport::NSToolbarCSVExport(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("csvexport"));
    setMinimumSize(52, 23);
    // Queued: the export's dialogs run from the event loop, not from inside
    // this button, which the next toolbar rebuild may replace.
    connect(this, &QToolButton::clicked, this, &NSToolbarCSVExport::Event_Action, Qt::QueuedConnection);
}

QString NSToolbarCSVExport::emptyListMessage()
{
    return QStringLiteral("There is no photos on the list to process");
}

void NSToolbarCSVExport::Event_Action()
{
    Window1 *w = Window1::instance();
    if (w->PhotoList->rowCount() < 1) {
        tavelin::services().dialogs->message(w, emptyListMessage());
        return;
    }
    w->doexportcsv();
}
