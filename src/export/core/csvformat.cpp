/*
 * Builds the texts and the row copy that the CSV export works with. csvline passes each field
 * through dc before joining, so a comma inside a field can't be taken for a column break. The
 * other functions stand alone, and none keeps state between calls.
 */
#include "export/core/csvformat.h"

#include "engine/readers.h"

namespace tavelin {

QString dc(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        // The extra quote goes in ahead of the character itself: a"b becomes "a""b".
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString csvline(const CsvRow &r)
{
    const QStringList fields{dc(r.filename), dc(r.date),  dc(r.latitude), dc(r.longitude), dc(r.coordinates),
                             dc(r.place),    dc(r.address), dc(r.country), dc(r.notes),     dc(r.keywords)};
    return fields.join(QLatin1Char(','));
}

QString csvsuggestedname(const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("Tavelin - ") + QString::number(d.year()) + QString::number(d.month()) +
           QString::number(d.day()) + QString::number(t.hour()) + QString::number(t.minute()) +
           QString::number(t.second()) + QStringLiteral(".csv");
}

CsvSnapshot makecsvfilelist(const QList<QStringList> &listCells)
{
    CsvSnapshot out;
    out.reserve(listCells.size());
    for (const QStringList &cells : listCells) {
        QStringList row;
        row.reserve(kCsvSnapshotColumns);
        // Each row leaves with exactly nine cells: a list row of four gets five empty ones, and
        // cells past the ninth are dropped.
        for (int j = 0; j < kCsvSnapshotColumns; ++j)
            row << (j < cells.size() ? cells.at(j) : QString());
        out << row;
    }
    return out;
}

QString creationdatetext(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // Only ReadError becomes an empty text; other exceptions go on to the caller.
    try {
        return longdatetime(creationDate(path));
    } catch (const ReadError &) {
        return QString();
    }
}

} // namespace tavelin
