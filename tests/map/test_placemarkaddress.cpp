/*
 * Checks how ComposePlacemarkAddress joins the pieces of a Placemark into one line of text. A
 * table of placemarks built by pm() is run through the function and compared with exact strings,
 * so each comma and blank counts. A second test fills fields that must not show up in the result.
 */
#include "map/placemarkaddress.h"

#include <gtest/gtest.h>

using tavelin::Placemark;

namespace {
struct AddressCase {
    const char *what;
    Placemark placemark;
    QString expected;
};

// The parameters follow the order of the pieces in the finished address, which keeps a table row
// readable beside its expected text.
Placemark pm(QString sub, QString number, QString street, QString city, QString area, QString postal)
{
    Placemark p;
    p.subLocality = std::move(sub);
    p.subThoroughfare = std::move(number);
    p.thoroughfare = std::move(street);
    p.locality = std::move(city);
    p.administrativeArea = std::move(area);
    p.postalCode = std::move(postal);
    return p;
}
} // namespace

TEST(ComposePlacemarkAddress, Table)
{
    const QString e; // empty piece
    // The mathematical digits at the end lie outside the BMP: three of them fill six UTF-16 units.
    // A length test on QString::size() would see 6 and keep a code that the table wants dropped
    // for having 3 characters.
    const AddressCase cases[] = {
        {"all six pieces", pm("Gros-Caillou", "5", "Avenue Anatole France", "Paris", "Île-de-France", "75007"),
         "Gros-Caillou, 5 Avenue Anatole France, Paris, Île-de-France 75007"},
        {"street and city: trailing comma cut", pm(e, e, "Dorfstrasse", "Realp", e, e), "Dorfstrasse, Realp"},
        {"postal code of 3 left out, blank after state stays", pm(e, e, "Main St", "Town", "Uri", "649"),
         "Main St, Town, Uri "},
        {"house number and city", pm(e, "12", e, "Realp", e, e), "12 Realp"},
        {"postal code of 4 alone", pm(e, e, e, e, e, "6491"), "6491"},
        {"postal code of 3 alone", pm(e, e, e, e, e, "649"), ""},
        {"postal code of 1", pm(e, e, e, e, e, "9"), ""},
        {"nothing", pm(e, e, e, e, e, e), ""},
        {"no city entry", pm("Quartier", e, "Rue", e, "Île-de-France", "75007"), "Quartier, Rue, Île-de-France 75007"},
        {"blank piece counts as present", pm(e, e, " ", "Paris", e, e), " , Paris"},
        {"blanks inside and around kept", pm(" Old Town ", e, e, e, e, e), " Old Town "},
        {"only sub-locality: its comma cut", pm("Kreis 1", e, e, e, e, e), "Kreis 1"},
        {"only house number: blank stays", pm(e, "7", e, e, e, e), "7 "},
        {"only state: blank stays", pm(e, e, e, e, "Uri", e), "Uri "},
        {"comma cut once only", pm(e, e, "Road, ", e, e, e), "Road, "},
        {"postal code counted in characters", pm(e, e, e, e, e, QString::fromUcs4(U"𝟏𝟐𝟑")), ""},
        {"postal code of 4 non-ASCII characters", pm(e, e, e, e, e, QString::fromUcs4(U"𝟏𝟐𝟑𝟒")),
         QString::fromUcs4(U"𝟏𝟐𝟑𝟒")},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const AddressCase &c : cases)
        EXPECT_EQ(ComposePlacemarkAddress(c.placemark), c.expected) << c.what;
}

TEST(ComposePlacemarkAddress, IgnoresNameAndCountry)
{
    Placemark p = pm({}, {}, "Dorfstrasse", "Realp", {}, {});
    p.name = "Tour";
    p.country = "Schweiz";
    EXPECT_EQ(ComposePlacemarkAddress(p), "Dorfstrasse, Realp");
}
