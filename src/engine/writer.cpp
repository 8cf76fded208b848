#include "engine/writer.h"

#include "engine/bundleid.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>

namespace tavelin {

QDateTime takenondate(const QDate &day, const QTime &time)
{
    return QDateTime(day, QTime(time.hour(), time.minute(), time.second()), Qt::LocalTime);
}

QString santitext(const QString &text)
{
    QString s = text;
    s.replace(QChar(0x2018), QLatin1Char('\''));
    s.replace(QChar(0x2019), QLatin1Char('\''));
    s.replace(QChar(0x201A), QLatin1Char('\''));
    s.replace(QChar(0x0060), QLatin1Char('\''));
    return s;
}

QString padthis(const QString &text)
{
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

QString datetext(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    auto part = [](int n) { return padthis(QString::number(n)); };
    return part(d.year()) + QLatin1Char(':') + part(d.month()) + QLatin1Char(':') + part(d.day()) +
           QLatin1Char(' ') + part(t.hour()) + QLatin1Char(':') + part(t.minute()) + QLatin1Char(':') +
           part(t.second());
}

namespace {
CoordinateValue readcoordinate(const QString &text, double limit)
{
    CoordinateValue c;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return c;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return c;
    c.present = true;
    c.value = v == 0 ? 0.0 : v; // no "-0"
    c.valid = v >= -limit && v <= limit;
    return c;
}
} // namespace

CoordinateValue readlatitude(const QString &text)
{
    return readcoordinate(text, 90);
}

CoordinateValue readlongitude(const QString &text)
{
    return readcoordinate(text, 180);
}

QString coordinatetext(double value)
{
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return QString::fromLatin1(buf.data(), static_cast<qsizetype>(r.ptr - buf.data()));
}

QString validatecoordinates(const BatchSnapshot &snapshot)
{
    if (!snapshot.kapplycoords)
        return QString();
    if (snapshot.klang.trimmed().isEmpty() && snapshot.klong.trimmed().isEmpty())
        return QString(); // no position: the rest of the group is written
    if (!readlatitude(snapshot.klang).valid)
        return QStringLiteral("The Latitude must be a number from -90 to 90.");
    if (!readlongitude(snapshot.klong).valid)
        return QStringLiteral("The Longitude must be a number from -180 to 180.");
    return QString();
}

QStringList buildwritevector(const BatchSnapshot &s, const QString &path)
{
    auto text = [](const QString &value) { return santitext(value).trimmed(); };
    QStringList v;
    v << photoArgument(path);
    if (s.kapplycoords) {
        const CoordinateValue lat = readlatitude(s.klang);
        const CoordinateValue lon = readlongitude(s.klong);
        const bool position = lat.valid && lon.valid;
        if (position) {
            v << QStringLiteral("-GPSLatitude=") + coordinatetext(lat.value);
            v << QStringLiteral("-GPSLongitude=") + coordinatetext(lon.value);
        }
        v << QStringLiteral("-XMP-iptcCore:Location=") + text(s.kplace);
        v << QStringLiteral("-XMP-iptcCore:CreatorAddress=") + text(s.kaddress);
        v << QStringLiteral("-XMP-iptcCore:CreatorCountry=") + text(s.kcountry);
        if (position) {
            v << QStringLiteral("-GPSLatitudeRef=") + (lat.value < 0 ? QStringLiteral("S") : QStringLiteral("N"));
            v << QStringLiteral("-GPSLongitudeRef=") + (lon.value < 0 ? QStringLiteral("W") : QStringLiteral("E"));
        }
    }
    if (s.kapplynotes) {
        const QString notes = text(s.knotes);
        v << QStringLiteral("-UserComment=") + notes;
        v << QStringLiteral("-Description=") + notes;
        v << QStringLiteral("-ImageDescription=") + notes;
    }
    if (s.kapplytakenondate) {
        v << QStringLiteral("-time:all=");
        v << QStringLiteral("-alldates=") + datetext(s.ktakenondate);
    }
    if (s.kapplykeywords)
        v << QStringLiteral("-Keywords=") + text(s.kkeywords);
    v << QStringLiteral("-overwrite_original_in_place");
    return v;
}

WriteOutcome updatenotesnonstore(const BatchSnapshot &snapshot, qint64 row, const QString &path,
                                 std::chrono::milliseconds timeout)
{
    Q_UNUSED(row); // the write does not depend on the photo's place in the batch
    ensurebundlefolder();
    const QStringList args = buildwritevector(snapshot, path);
    if (!toolpresence().exists)
        return {false, QStringLiteral("the metadata tool is missing")};
    const ToolWriteResult r = toolwrite(args, timeout);
    if (!r.ok())
        return {false, r.reason()};
    return {true, QString()};
}

} // namespace tavelin
