#pragma once
#include "engine/batch.h"
#include "platform/mapview/geo.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QMenu;
class QMimeData;
class QPainter;
class QDateEdit;
class QGroupBox;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QScreen;
class QScrollArea;
class QPushButton;
class QTableWidget;
class QThreadPool;
class QTimeEdit;
class QTimer;
class QToolBar;
class NSToolbarMain;

namespace tavelin {
class BusyIndicator;
class ControlLocks;
class SegmentedButton;
class CsvExport;
struct CsvCompletion;
class SharePicker;
struct ShareItems;
class WalkPath;
struct PhotoDisplay;
class HeldKeys;
class MapView;
class PointAnnotation;
class Geocoder;
struct PinView;
enum class DragState;
} // namespace tavelin

class bigmap;
class clgeocodercomplete;
class clreversegeocodercomplete;

struct filecoord;

// A table of texts: rows of cells.
using TextTable = QList<QStringList>;

// The main window: the one object holding the state the subsystems share.
// Its members are plain public fields; every reader sees the last value written.
// Flags and counters that a worker thread shares with the main thread are atomic.
class Window1 : public QMainWindow {
    Q_OBJECT
public:
    // The window's content area at opening, and the smallest it may become.
    static constexpr int kWidth = 1204;
    static constexpr int kHeight = 745;
    static constexpr int kMinWidth = 1200;
    static constexpr int kMinHeight = 745;

    // Registers the new window as the current instance.
    explicit Window1(QWidget *parent = nullptr);
    ~Window1() override;

    // The current instance, made on first use.
    static Window1 *instance();

    // ---- Batch update ----
    std::atomic<bool> alldone{true};
    TextTable filelist{QStringList{QString()}};
    std::atomic<qint64> nowprogress{0};
    qint64 maxprogress = 0;
    QDateTime creationdate;
    QDateTime modificationdate;

    // Copies taken when a batch starts; the worker reads only these.
    bool keepdates = false;
    bool kchangefiledatetoexif = false;
    QDateTime ktakenondate;
    bool kapplycoords = false;
    bool kapplynotes = false;
    bool kapplykeywords = false;
    bool kapplytakenondate = false;
    QString klang;
    QString klong;
    QString kplace;
    QString kaddress;
    QString kcountry;
    QString knotes;
    QString kkeywords;

    // ---- Maps and the pin ----
    tavelin::MapView *mapview = nullptr;
    tavelin::MapView *bigmapview = nullptr;
    QList<tavelin::PointAnnotation *> Pins; // 0 or 1 pin, the same object on both maps; owned here
    bool canaddpin = false;
    bool candoreverse = false;
    // The armed placement's position is already being reverse-geocoded (by
    // the search that armed it): placing the pin asks for no second answer.
    bool placementgeocoded = false;
    double latdelta = 0.0013371;
    double longdelta = 0.0027588;
    qint64 mousexx = 0;
    qint64 mouseyy = 0;
    // The position both maps were last centred on, as asked: a map cannot
    // draw beyond about 85 degrees of latitude and centres on the nearest
    // latitude it can, but a pin placed there stands for the position asked.
    std::optional<std::pair<double, double>> centredon; // latitude, longitude
    // Where a pin placed at a map's centre stands: the centre, or the
    // position asked for when the centre is only the map's drawable version
    // of it (latitude clamped, longitude wrapped).
    tavelin::Coordinate placementposition(const tavelin::MapView *view) const;

    // ---- Geocoding ----
    tavelin::Geocoder *getcoord = nullptr;
    tavelin::Geocoder *getcoordcsv = nullptr;
    clgeocodercomplete *cgeo = nullptr;
    clreversegeocodercomplete *creversegeo = nullptr;
    QObject *csvreversegeo = nullptr;
    bool fromsearch = false;
    QString cgpsplace;
    QString cgpsaddress;
    QString cgpscountry;
    // The texts a failed geocoding left in the place fields (empty, or the
    // search's error text). Until the user types into such a field, or the
    // program fills it again, an Update leaves that tag as each photo has it.
    std::optional<QString> withheldplace, withheldaddress, withheldcountry;

