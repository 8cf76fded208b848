#include "export/core/sharetext.h"

#include <QUrl>

namespace tavelin {

namespace {
// Commas stay readable: they join the two coordinates and are legal in a query.
QString encodeValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ","));
}
} // namespace

QString applemapslink(const QString &latitude, const QString &longitude, const QString &place)
{
    const QString q = place.isEmpty() ? latitude + QLatin1Char(',') + longitude : place;
    return QLatin1String(kAppleMapsHost) + QStringLiteral("/?ll=") + encodeValue(latitude) + QLatin1Char(',') +
           encodeValue(longitude) + QStringLiteral("&q=") + encodeValue(q);
}

QString googlemapslink(const QString &latitude, const QString &longitude)
{
    return QLatin1String(kGoogleMapsHost) + QStringLiteral("/maps/search/?api=1&query=") + encodeValue(latitude) +
           QLatin1Char(',') + encodeValue(longitude);
}

QString BuildShareText(const ShareFields &f)
{
    const QChar eol = QLatin1Char('\n');
    QString text;
    if (!f.notes.trimmed().isEmpty())
        text += f.notes + eol + eol;
    if (!f.datetaken.trimmed().isEmpty())
        text += QStringLiteral("Taken On : ") + f.datetaken + eol;
    if (!f.latitude.trimmed().isEmpty() && !f.longitude.trimmed().isEmpty()) {
        text += QStringLiteral("GPS Coordinates : ") + f.latitude + QLatin1Char(' ') + f.longitude + eol;
        text += applemapslink(f.latitude, f.longitude, f.place) + eol;
        text += googlemapslink(f.latitude, f.longitude) + eol + eol;
    }
    if (!f.place.trimmed().isEmpty())
        text += QStringLiteral("Place : ") + f.place + eol;
    if (!f.address.trimmed().isEmpty())
        text += QStringLiteral("Address : ") + f.address + eol;
    if (!f.country.trimmed().isEmpty())
        text += QStringLiteral("Country : ") + f.country + eol;
    return text;
}

} // namespace tavelin
