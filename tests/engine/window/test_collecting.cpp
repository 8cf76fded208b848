/*
 * Checks how the main window's photo list is filled by the folder walk, the open dialog and drops,
 * and how it is cleared. Answers are queued in services.dialogs before the call that will ask for
 * them, and the dialogs record each call for later checks. The fixture's pause recorder notes the
 * row count and the count label at each pause, which shows when the window refreshed its display.
 * Most folders are built from copies of one small JPEG, mixed with damaged files, links, special
 * files or unusual names that the list has to sort out.
 */
#include "engine/filetypes.h"
#include "mainwindow/busyindicator.h"
#include "photolistfixture.h"

#include "support/filedialogs.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Puts the local paths first and the extra URLs after them in the order given, so a test can place
// an item that is no file between two photos. The caller owns the result; the tests hold it in a
// unique_ptr that outlives the drop.
QMimeData *urlsOf(const QStringList &paths, const QList<QUrl> &extra = {})
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    urls << extra;
    data->setUrls(urls);
    return data;
}

// Counts the moments the list becomes enabled.
class EnableWatcher : public QObject {
public:
    // Enabling a list that is already enabled adds nothing, since Qt sends EnabledChange only when
    // the state really changes.
    int enabledTimes = 0;

protected:
    // The event arrives after the change, so isEnabled() already gives the new state. The cast
    // holds only while the filter is installed on widgets.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::EnabledChange && static_cast<QWidget *>(o)->isEnabled())
            ++enabledTimes;
        // Returning false lets the event travel on, so the watched list behaves as it would
        // without the watcher.
        return false;
    }
};

} // namespace

TEST_F(PhotoListTest, FolderOf250PhotosRefreshesTheCountAtThe100thAnd200th)
{
    Window1 &w = openWindow();
    TestDir photos;
    const QString first = photo(photos.path(), QStringLiteral("p000.jpg"));
    // Padding to three digits makes name order equal number order, which is why row 249 can be
    // expected to hold p249.jpg.
    for (int i = 1; i < 250; ++i)
        copyOf(first, photos.path(), QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    services.dialogs->folderAnswers.push_back(photos.path());
    services.dialogs->questionAnswers.push_back(true);

    w.Loadfolders();

    ASSERT_EQ(w.PhotoList->rowCount(), 250);
    // One pause comes before the walk and one at each full hundred. The last 50 photos cause no
    // pause and show only in the final label.
    ASSERT_EQ(pauses.size(), 3u);
    EXPECT_DOUBLE_EQ(pauses[0].seconds, 0.1); // before the walk
    EXPECT_EQ(pauses[0].rows, 0);
    EXPECT_DOUBLE_EQ(pauses[1].seconds, 0.1);
    EXPECT_EQ(pauses[1].label, QStringLiteral("100"));
    EXPECT_EQ(pauses[2].label, QStringLiteral("200"));
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("250"));
    EXPECT_TRUE(w.csvwheel->isHidden());
    EXPECT_TRUE(w.PhotoList->isEnabled());
    EXPECT_FALSE(w.isclicked);
    // Rows: two empty cells, the path, the name; sorted by the listing.
    EXPECT_EQ(w.PhotoList->item(0, 0)->text(), QString());
    EXPECT_EQ(w.PhotoList->item(0, 1)->text(), QString());
    EXPECT_EQ(w.PhotoList->item(0, 2)->text(), QDir(photos.path()).filePath(QStringLiteral("p000.jpg")));
    EXPECT_EQ(w.PhotoList->item(249, 3)->text(), QStringLiteral("p249.jpg"));
    EXPECT_EQ(w.thefolder, photos.path());
    EXPECT_EQ(w.stuffinside, photos.path());

    // The question as asked.
    ASSERT_EQ(services.dialogs->questions(), QStringList{QStringLiteral("Do You Want to Load All Images in All Sub Folders?")});
    // The folder dialog comes before the question, so the question is the last recorded call.
    const auto &q = services.dialogs->calls.last();
    EXPECT_EQ(q.title, QStringLiteral("Load All Sub Folders"));
    EXPECT_EQ(q.explanation,
              QStringLiteral("By selecting 'Yes', All Images from the Sub Folders would be included in the list."));
}

