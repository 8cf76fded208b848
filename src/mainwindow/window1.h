#pragma once
#include "engine/batch.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QTimer;
class QToolBar;

namespace tavelin {
class BusyIndicator;
class ControlLocks;
class SegmentedButton;
} // namespace tavelin

// One pin shown on both maps.
struct PinRecord {
    double latitude = 0.0;
    double longitude = 0.0;
};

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
    QWidget *mapview = nullptr;
    QWidget *bigmapview = nullptr;
    QList<PinRecord> Pins;
    bool canaddpin = false;
    bool candoreverse = false;
    double latdelta = 0.0013371;
    double longdelta = 0.0027588;
    qint64 mousexx = 0;
    qint64 mouseyy = 0;

    // ---- Geocoding ----
    QObject *getcoord = nullptr;
    QObject *getcoordcsv = nullptr;
    QObject *cgeo = nullptr;
    QObject *creversegeo = nullptr;
    QObject *csvreversegeo = nullptr;
    bool fromsearch = false;
    QString cgpsplace;
    QString cgpsaddress;
    QString cgpscountry;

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
    QToolBar *maintoolbar = nullptr;
    QObject *shares = nullptr;
    QObject *picker = nullptr;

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

    // The content area: the window without its menu bar and toolbar.
    QWidget *contentArea() const;
    QSize contentSize() const;
    int contentHeight() const;
    // Rectangle of a control in content coordinates, as the layout holds it.
    QRect layoutRect(const QWidget *control) const;
    int layoutLocks(const QWidget *control) const;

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

    std::unique_ptr<tavelin::ControlLocks> m_locks;
    QWidget *m_content = nullptr;
    bool m_opened = false;
};
