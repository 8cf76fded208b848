#pragma once
#include <QString>

namespace tavelin {

// One place found by the geocoder. Texts are empty where the answer has no
// such part of the address.
struct Placemark {
    QString name;               // the place's own name
    QString subLocality;        // district
    QString subThoroughfare;    // house number
    QString thoroughfare;       // street
    QString locality;           // the "City" entry of the address
    QString administrativeArea; // state, region or province
    QString postalCode;
    QString country;

    // Where the place is; hasLocation is false when the answer gave no
    // usable position.
    bool hasLocation = false;
    double latitude = 0.0;
    double longitude = 0.0;

    friend bool operator==(const Placemark &, const Placemark &) = default;
};

} // namespace tavelin
