#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavelin {

// The header line of the export, written as it stands (no quotes).
inline constexpr const char *kCsvHeader =
    "Filename, Date,  Latitude, Longitude, GPS Coordinates, Place, Address, Country, Notes, Keywords";

// One CSV field: the text in double quotes, its own double quotes doubled.
// Commas and line ends stay inside the quotes as they are.
QString dc(const QString &text);

// The ten fields of one photo line, in header order.
struct CsvRow {
    QString filename, date, latitude, longitude, coordinates, place, address, country, notes, keywords;
};

// The ten quoted fields joined by "," (no line end).
QString csvline(const CsvRow &row);

// The save dialog's suggested name: "Tavelin - " and year, month, day, hour,
// minute, second in plain digits (no leading zeros), then ".csv".
QString csvsuggestedname(const QDateTime &now);

// The snapshot the worker reads: one row per list row, nine cells each.
using CsvSnapshot = QList<QStringList>;
inline constexpr int kCsvSnapshotColumns = 9;

// Copies the list's cells; a column the list does not have is empty.
CsvSnapshot makecsvfilelist(const QList<QStringList> &listCells);

// The file's creation date as longdatetime; the modification date where the
// file system keeps no creation date; empty when the file cannot be read.
QString creationdatetext(const QString &path);

} // namespace tavelin
