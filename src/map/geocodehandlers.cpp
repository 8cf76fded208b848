/*
 * Filters geocoder answers and writes them into the main window's location fields. A search answer
 * moves both maps and starts a reverse request through getgpsinfocoord; the answer to that one
 * fills in country, place and address. Both handlers also keep the record of which field texts are
 * mere leftovers of a failure and not values to write.
 */
#include "map/geocodehandlers.h"

#include "mainwindow/busyindicator.h"
#include "mainwindow/window1.h"
#include "map/maptext.h"
#include "map/placemarkaddress.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

tavelin::GeocodeCallback answerTo(QObject *handlerObject, tavelin::GeocodeCompletionHandler *handler,
                                  Window1 *window, std::function<void()> dropped)
{
    // Taken when the request is made, not when the answer comes: asked at turn 4 and answered at
    // turn 5, the answer is dropped.
    const quint64 turn = window ? window->geocodingturn : 0;
    return [guard = QPointer<QObject>(handlerObject), handler, windowGuard = QPointer<Window1>(window), turn,
            dropped = std::move(dropped)](tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                                          const std::optional<tavelin::GeocodeError> &error) {
        // The handler is a plain pointer, usable only while handlerObject lives, so this check
        // comes first. A cancelled request does not run dropped either.
        if (!guard || (error && error->kind == tavelin::GeocodeError::Kind::Cancelled))
            return;
        if (windowGuard && windowGuard->geocodingturn != turn) {
            if (dropped)
                dropped();
            return;
        }
        handler->completed(geocoder, placemarks, error);
    };
}

// The window is the parent and so owns the handler, which lets m_window be used without a null
// check.
clgeocodercomplete::clgeocodercomplete(Window1 *window)
    : QObject(window)
    , m_window(window)
{
}

void clgeocodercomplete::Event_Completed(tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                                         const std::optional<tavelin::GeocodeError> &error)
{
    Q_UNUSED(geocoder)
    Window1 *w = m_window;
    if (error || placemarks.isEmpty()) {
        // The fields are changed before withholdplacefields is called, because it records the
        // texts they hold at that moment.
        w->gpsaddress->setPlainText(QStringLiteral("Error : Cannot Find Location"));
        w->gpsplace->setText(QString());
        w->gpscountry->setText(QString());
        w->gpslatitude->setText(QString());
        w->gpslongitude->setText(QString());
        w->withholdplacefields(); // the error text and the emptied fields are no values to write
        w->searchprogress->setVisible(false);
        return;
    }
    const tavelin::Placemark &first = placemarks.first();
    if (!first.hasLocation) {
        w->searchprogress->setVisible(false);
        return;
    }
    // The reverse geocoding asked here is the search's one answer; the pin
    // placed at this position asks for none of its own.
    w->placementgeocoded = w->canaddpin;
    // The flag must be set before the maps move, since the region change can place the pin and use
    // the flag up at once.
    w->centerbothmaps(first.latitude, first.longitude);
    w->getgpsinfocoord(first.latitude, first.longitude);
    w->searchprogress->setVisible(false);
}

clreversegeocodercomplete::clreversegeocodercomplete(Window1 *window)
    : QObject(window)
    , m_window(window)
{
}

void clreversegeocodercomplete::Event_Completed(tavelin::Geocoder *geocoder,
                                                const QList<tavelin::Placemark> &placemarks,
                                                const std::optional<tavelin::GeocodeError> &error)
{
    Q_UNUSED(geocoder)
    Window1 *w = m_window;
    if (error || placemarks.isEmpty()) {
        w->gpsplace->setText(QString());
        w->gpscountry->setText(QString());
        w->gpslatitude->setText(QString());
        w->gpslongitude->setText(QString());
        w->gpsaddress->setPlainText(QString());
        w->withholdplacefields(); // emptied because the service failed: nothing to erase
    } else {
        // Lifts the mark of an earlier failure, so that the values set below count as ones to
        // write.
        w->releaseplacefields();
        const tavelin::Placemark &p = placemarks.first();
        w->gpscountry->setText(p.country);
        w->gpsplace->setText(p.name);
        const QString address = ComposePlacemarkAddress(p);
        w->gpsaddress->setPlainText(address);
        const QString search = w->searchaddress2->text().trimmed();
        if (w->fromsearch && !search.isEmpty())
            w->gpsaddress->setPlainText(tavelin::titleCase(search) + QLatin1Char('\n') + address);
        // Copied from the fields, so the cached address includes the search line: "eiffel tower"
        // is stored as "Eiffel Tower", a line break and the address.
        w->cgpscountry = w->gpscountry->text();
        w->cgpsaddress = w->gpsaddress->toPlainText();
        w->cgpsplace = w->gpsplace->text();
    }
    // Reset after success and failure alike, or the next answer would get the old search text in
    // front.
    w->fromsearch = false;
}
