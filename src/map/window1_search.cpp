// Address search.
#include "mainwindow/busyindicator.h"
#include "mainwindow/window1.h"
#include "map/geocodehandlers.h"
#include "platform/geocoder/geocoder.h"

#include <QLineEdit>

void Window1::pbSearch_Pressed()
{
    const QString text = searchaddress2->text().trimmed();
    if (text.isEmpty())
        return;
    // Set before findloc() starts the request; the completion step there clears it again.
    fromsearch = true;
    findloc(text);
}

bool Window1::searchaddress2_KeyDown(const QString &key)
{
    if (key == QString(QChar(3)) || key == QString(QChar(13))) {
        fromsearch = true;
        const QString text = searchaddress2->text().trimmed();
        if (!text.isEmpty())
            findloc(text);
    }
    return false;
}

void Window1::findloc(const QString &address)
{
    searchprogress->setVisible(true);
    // Arms the placement before the request goes out, so that the next region change puts a pin on
    // the maps and, with placementgeocoded cleared, may look up its address.
    canaddpin = true;
    placementgeocoded = false;
    if (getcoord && cgeo)
        getcoord->geocodeAddressString(address, answerTo(cgeo, cgeo, this, [this] {
            searchprogress->setVisible(false);
            fromsearch = false;
        }));
}
