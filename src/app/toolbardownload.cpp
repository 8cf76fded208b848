/*
 * Builds a small tool button whose click runs Event_Action, which hands straight over to
 * MASHelper::openViewerPage.
 */
#include "app/toolbardownload.h"

#include "app/mashelper.h"

NSToolbarDownload::NSToolbarDownload(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("download"));
    setMinimumSize(52, 23);
    connect(this, &QToolButton::clicked, this, &NSToolbarDownload::Event_Action);
}

void NSToolbarDownload::Event_Action()
{
    MASHelper::openViewerPage();
}