    // ---- CSV export ----
    std::atomic<bool> isstillcoding{false};
    std::atomic<bool> doingcsv{false};
    TextTable csvfilelist{QStringList{QString()}};
    QString thecsvfile; // path of the chosen file; empty when none
    QString csvfilename;

    // ---- Photo list and selection ----
    bool isclicked = false;
    bool isselectingall = false;

    // ---- Dialogs and folders (paths; empty when none) ----
    QString thefolder;
    QString folderselect;
    QString stuffinside;

    // ---- Toolbar and sharing ----
    NSToolbarMain *maintoolbar = nullptr;
    std::shared_ptr<tavelin::ShareItems> shares; // the text and picture of the last share
    tavelin::SharePicker *picker = nullptr;      // the last share picker (a child of the window)

    // ---- Controls, in creation order ----
    QLabel *imagepreview = nullptr;
    QPushButton *pbSearch = nullptr;
    QLabel *Label1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QPlainTextEdit *picnote = nullptr;
    QPushButton *PushButton1 = nullptr;
    QPlainTextEdit *pickeywords = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QGroupBox *GroupBox5 = nullptr;
    QCheckBox *applycoord = nullptr;
    QCheckBox *applynotes = nullptr;
    QProgressBar *status = nullptr;
    QCheckBox *preservedates = nullptr;
    QPushButton *sharebutton = nullptr;
    QCheckBox *applykeywords = nullptr;
    QCheckBox *applytakenondate = nullptr;
    QCheckBox *changefiledatetoexif = nullptr;
    QPushButton *updatebutton = nullptr;
    QTimer *processtimer = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *thefilename = nullptr;
    QDateEdit *TakenOnDay = nullptr;
    QTimeEdit *TakenOnTime = nullptr;
    QLabel *DateTakenOn = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QWidget *map = nullptr; // container: the map view goes inside, filling it
    QPushButton *addpin = nullptr;
    QPushButton *PushButton2 = nullptr;
    tavelin::BusyIndicator *searchprogress = nullptr;
    tavelin::SegmentedButton *maptype = nullptr;
    QLabel *Label15 = nullptr;
    QPushButton *centermap = nullptr;
    QLabel *Label11 = nullptr;
    QTimer *csvtimer = nullptr;
    QLineEdit *searchaddress2 = nullptr;
    QWidget *Canvas1 = nullptr;
    QGroupBox *GroupBox6 = nullptr;
    QLabel *numberofphotos = nullptr;
    QLabel *Label2 = nullptr;
    tavelin::BusyIndicator *csvwheel = nullptr;
    QTableWidget *PhotoList = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *gpsplace = nullptr;
    QLabel *lavel4 = nullptr;
    QPlainTextEdit *gpsaddress = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *btnUpdateLatLng = nullptr;
    QLineEdit *gpslatitude = nullptr;
    QLineEdit *gpslongitude = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *gpscountry = nullptr;

    // ---- Lifecycle ----
    void Event_Opening();
    void Event_Activated();
    // True keeps the window open.
    bool Event_CancelClosing(bool appQuitting);
    void Event_Closing();
    void Event_Resized();
    void Event_Resizing();
    // The layout rule for the preview and the boxes around it.
    void resetformat();

    // ---- Stored settings: the six option boxes ----
    void loadsettings();
    void savesettings();
    // The keys, in the order of the boxes on the window.
    static const QStringList &settingKeys();
    QCheckBox *optionBox(const QString &key) const;

    // How the process ends (status 0 on every exit path of the window); tests
    // replace it to watch the exit without ending. Returns the previous one.
    using ExitFunction = std::function<void(int)>;
    static ExitFunction setExitFunction(ExitFunction f);
    static void exitProcess(int status);

