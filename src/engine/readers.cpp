#include "engine/readers.h"

#include "engine/coordinatetext.h"
#include "engine/filedates.h"
#include "engine/toolrunner.h"
#include "platform/imagesource/imagesource.h"

#include <QLocale>

namespace tavelin {

namespace {

ImageSource openOrFail(const QString &path)
{
    std::optional<ImageSource> src = ImageSource::open(path);
    if (!src)
        throw ReadError("cannot open as an image: " + path.toStdString());
    return std::move(*src);
}

void readCoordinates(const ImageSource &src, filecoord &rec)
{
    // Each coordinate on its own: a failure leaves only that one empty.
    try {
        const GpsCoordinate lat = src.latitude();
        if (lat.value && lat.reference)
            rec.latitude = coordinatetext(*lat.value, *lat.reference, QLatin1Char('S'));
    } catch (...) {
        rec.latitude.clear();
    }
    try {
        const GpsCoordinate lon = src.longitude();
        if (lon.value && lon.reference)
            rec.longitude = coordinatetext(*lon.value, *lon.reference, QLatin1Char('W'));
    } catch (...) {
        rec.longitude.clear();
    }
}

// Xojo-like Val of one fixed piece: leading blanks, a sign, digits; anything
// else ends the number; no number reads as 0; a fraction is dropped.
int pieceValue(const QString &text, int from, int length)
{
    if (from >= text.size())
        return 0;
    const QString piece = text.mid(from, length);
    int i = 0;
    while (i < piece.size() && piece[i].isSpace())
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == QLatin1Char('-') || piece[i] == QLatin1Char('+'))) {
        negative = piece[i] == QLatin1Char('-');
        ++i;
    }
    int value = 0;
    while (i < piece.size() && piece[i] >= QLatin1Char('0') && piece[i] <= QLatin1Char('9')) {
        value = value * 10 + (piece[i].unicode() - '0');
        ++i;
    }
    return negative ? -value : value;
}

} // namespace

// Linux keeps a birth time only on some file systems (ext4, btrfs, xfs, tmpfs
// on new kernels); where statx gives none, the modification time stands in.
QDateTime creationDate(const QString &path)
{
    FileDates d;
    try {
        d = readfiledates(path);
    } catch (const FileDateError &e) {
        throw ReadError(e.what());
    }
    const timespec t = d.creation.value_or(d.modification);
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::LocalTime);
}

QString longdatetime(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::LongFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), QLocale::LongFormat);
}

QString coordinatetext(double degrees, const QString &reference, QChar negativeLetter)
{
    QString text = QString::number(degrees, 'f', 6); // nearest value with six decimals, "." and no grouping
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (reference.trimmed().compare(QString(negativeLetter), Qt::CaseInsensitive) == 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QDateTime sqldatetodate(const QString &text)
{
    const int year = pieceValue(text, 0, 4);
    const int month = pieceValue(text, 5, 2);
    const int day = pieceValue(text, 8, 2);
    const int hour = pieceValue(text, 11, 2);
    const int minute = pieceValue(text, 14, 2);
    const int second = pieceValue(text, 17, 2);
    // Components out of range roll over into the next unit, as a calendar
    // date set from parts does (month 13 is January of the next year).
    QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    date = date.addDays(days);
    return localdatetime(date, QTime(0, 0).addSecs(int(rest)));
}

QDateTime localdatetime(const QDate &date, const QTime &time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // The clock skipped this hour here (the spring-forward gap): keep the
    // wall-clock reading at the offset in force just before the change, so the
    // text stays as stored and the moment still exists.
    const QDateTime before(date.addDays(-1), time, Qt::LocalTime);
    return QDateTime(date, time, Qt::OffsetFromUTC, before.isValid() ? before.offsetFromUtc() : 0);
}

filecoord getonlygpsfromfile(const QString &path)
{
    filecoord rec;
    const ImageSource src = openOrFail(path);
    readCoordinates(src, rec);
    return rec;
}

namespace {

filecoord fullrecord(const QString &path, bool withKeywords)
{
    filecoord rec;
    const ImageSource src = openOrFail(path);
    readCoordinates(src, rec);

    try {
        rec.notes = src.userComment().value_or(QString());
    } catch (...) {
        rec.notes.clear();
    }

    if (withKeywords)
        rec.keywords = keywordsread(path);

    QDateTime date;
    try {
        // Many cameras and programs store only the original date, or leave
        // the digitized one blank or zero ("unknown"); the original is the
        // same moment, and better than the file's date.
        for (const std::optional<QString> &stored : {src.dateTimeDigitized(), src.dateTimeOriginal()}) {
            if (stored && !stored->trimmed().isEmpty())
                date = sqldatetodate(*stored);
            if (date.isValid())
                break;
        }
    } catch (...) {
        date = QDateTime();
    }
    if (!date.isValid())
        date = creationDate(path); // throws ReadError when even that cannot be had

    rec.datetaken = longdatetime(date);
    rec.picdatetime = date;
    return rec;
}

} // namespace

QString keywordsread(const QString &path, const std::shared_ptr<process::Cancel> &cancel)
{
    try {
        if (toolpresence().exists)
            return toolread(path, QStringLiteral("-keywords"), cancel);
    } catch (...) {
    }
    return QString();
}

filecoord getgpsinfofromfile(const QString &path)
{
    return fullrecord(path, true);
}

filecoord getgpsinfofromfilewithoutkeywords(const QString &path)
{
    return fullrecord(path, false);
}

bool isvalidpic(const QString &path)
{
    try {
        // Opening refuses a missing file and anything but a regular file
        // (a named pipe would block the folder walk) before any decoder runs.
        const std::optional<ImageSource> src = ImageSource::open(path);
        return src && src->probe();
    } catch (...) {
        return false;
    }
}

} // namespace tavelin
