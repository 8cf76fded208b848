// The detail view of one photo: its record, the previous coordinates
// question, the stored place texts and the maps.
#include "engine/filecoord.h"
#include "engine/readers.h"
#include "engine/toolrunner.h"
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimeEdit>
#include <stdexcept>

namespace {

// The decimal number at the start of a text; 0 when there is none.
double leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    int digits = 0;
    while (i < t.size() && t[i].isDigit()) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    bool ok = false;
    const double v = t.left(i).toDouble(&ok);
    return ok ? v : 0.0;
}

// One stored place text as the field shows it.
QString placeText(QString out, bool warningCheck)
{
    if (warningCheck && out.contains(QLatin1String("Warning"), Qt::CaseInsensitive))
        return QString();
    // The fields hold one line: the tool's own final line end is not part of
    // the value, and written back it would grow with every update.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    if (out.endsWith(QLatin1Char('\r')))
        out.chop(1);
    return out;
}

} // namespace

filecoord Window1::getgpsinfofromfile(const QString &path) const
{
    return tavelin::getgpsinfofromfile(path);
}

filecoord Window1::getonlygpsfromfile(const QString &path) const
{
    return tavelin::getonlygpsfromfile(path);
}

bool Window1::isvalidpic(const QString &path) const
{
    return tavelin::isvalidpic(path);
}

void Window1::cleardetails(bool clearCoords)
{
    releaseplacefields();
    DateTakenOn->setText(QString());
    thefilename->setText(QString());
    gpsaddress->setPlainText(QString());
    gpscountry->setText(QString());
    if (clearCoords) {
        gpslatitude->setText(QString());
        gpslongitude->setText(QString());
    }
    gpsplace->setText(QString());
    picnote->setPlainText(QString());
    pickeywords->setPlainText(QString());
}

void Window1::getgpsinfo(int row)
{
    const QTableWidgetItem *cell = (row >= 0 && row < PhotoList->rowCount()) ? PhotoList->item(row, 2) : nullptr;
    if (!cell)
        throw std::out_of_range("no such row in the photo list");
    const QString path = cell->text();
    const QString photo = tavelin::photoArgument(path);
    const QDateTime now = tavelin::services().clock->now();
    ++geocodingturn; // answers asked for the photo shown before are stale now
    candoreverse = false;

    const filecoord rec = getgpsinfofromfile(path); // throws when the photo cannot be opened

    pickeywords->setPlainText(rec.keywords);
    picnote->setPlainText(rec.notes);
    if (!rec.datetaken.isEmpty()) {
        DateTakenOn->setText(rec.datetaken);
    } else {
        DateTakenOn->setText(tavelin::longdatetime(now));
    }
    if (rec.picdatetime && rec.picdatetime->isValid()) {
        TakenOnDay->setDate(rec.picdatetime->date());
        TakenOnTime->setTime(rec.picdatetime->time());
    }

    QString previousLongitude, previousLatitude;
    if (!gpslongitude->text().trimmed().isEmpty() && !gpslatitude->text().trimmed().isEmpty()) {
        previousLongitude = gpslongitude->text();
        previousLatitude = gpslatitude->text();
    }
    gpslongitude->setText(rec.longitude.trimmed().isEmpty() ? QString() : rec.longitude);
    gpslatitude->setText(rec.latitude.trimmed().isEmpty() ? QString() : rec.latitude);
    const QString longitude = rec.longitude;
    const QString latitude = rec.latitude;

    bool usePrevious = false;
    if (longitude.trimmed().isEmpty() && latitude.trimmed().isEmpty() && !previousLongitude.trimmed().isEmpty()
        && !previousLatitude.trimmed().isEmpty()) {
        usePrevious = tavelin::services().dialogs->question(
            nullptr, QStringLiteral("Do You Want to Use the Previous Photo's GPS Coordinates"),
            QStringLiteral("No GPS Coordinates"),
            QStringLiteral("By selecting 'Yes', Tavelin will use the GPS Coordinates from the Previous Photo"));
    }

    if (!usePrevious) {
        if (!longitude.trimmed().isEmpty() && !latitude.trimmed().isEmpty()) {
            const double lon = leadingNumber(longitude);
            const double lat = leadingNumber(latitude);
            canaddpin = true;
            QString country, place, address;
            if (tavelin::toolpresence().exists) {
                const tavelin::PlaceTexts stored = tavelin::toolreadplaces(photo);
                country = placeText(stored.country, true);
                place = placeText(stored.place, true);
                address = placeText(stored.address, false);
            }
            if (!country.trimmed().isEmpty() && !address.trimmed().isEmpty()) {
                candoreverse = false;
                gpscountry->setText(country);
                gpsplace->setText(place);
                gpsaddress->setPlainText(address);
            } else {
                candoreverse = true;
            }
            centerbothmaps(lat, lon);
            zoomtoregion();
            cgpscountry = gpscountry->text();
            cgpsaddress = gpsaddress->toPlainText();
            cgpsplace = gpsplace->text();
        }
    } else {
        candoreverse = false;
        gpscountry->setText(cgpscountry);
        gpsaddress->setPlainText(cgpsaddress);
        gpsplace->setText(cgpsplace);
        gpslatitude->setText(previousLatitude);
        gpslongitude->setText(previousLongitude);
        centerbothmaps(leadingNumber(previousLatitude), leadingNumber(previousLongitude));
        zoomtoregion();
    }

    TakenOnTime->repaint();
    TakenOnDay->repaint();
}