    // The content area: the window without its menu bar and toolbar. It
    // scrolls inside the window when the screen is too small for it.
    QWidget *contentArea() const;
    QSize contentSize() const;
    int contentHeight() const;
    // Rectangle of a control in content coordinates, as the layout holds it.
    QRect layoutRect(const QWidget *control) const;
    int layoutLocks(const QWidget *control) const;

    // ---- Photo list, previews and the detail view ----
    // Collecting photos (engine/window).
    void loadfiles();
    void Loadfolders();
    void loadrecursive(const QString &folder, bool subfolders);
    // The dropped items: the URLs of data, in order; the first one that is no
    // local file or folder ends the drop.
    void PhotoList_DropObject(const QMimeData *data);
    QString dorowcount() const;
    void clearList();
    // One row appended: "", "", the POSIX path, the file name.
    void addphotorow(const QString &path, const QString &name);
    // The pauses of the adding loops (seconds); the default runs the event
    // loop for that long, so the window repaints. Tests replace it; returns
    // the previous one. Null restores the default.
    using PauseFunction = std::function<void(double seconds)>;
    static PauseFunction setPauseFunction(PauseFunction f);
    static void pauseFor(double seconds);

    // The detail view (engine/window). getgpsinfo reads the record at once
    // (throws when the row or photo cannot be read); the tool's reads run
    // off the main thread and the fields are filled when they have come.
    void getgpsinfo(int row);
    // A photo's preview or details are still on their way.
    bool displaypending() const;
    // The photo on its way was passed over by a held key: nothing of it has
    // started, and it starts when the key is let go.
    bool displaywaiting() const;
    // Update, the toolbar's Update Photo and Share follow it: nothing writes
    // or shares from the fields while they do not hold one photo.
    void setwritecontrols();
    // The coordinates of the photo shown before, kept out of the fields while
    // the next photo is on its way; offered for a photo that has none.
    std::optional<std::pair<QString, QString>> previouscoords; // latitude, longitude
    // Runs the steps of the photo on its way whose results have come.
    void advancedisplay();
    void cleardetails(bool clearCoords);
    filecoord getgpsinfofromfile(const QString &path) const;
    filecoord getonlygpsfromfile(const QString &path) const;
    bool isvalidpic(const QString &path) const;

    // The list's handlers (mainwindow/window1_photolist.cpp).
    void PhotoList_Opening();
    // Column 0: the thumbnail at (2, 2), half its pixel size. True when drawn.
    bool PhotoList_PaintCellBackground(QPainter &g, int row, int column, const QRect &cell);
    // Column 1: the name and, with both coordinates, their two lines.
    bool PhotoList_PaintCellText(QPainter &g, int row, int column, const QRect &cell);
    // The text column 1 shows for a row (the same as painted).
    QString photolistcelltext(int row) const;
    // What a screen reader reads for a cell: what the cell shows, in one line.
    QString photolistcellname(int row, int column) const;
    bool PhotoList_CellPressed(int row, int column);
    void PhotoList_SelectionChanged();
    bool PhotoList_ConstructContextualMenu(QMenu *base);
    bool PhotoList_ContextualMenuItemSelected(const QString &itemText);
    // The Update button follows the number of selected rows.
    void setupdatebutton();
    // Gives the Update button a caption, in a font in which it shows whole.
    void setupdatecaption(const QString &caption);
    int selectedphotocount() const;

