// The detail view of one photo: its record, the previous coordinates
// question, the stored place texts and the maps.
#include "engine/filecoord.h"
#include "engine/readers.h"
#include "engine/toolrunner.h"
#include "mainwindow/window1.h"
#include "platform/process/process.h"
#include "platform/services/services.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QPersistentModelIndex>
#include <QThreadPool>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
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
    if (clearCoords)
        previouscoords.reset();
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

namespace tavelin {

// One photo on its way to the window. Everything here is touched on the main
// thread only; the workers get copies and answer through queued calls.
struct PhotoDisplay {
    QPersistentModelIndex cell; // the row's path cell; invalid once the row is gone
    QString path;
    bool withPreview = false;  // a click or Select All: preview, name, pins and the box
    bool clearCoords = false;  // Select All: counts as a click once the preview is shown
    // Read by the workers: a display replaced or dropped wants nothing more.
    std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
    // Its tool runs, ended when it is.
    std::shared_ptr<tavelin::process::Cancel> runs = std::make_shared<tavelin::process::Cancel>();

    bool previewCame = false;
    bool previewShown = false;
    QImage picture, fitted;
    QSize fittedFor;

    std::optional<filecoord> record; // without keywords; empty when it could not be read
    bool placesWanted = false;
    int readsOut = 0;
    QString country, place, address;
    bool detailsStarted = false;
    bool boxDisabled = false;
    bool waiting = false; // shown while a key was held: nothing started yet
};

// A key held on the photo list moves the selection on at every repeat, over
// photos nobody looks at: their displays wait. The one the key stops on
// starts when it is let go, when the list loses the focus, or when no other
// display has replaced it for two repeats (the list's last row).
class HeldKeys : public QObject {
public:
    // `start` starts the display that waits.
    HeldKeys(QObject *parent, std::function<void()> start)
        : QObject(parent)
        , m_start(std::move(start))
    {
        m_quiet.setSingleShot(true);
        connect(&m_quiet, &QTimer::timeout, this, [this] { m_start(); });
    }

    bool held() const { return m_held; }

    // A display now waits: it starts after two repeats without another.
    void waiting() { m_quiet.start(m_interval); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(e)->isAutoRepeat()) {
                if (m_held && m_since.isValid())
                    m_interval = std::clamp(int(2 * m_since.elapsed()), 50, 500);
                m_since.start();
                m_held = true;
            }
            break;
        case QEvent::KeyRelease:
            if (!static_cast<QKeyEvent *>(e)->isAutoRepeat())
                letgo(false);
            break;
        case QEvent::FocusOut:
            letgo(true); // also as the window goes: then the start never comes
            break;
        default:
            break;
        }
        return false;
    }

private:
    void letgo(bool queued)
    {
        if (!m_held)
            return;
        m_held = false;
        m_quiet.stop();
        if (queued)
            QMetaObject::invokeMethod(this, m_start, Qt::QueuedConnection);
        else
            m_start();
    }

    std::function<void()> m_start;
    QTimer m_quiet;
    QElapsedTimer m_since; // since the last repeat
    int m_interval = 100;  // two repeats, in ms
    bool m_held = false;
};

} // namespace tavelin

using tavelin::PhotoDisplay;

namespace {

// A worker's answer, run on the window's thread for the display it belongs
// to; nothing when that display has been replaced or dropped meanwhile.
void answer(Window1 *w, std::weak_ptr<PhotoDisplay> display, std::function<void(PhotoDisplay &)> fill)
{
    QMetaObject::invokeMethod(
        w,
        [w, display = std::move(display), fill = std::move(fill)] {
            const std::shared_ptr<PhotoDisplay> d = display.lock();
            if (!d || d->dropped->load())
                return;
            fill(*d);
            w->advancedisplay();
        },
        Qt::QueuedConnection);
}

QThreadPool &pool(std::unique_ptr<QThreadPool> &p, int threads)
{
    if (!p) {
        p = std::make_unique<QThreadPool>();
        p->setMaxThreadCount(threads);
    }
    return *p;
}

} // namespace

bool Window1::displaypending() const
{
    return m_display != nullptr;
}

bool Window1::displaywaiting() const
{
    return m_display && m_display->waiting;
}

void Window1::setwritecontrols()
{
    const bool ready = !displaypending();
    toggletoolbar(QStringLiteral("update"), ready);
    sharebutton->setEnabled(ready);
    setupdatebutton();
}

namespace {

bool bothCoordinates(const QLineEdit *latitude, const QLineEdit *longitude)
{
    return !latitude->text().trimmed().isEmpty() && !longitude->text().trimmed().isEmpty();
}

} // namespace

