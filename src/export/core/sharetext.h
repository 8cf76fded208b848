#pragma once
#include <QString>

namespace tavelin {

// The detail fields of the shown photo, as the window holds them.
struct ShareFields {
    QString notes;
    QString datetaken;
    QString latitude;
    QString longitude;
    QString place;
    QString address;
    QString country;
};

inline constexpr const char *kAppleMapsHost = "https://maps.apple.com";
inline constexpr const char *kGoogleMapsHost = "https://www.google.com";

// Apple Maps: "/?ll=" lat "," long "&q=" and the place (or "lat,long").
// Every value is percent-encoded so that no text can add or cut a query key.
QString applemapslink(const QString &latitude, const QString &longitude, const QString &place);
// Google Maps search: "/maps/search/?api=1&query=" lat "," long.
QString googlemapslink(const QString &latitude, const QString &longitude);

// The plain share text of one photo, items in fixed order, line feed ends.
QString BuildShareText(const ShareFields &fields);

} // namespace tavelin
