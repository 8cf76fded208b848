#pragma once
#include "engine/filecoord.h"
#include "export/core/csvformat.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tavelin {

// Reads one photo's record; may throw when the photo cannot be opened.
using CsvReader = std::function<filecoord(const QString &path)>;

// What the export's geocoder answers for one position: the first
// placemark's name, its composed address and its country.
struct CsvGeocodeAnswer {
    bool ok = false; // false: an error, or no placemark at all
    QString place;
    QString address;
    QString country;
};
using CsvGeocodeReply = std::function<void(const CsvGeocodeAnswer &)>;
// Runs on the main thread; sends the request and calls reply exactly once
// (on the main thread, at once or later) with the answer.
using CsvGeocodeRequest = std::function<void(double latitude, double longitude, CsvGeocodeReply reply)>;

// The main window's state that decides the address of an answer.
struct CsvCompletionInput {
    bool fromsearch = false; // an address search waits for its answer
    QString searchtext;      // the search field's text
    QString gpsaddress;      // the address field's text as it stands
};

// What one answer writes into the main window. doingcsv and fromsearch are
// cleared in every outcome.
struct CsvCompletion {
    bool ok = false;           // false: the fields stay as they are
    QString gpscountry;        // ok only
    QString gpsplace;          // ok only
    bool writeaddress = false; // ok only: write gpsaddress into the field
    QString gpsaddress;
    // The caches, written in every outcome (empty after an error: they are
    // emptied when the request is sent).
    QString cgpscountry;
    QString cgpsaddress;
    QString cgpsplace;
};

// The completion of one CSV geocoding answer, as data.
CsvCompletion csvreversegeocodercomplete(const CsvGeocodeAnswer &answer, const CsvCompletionInput &window);

// How an export ended, for the completion timer's message.
struct CsvOutcome {
    bool saved = false;
    QString message; // csvfilename + " Saved", or what went wrong
};

// The CSV export: the snapshot, the target and the worker thread that
// writes the file. Lives on the main thread; one export at a time. A file
// at the target is replaced only by a complete new one: an export that
// fails or is stopped leaves it as it was.
class CsvExport : public QObject {
    Q_OBJECT
public:
    // How long a row waits for its geocoding answer before it is written
    // with empty place, address and country.
    static constexpr std::chrono::milliseconds kGeocodeTimeout{std::chrono::seconds(15)};
    static constexpr int kFlushEvery = 30;

    struct Options {
        CsvReader reader;                                 // required
        CsvGeocodeRequest geocode;                        // none: every request fails
        std::function<CsvCompletionInput()> windowstate;  // main thread; none: no search pending
        std::chrono::milliseconds geocodeTimeout = kGeocodeTimeout;
        // Called on the worker after row i is written, with whether the file
        // was flushed there. A hook for tests; may stay empty.
        std::function<void(int row, bool flushed)> rowWritten;
    };

    explicit CsvExport(Options options, QObject *parent = nullptr);
    ~CsvExport() override; // stops a running export and waits for its thread

    // The message shown when an export is asked for while one runs.
    static QString alreadyRunningMessage();

    // The refusal message while an export runs; nothing when one may start.
    std::optional<QString> refuseexport() const;

    // Takes the snapshot and the target and starts csvthread. Refused (false,
    // the running export untouched) while an export runs. On success switch
    // csvtimer on: isstillcoding is already true.
    bool startmakecsv(const CsvSnapshot &csvfilelist, const QString &thecsvfile);

    // For the 50 ms csvtimer: nothing while the export runs; once after it
    // ended, its outcome (switch the timer off, hide the spinner, show it).
    std::optional<CsvOutcome> csvtimer_Action();

    bool isstillcoding() const { return m_isstillcoding.load(); }
    bool doingcsv() const { return m_doingcsv.load(); }
    QString csvfilename() const;
    CsvSnapshot csvfilelist() const;
    QString thecsvfile() const;

signals:
    // Main thread: a geocoding answer for a row; the window writes its place
    // fields and caches from it and clears fromsearch.
    void csvgeocoded(const tavelin::CsvCompletion &completion);

private:
    struct GeoWait;
    void run(CsvSnapshot rows, QString target);
    CsvRow makeRow(const QStringList &cells);
    bool geocode(double latitude, double longitude, CsvRow &row);
    void sendRequest(const std::shared_ptr<GeoWait> &wait, double latitude, double longitude);
    CsvGeocodeReply makeReply(const std::shared_ptr<GeoWait> &wait);
    void answer(const std::shared_ptr<GeoWait> &wait, const CsvGeocodeAnswer &a);
    void finish(CsvOutcome outcome);

    Options m_options;
    std::atomic<bool> m_isstillcoding{false};
    std::atomic<bool> m_doingcsv{false};
    std::atomic<bool> m_cancel{false};
    std::thread m_csvthread;

    mutable std::mutex m_mutex; // guards the members below
    CsvSnapshot m_csvfilelist;
    QString m_thecsvfile;
    QString m_csvfilename;
    std::optional<CsvOutcome> m_outcome;
    std::shared_ptr<GeoWait> m_currentWait;
};

} // namespace tavelin

Q_DECLARE_METATYPE(tavelin::CsvCompletion)