void Window1::getgpsinfo(int row)
{
    const QTableWidgetItem *cell = (row >= 0 && row < PhotoList->rowCount()) ? PhotoList->item(row, 2) : nullptr;
    if (!cell)
        throw std::out_of_range("no such row in the photo list");
    if (m_display)
        enddisplay(false); // a newer display replaces the one on its way
    auto d = std::make_shared<PhotoDisplay>();
    d->cell = QPersistentModelIndex(PhotoList->model()->index(row, 2));
    d->path = cell->text();
    ++geocodingturn; // answers asked for the photo shown before are stale now
    if (bothCoordinates(gpslatitude, gpslongitude))
        previouscoords = std::pair{gpslatitude->text(), gpslongitude->text()};
    startdetailreads(d, false);
    if (!d->record) {
        candoreverse = false;
        throw tavelin::ReadError("cannot read the photo: " + d->path.toStdString());
    }
    m_display = d;
    setwritecontrols();
    advancedisplay(); // at once when no read is out
}

void Window1::showphoto(int row, bool clearCoords)
{
    if (m_display)
        enddisplay(false);
    cleardetails(clearCoords);
    // The coordinates shown for the photo before are kept aside, out of the
    // fields, so that the fields never show two photos at once.
    if (bothCoordinates(gpslatitude, gpslongitude))
        previouscoords = std::pair{gpslatitude->text(), gpslongitude->text()};
    else if (!gpslatitude->text().isEmpty() || !gpslongitude->text().isEmpty())
        previouscoords.reset();
    gpslatitude->setText(QString());
    gpslongitude->setText(QString());
    const QTableWidgetItem *cell = (row >= 0 && row < PhotoList->rowCount()) ? PhotoList->item(row, 2) : nullptr;
    if (!cell)
        return; // no such row: nothing is shown
    auto d = std::make_shared<PhotoDisplay>();
    d->cell = QPersistentModelIndex(PhotoList->model()->index(row, 2));
    d->path = cell->text();
    d->withPreview = true;
    d->clearCoords = clearCoords;
    // From here on, geocoding answers for the photo shown before would land
    // in fields that now wait for this one.
    ++geocodingturn;
    m_display = d;
    setwritecontrols();
    if (!m_heldkeys) {
        m_heldkeys = new tavelin::HeldKeys(this, [this] { startwaitingdisplay(); });
        PhotoList->installEventFilter(m_heldkeys);
    }
    if (m_heldkeys->held()) {
        d->waiting = true;
        m_heldkeys->waiting();
        return;
    }
    startdetailreads(d, true);
    startpreviewdecode(d);
}

void Window1::startwaitingdisplay()
{
    const std::shared_ptr<PhotoDisplay> d = m_display;
    if (!d || !d->waiting)
        return;
    d->waiting = false;
    startdetailreads(d, true);
    startpreviewdecode(d);
}

namespace {

// The keywords and, for a photo with a position, the three place texts: each
// its own tool run, side by side. Callable from any thread; each answer comes
// to the window's thread on its own.
void launchreads(Window1 *w, QThreadPool &readers, const std::weak_ptr<PhotoDisplay> &display,
                 const std::shared_ptr<std::atomic<bool>> &dropped,
                 const std::shared_ptr<tavelin::process::Cancel> &runs, const QString &path, bool places)
{
    const auto read = [&](std::function<QString()> run, std::function<void(PhotoDisplay &, const QString &)> store) {
        readers.start([w, display, dropped, run = std::move(run), store = std::move(store)] {
            if (dropped->load())
                return;
            const QString text = run();
            answer(w, display, [text, store](PhotoDisplay &shown) {
                store(shown, text);
                --shown.readsOut;
            });
        });
    };
    read([path, runs] { return tavelin::keywordsread(path, runs); },
         [](PhotoDisplay &shown, const QString &text) {
             if (shown.record)
                 shown.record->keywords = text;
         });
    if (!places)
        return;
    const QString photo = tavelin::photoArgument(path);
    const auto place = [photo, runs](const QString &tag) {
        return [photo, tag, runs] {
            try {
                return tavelin::toolread(photo, tag, runs);
            } catch (const tavelin::ToolError &) {
                return QString();
            }
        };
    };
    read(place(tavelin::kCountryTag), [](PhotoDisplay &shown, const QString &text) { shown.country = text; });
    read(place(tavelin::kPlaceTag), [](PhotoDisplay &shown, const QString &text) { shown.place = text; });
    read(place(tavelin::kAddressTag), [](PhotoDisplay &shown, const QString &text) { shown.address = text; });
}

bool hasPosition(const filecoord &rec)
{
    return !rec.longitude.trimmed().isEmpty() && !rec.latitude.trimmed().isEmpty();
}

} // namespace

