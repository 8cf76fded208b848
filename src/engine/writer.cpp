#include "engine/writer.h"

#include "engine/bundleid.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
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
    // Fixed notation of the smallest double needs over 320 digits: a short
    // buffer makes to_chars fail and leaves no number at all.
    std::array<char, 512> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(value, 'f', 12); // a coordinate's magnitude never gets here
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
        v << kPlaceTag + QLatin1Char('=') + text(s.kplace);
        v << kAddressTag + QLatin1Char('=') + text(s.kaddress);
        v << kCountryTag + QLatin1Char('=') + text(s.kcountry);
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

namespace {

constexpr qint64 kChunk = 1 << 20;

bool copyAll(QFile &from, QFile &to)
{
    QByteArray buf;
    while (!(buf = from.read(kChunk)).isEmpty())
        if (to.write(buf) != buf.size())
            return false;
    return from.error() == QFile::NoError;
}

bool sameContent(QFile &a, QFile &b)
{
    if (a.size() != b.size())
        return false;
    a.seek(0);
    b.seek(0);
    for (;;) {
        const QByteArray x = a.read(kChunk);
        const QByteArray y = b.read(kChunk);
        if (x != y)
            return false;
        if (x.isEmpty())
            return a.error() == QFile::NoError && b.error() == QFile::NoError;
    }
}

// The tool overwrites the photo in place by copying its finished file over it:
// a run ended part way (time limit, disk full) leaves the photo half written
// and the tool's temporary file behind, which refuses the next write. A copy
// taken before the run puts the photo back after a failed one.
class PhotoGuard {
public:
    explicit PhotoGuard(const QString &path)
        : m_path(path)
        , m_tmp(path + QStringLiteral("_exiftool_tmp"))
        , m_tmpBefore(QFileInfo::exists(m_tmp))
    {
        QFile photo(path);
        if (!photo.open(QIODevice::ReadOnly) || !m_copy.open())
            return;
        m_kept = copyAll(photo, m_copy) && m_copy.flush();
    }

    // After a failed run. Returns "" when the photo is as it was.
    QString restore()
    {
        if (!m_tmpBefore && QFileInfo::exists(m_tmp))
            QFile::remove(m_tmp);
        if (!m_kept)
            return QStringLiteral("; the photo could not be checked");
        QFile photo(m_path);
        if (!photo.open(QIODevice::ReadWrite))
            return QStringLiteral("; the photo could not be checked");
        if (sameContent(photo, m_copy))
            return QString();
        // Written back into the same file, so that its links and rights stay.
        photo.seek(0);
        m_copy.seek(0);
        if (!copyAll(m_copy, photo) || !photo.resize(m_copy.size()) || !photo.flush())
            return QStringLiteral("; the photo may be damaged, it could not be put back");
        return QStringLiteral("; the photo was put back as it was");
    }

private:
    QString m_path;
    QString m_tmp;
    bool m_tmpBefore = false;
    QTemporaryFile m_copy;
    bool m_kept = false;
};

} // namespace

WriteOutcome updatenotesnonstore(const BatchSnapshot &snapshot, qint64 row, const QString &path,
                                 std::chrono::milliseconds timeout)
{
    Q_UNUSED(row); // the write does not depend on the photo's place in the batch
    ensurebundlefolder();
    const QStringList args = buildwritevector(snapshot, path);
    if (!toolpresence().exists)
        return {false, QStringLiteral("the metadata tool is missing")};
    PhotoGuard guard(args.first());
    const ToolWriteResult r = toolwrite(args, timeout);
    if (!r.ok()) {
        const QString restored = guard.restore();
        return {false, r.reason() + restored};
    }
    return {true, QString()};
}

} // namespace tavelin
