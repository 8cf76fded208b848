#include "engine/writer.h"

#include "engine/bundleid.h"
#include "engine/readers.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <unistd.h>
#include <array>
#include <charconv>
#include <cmath>

namespace tavelin {

QDateTime takenondate(const QDate &day, const QTime &time)
{
    return localdatetime(day, QTime(time.hour(), time.minute(), time.second()));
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
        return kLatitudeRefused;
    if (!readlongitude(snapshot.klong).valid)
        return kLongitudeRefused;
    return QString();
}

namespace {
// The tool keeps IPTC keywords in JPEG, PNG and TIFF-based files (TIFF and
// most camera raws). Elsewhere (HEIC, AVIF, JPEG XL, Canon CR3, Fujifilm RAF)
// it drops them, or turns the list into one text of another tag, and says
// nothing.
bool keepsiptc(const QByteArray &head)
{
    static const QByteArray starts[] = {QByteArray("\xFF\xD8\xFF", 3), QByteArray("\x89PNG\r\n\x1a\n", 8),
                                        QByteArray("II*\0", 4), QByteArray("MM\0*", 4), QByteArray("IIRO", 4),
                                        QByteArray("IIU\0", 4)};
    for (const QByteArray &start : starts)
        if (head.startsWith(start))
            return true;
    return false;
}
} // namespace

PhotoFacts photofacts(const QString &path)
{
    PhotoFacts facts;
    const QByteArray head = regularFileHead(path, 16);
    if (head.isEmpty())
        return facts; // gone or no regular file: the tool will say so
    facts.keepsKeywords = keepsiptc(head);
    if (facts.keepsKeywords)
        if (const std::optional<ImageSource> src = ImageSource::open(path))
            facts.iptc = src->iptcText();
    return facts;
}

QStringList splitkeywords(const QString &text)
{
    QStringList keywords;
    for (const QString &item : text.split(QLatin1Char(',')))
        if (const QString k = item.trimmed(); !k.isEmpty())
            keywords << k;
    return keywords;
}

namespace {
// The tool writes IPTC text of an undeclared encoding as Windows-1252 and puts
// "?" for what that cannot hold.
bool legacyencodes(const QString &text)
{
    QStringEncoder encode("windows-1252");
    const QByteArray bytes = encode(text);
    if (encode.hasError())
        return false;
    QStringDecoder decode("windows-1252");
    return QString(decode(bytes)) == text;
}

QString quoted(const QString &keyword)
{
    const QString shown = keyword.size() > 24 ? keyword.left(23) + QChar(0x2026) : keyword;
    return QChar(0x201C) + shown + QChar(0x201D);
}
} // namespace

QString keywordproblem(const QStringList &keywords, const PhotoFacts &facts)
{
    if (keywords.isEmpty())
        return QString();
    if (!facts.keepsKeywords)
        return QStringLiteral("this type of photo keeps no keywords");
    const bool legacy = facts.iptc == ImageSource::IptcText::Legacy;
    for (const QString &k : keywords) {
        if (legacy && !legacyencodes(k))
            return QStringLiteral("the keyword %1 has letters this photo's older IPTC text encoding cannot hold")
                .arg(quoted(k));
        const qsizetype bytes = legacy ? k.size() : k.toUtf8().size();
        if (bytes > kKeywordBytes)
            return QStringLiteral("the keyword %1 is longer than the %2 bytes a keyword can hold")
                .arg(quoted(k))
                .arg(kKeywordBytes);
    }
    return QString();
}

QStringList buildwritevector(const BatchSnapshot &s, const QString &path, const PhotoFacts &facts)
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
        if (s.kwriteplace)
            v << kPlaceTag + QLatin1Char('=') + text(s.kplace);
        if (s.kwriteaddress)
            v << kAddressTag + QLatin1Char('=') + text(s.kaddress);
        if (s.kwritecountry)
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
    // Where the photo's type keeps none, keywords are neither written nor erased.
    if (s.kapplykeywords && facts.keepsKeywords) {
        const QStringList keywords = splitkeywords(text(s.kkeywords));
        if (keywords.isEmpty()) {
            v << QStringLiteral("-Keywords=");
        } else {
            // Undeclared, the tool stores IPTC as Latin-1 and other programs
            // read it so; declared UTF-8, every letter survives.
            if (facts.iptc != ImageSource::IptcText::Legacy)
                v << QStringLiteral("-charset") << QStringLiteral("iptc=UTF8")
                  << QStringLiteral("-IPTC:CodedCharacterSet=UTF8");
            for (const QString &k : keywords)
                v << QStringLiteral("-Keywords=") + k;
        }
    }
    v << QStringLiteral("-overwrite_original_in_place");
    return v;
}

