// Window1's CSV export: Export List, the save dialog, the snapshot, the
// worker and its completion timer, and the export's own reverse geocoding.
#include "engine/filetypes.h"
#include "export/core/csvexport.h"
#include "export/core/csvformat.h"
#include "export/core/filetypes2.h"
#include "export/core/programreader.h"
#include "export/csvreversegeocodercomplete.h"
#include "mainwindow/busyindicator.h"
#include "mainwindow/window1.h"
#include "platform/geocoder/geocoder.h"
#include "platform/services/services.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <stdexcept>

using namespace tavelin;

namespace {

// Copies the list's texts out of the widget, which may be touched only on the main thread; the
// worker then reads plain strings.
QList<QStringList> listCells(const QTableWidget *list)
{
    QList<QStringList> rows;
    rows.reserve(list->rowCount());
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) {
            const QTableWidgetItem *item = list->item(r, c);
            // A cell without an item still adds an empty text, so later cells keep their column
            // number.
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

QList<FileFilter> csvFilters()
{
    // CSV() is null until FileTypes2::_Initialize has run; the fallback below offers .csv without
    // it.
    if (const FileType *t = FileTypes2::CSV())
        return {FileFilter{t->Name, t->extensionList()}};
    return {FileFilter{FileTypes2::All(), {QStringLiteral(".csv")}}};
}

} // namespace

// Makes the geocoding handler and the worker object only while their pointers are null, so each
// way into an export may call it. The connections belong to the same one-time part: made twice,
// one click on the share button would run sharebutton_Pressed twice.
void Window1::makecsvexport()
{
    if (!csvreversegeo)
        csvreversegeo = new ::csvreversegeocodercomplete(this);
    if (csvthread)
        return;

    CsvExport::Options options;
    options.reader = programcsvreader();
    // Runs on the main thread for each row that needs geocoding.
    options.geocode = [this](double latitude, double longitude, CsvGeocodeReply reply) {
        // Emptied before the request, so the caches don't hold the previous row's place while this
        // one waits or after it fails.
        cgpsplace.clear();
        cgpsaddress.clear();
        cgpscountry.clear();
        doingcsv = true;
        // Both pointers are looked up for each request and not captured, so a geocoder set after
        // makecsvexport is used too.
        auto *geocoder = qobject_cast<Geocoder *>(getcoordcsv);
        auto *handler = qobject_cast<::csvreversegeocodercomplete *>(csvreversegeo);
        if (!geocoder || !handler)
            throw std::runtime_error("the export has no geocoder"); // answered as an error
        handler->request(geocoder, latitude, longitude, std::move(reply));
    };
    // Reads the fields when it is called, not when the export is set up.
    options.windowstate = [this] {
        return CsvCompletionInput{fromsearch, searchaddress2->text(), gpsaddress->toPlainText()};
    };
    options.geocodeTimeout = csvgeocodetimeout;
    csvthread = new CsvExport(std::move(options), this);
    csvthread->setObjectName(QStringLiteral("csvthread"));
    connect(csvthread, &CsvExport::csvgeocoded, this, &Window1::applycsvcompletion);
    connect(csvtimer, &QTimer::timeout, this, &Window1::csvtimer_Action);
    connect(sharebutton, &QPushButton::clicked, this, &Window1::sharebutton_Pressed);
    sharebutton_Opening();
}

void Window1::doexportcsv()
{
    makecsvexport();
    Dialogs &dialogs = *services().dialogs;
    // The running export keeps its snapshot, target and worker.
    if (const std::optional<QString> refusal = csvthread->refuseexport()) {
        dialogs.message(this, *refusal);
        return;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The dialog's title asks the question: a desktop's save dialog shows no prompt of its own.
    const QString chosen = dialogs.saveFile(this, QStringLiteral("Where Do You Want to Export the CSV File to"),
                                            documents, csvsuggestedname(services().clock->now()), csvFilters());
    if (chosen.isEmpty())
        return;
    csvwheel->show();
    csvfilelist = makecsvfilelist(listCells(PhotoList));
    thecsvfile = chosen;
    csvthread_Run();
}

void Window1::csvthread_Run()
{
    startmakecsv(thecsvfile);
}

void Window1::startmakecsv(const QString &target)
{
    makecsvexport();
    // On refusal the flag, the timer and csvfilename are left as the run in progress has them.
    if (!csvthread->startmakecsv(csvfilelist, target)) {
        services().dialogs->message(this, CsvExport::alreadyRunningMessage());
        return;
    }
    isstillcoding = true;
    csvtimer->start();
    csvfilename = csvthread->csvfilename();
}

void Window1::csvtimer_Action()
{
    if (!csvthread)
        return;
    // A row that gave up waiting is no longer geocoding.
    if (!csvthread->doingcsv())
        doingcsv = false;
    const std::optional<CsvOutcome> outcome = csvthread->csvtimer_Action();
    if (!outcome)
        return;
    // The outcome is handed out once: the ticks while the message is open
    // find nothing to report.
    isstillcoding = false;
    doingcsv = false;
    services().dialogs->message(this, outcome->message);
    csvtimer->stop();
    csvwheel->hide();
}

QString Window1::dc(const QString &text)
{
    // The tavelin:: prefix is needed: plain dc would call this method again without end.
    return tavelin::dc(text);
}

void Window1::applycsvcompletion(const CsvCompletion &c)
{
    if (c.ok) {
        withheldcountry.reset();
        withheldplace.reset();
        gpscountry->setText(c.gpscountry);
        gpsplace->setText(c.gpsplace);
        // With writeaddress false the address field and its withheld mark stay as they are, and
        // the cache below takes the field's text: if it shows "Elm Road 4", cgpsaddress becomes
        // that, not c.gpsaddress.
        if (c.writeaddress) {
            withheldaddress.reset();
            gpsaddress->setPlainText(c.gpsaddress);
        }
        // The caches copy the fields as they now stand.
        cgpscountry = gpscountry->text();
        cgpsaddress = gpsaddress->toPlainText();
        cgpsplace = gpsplace->text();
    }
    // Cleared after a failed answer too, so a search's mark doesn't carry over to the next row.
    doingcsv = false;
    fromsearch = false;
}