TEST_F(PhotoListTest, FolderWalkIsDepthFirstAndNoKeepsToTheChosenFolder)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"));
    copyOf(a, d.file(QStringLiteral("b")), QStringLiteral("c.jpg"));
    copyOf(a, d.file(QStringLiteral("b/.hiddenfolder")), QStringLiteral("e.JPEG"));
    copyOf(a, d.path(), QStringLiteral("d.Jpg"));
    copyOf(a, d.path(), QStringLiteral(".hidden.jpg"));             // hidden photo: listed
    fixtures::makeTextFile(d.path(), QStringLiteral(".notaphoto.jpg")); // right name, no picture
    copyOf(a, d.path(), QStringLiteral("f.gif"));                      // wrong name
    copyOf(a, d.path(), QStringLiteral("g.webp"));
    copyOf(a, d.file(QStringLiteral("Some.app/Contents")), QStringLiteral("inside.jpg")); // a package
    copyOf(a, d.file(QStringLiteral("Library.photoslibrary")), QStringLiteral("inside.jpg"));

    // Two walks over the same tree: the first is answered No for sub folders, the second Yes.
    services.dialogs->folderAnswers = {d.path(), d.path()};
    services.dialogs->questionAnswers = {false, true};
    w.Loadfolders();
    // The ending is compared without regard to case, so d.Jpg counts. A JPEG under a .gif or .webp
    // name is left out, and so is a text file named .jpg: both name and content have to fit.
    EXPECT_EQ(listedNames(), (QStringList{".hidden.jpg", "a.jpg", "d.Jpg"}));

    // Empties the list so that the next comparison sees the second walk alone.
    w.clearList();
    w.Loadfolders();
    // Entries are taken in name order and a folder is walked where it stands. Folder b falls
    // between a.jpg and d.Jpg, and inside it .hiddenfolder precedes c.jpg, hence e.JPEG before
    // c.jpg. The photos in the .app and .photoslibrary folders stay out even with Yes.
    EXPECT_EQ(listedNames(), (QStringList{".hidden.jpg", "a.jpg", "e.JPEG", "c.jpg", "d.Jpg"}));
    EXPECT_TRUE(w.PhotoList->isEnabled());
}

TEST_F(PhotoListTest, LinksBackIntoTheWalkAreCut)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString top = d.file(QStringLiteral("top"));
    photo(top, QStringLiteral("one.jpg"));
    QDir().mkpath(top + QStringLiteral("/sub"));
    copyOf(top + QStringLiteral("/one.jpg"), top + QStringLiteral("/sub"), QStringLiteral("two.jpg"));
    // This link leads to a folder whose walk is still under way, and the next one to the very
    // folder that holds it. Followed blindly, either would bring one.jpg or two.jpg round again.
    ASSERT_TRUE(QFile::link(top, top + QStringLiteral("/sub/toparent")));
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/sub"), top + QStringLiteral("/sub/toself")));
    // Has a photo's name but leads to nothing, so it must be passed over without ending the walk.
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/nowhere"), top + QStringLiteral("/dangling.jpg")));

    auto data = std::unique_ptr<QMimeData>(urlsOf({top}));
    // A dropped folder is walked with its sub folders although no answer is queued here: two.jpg
    // lies in sub and is still expected.
    w.PhotoList_DropObject(data.get());
    EXPECT_EQ(listedNames(), (QStringList{"one.jpg", "two.jpg"}));
    EXPECT_TRUE(w.PhotoList->isEnabled());
    EXPECT_TRUE(w.csvwheel->isHidden());
}