    // Previews and thumbnails (mainwindow/window1_preview.cpp). The loaders
    // return a null image when no picture can be made.
    void Dopreviewrow(int row);
    QImage loadpicturepreview(const QString &path) const;
    // The same for a thumbnail side given beforehand, on any thread; given
    // up (null) once `stop` is set.
    static QImage loadpicturepreview(const QString &path, int thumbnailSide, const std::atomic<bool> *stop = nullptr);
    QImage loadpicturefast(const QString &path) const;
    void imagepreview_Opening();
    // The picture the preview holds (full size, upright); null when none.
    QImage previewpicture;
    // fitted: the picture made beforehand to fit a box of fittedFor pixels;
    // used when that is still previewpixelbox(), otherwise it is made here.
    void setpreviewpicture(const QImage &picture, const QImage &fitted = QImage(), QSize fittedFor = QSize());
    // The preview's drawing area in the screen's pixels (twice its size in
    // points on a screen of two pixels per point).
    QSize previewpixelbox() const;
    // The picture shrunk to fit a box with its proportions (never enlarged); on any thread.
    static QImage fittedpreview(const QImage &picture, const QSize &box);
    // List thumbnails kept in memory by path, size and modification time.
    void clearthumbnailcache();

    // The detail fields (mainwindow/window1_details.cpp). True rejects the key.
    bool gpslatitude_KeyDown(const QString &key);
    bool gpslongitude_KeyDown(const QString &key);
    static bool coordinatekeyrejected(const QString &key, const QString &text, int selectionStart);
    void PushButton1_Pressed();
    void TakenOnTime_Open();

    // ---- Map and geocoding (defined in src/map/) ----
    // Moves on whenever another photo is shown or the list is cleared; an
    // answer to a search or reverse geocoding asked before that is dropped,
    // so it never writes one photo's place into another photo's fields.
    quint64 geocodingturn = 0;
    // The large map window; also held by App.thebigmap when an App exists.
    bigmap *thebigmapwindow = nullptr;

    // Opens the map box: makes the map view, binds the handlers of the map,
    // its buttons, the search field and "Update Map", runs their Opening steps.
    void openMapControls();
    void map_Open();
    void map_regionDidChangeAnimated(tavelin::MapView *view, bool animated);
    void map_annotationViewDidChangeDragState(tavelin::MapView *view, tavelin::PointAnnotation *annotation,
                                              tavelin::DragState newState, tavelin::DragState oldState);
    std::optional<tavelin::PinView> map_viewForAnnotation(tavelin::MapView &view, tavelin::PointAnnotation &annotation);
    bool map_ConstructContextualMenu(QMenu *base, int x, int y);
    bool map_ContextualMenuAction(QAction *hitItem);
    void map_MouseMove(int x, int y);
    void addpin_Pressed();
    void addpin_Opening();
    void centermap_Pressed();
    void centermap_Opening();
    void maptype_Pressed(int segmentIndex);
    void maptype_Opening();
    void PushButton2_Pressed();
    void PushButton2_Opening();

    // The pin model.
    void zoomtoregion();
    void removepins();
    void centerthemap(bool zoom);
    // Centres mapview, then bigmapview, on the position, not animated.
    void centerbothmaps(double latitude, double longitude);
    // A new pin at the position on both maps, in that order; kept in Pins.
    tavelin::PointAnnotation *addthepin(double latitude, double longitude, tavelin::MapView *first,
                                        tavelin::MapView *second);

    // Opening steps: the geocoders and handlers; the large map window, hidden.
    void creategeocoders();
    void createbigmap();
    // Closes the large map window before the process ends.
    void closebigmap();

    // Address search and reverse geocoding.
    void pbSearch_Pressed();
    bool searchaddress2_KeyDown(const QString &key);
    void findloc(const QString &address);
    void getgpsinfocoord(double latitude, double longitude);
    void btnUpdateLatLng_Pressed();
    // After a failed geocoding has set the place fields: what they show now
    // is no value to write. releaseplacefields: they hold real values again.
    void withholdplacefields();
    void releaseplacefields();
    // Whether an Update writes each place field (see withheldplace).
    bool writesplace() const;
    bool writesaddress() const;
    bool writescountry() const;