void Window1::startdetailreads(const std::shared_ptr<PhotoDisplay> &d, bool aside)
{
    // The record's own part (about a millisecond) decides which of the tool's
    // reads are wanted; a photo that cannot be read starts none.
    QThreadPool &readers = pool(m_readpool, 16);
    const QString path = d->path;
    const std::shared_ptr<std::atomic<bool>> dropped = d->dropped;
    const std::shared_ptr<tavelin::process::Cancel> runs = d->runs;
    const std::weak_ptr<PhotoDisplay> display = d;
    if (!aside) {
        try {
            d->record = tavelin::getgpsinfofromfilewithoutkeywords(path);
        } catch (...) {
            d->record.reset();
            return;
        }
        if (!tavelin::toolpresence().exists)
            return;
        d->placesWanted = hasPosition(*d->record);
        d->readsOut += d->placesWanted ? 4 : 1;
        launchreads(this, readers, display, dropped, runs, path, d->placesWanted);
        return;
    }
    ++d->readsOut; // the record itself
    readers.start([this, &readers, display, dropped, runs, path] {
        if (dropped->load())
            return;
        std::optional<filecoord> rec;
        try {
            rec = tavelin::getgpsinfofromfilewithoutkeywords(path);
        } catch (...) {
        }
        const bool tool = rec && tavelin::toolpresence().exists;
        const bool places = tool && hasPosition(*rec);
        // The record's answer goes first, so that it is there before any read's.
        answer(this, display, [rec, tool, places](PhotoDisplay &shown) {
            shown.record = rec;
            shown.placesWanted = places;
            shown.readsOut += (tool ? (places ? 4 : 1) : 0) - 1;
        });
        if (tool)
            launchreads(this, readers, display, dropped, runs, path, places);
    });
}

void Window1::startpreviewdecode(const std::shared_ptr<PhotoDisplay> &d)
{
    // The pixels come as plain images; the view's pixmap is made here once
    // they have come. Two at a time: a decode queued behind them for a
    // display already replaced is skipped.
    const QString path = d->path;
    const int side = 2 * imagepreview->width();
    const QSize box = previewpixelbox();
    const std::shared_ptr<std::atomic<bool>> dropped = d->dropped;
    std::weak_ptr<PhotoDisplay> display = d;
    pool(m_decodepool, 2).start([this, display, dropped, path, side, box] {
        if (dropped->load())
            return;
        // Given up at each point it can be once the display is replaced.
        const QImage picture = loadpicturepreview(path, side, dropped.get());
        if (dropped->load())
            return; // let go here: freeing a camera's picture costs the window's thread
        const QImage fitted = fittedpreview(picture, box);
        if (dropped->load())
            return;
        answer(this, display, [picture, fitted, box](PhotoDisplay &shown) {
            shown.previewCame = true;
            shown.picture = picture;
            shown.fitted = fitted;
            shown.fittedFor = box;
        });
    });
}

void Window1::advancedisplay()
{
    const std::shared_ptr<PhotoDisplay> d = m_display;
    if (!d || d->detailsStarted)
        return;
    if (!d->cell.isValid()) {
        enddisplay(false); // the row is gone, and with it what was asked
        return;
    }
    const int row = d->cell.row();
    if (d->withPreview && !d->previewShown) {
        if (!d->previewCame)
            return;
        if (d->picture.isNull()) {
            enddisplay(false); // no picture of the file: the steps after it do not run
            return;
        }
        imagepreview->update();
        setpreviewpicture(d->picture, d->fitted, d->fittedFor);
        imagepreview->update();
        d->picture = QImage();
        d->fitted = QImage();
        d->previewShown = true;
    }
    if (d->readsOut > 0)
        return;
    // The steps from here on go in one turn, as one call did: the box is
    // disabled only while the details are written, never drawn so between.
    if (d->withPreview && !d->boxDisabled) {
        if (d->clearCoords)
            isclicked = true; // "Select All" counts as a click from here on
        const QTableWidgetItem *name = PhotoList->item(row, 3);
        thefilename->setText(name ? name->text() : QString());
        removepins();
        GroupBox3->setEnabled(false);
        d->boxDisabled = true;
    }
    if (!d->record) {
        candoreverse = false;
        enddisplay(false); // the photo cannot be read: its details fail
        return;
    }
    d->detailsStarted = true;
    try {
        showdetails(*d);
    } catch (...) {
        if (m_display == d)
            enddisplay(false);
        return;
    }
    if (m_display == d) // not replaced while a question was open
        enddisplay(true);
}

void Window1::enddisplay(bool shown)
{
    const std::shared_ptr<PhotoDisplay> d = std::move(m_display);
    m_display.reset();
    if (!d)
        return;
    d->dropped->store(true);
    d->runs->cancel(); // the CPU goes to the photo shown next
    if (d->boxDisabled)
        GroupBox3->setEnabled(true);
    if (shown)
        previouscoords.reset(); // the fields hold this photo's now
    setwritecontrols();
}

void Window1::showdetails(PhotoDisplay &d)
{
    const QDateTime now = tavelin::services().clock->now();
    candoreverse = false;
    const filecoord &rec = *d.record;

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
    if (previouscoords) {
        previousLatitude = previouscoords->first;
        previousLongitude = previouscoords->second;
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
        if (m_display.get() != &d)
            return; // another photo was asked for while the question was open
    }

    if (!usePrevious) {
        if (!longitude.trimmed().isEmpty() && !latitude.trimmed().isEmpty()) {
            const double lon = leadingNumber(longitude);
            const double lat = leadingNumber(latitude);
            canaddpin = true;
            QString country, place, address;
            if (d.placesWanted) {
                country = placeText(d.country, true);
                place = placeText(d.place, true);
                address = placeText(d.address, false);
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
