// Window1's toolbar: a new one on opening and on every activation.
#include "app/toolbar.h"
#include "mainwindow/window1.h"

void Window1::maketoolbar()
{
    auto *bar = new NSToolbarMain(this);
    bar->Constructor();
    maintoolbar = bar;
    bar->attachTo(this); // releases the one before
    if (displaypending())
        toggletoolbar(QStringLiteral("update"), false); // as the one before
}

void Window1::toggletoolbar(const QString &identifier, bool enabled)
{
    if (!maintoolbar)
        return;
    // Identifiers compare as the rest of the program's texts do, without
    // regard to case; every item that matches is set.
    for (NSToolbarItem *item : maintoolbar->items())
        if (item->ItemIdentifier().compare(identifier, Qt::CaseInsensitive) == 0)
            item->setEnabled(enabled);
    maintoolbar->update();
}