namespace {

// Warnings after which the photo does not hold what was asked: a value cut,
// padded, re-encoded with losses, rejected, or too large for the file. A
// warning about what the file held before (a stored thumbnail that runs past
// its block, odd maker notes) is no reason to refuse the write.
bool changesavalue(const QString &warning)
{
    static const char *const signs[] = {
        "exceeds length limit", "string too short", "could not be encoded", "writing large value",
        "error converting",     "can't convert",    "not an integer",       "not a floating point",
        "doesn't exist",        "isn't writable",   "not writable",         "can't write",
        "sorry",
    };
    for (const char *sign : signs)
        if (warning.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

// The tool writes a copy beside the photo under its name and
// "_exiftool_tmp": a name near the file system's limit leaves it no room.
constexpr qsizetype kToolCopySuffix = 13;

bool nameleavesnoroom(const QString &photo)
{
    const QFileInfo info(photo);
    const long max = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    return QFile::encodeName(info.fileName()).size() + kToolCopySuffix > (max > 0 ? max : 255);
}

// A few plain words for the user; the tool's own lines go to the details.
QString plainreason(const QStringList &lines, const QString &photo)
{
    const QString all = lines.join(QLatin1Char('\n'));
    const auto has = [&](const char *sign) { return all.contains(QLatin1String(sign), Qt::CaseInsensitive); };
    if (has("_exiftool_tmp") && nameleavesnoroom(photo))
        return QStringLiteral("its file name is too long: the metadata tool needs room for %1 more characters in it "
                              "for the copy it writes beside the photo")
            .arg(kToolCopySuffix);
    if (has("JXL codestream"))
        return QStringLiteral("this JPEG XL file has no container to hold metadata");
    if (has("exceeds length limit") || has("string too short") || has("writing large value"))
        return QStringLiteral("a value is longer than the photo can hold");
    if (has("could not be encoded"))
        return QStringLiteral("a value has letters the photo's text encoding cannot hold");
    if (has("Temporary file already exists"))
        return QStringLiteral("a temporary file of an earlier write is in the way");
    if (has("Error opening") || has("Error renaming") || has("Error creating") || has("Error writing")
        || has("Permission denied") || has("not permitted") || has("Can't open") || has("Couldn't")
        || has("No space"))
        return QStringLiteral("the file cannot be changed (read-only, locked, or the disk is full)");
    if (has("Not a valid") || has("format error") || has("corrupt") || has("Unknown file type")
        || has("File is empty"))
        return QStringLiteral("the file is damaged or of a kind the tool cannot write");
    return QStringLiteral("the metadata tool reported a problem");
}

// The tool ends a line about a file with " - " and the file's path; the path
// is the user's and must not be read as the tool's words.
QString withoutpath(const QString &line, const QString &photo)
{
    const QString tail = QStringLiteral(" - ") + photo;
    return line.endsWith(tail) ? line.left(line.size() - tail.size()) : line;
}

// Whether the vector asks for any value (an assignment with something after
// "="); erasing what is not there leaves a photo "unchanged" and as asked.
bool asksforavalue(const QStringList &args)
{
    for (const QString &a : args) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1Char('-')) && eq > 0 && eq + 1 < a.size())
            return true;
    }
    return false;
}

} // namespace