TEST_F(PhotoListTest, ManyFilesFewPhotosAndUnreadableEntries)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("0000.jpg"));
    for (int i = 1; i < 10000; ++i) {
        const QString name = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // 0000.jpg is entry 1, so index i is entry i + 1. The indexes 999, 1999 and so on up to
        // 9999 give ten real photos, eleven with the first. This test has to come before the one
        // for multiples of three, which 999 would also meet.
        if ((i + 1) % 1000 == 0) // entries 1000, 2000 ... of the folder
            copyOf(a, d.path(), name + QStringLiteral(".jpg"));
        else if (i % 3 == 0)
            fixtures::makeTextFile(d.path(), name + QStringLiteral(".jpg")); // photo name, no picture
        else
            fixtures::makeEmptyFile(d.path(), name + QStringLiteral(".txt"));
    }
    // A folder and a photo without read permission. Tests run as root here,
    // for whom permissions do not hold: then both are read like any other.
    const QString locked = d.file(QStringLiteral("zlocked"));
    // The leading z sorts both unreadable entries behind the numbered ones, so they do not shift
    // which entry is the 1000th.
    copyOf(a, locked, QStringLiteral("inlocked.jpg"));
    const QString noread = copyOf(a, d.path(), QStringLiteral("znoread.jpg"));
    ASSERT_TRUE(QFile::setPermissions(noread, QFileDevice::Permissions()));
    // Comes after the copy into the folder, which an ordinary user could not make once the
    // permissions are gone.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));

    services.dialogs->folderAnswers.push_back(d.path());
    services.dialogs->questionAnswers.push_back(true);
    w.Loadfolders();
    // An ordinary user cannot empty a folder without permissions, so they are given back before d
    // is destroyed, and ahead of the checks.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const bool root = ::geteuid() == 0;
    EXPECT_EQ(w.PhotoList->rowCount(), 11 + (root ? 2 : 0));
    EXPECT_EQ(listedNames().first(), QStringLiteral("0000.jpg"));
    EXPECT_TRUE(w.PhotoList->isEnabled());
    EXPECT_TRUE(w.csvwheel->isHidden());
    // Entry 1000, 2000 ... were photos just added: the count moved there.
    ASSERT_EQ(pauses.size(), 11u);
    // pauses[0] precedes the walk. Entry 1000 is the second photo, hence label 2, and entry 10000
    // the eleventh. With so few photos the hundred mark is never reached, so these pauses come
    // from counting entries.
    EXPECT_EQ(pauses[1].label, QStringLiteral("2"));
    EXPECT_EQ(pauses[10].label, QStringLiteral("11"));
}

TEST_F(PhotoListTest, OpenDialogOffersTheTypesInOrderAndPacesEvery100Photos)
{
    FileTypes1::_Initialize();
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"));
    QStringList chosen;
    // Stands first in the choice to show that a refused file does not stop the ones after it.
    chosen << fixtures::makeTextFile(d.path(), QStringLiteral("first-not-a-photo.jpg"));
    for (int i = 0; i < 250; ++i) {
        // Indexes 4, 9 and so on up to 249 are damaged, 50 of the 250. That leaves 200 good
        // copies, and a.jpg chosen twice brings the rows to 202.
        if (i % 5 == 4)
            chosen << fixtures::makeDamagedJpeg(d.path(), QStringLiteral("bad%1.jpg").arg(i));
        else
            chosen << copyOf(a, d.path(), QStringLiteral("ok%1.jpg").arg(i));
    }
    chosen << a << a; // chosen twice: two rows
    services.dialogs->openAnswers.push_back(chosen);
    w.loadfiles();

    EXPECT_EQ(w.PhotoList->rowCount(), 202);
    // Only accepted photos count towards the hundred: 202 rows give two pauses, although 253 files
    // were chosen. Unlike the folder walk, there is no pause beforehand, and each is 0.08 seconds
    // instead of 0.1.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_DOUBLE_EQ(pauses[0].seconds, 0.08);
    EXPECT_EQ(pauses[0].label, QStringLiteral("100"));
    EXPECT_EQ(pauses[1].label, QStringLiteral("200"));
    // Rows keep the order of the choice, so the two copies of a.jpg are the last ones.
    EXPECT_EQ(w.PhotoList->item(200, 2)->text(), w.PhotoList->item(201, 2)->text());
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("202"));

    const auto &call = services.dialogs->calls.first();
    EXPECT_EQ(call.kind, QStringLiteral("openFiles"));
    EXPECT_EQ(call.text, QStringLiteral("Add Photos to List"));
    QStringList names;
    for (const auto &f : call.filters)
        names << f.name;
    // The types in the order image/jpeg, image/heic, image/avif, image/cr2,
    // public.jxl, ..., each named as people read it.
    EXPECT_EQ(names, (QStringList{"JPEG image", "HEIC image", "AVIF image", "Canon CR2 raw image", "JPEG XL image",
                                  "Canon CR3 raw image", "Nikon NEF raw image", "PNG image", "TIFF image",
                                  "Olympus ORF raw image", "Sony SR2 and ARW raw image", "Pentax PEF raw image",
                                  "Mamiya MEF raw image", "Fujifilm RAF raw image", "Panasonic RW2 raw image",
                                  "DNG raw image", "Samsung SRW raw image", "Minolta MRW raw image",
                                  "Nikon NRW raw image"}));
    EXPECT_EQ(call.filters.first().extensions, (QStringList{".jpg", ".jpe", ".jpeg", ".jfif"}));
    EXPECT_EQ(call.filters[4].extensions, (QStringList{".jxl"}));
    // One type can cover several endings: SR2 and ARW share a single entry in the dialog.
    EXPECT_EQ(call.filters[10].extensions, (QStringList{".sr2", ".arw"}));
}

