// The geocoding service's answers, read into placemarks or an error.
#include "platform/geocoder/geocoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace tavelin {

namespace nominatim {

namespace {
// The order of keys is the order of preference. A key that is missing, empty or not a text reads
// as an empty string and gives way to the next, so {"town": "", "village": "Aldery"} yields Aldery
// for the locality keys.
QString firstOf(const QJsonObject &address, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString v = address.value(QLatin1String(key)).toString();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// Nominatim sends coordinates as texts; accept numbers too.
std::optional<double> coordinate(const QJsonValue &v)
{
    // Stays false for a missing key, null, a bool or an object, so those end as no coordinate, as
    // unreadable text does.
    bool ok = false;
    double d = 0.0;
    if (v.isString())
        d = v.toString().toDouble(&ok);
    else if (v.isDouble()) {
        d = v.toDouble();
        ok = true;
    }
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

GeocodeError badAnswer(const QString &why)
{
    return {GeocodeError::Kind::BadAnswer, 0, why};
}
} // namespace

Placemark placemarkFromJson(const QJsonObject &place)
{
    Placemark p;
    const QJsonObject address = place.value(QLatin1String("address")).toObject();
    p.name = place.value(QLatin1String("name")).toString();
    if (p.name.isEmpty()) {
        // An unnamed place, such as a plain house, takes the first part of its display name: "12,
        // Hill Road, Aldery" gives "12".
        const QString display = place.value(QLatin1String("display_name")).toString();
        p.name = display.section(QLatin1Char(','), 0, 0).trimmed();
    }
    p.subLocality = firstOf(address, {"suburb", "quarter", "neighbourhood"});
    p.subThoroughfare = address.value(QLatin1String("house_number")).toString();
    p.thoroughfare = firstOf(address, {"road", "pedestrian", "footway", "path"});
    p.locality = firstOf(address, {"city", "town", "village", "municipality", "hamlet"});
    p.administrativeArea = firstOf(address, {"state", "region", "province"});
    p.postalCode = address.value(QLatin1String("postcode")).toString();
    p.country = address.value(QLatin1String("country")).toString();
    const auto lat = coordinate(place.value(QLatin1String("lat")));
    const auto lon = coordinate(place.value(QLatin1String("lon")));
    // Both coordinates must be usable, or neither is stored. Without them the position stays 0, 0,
    // which is also a real place, so hasLocation is what tells the two apart.
    if (lat && lon && std::fabs(*lat) <= 90.0 && std::fabs(*lon) <= 180.0) {
        p.hasLocation = true;
        p.latitude = *lat;
        p.longitude = *lon;
    }
    return p;
}

GeocodeAnswer parseSearch(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        return {{}, badAnswer(err.errorString())};
    if (!doc.isArray())
        return {{}, badAnswer(QStringLiteral("search answer is not a list"))};
    GeocodeAnswer answer;
    // Entries that are not objects are skipped and do not spoil the others; a list left with no
    // place, such as [] or [1], becomes NotFound.
    for (const QJsonValue &v : doc.array()) {
        if (v.isObject())
            answer.placemarks.append(placemarkFromJson(v.toObject()));
    }
    if (answer.placemarks.isEmpty())
        answer.error = GeocodeError{GeocodeError::Kind::NotFound, 0, QStringLiteral("no place found")};
    return answer;
}

GeocodeAnswer parseReverse(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        return {{}, badAnswer(err.errorString())};
    // Valid JSON of the wrong shape is BadAnswer, whereas an object that reports an error or is
    // empty counts as NotFound.
    if (!doc.isObject())
        return {{}, badAnswer(QStringLiteral("reverse answer is not an object"))};
    const QJsonObject obj = doc.object();
    // Tested before reading a place, since placemarkFromJson would turn an error object into a
    // blank placemark that looks like success.
    if (obj.contains(QLatin1String("error")))
        return {{}, GeocodeError{GeocodeError::Kind::NotFound, 0, obj.value(QLatin1String("error")).toString()}};
    if (obj.isEmpty())
        return {{}, GeocodeError{GeocodeError::Kind::NotFound, 0, QStringLiteral("no place found")}};
    return {{placemarkFromJson(obj)}, std::nullopt};
}

} // namespace nominatim

} // namespace tavelin
