// The main window's geocoders and its reverse geocoding.
#include "engine/writer.h"
#include "mainwindow/window1.h"
#include "map/geocodehandlers.h"
#include "map/maptext.h"
#include "platform/geocoder/geocoder.h"

#include <QLineEdit>
#include <cmath>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QTableWidget>

#include "platform/services/services.h"

// Creates only what does not exist yet, so repeated calls keep the present objects. The window
// owns them all as their parent.
void Window1::creategeocoders()
{
    if (!getcoord)
        getcoord = new tavelin::Geocoder(this);
    if (!getcoordcsv)
        getcoordcsv = new tavelin::Geocoder(this);
    if (!cgeo)
        cgeo = new clgeocodercomplete(this);
    if (!creversegeo)
        creversegeo = new clreversegeocodercomplete(this);
    // csvreversegeo belongs to the CSV export.
}

// Shows the coordinates at once; the address follows when the geocoder answers. Before
// creategeocoders has run, only the two fields are set. A dropped answer still clears fromsearch,
// so the next one is not taken for a search result.
void Window1::getgpsinfocoord(double latitude, double longitude)
{
    gpslongitude->setText(tavelin::coordinateString(longitude));
    gpslatitude->setText(tavelin::coordinateString(latitude));
    if (getcoord && creversegeo)
        getcoord->reverseGeocodeLocation(latitude, longitude, answerTo(creversegeo, creversegeo, this, [this] { fromsearch = false; }));
}

void Window1::btnUpdateLatLng_Pressed()
{
    if (PhotoList->rowCount() == 0) {
        tavelin::services().dialogs->message(this, QStringLiteral("There is No Photos on the List"));
        return;
    }
    const double longitude = tavelin::leadingNumber(gpslongitude->text());
    const double latitude = tavelin::leadingNumber(gpslatitude->text());
    // A typed value past the poles or the date line goes nowhere: the
    // geocoder's refusal would empty the fields, and the next Update would
    // then write no position where the user typed one. The text stays.
    if (!(std::fabs(latitude) <= 90)) {
        tavelin::services().dialogs->message(this, tavelin::kLatitudeRefused);
        return;
    }
    if (!(std::fabs(longitude) <= 180)) {
        tavelin::services().dialogs->message(this, tavelin::kLongitudeRefused);
        return;
    }
    removepins();
    canaddpin = true;
    centerbothmaps(latitude, longitude);
    zoomtoregion();
    // Out of range, the geocoder answers with an error and sends nothing.
    if (getcoord && creversegeo)
        getcoord->reverseGeocodeLocation(latitude, longitude, answerTo(creversegeo, creversegeo, this, [this] { fromsearch = false; }));
}

// Remembers the present texts as ones not to write, so call it after the fields have been changed.
void Window1::withholdplacefields()
{
    withheldplace = gpsplace->text();
    withheldaddress = gpsaddress->toPlainText();
    withheldcountry = gpscountry->text();
}

void Window1::releaseplacefields()
{
    withheldplace.reset();
    withheldaddress.reset();
    withheldcountry.reset();
}

namespace {
// Typing (or pasting) into a field marks it modified; the program's own
// setText and setPlainText clear that mark.
bool writes(const std::optional<QString> &withheld, bool modified, const QString &text)
{
    // If an empty text was withheld, an untouched empty field gives false; typing "Rome" gives
    // true, and so does typing and then deleting it, through the modified mark.
    return !withheld || modified || text != *withheld;
}
} // namespace

bool Window1::writesplace() const
{
    return writes(withheldplace, gpsplace->isModified(), gpsplace->text());
}

bool Window1::writesaddress() const
{
    return writes(withheldaddress, gpsaddress->document()->isModified(), gpsaddress->toPlainText());
}

bool Window1::writescountry() const
{
    return writes(withheldcountry, gpscountry->isModified(), gpscountry->text());
}