// What the open dialog itself shows: all photos first, then each type by the
// name people read, never an identifier.
TEST_F(PhotoListTest, OpenDialogCaptionsReadAsTypeNames)
{
    Window1 &w = openWindow();
    // Only the dialogs are exchanged; the URL and clock services stay those of the test. The
    // recorded dialogs return right after the call, before an ASSERT could leave the test with the
    // desktop ones still installed.
    tavelin::installServices({tavelin::desktopDialogs(), services.urls, services.clock});
    const QStringList offered = filtersOffered([&] { w.loadfiles(); });
    tavelin::installServices({services.dialogs, services.urls, services.clock});

    // The 19 types and the entry for all photos make 20. Each type therefore stands one place
    // later than in the list above: JPEG XL has index 4 there and 5 here.
    ASSERT_EQ(offered.size(), 20);
    EXPECT_TRUE(offered[0].startsWith(QLatin1String("All Photos (*.jpg *.JPG ")));
    EXPECT_EQ(offered[1], QStringLiteral("JPEG image (*.jpg *.JPG *.jpe *.JPE *.jpeg *.JPEG *.jfif *.JFIF)"));
    EXPECT_EQ(offered[5], QStringLiteral("JPEG XL image (*.jxl *.JXL)"));
    EXPECT_EQ(offered[11], QStringLiteral("Sony SR2 and ARW raw image (*.sr2 *.SR2 *.arw *.ARW)"));
    for (const QString &f : offered) {
        EXPECT_FALSE(f.contains(QLatin1Char('/'))) << f.toStdString(); // no "image/jpeg"
        EXPECT_FALSE(f.startsWith(QLatin1String("public."))) << f.toStdString();
    }
    EXPECT_EQ(w.PhotoList->rowCount(), 0);
}

TEST_F(PhotoListTest, DialogsStartInPicturesThenInTheLastFolder)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString sub = d.file(QStringLiteral("sub"));
    // The comma expression creates the folder first and then yields its path, so the file has a
    // place to go.
    const QString notPhoto = fixtures::makeTextFile((QDir().mkpath(sub), sub), QStringLiteral("x.jpg"));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);

    w.loadfiles(); // cancelled
    w.Loadfolders(); // cancelled
    services.dialogs->openAnswers.push_back({notPhoto}); // nothing accepted, the folder still counts
    w.loadfiles();
    w.Loadfolders(); // cancelled: no change
    auto data = std::unique_ptr<QMimeData>(urlsOf({d.path()}));
    w.PhotoList_DropObject(data.get()); // drops change nothing
    services.dialogs->folderAnswers.push_back(d.path());
    w.Loadfolders(); // "No" to the question: the folder counts all the same
    w.loadfiles();

    QStringList initial;
    for (const auto &c : services.dialogs->calls)
        if (c.kind == QLatin1String("openFiles") || c.kind == QLatin1String("selectFolder"))
            initial << c.initialDir;
    // The first three dialogs start in Pictures, since nothing had been chosen before them. The
    // third yields x.jpg, so the next two start in sub: the cancelled one leaves that as it is,
    // and the other chooses d. The last one starts there.
    EXPECT_EQ(initial, (QStringList{pictures, pictures, pictures, sub, sub, d.path()}));
    // x.jpg is no picture, and with No the walk stays in d itself, which holds nothing but the
    // folder sub.
    EXPECT_EQ(w.PhotoList->rowCount(), 0);
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("0"));
}

TEST_F(PhotoListTest, DropsAddFilesAndFoldersAndStopAtAnItemThatIsNoFile)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"));
    const QString folder = d.file(QStringLiteral("f"));
    copyOf(a, folder + QStringLiteral("/deep"), QStringLiteral("deep.jpg"));
    const QString text = fixtures::makeTextFile(d.path(), QStringLiteral("notes.txt"));

    // The web address comes after the four paths, with a.jpg once more behind it. notes.txt is
    // merely skipped, but the address ends the drop, so the last a.jpg is not added and three rows
    // remain instead of four.
    auto mixed = std::unique_ptr<QMimeData>(
        urlsOf({a, folder, text, a}, {QUrl(QStringLiteral("https://example.invalid/p.jpg")), QUrl::fromLocalFile(a)}));
    w.PhotoList_DropObject(mixed.get());
    EXPECT_EQ(listedNames(), (QStringList{"a.jpg", "deep.jpg", "a.jpg"}));

    // Only text: nothing added, the list ends enabled.
    QMimeData onlyText;
    // Plain text is not taken as a file even when it reads like a path, because the data holds no
    // URLs.
    onlyText.setText(QStringLiteral("/etc/passwd"));
    w.PhotoList_DropObject(&onlyText);
    w.PhotoList_DropObject(nullptr);
    EXPECT_EQ(w.PhotoList->rowCount(), 3);
    EXPECT_TRUE(w.PhotoList->isEnabled());
    EXPECT_TRUE(w.csvwheel->isHidden());
    // Even the dropped folder is walked without the opening pause that Loadfolders makes.
    EXPECT_TRUE(pauses.empty());
}

