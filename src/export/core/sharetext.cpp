/*
 * Turns a photo's detail fields into plain share text with two map links. BuildShareText adds each
 * item whose fields aren't blank and calls the link functions only when both coordinates are
 * there. Those functions pass their values through encodeValue and write the separators
 * themselves, so the & and = of the link stay unescaped.
 */
#include "export/core/sharetext.h"


namespace tavelin {

namespace {
// Blanks become %20; only the characters that would cut the value or add a
// query key are escaped besides. Commas and letters outside ASCII stay as
// they are, readable in the shared text.
QString encodeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // The input is read once, so the percent signs written here aren't escaped again: "5% up"
        // becomes "5%25%20up".
        case '%': out += QStringLiteral("%25"); break;
        case ' ': out += QStringLiteral("%20"); break;
        case '&': out += QStringLiteral("%26"); break;
        case '#': out += QStringLiteral("%23"); break;
        case '=': out += QStringLiteral("%3D"); break;
        case '+': out += QStringLiteral("%2B"); break;
        default: out += c;
        }
    }
    return out;
}
} // namespace

QString applemapslink(const QString &latitude, const QString &longitude, const QString &place)
{
    // Without a place the query is the coordinate pair: 48.1 and 11.5 give q=48.1,11.5, as
    // encodeValue leaves the comma alone.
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
    // Trimming serves only the test; the text goes in with its own blanks.
    if (!f.notes.trimmed().isEmpty())
        text += f.notes + eol + eol;
    if (!f.datetaken.trimmed().isEmpty())
        text += QStringLiteral("Taken On : ") + f.datetaken + eol;
    // One coordinate alone gives neither the line nor the links.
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
