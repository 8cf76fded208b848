// Collecting photos into the list: the open dialog, the folder walk, drops,
// the row count and clearing the list.
#include "engine/collect.h"
#include "engine/filetypes.h"
#include "engine/readers.h"
#include "mainwindow/busyindicator.h"
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace {

// Waits with the event loop running, so the window repaints and answers.
void eventLoopPause(double seconds)
{
    // This is a nested loop: clicks, drops and timers are handled while the caller is still inside
    // its own loop over files. That is why the adding methods hold a CollectingScope.
    QEventLoop loop;
    // Adding 0.5 before the cut to int rounds to the nearest millisecond, so 0.08 seconds gives
    // 80.
    QTimer::singleShot(int(seconds * 1000.0 + 0.5), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

Window1::PauseFunction &pauseFunction()
{
    // One function shared by the whole process, handed out by reference so that setPauseFunction
    // can replace it.
    static Window1::PauseFunction f = eventLoopPause;
    return f;
}

// Between the paced pauses a long run of skipped files would freeze the
// window; let the event loop in every so often.
void keepResponsive()
{
    static QElapsedTimer since;
    // The first call finds the timer invalid and lets events in at once. The timer is static, so
    // nested folder walks share the same 50 ms rhythm, and it restarts after the events, so their
    // own running time does not count towards the next gap.
    if (!since.isValid() || since.elapsed() >= 50) {
        QCoreApplication::processEvents();
        since.restart();
    }
}

QString picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

// The offered types of the open dialog, in the dialog's order, each named
// as people read it.
QList<tavelin::FileFilter> openDialogFilters()
{
    FileTypes1::_Initialize(); // builds nothing when start-up has done it
    const FileType *order[] = {
        FileTypes1::Jpeg(),      FileTypes1::HEIC(),      FileTypes1::AVIF(),     FileTypes1::ImageXCr2(),
        FileTypes1::imageJXL(),  FileTypes1::ImageXCr3(), FileTypes1::ImageNEF(), FileTypes1::ImagePng(),
        FileTypes1::ImageXTiff(), FileTypes1::ImageORF(), FileTypes1::ImageSony(), FileTypes1::ImagePEF(),
        FileTypes1::ImageMEF(),  FileTypes1::ImageRAF(),  FileTypes1::ImageRW2(), FileTypes1::ImageDNG(),
        FileTypes1::ImageSRW(),  FileTypes1::ImageMRW(),  FileTypes1::ImageNRW(),
    };
    QList<tavelin::FileFilter> out;
    for (const FileType *t : order)
        if (t)
            out.append({t->Caption, t->extensionList()});
    return out;
}

// One adding action at a time: a second one started from the event loop
// during a pause is ignored.
class CollectingScope {
public:
    explicit CollectingScope(bool &flag)
        : m_flag(flag)
        , m_owner(!flag)
    {
        // m_owner was set from the old value before this line runs. A second scope therefore finds
        // the flag true, is no owner, and its destructor leaves the flag set for the first one.
        m_flag = true;
    }
    ~CollectingScope()
    {
        if (m_owner)
            m_flag = false;
    }
    bool owner() const { return m_owner; }

private:
    bool &m_flag;
    bool m_owner;
};

// Photos and folders whose names are no valid UTF-8 cannot be opened by
// name: the user is told how many were left out.
QString lostNamesMessage(int n)
{
    return n == 1 ? QStringLiteral("1 photo or folder was not added: its name is not valid UTF-8 text, which "
                                   "Tavelin cannot open. Renaming it lets it be added.")
                  : QStringLiteral("%1 photos or folders were not added: their names are not valid UTF-8 text, "
                                   "which Tavelin cannot open. Renaming them lets them be added.")
                        .arg(n);
}

} // namespace

Window1::PauseFunction Window1::setPauseFunction(PauseFunction f)
{
    PauseFunction previous = pauseFunction();
    // An empty function brings back the event loop pause, so pauseFor has something to call. The
    // previous one is returned so that the caller can restore it.
    pauseFunction() = f ? std::move(f) : PauseFunction(eventLoopPause);
    return previous;
}

void Window1::pauseFor(double seconds)
{
    pauseFunction()(seconds);
}

QString Window1::dorowcount() const
{
    return QString::number(PhotoList->rowCount());
}

void Window1::addphotorow(const QString &path, const QString &name)
{
    // New rows go at the end, and the same path added twice gives two rows. The detail view reads
    // the path from column 2 and the name from column 3, so these positions must stay in step with
    // it.
    const int row = PhotoList->rowCount();
    PhotoList->insertRow(row);
    PhotoList->setItem(row, 0, new QTableWidgetItem(QString()));
    PhotoList->setItem(row, 1, new QTableWidgetItem(QString()));
    PhotoList->setItem(row, 2, new QTableWidgetItem(path));
    PhotoList->setItem(row, 3, new QTableWidgetItem(name));
}

void Window1::loadfiles()
{
    CollectingScope scope(m_collecting);
    if (!scope.owner())
        return;
    isclicked = false;
    const QString initial = thefolder.isEmpty() ? picturesFolder() : thefolder;
    const QStringList files = tavelin::services().dialogs->openFiles(this, QStringLiteral("Add Photos to List"),
                                                                     initial, openDialogFilters());
    QThread::msleep(10);
    csvwheel->setVisible(true);
    if (!files.isEmpty()) {
        // The first file's folder becomes the next dialog's starting point, even if none of the
        // files is accepted. A cancelled dialog leaves the old one.
        thefolder = QFileInfo(files.first()).absolutePath();
        int added = 0;
        for (const QString &file : files) {
            const QFileInfo info(file);
            if (isvalidpic(info.absoluteFilePath())) {
                addphotorow(info.absoluteFilePath(), info.fileName());
                // Only accepted photos count here: 250 of them pause at 100 and 200, and the last
                // 50 show up in the count set after the loop.
                if (++added % 100 == 0) {
                    numberofphotos->setText(dorowcount());
                    pauseFor(0.08);
                }
            }
            keepResponsive();
        }
    }
    PhotoList->setEnabled(true);
    csvwheel->setVisible(false);
    numberofphotos->setText(dorowcount());
}

void Window1::Loadfolders()
{
    CollectingScope scope(m_collecting);
    if (!scope.owner())
        return;
    isclicked = false;
    const QString initial = thefolder.isEmpty() ? picturesFolder() : thefolder;
    folderselect = tavelin::services().dialogs->selectFolder(this, QString(), initial);
    if (!folderselect.isEmpty()) {
        const bool subfolders = tavelin::services().dialogs->question(
            this, QStringLiteral("Do You Want to Load All Images in All Sub Folders?"),
            QStringLiteral("Load All Sub Folders"),
            QStringLiteral("By selecting 'Yes', All Images from the Sub Folders would be included in the list."));
        csvwheel->setVisible(true);
        // Gives the window time to draw the busy wheel before the walk begins.
        pauseFor(0.1);
        stuffinside = folderselect;
        thefolder = stuffinside;
        loadrecursive(stuffinside, subfolders);
    }
    csvwheel->setVisible(false);
    numberofphotos->setText(dorowcount());
}

void Window1::loadrecursive(const QString &folder, bool subfolders)
{
    // The folders on the current walk path, shared by the nested walks.
    std::optional<tavelin::WalkPath> own;
    if (!m_walk) {
        own.emplace();
        m_walk = &*own;
    }
    walkfolder(folder, subfolders);
    if (own) {
        m_walk = nullptr;
        if (own->lostNames > 0)
            tavelin::services().dialogs->message(this, lostNamesMessage(own->lostNames));
    }
}

void Window1::walkfolder(const QString &folder, bool subfolders)
{
    // A link back into a folder already on the walk path is not entered
    // again; an unreadable folder lists no entries.
    if (m_walk->enter(folder)) {
        const QList<tavelin::FolderEntry> entries = tavelin::folderentries(folder); // packages left out
        int counted = 0;
        for (const tavelin::FolderEntry &entry : entries) {
            ++counted;
            if (entry.nameLost) {
                if (entry.isFolder ? subfolders : tavelin::isphotoname(entry.name))
                    ++m_walk->lostNames;
                continue;
            }
            if (entry.isFolder) {
                if (subfolders)
                    walkfolder(entry.path, true);
                continue;
            }
            if (tavelin::isphotoname(entry.name) && isvalidpic(entry.path)) {
                addphotorow(entry.path, entry.name);
                if (counted % 100 == 0) {
                    numberofphotos->setText(dorowcount());
                    pauseFor(0.1);
                }
            }
            keepResponsive();
        }
        m_walk->leave(folder);
    }
    PhotoList->setEnabled(true);
}

void Window1::PhotoList_DropObject(const QMimeData *data)
{
    CollectingScope scope(m_collecting);
    if (!scope.owner())
        return;
    PhotoList->setEnabled(false);
    isclicked = false;
    csvwheel->setVisible(true);
    // Without data the list is empty, and the code still runs through to the end, where the list
    // is enabled again.
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    int counted = 0;
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        // Items before this one stay added and later ones are not looked at: with a web link
        // second of three, only the first is handled.
        if (path.isEmpty())
            break; // no file or folder in this item: the drop ends here
        if (++counted % 20 == 0) {
            PhotoList->setEnabled(true);
            PhotoList->setEnabled(false);
        }
        const QFileInfo info(path);
        if (info.isDir()) {
            // A dropped folder is walked with its subfolders without the question that Loadfolders
            // asks.
            loadrecursive(info.absoluteFilePath(), true);
        } else if (tavelin::isphotoname(info.fileName()) && isvalidpic(info.absoluteFilePath())) {
            addphotorow(info.absoluteFilePath(), info.fileName());
        }
        keepResponsive();
    }
    csvwheel->setVisible(false);
    numberofphotos->setText(dorowcount());
    PhotoList->setEnabled(true);
}

void Window1::clearList()
{
    if (displaypending())
        enddisplay(false); // its photo goes with the list: its runs end now
    ++geocodingturn;
    PhotoList->clearContents();
    PhotoList->setRowCount(0);
    cleardetails(true);
    setupdatecaption(QStringLiteral("Update Photo"));
    updatebutton->setEnabled(false);
    numberofphotos->setText(dorowcount());
    setpreviewpicture(QImage());
    removepins();
}