TEST_F(PhotoListTest, DroppingFortyFiveFilesEnablesTheListAtThe20thAnd40th)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"));
    QStringList paths;
    for (int i = 0; i < 45; ++i)
        paths << a;
    EnableWatcher watcher;
    w.PhotoList->installEventFilter(&watcher);
    // Set by hand so that the check below can see the drop reset it.
    w.isclicked = true;
    auto data = std::unique_ptr<QMimeData>(urlsOf(paths));
    w.PhotoList_DropObject(data.get());
    w.PhotoList->removeEventFilter(&watcher);
    EXPECT_EQ(w.PhotoList->rowCount(), 45);
    // An enabling is counted only if the list was disabled before it, so the drop must disable the
    // list again after the 20th and the 40th file. The third one follows the remaining five.
    EXPECT_EQ(watcher.enabledTimes, 3); // 20th, 40th, end
    EXPECT_FALSE(w.isclicked);
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("45"));
}

TEST_F(PhotoListTest, DragOfTextIsRefusedAndAFileDragIsAccepted)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"));
    // In a Qt item view the viewport is the widget under the pointer, so drag events are sent
    // there and not to the table.
    QWidget *vp = w.PhotoList->viewport();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &refused);
    EXPECT_FALSE(refused.isAccepted());

    auto files = std::unique_ptr<QMimeData>(urlsOf({a}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    // The enter event goes first, as in a real drag, and the drop then uses the same data, which
    // must live until both are handled.
    QCoreApplication::sendEvent(vp, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &drop);
    EXPECT_EQ(listedPaths(), QStringList{a});
}

TEST_F(PhotoListTest, ClearListResetsListDetailsButtonAndPreview)
{
    Window1 &w = openWindow();
    w.clearList(); // an empty list too
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update Photo"));
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("0"));

    TestDir d;
    const QString a = photo(d.path(), QStringLiteral("a.jpg"));
    auto data = std::unique_ptr<QMimeData>(urlsOf({a, a}));
    w.PhotoList_DropObject(data.get());
    // From here each value is set away from its cleared state, so that a field clearList forgot
    // would show.
    w.thefolder = d.path();
    w.gpslatitude->setText(QStringLiteral("1.5"));
    w.gpslongitude->setText(QStringLiteral("2.5"));
    w.gpsplace->setText(QStringLiteral("x"));
    w.picnote->setPlainText(QStringLiteral("n"));
    w.updatebutton->setText(QStringLiteral("Update 2 Photos"));
    w.updatebutton->setEnabled(true);
    w.setpreviewpicture(QImage(10, 10, QImage::Format_RGB32));
    w.isclicked = true;

    w.clearList();
    EXPECT_EQ(w.PhotoList->rowCount(), 0);
    EXPECT_EQ(w.numberofphotos->text(), QStringLiteral("0"));
    EXPECT_TRUE(w.gpslatitude->text().isEmpty());
    EXPECT_TRUE(w.gpslongitude->text().isEmpty());
    EXPECT_TRUE(w.gpsplace->text().isEmpty());
    EXPECT_TRUE(w.picnote->toPlainText().isEmpty());
    EXPECT_EQ(w.updatebutton->text(), QStringLiteral("Update Photo"));
    EXPECT_FALSE(w.updatebutton->isEnabled());
    EXPECT_TRUE(w.previewpicture.isNull());
    EXPECT_TRUE(w.imagepreview->pixmap().isNull());
    EXPECT_EQ(w.thefolder, d.path()); // left as it was
    // Clearing leaves this flag alone, whereas a drop sets it back to false.
    EXPECT_TRUE(w.isclicked);
}

