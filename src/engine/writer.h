#pragma once
#include "engine/toolrunner.h"
#include "platform/imagesource/imagesource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace tavelin {

// A platform step of the write failed (the data folder, the bundle folder).
class WriterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of one batch, taken from the window when Update is accepted.
// The batch worker and the writer read only this, never the window.
struct BatchSnapshot {
    bool kapplytakenondate = false;
    bool kchangefiledatetoexif = false;
    QDateTime ktakenondate;
    bool keepdates = false;
    bool kapplynotes = false;
    bool kapplycoords = false;
    bool kapplykeywords = false;
    QString kplace;
    QString kaddress;
    QString kcountry;
    QString knotes;
    QString kkeywords;
    QString klong;
    QString klang; // latitude
    // False for a field the program emptied (or filled with its own error
    // text) because a service failed and the user has not typed into since:
    // its tag is left as stored rather than erased.
    bool kwriteplace = true;
    bool kwriteaddress = true;
    bool kwritecountry = true;
};

// The taken-on moment from the date picker's day and the time picker's
// hours, minutes and seconds, in the system's time zone.
QDateTime takenondate(const QDate &day, const QTime &time);

// Typographic single quotation marks and the grave accent become ASCII
// apostrophes; double quotation marks stay as typed.
QString santitext(const QString &text);

// "0" before a one-character text; every other text unchanged.
QString padthis(const QString &text);

// "YYYY:MM:DD hh:mm:ss" of the moment.
QString datetext(const QDateTime &moment);

// One coordinate read from its text. Empty text: absent.
struct CoordinateValue {
    bool valid = false; // the text holds a number in range
    double value = 0;
};
CoordinateValue readlatitude(const QString &text);
CoordinateValue readlongitude(const QString &text);
// What is said of a latitude or longitude that is no number in range.
inline const QString kLatitudeRefused = QStringLiteral("The Latitude must be a number from -90 to 90.");
inline const QString kLongitudeRefused = QStringLiteral("The Longitude must be a number from -180 to 180.");

// A plain decimal number with a point, as few digits as read back the same.
QString coordinatetext(double value);

// With the coordinates group on: "" when the latitude and longitude can be
// written (both numbers in range, or both empty), else a message naming the
// field. Always "" with the group off.
QString validatecoordinates(const BatchSnapshot &snapshot);

// What the vector of one photo depends on besides the snapshot.
struct PhotoFacts {
    bool keepsKeywords = true; // IPTC: JPEG, PNG, TIFF and raw; not HEIC, AVIF or JPEG XL
    ImageSource::IptcText iptc = ImageSource::IptcText::Ascii;
};
// Looked up in the file; the defaults when it cannot be opened as an image.
PhotoFacts photofacts(const QString &path);

// The keywords as typed: one per comma-separated item, trimmed, none empty.
QStringList splitkeywords(const QString &text);

// A stored keyword holds at most this many bytes.
inline constexpr int kKeywordBytes = 64;

// "" when the photo can hold every keyword whole; else why not, for the user.
QString keywordproblem(const QStringList &keywords, const PhotoFacts &facts);

// The tool's argument vector for one photo: the photo, then the chosen
// groups, then "-overwrite_original_in_place". With the coordinates group on
// and no valid position, the position elements are left out and the place,
// address and country are written, each unless the snapshot withholds it.
// Keywords go out one element each, as UTF-8 with the IPTC character set
// declared, unless the photo's IPTC texts are in an older encoding.
QStringList buildwritevector(const BatchSnapshot &snapshot, const QString &path, const PhotoFacts &facts = {});

struct WriteOutcome {
    bool written = false;
    bool changed = false; // the tool rewrote the file (not when nothing was asked or left to erase)
    QString reason;  // why not, in a few plain words
    QString details; // the tool's own lines, and what became of the photo
    QString without; // written, but without a value asked for: why, in a few plain words
};

// Judges one finished write run of the vector: written only when the tool
// wrote the photo without an error and without saying it changed or dropped
// a value.
WriteOutcome judgewrite(const ToolWriteResult &result, const QStringList &args);

// Writes one photo: makes the bundle folder, then runs the tool once with the
// vector. A missing tool, a tool that fails on the photo or passes its time
// limit gives written == false with the reason. Throws WriterError when the
// bundle folder cannot be made and ToolError when the tool cannot start.
WriteOutcome updatenotesnonstore(const BatchSnapshot &snapshot, qint64 row, const QString &path,
                                 std::chrono::milliseconds timeout = kToolWriteTimeout);

} // namespace tavelin
