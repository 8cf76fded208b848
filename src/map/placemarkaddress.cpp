#include "map/placemarkaddress.h"

QString ComposePlacemarkAddress(const tavelin::Placemark &placemark)
{
    QString a;
    // Pieces are taken as they come, blanks and all; only a piece with no
    // characters is left out.
    if (!placemark.subLocality.isEmpty())
        a += placemark.subLocality + QStringLiteral(", ");
    if (!placemark.subThoroughfare.isEmpty())
        a += placemark.subThoroughfare + QLatin1Char(' ');
    if (!placemark.thoroughfare.isEmpty())
        a += placemark.thoroughfare + QStringLiteral(", ");
    if (!placemark.locality.isEmpty())
        a += placemark.locality + QStringLiteral(", ");
    if (!placemark.administrativeArea.isEmpty())
        a += placemark.administrativeArea + QLatin1Char(' ');
    // Length in characters, not UTF-16 units.
    if (placemark.postalCode.toUcs4().size() > 3)
        a += placemark.postalCode;
    if (a.endsWith(QStringLiteral(", ")))
        a.chop(2);
    return a;
}