// Only regular files are photos: a named pipe, a socket or a device named
// like a photo would block the walk (a pipe's open waits for a writer).
TEST_F(PhotoListTest, SpecialFilesNamedLikePhotosNeverBlockTheWalk)
{
    Window1 &w = openWindow();
    TestDir d;
    photo(d.path(), QStringLiteral("a.jpg"));
    const QByteArray fifo = QFile::encodeName(d.file(QStringLiteral("x.jpg")));
    // With no writer on the pipe, a plain open for reading would wait without end.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(d.file(QStringLiteral("s.jpg")));
    // sun_path is a small fixed array, so a long temporary path ends the test here instead of
    // overrunning it. The strict comparison leaves room for the closing zero byte that addr{} put
    // there.
    ASSERT_LT(size_t(sockPath.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // Reading /dev/zero never reaches an end, so a link to it has to be judged by the kind of file
    // it leads to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), d.file(QStringLiteral("z.jpg"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), d.file(QStringLiteral("n.png"))));

    // Should the walk open the pipe, a writer arriving late lets it go on, so
    // that the test fails instead of hanging.
    std::atomic<bool> done{false}, unblocked{false};
    // Waits at most 200 times 50 ms, ten seconds, and looks at done each time, so a normal run
    // ends it within about one step. Both flags are atomic because two threads use them.
    std::thread rescuer([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            unblocked = true;
            // Opening for writing releases a reader stuck in its own open, and the close then
            // gives it the end of the file.
            const int fd = ::open(fifo.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        }
    });
    services.dialogs->folderAnswers.push_back(d.path());
    w.Loadfolders();
    // Has to be set before the join, which would otherwise sit out the full ten seconds.
    done = true;
    rescuer.join();
    ::close(sock);

    EXPECT_FALSE(unblocked) << "the walk waited on the named pipe";
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("a.jpg")});
}

// Photos and folders whose names are no valid UTF-8 cannot be opened: Load
// Folders says how many it left out. A link is listed as what it leads to.
TEST_F(PhotoListTest, NamesThatCannotBeOpenedAreCountedAndLinksListTheirTarget)
{
    Window1 &w = openWindow();
    TestDir d;
    const QString good = photo(d.path(), QString::fromUtf8("Zürich 東京.jpg"));
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray jpeg = source.readAll();
    const QByteArray folder = QFile::encodeName(d.path());
    // Creates files through the system call with raw bytes, since a QString holds text and cannot
    // carry a stray byte such as 0xE9 into a file name. Each file gets the content of a real JPEG,
    // so only its name can keep it out.
    const auto put = [&](const QByteArray &relative) {
        const int fd = ::open((folder + '/' + relative).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, jpeg.constData(), size_t(jpeg.size())), jpeg.size());
        ::close(fd);
    };
    // In UTF-8 the byte 0xE9 begins a three-byte character, and the dot after it cannot continue
    // one, so the name is invalid.
    put("caf\xe9.jpg");                                              // a photo
    put("notes \xe9.txt");                                           // no photo: not counted
    ASSERT_EQ(::mkdir((folder + "/d\xe9j\xe0").constData(), 0700), 0); // a folder, with a photo in it
    put("d\xe9j\xe0/inside.jpg");
    QDir().mkpath(d.file("real"));
    const QString target = copyOf(good, d.file("real"), QStringLiteral("IMG_0001.jpg"));
    ASSERT_TRUE(QFile::link(target, d.file("holiday.jpg")));

    services.dialogs->folderAnswers.push_back(d.path());
    services.dialogs->questionAnswers.push_back(true);
    w.Loadfolders();

    // Capital Z sorts before the small h of holiday.jpg, and real comes last. The link appears
    // under its target's name, so the same photo is listed twice, once through the link and once
    // from its own folder.
    EXPECT_EQ(listedNames(), (QStringList{QString::fromUtf8("Zürich 東京.jpg"), "IMG_0001.jpg", "IMG_0001.jpg"}));
    EXPECT_EQ(listedPaths(), (QStringList{good, QFileInfo(target).canonicalFilePath(),
                                          QFileInfo(target).canonicalFilePath()}));
    // The two are the photo with the stray byte and the folder. The folder counts once, and
    // inside.jpg within it is not counted on its own.
    EXPECT_EQ(services.dialogs->messages(),
              QStringList{"2 photos or folders were not added: their names are not valid UTF-8 text, which Tavelin "
                          "cannot open. Renaming them lets them be added."});
}
