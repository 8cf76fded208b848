#include "export/core/csvexport.h"

#include "engine/toolrunner.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <stdexcept>
#include <unistd.h>

namespace tavelin {

namespace {

// One stored value; a run that fails, or a tool complaint, is no value.
// A value as the window shows it: without the tool's own final line end,
// which in a cell would be an empty line of its own.
QString withoutLineEnd(QString value)
{
    if (value.endsWith(QLatin1Char('\n')))
        value.chop(1);
    if (value.endsWith(QLatin1Char('\r')))
        value.chop(1);
    return value;
}

QString storedValue(const QString &path, const QString &tag)
{
    QString value;
    try {
        value = toolread(path, tag);
    } catch (const std::exception &) {
        return QString();
    }
    if (value.contains(QLatin1String("warning"), Qt::CaseInsensitive))
        return QString();
    return withoutLineEnd(value);
}

// A listed photo whose record cannot be read any more ends the export: a
// row of empty cells would be saved as if it were the photo's.
class UnreadablePhoto : public std::runtime_error {
public:
    explicit UnreadablePhoto(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Writes all of data; false with the reason when the device refuses.
bool writeAll(QFileDevice &file, const QByteArray &data, QString &reason)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            reason = file.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

// The file the lines go to. A file at the target is replaced only once the
// new one is complete: QSaveFile writes a temporary file in the target's
// folder (through a link, in the folder of the file it names), gives it the
// old file's permissions and renames it over the old one on commit. Without
// the direct-write fallback: writing in place, where the folder refuses the
// temporary file, would lose the earlier file when the export fails. A device
// or a pipe holds no earlier file and is written as it is.
std::unique_ptr<QFileDevice> targetFile(const QString &target)
{
    const QFileInfo info(target);
    if (info.exists() && !info.isFile() && !info.isDir())
        return std::make_unique<QFile>(target);
    return std::make_unique<QSaveFile>(target);
}

} // namespace

struct CsvExport::GeoWait {
    std::mutex m;
    std::condition_variable cv;
    bool claimed = false;   // the main thread is handing the answer over
    bool done = false;      // the answer is in the fields below
    bool abandoned = false; // the row stopped waiting; a late answer is dropped
    QString place, address, country;
};

CsvCompletion csvreversegeocodercomplete(const CsvGeocodeAnswer &answer, const CsvCompletionInput &window)
{
    CsvCompletion c;
    if (!answer.ok)
        return c; // fields untouched; the caches keep the empty texts of the request
    c.ok = true;
    c.gpscountry = answer.country;
    c.gpsplace = answer.place;
    QString addressField = window.gpsaddress;
    if (!window.fromsearch) {
        c.writeaddress = true;
        addressField = answer.address;
    } else {
        const QString search = window.searchtext.trimmed();
        if (!search.isEmpty()) {
            c.writeaddress = true;
            addressField = search;
        }
    }
    c.gpsaddress = addressField;
    c.cgpscountry = c.gpscountry;
    c.cgpsaddress = addressField;
    c.cgpsplace = c.gpsplace;
    return c;
}

CsvExport::CsvExport(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    qRegisterMetaType<tavelin::CsvCompletion>();
}

CsvExport::~CsvExport()
{
    std::shared_ptr<GeoWait> wait;
    {
        std::lock_guard lock(m_mutex);
        wait = m_currentWait;
    }
    if (wait) {
        std::lock_guard lock(wait->m);
        m_cancel = true;
        wait->cv.notify_all();
    }
    m_cancel = true;
    if (m_csvthread.joinable())
        m_csvthread.join();
}

QString CsvExport::alreadyRunningMessage()
{
    return QStringLiteral("An export is already running. Please wait until it has finished.");
}

std::optional<QString> CsvExport::refuseexport() const
{
    if (m_isstillcoding.load())
        return alreadyRunningMessage();
    return std::nullopt;
}

bool CsvExport::startmakecsv(const CsvSnapshot &csvfilelist, const QString &thecsvfile)
{
    if (m_isstillcoding.load())
        return false;
    if (m_csvthread.joinable())
        m_csvthread.join(); // the last export's thread, already at its end
    const QString filename = QFileInfo(thecsvfile).absoluteFilePath();
    {
        std::lock_guard lock(m_mutex);
        m_csvfilelist = csvfilelist;
        m_thecsvfile = thecsvfile;
        m_csvfilename = filename;
        m_outcome.reset();
        m_currentWait.reset();
    }
    m_cancel = false;
    m_doingcsv = false;
    // Set before the thread exists, so the first timer tick sees it.
    m_isstillcoding = true;
    try {
        m_csvthread = std::thread(&CsvExport::run, this, csvfilelist, filename);
    } catch (const std::exception &) {
        finish({false, QStringLiteral("The export could not be started.")});
    }
    return true;
}

std::optional<CsvOutcome> CsvExport::csvtimer_Action()
{
    if (m_isstillcoding.load())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    std::optional<CsvOutcome> out = std::move(m_outcome);
    m_outcome.reset();
    return out;
}

QString CsvExport::csvfilename() const
{
    std::lock_guard lock(m_mutex);
    return m_csvfilename;
}

CsvSnapshot CsvExport::csvfilelist() const
{
    std::lock_guard lock(m_mutex);
    return m_csvfilelist;
}

QString CsvExport::thecsvfile() const
{
    std::lock_guard lock(m_mutex);
    return m_thecsvfile;
}

void CsvExport::finish(CsvOutcome outcome)
{
    {
        std::lock_guard lock(m_mutex);
        m_outcome = std::move(outcome);
    }
    m_isstillcoding = false;
}

void CsvExport::run(CsvSnapshot rows, QString target)
{
    std::unique_ptr<QFileDevice> file = targetFile(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        finish({false, QStringLiteral("The CSV file could not be created:\n%1\n%2").arg(target, file->errorString())});
        return;
    }
    // Lines collect here and reach the file at the flush points only.
    QByteArray pending = QByteArray(kCsvHeader) + '\n';
    QString failure;
    try {
        for (qsizetype i = 0; i < rows.size() && !m_cancel.load(); ++i) {
            pending += csvline(makeRow(rows.at(i))).toUtf8();
            pending += '\n';
            const bool flushNow = i % kFlushEvery == 0;
            if (flushNow) {
                if (!writeAll(*file, pending, failure))
                    break;
                pending.clear();
            }
            if (m_options.rowWritten)
                m_options.rowWritten(static_cast<int>(i), flushNow);
        }
        if (failure.isEmpty())
            writeAll(*file, pending, failure); // the lines since the last flush
    } catch (const UnreadablePhoto &e) {
        file.reset(); // uncommitted: the file of that name stays as it was
        finish({false, QString::fromUtf8(e.what())});
        return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty() && m_cancel.load())
        failure = QStringLiteral("The export was stopped."); // an unfinished file replaces nothing
    // A disk that defers its errors reports them here.
    if (failure.isEmpty() && ::fsync(file->handle()) != 0 && errno != EINVAL && errno != EROFS)
        failure = qt_error_string(errno);
    if (auto *save = qobject_cast<QSaveFile *>(file.get())) {
        if (failure.isEmpty() && !save->commit())
            failure = save->errorString();
    } else {
        file->close();
        if (failure.isEmpty() && file->error() != QFileDevice::NoError)
            failure = file->errorString();
    }
    file.reset(); // an uncommitted temporary file goes with it
    if (!failure.isEmpty()) {
        finish({false, QStringLiteral("The CSV file could not be written completely:\n%1\n%2").arg(target, failure)});
        return;
    }
    finish({true, target + QStringLiteral(" Saved")});
}

CsvRow CsvExport::makeRow(const QStringList &cells)
{
    const QString path = cells.value(2);
    filecoord record;
    try {
        record = m_options.reader(path);
    } catch (...) {
        throw UnreadablePhoto(QStringLiteral("The CSV file was not saved: %1 could not be read. It may have been "
                                             "moved, deleted or replaced by something that is no photo.")
                                  .arg(path));
    }

    CsvRow row;
    row.filename = cells.value(3).trimmed();
    row.date = record.datetaken.trimmed().isEmpty() ? creationdatetext(path) : record.datetaken;
    row.latitude = record.latitude;
    row.longitude = record.longitude;
    if (row.latitude.trimmed().isEmpty() || row.longitude.trimmed().isEmpty()) {
        row.latitude.clear();
        row.longitude.clear();
    } else {
        QString country, place, address;
        if (toolpresence().exists) {
            // One after another, in this order.
            country = storedValue(path, kCountryTag);
            place = storedValue(path, kPlaceTag);
            address = storedValue(path, kAddressTag);
        }
        if (!address.isEmpty() && !country.isEmpty()) {
            row.place = place;
            row.address = address;
            row.country = country;
        } else {
            bool latOk = false, lonOk = false;
            const double lat = row.latitude.trimmed().toDouble(&latOk);
            const double lon = row.longitude.trimmed().toDouble(&lonOk);
            // A text that is no position in range is not sent anywhere.
            if (latOk && lonOk && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)
                geocode(lat, lon, row);
        }
    }
    row.coordinates = row.latitude + QLatin1Char(' ') + row.longitude;
    row.notes = record.notes;
    row.keywords = withoutLineEnd(record.keywords);
    return row;
}

bool CsvExport::geocode(double latitude, double longitude, CsvRow &row)
{
    auto wait = std::make_shared<GeoWait>();
    {
        std::lock_guard lock(m_mutex);
        m_currentWait = wait;
    }
    m_doingcsv = true;
    QMetaObject::invokeMethod(
        this, [self = QPointer<CsvExport>(this), wait, latitude, longitude] {
            if (self)
                self->sendRequest(wait, latitude, longitude);
        },
        Qt::QueuedConnection);

    std::unique_lock lock(wait->m);
    wait->cv.wait_for(lock, m_options.geocodeTimeout,
                      [&] { return wait->claimed || wait->done || m_cancel.load(); });
    // Once claimed, the main thread is writing the answer right now.
    if (wait->claimed)
        wait->cv.wait(lock, [&] { return wait->done || m_cancel.load(); });
    const bool got = wait->done;
    if (got) {
        row.place = wait->place;
        row.address = wait->address;
        row.country = wait->country;
    } else {
        wait->abandoned = true;
        m_doingcsv = false;
    }
    return got;
}

void CsvExport::sendRequest(const std::shared_ptr<GeoWait> &wait, double latitude, double longitude)
{
    if (m_options.geocode) {
        try {
            m_options.geocode(latitude, longitude, makeReply(wait));
            return;
        } catch (...) {
        }
    }
    // No geocoder, or it failed to send: an error answer (dropped when the
    // geocoder answered before failing).
    answer(wait, CsvGeocodeAnswer{});
}

CsvGeocodeReply CsvExport::makeReply(const std::shared_ptr<GeoWait> &wait)
{
    return [self = QPointer<CsvExport>(this), wait](const CsvGeocodeAnswer &a) {
        if (!self)
            return;
        if (QThread::currentThread() != self->thread()) {
            QMetaObject::invokeMethod(
                self.data(), [self, wait, a] { if (self) self->answer(wait, a); }, Qt::QueuedConnection);
            return;
        }
        self->answer(wait, a);
    };
}

void CsvExport::answer(const std::shared_ptr<GeoWait> &wait, const CsvGeocodeAnswer &a)
{
    {
        std::lock_guard lock(wait->m);
        if (wait->abandoned || wait->claimed)
            return; // late, or a second answer to one request
        wait->claimed = true;
    }
    CsvCompletionInput window;
    try {
        if (m_options.windowstate)
            window = m_options.windowstate();
    } catch (...) {
        window = CsvCompletionInput();
    }
    const CsvCompletion c = csvreversegeocodercomplete(a, window);
    emit csvgeocoded(c);
    m_doingcsv = false;
    {
        std::lock_guard lock(wait->m);
        wait->place = c.cgpsplace;
        wait->address = c.cgpsaddress;
        wait->country = c.cgpscountry;
        wait->done = true;
    }
    wait->cv.notify_all();
}

} // namespace tavelin