WriteOutcome judgewrite(const ToolWriteResult &r, const QStringList &args)
{
    const QString photo = args.value(0);
    QStringList lines;
    for (const QString &e : r.errors)
        lines << withoutpath(e, photo);
    for (const QString &w : r.warnings)
        if (const QString said = withoutpath(w, photo); changesavalue(said))
            lines << said;
    WriteOutcome o;
    o.details = (r.errors + r.warnings).join(QLatin1Char('\n'));
    if (r.timedOut)
        o.reason = QStringLiteral("the metadata tool did not finish in time");
    else if (!lines.isEmpty())
        o.reason = plainreason(lines, photo);
    else if (r.exitCode != 0)
        o.reason = QStringLiteral("the metadata tool failed (status %1)").arg(r.exitCode);
    else if (r.updated == 0 && asksforavalue(args))
        o.reason = QStringLiteral("the metadata tool wrote nothing into it");
    else
        o.written = true;
    // Without a count, a vector with any tag in it (more than the photo and
    // the overwrite option) is taken to have changed the file.
    o.changed = o.written && (r.updated > 0 || (r.updated < 0 && args.size() > 2));
    if (!o.written && r.updated == 0 && o.details.isEmpty())
        o.details = QStringLiteral("0 image files updated");
    return o;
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

    enum class Restored { Untouched, PutBack, Unknown, Damaged };

    // After a failed run: the photo as it was before.
    Restored restore()
    {
        if (!m_tmpBefore && QFileInfo::exists(m_tmp))
            QFile::remove(m_tmp);
        if (!m_kept)
            return Restored::Unknown;
        {
            // Compared read-only: a locked photo the tool could not touch is untouched.
            QFile photo(m_path);
            if (!photo.open(QIODevice::ReadOnly))
                return Restored::Unknown;
            if (sameContent(photo, m_copy))
                return Restored::Untouched;
        }
        // Written back into the same file, so that its links and rights stay.
        QFile photo(m_path);
        m_copy.seek(0);
        if (!photo.open(QIODevice::ReadWrite) || !copyAll(m_copy, photo) || !photo.resize(m_copy.size())
            || !photo.flush())
            return Restored::Damaged;
        return Restored::PutBack;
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
    if (!toolpresence().exists)
        return {false, false, QStringLiteral("the metadata tool is missing"), QString(), {}};
    // The copy kept for putting the photo back would block on a named pipe.
    if (regularFileHead(path, 1).isEmpty())
        return {false, false, QStringLiteral("it is no longer a photo file"), QString(), {}};
    // Only the keywords depend on the photo's type and IPTC encoding.
    const PhotoFacts facts = snapshot.kapplykeywords ? photofacts(path) : PhotoFacts{};
    const QStringList keywords =
        snapshot.kapplykeywords ? splitkeywords(santitext(snapshot.kkeywords).trimmed()) : QStringList();
    if (facts.keepsKeywords) {
        // Refused before the run: the tool would cut the keyword and only warn.
        const QString problem = keywordproblem(keywords, facts);
        if (!problem.isEmpty())
            return {false, false, problem, QStringLiteral("Nothing was written into the photo."), {}};
    }
    const QStringList args = buildwritevector(snapshot, path, facts);
    PhotoGuard guard(args.first());
    WriteOutcome o = judgewrite(toolwrite(args, timeout), args);
    if (o.written) {
        // A type that keeps no keywords gets every other value; said so after.
        if (!facts.keepsKeywords && !keywords.isEmpty())
            o.without = keywordproblem(keywords, facts);
        return o;
    }
    QString what;
    switch (guard.restore()) {
    case PhotoGuard::Restored::Untouched: what = QStringLiteral("The photo was not changed."); break;
    case PhotoGuard::Restored::PutBack: what = QStringLiteral("The photo was put back as it was."); break;
    case PhotoGuard::Restored::Unknown: what = QStringLiteral("The photo could not be compared with its copy."); break;
    case PhotoGuard::Restored::Damaged:
        o.reason += QStringLiteral("; the photo may be damaged, it could not be put back");
        what = QStringLiteral("The photo could not be put back as it was.");
        break;
    }
    o.details = o.details.isEmpty() ? what : o.details + QLatin1Char('\n') + what;
    return o;
}

} // namespace tavelin
