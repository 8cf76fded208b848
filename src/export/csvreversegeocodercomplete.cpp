/*
 * Passes reverse geocoding requests to a geocoder and turns what comes back into a
 * CsvGeocodeAnswer. request wraps the reply in a callback, the callback calls Event_Completed, and
 * that hands answerFrom's result to the reply. The object stores nothing about a request, since
 * each callback carries its own reply.
 */
#include "export/csvreversegeocodercomplete.h"

#include "map/placemarkaddress.h"

#include <QPointer>

using namespace tavelin;

csvreversegeocodercomplete::csvreversegeocodercomplete(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("csvreversegeo"));
}

CsvGeocodeAnswer csvreversegeocodercomplete::answerFrom(const QList<Placemark> &placemarks,
                                                        const std::optional<GeocodeError> &error)
{
    CsvGeocodeAnswer a;
    // The untouched answer stands for the error. Past this check the list has an element, which
    // first() requires.
    if (error || placemarks.isEmpty())
        return a;
    const Placemark &p = placemarks.first();
    a.ok = true;
    a.place = p.name;
    a.address = ComposePlacemarkAddress(p);
    a.country = p.country;
    return a;
}

void csvreversegeocodercomplete::Event_Completed(Geocoder *geocoder, const QList<Placemark> &placemarks,
                                                 const std::optional<GeocodeError> &error,
                                                 const CsvGeocodeReply &tag)
{
    Q_UNUSED(geocoder)
    if (tag)
        tag(answerFrom(placemarks, error));
}

void csvreversegeocodercomplete::request(Geocoder *geocoder, double latitude, double longitude,
                                         CsvGeocodeReply reply)
{
    // The answer may come after this object is gone. The QPointer is null then, and the waiting
    // row gets an empty answer instead of none.
    QPointer<csvreversegeocodercomplete> self(this);
    geocoder->reverseGeocodeLocation(
        latitude, longitude,
        [self, reply](Geocoder *g, const QList<Placemark> &placemarks, const std::optional<GeocodeError> &error) {
            if (self)
                self->Event_Completed(g, placemarks, error, reply);
            else if (reply)
                reply(CsvGeocodeAnswer{});
        });
}