    // ---- CSV export, sharing and the toolbar ----
    // The export's worker: its thread, its snapshot and target, and the
    // bounded wait of each row for its geocoding. Made at opening.
    tavelin::CsvExport *csvthread = nullptr;
    // How long a row waits for its geocoding answer; set before opening.
    std::chrono::milliseconds csvgeocodetimeout{15000};
    void makecsvexport();
    // Export List: the save dialog, the snapshot and the start of the worker.
    void doexportcsv();
    // Starts the worker on csvthread with thecsvfile.
    void csvthread_Run();
    void startmakecsv(const QString &target);
    // The 50 ms completion timer: reports the end of the export once.
    void csvtimer_Action();
    static QString dc(const QString &text);
    // Writes a row's geocoding answer into the place fields and caches.
    void applycsvcompletion(const tavelin::CsvCompletion &completion);
    void sharebutton_Opening();
    void sharebutton_Pressed();
    // A new toolbar, replacing the one before; then the items' enabled state.
    void maketoolbar();
    void toggletoolbar(const QString &identifier, bool enabled);

    // ---- Batch update: Update, its worker and the progress tick ----
    // The worker and its run state; alldone, nowprogress, maxprogress,
    // filelist and the k* copies above follow it on the main thread.
    tavelin::BatchUpdate batch;
    void Updatelist();
    void updatebutton_Pressed();
    void processtimer_Action();
    // Rebuilds filelist from the list's selection; the number of rows taken.
    qint64 populatelist();
    // Binds the Update button and the progress timer; once, after the layout.
    void connectBatch();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    friend class Window1Content;
    void buildLayout();
    void buildControls();
    void contentResized();

    // Opening steps
    void stopCsvExport();
    void emptyPhotoList();
    void stopBatch();
    void focusSearch();
    void setUpdateButtonFromSelection();
    void redrawNow();

    // Photo list set-up: the delegate, drops, clicks and the menu items.
    void setupPhotoControls();
    void setupDetailFields();
    void walkfolder(const QString &folder, bool subfolders);
    // Showing one photo (engine/window/window1_detail.cpp): its record is
    // read at once, the tool's reads and the preview's decode run side by
    // side off the main thread, and the steps that show them run here in
    // their fixed order as the results come. A newer display replaces one
    // on its way, ending its tool runs and its decode; one whose row is gone
    // is dropped. While a key is held on the list, the photos it passes over
    // start nothing: the one it stops on starts when the key is let go.
    void showphoto(int row, bool clearCoords);
    void startdetailreads(const std::shared_ptr<tavelin::PhotoDisplay> &d, bool aside);
    void startpreviewdecode(const std::shared_ptr<tavelin::PhotoDisplay> &d);
    void showdetails(tavelin::PhotoDisplay &d);
    void enddisplay(bool shown);
    void startwaitingdisplay();
    std::shared_ptr<tavelin::PhotoDisplay> m_display;
    tavelin::HeldKeys *m_heldkeys = nullptr; // made with the first display
    tavelin::WalkPath *m_walk = nullptr;
    bool m_collecting = false;
    bool m_removingRow = false;

    // Fitting the window to the free area of its screen, and centring its
    // frame there when it opens; again when the screen or its free area changes.
    QScreen *placementscreen() const;
    void fitscreen(bool centre);
    void watchscreen();
    // Scrolls the content so that a control of it is in view.
    void scrolltocontrol(QWidget *control);

    std::unique_ptr<tavelin::ControlLocks> m_locks;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QMetaObject::Connection m_focuswatch;
    QMetaObject::Connection m_screenchange;
    QMetaObject::Connection m_screenwatch;
    QPoint m_placedat;     // where the opening put the window
    QMargins m_placedframe; // the frame it reckoned with then
    bool m_opened = false;
    bool m_toldunsaved = false; // that the options could not be saved

    // Last, so that they are gone first: their tasks post to this window.
    std::unique_ptr<QThreadPool> m_readpool;   // the tool's reads
    std::unique_ptr<QThreadPool> m_decodepool; // preview decodes
};
