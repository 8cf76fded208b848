/*
 * Checks how Window1 looks and what it holds just after construction and just after it is first
 * shown, with no photos listed. Tests take their window from the fixture: makeWindow() only
 * constructs it, while openWindow() also shows it and runs the event loop once, which matters for
 * whatever depends on real visibility or geometry. The kControls table holds the expected layout,
 * and one test walks it with textOf() reading each caption; the later tests reach the same
 * controls through the window's members. ASSERT guards the steps whose failure would make the next
 * lines index or dereference something absent. TearDown() destroys the fixture's window, so no
 * state passes from test to test through it.
 */
#include "mainwindow/busyindicator.h"
#include "mainwindow/segmentedbutton.h"
#include "map/bigmap.h"
#include "window1fixture.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QHeaderView>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>

// Runs through three cases: a live window is returned as it is, a missing one is created on
// demand, and with two alive the later one wins.
TEST_F(Window1Test, AccessorReturnsTheNewestWindowAndMakesOneWhenNone)
{
    Window1 &w = makeWindow();
    EXPECT_EQ(Window1::instance(), &w);
    EXPECT_EQ(Window1::instance(), &w); // no second window on a later call
    // Destroys the fixture's window so that the next call finds none. The pointer stays empty from
    // here on, so the reset in TearDown() has nothing left to do.
    window.reset();

    Window1 *made = Window1::instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Window1::instance(), made);
    // The accessor gives out a raw pointer and the fixture does not hold this window, so the test
    // has to delete it before it makes the next two.
    delete made;

    // A window destroyed after a newer one was made leaves the newer current.
    auto first = std::make_unique<Window1>();
    auto second = std::make_unique<Window1>();
    // The older window goes first on purpose. If its destructor cleared the current window without
    // checking which one that is, the next call would make a third window and the comparison with
    // second would fail.
    first.reset();
    EXPECT_EQ(Window1::instance(), second.get());
}

// The window is constructed but never shown, so these are the values before any opening work. The
// map and geocoder pointers are expected to be null at this stage, and code that runs before the
// window opens cannot rely on them.
TEST_F(Window1Test, NewWindowHoldsEveryStartValue)
{
    Window1 &w = makeWindow();
    // Batch update
    EXPECT_TRUE(w.alldone);
    // The start value is one row holding one empty string, not an empty list, so a size of 1 does
    // not mean that a file is present. The size is asserted because the next line indexes row 0.
    ASSERT_EQ(w.filelist.size(), 1);
    EXPECT_EQ(w.filelist[0], QStringList{QString()});
    EXPECT_EQ(w.nowprogress, 0);
    EXPECT_EQ(w.maxprogress, 0);
    EXPECT_FALSE(w.creationdate.isValid());
    EXPECT_FALSE(w.modificationdate.isValid());
    // Snapshot
    for (bool b : {w.keepdates, w.kchangefiledatetoexif, w.kapplycoords, w.kapplynotes, w.kapplykeywords,
                   w.kapplytakenondate})
        EXPECT_FALSE(b);
    EXPECT_FALSE(w.ktakenondate.isValid());
    // Looping over addresses reads the members themselves without copying the strings. isEmpty()
    // is true for a null string as well as for an empty one, so either passes.
    for (const QString *s : {&w.klang, &w.klong, &w.kplace, &w.kaddress, &w.kcountry, &w.knotes, &w.kkeywords})
        EXPECT_TRUE(s->isEmpty());
    // Maps and the pin
    EXPECT_EQ(w.mapview, nullptr);
    EXPECT_EQ(w.bigmapview, nullptr);
    EXPECT_TRUE(w.Pins.isEmpty());
    EXPECT_FALSE(w.canaddpin);
    EXPECT_FALSE(w.candoreverse);
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so the literal need
    // not match bit for bit.
    EXPECT_DOUBLE_EQ(w.latdelta, 0.0013371);
    EXPECT_DOUBLE_EQ(w.longdelta, 0.0027588);
    EXPECT_EQ(w.mousexx, 0);
    EXPECT_EQ(w.mouseyy, 0);
    // Geocoding
    for (const void *o : std::initializer_list<const void *>{w.getcoord, w.getcoordcsv, w.cgeo, w.creversegeo, w.csvreversegeo})
        EXPECT_EQ(o, nullptr);
    EXPECT_FALSE(w.fromsearch);
    EXPECT_TRUE(w.cgpsplace.isEmpty());
    EXPECT_TRUE(w.cgpsaddress.isEmpty());
    EXPECT_TRUE(w.cgpscountry.isEmpty());
    // CSV export
    EXPECT_FALSE(w.isstillcoding);
    EXPECT_FALSE(w.doingcsv);
    ASSERT_EQ(w.csvfilelist.size(), 1);
    EXPECT_EQ(w.csvfilelist[0], QStringList{QString()});
    EXPECT_TRUE(w.thecsvfile.isEmpty());
    EXPECT_TRUE(w.csvfilename.isEmpty());
    // List, folders, toolbar, sharing
    EXPECT_FALSE(w.isclicked);
    EXPECT_FALSE(w.isselectingall);
    EXPECT_TRUE(w.thefolder.isEmpty());
    EXPECT_TRUE(w.folderselect.isEmpty());
    EXPECT_TRUE(w.stuffinside.isEmpty());
    EXPECT_EQ(w.maintoolbar, nullptr);
    EXPECT_EQ(w.shares, nullptr);
    EXPECT_EQ(w.picker, nullptr);
}

// Both timers are set up here but not running: when started they fire repeatedly, every 100 ms and
// every 50 ms, until something stops them. The content opens 4 wider than its minimum width (1204
// against 1200) and exactly at its minimum height.
TEST_F(Window1Test, WindowPropertiesAndTimers)
{
    Window1 &w = makeWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavelin"));
    EXPECT_EQ(w.contentSize(), QSize(1204, 745));
    EXPECT_EQ(w.contentArea()->minimumSize(), QSize(1200, 745));

    EXPECT_EQ(w.processtimer->interval(), 100);
    EXPECT_FALSE(w.processtimer->isSingleShot());
    EXPECT_EQ(w.csvtimer->interval(), 50);
    EXPECT_FALSE(w.csvtimer->isSingleShot());
    EXPECT_FALSE(w.processtimer->isActive());
    EXPECT_FALSE(w.csvtimer->isActive());
}

namespace {

// One expected control. The rectangle is measured from the content area even when the control is
// nested: picnote is listed at (878, 36) inside GroupBox2 at (874, 4), so its position within that
// box is (4, 32).
struct ControlRow {
    const char *name;
    const char *cls;
    const char *parent; // "window" for the content area
    QRect rect;         // content coordinates
    const char *text;   // caption, label text or hint
    int fontSize;       // 0: the default size
    bool bold;
    bool visible;
    bool enabled;
};

// Gives the text to compare with ControlRow::text. Push buttons and check boxes share the
// QAbstractButton branch, which returns the raw caption, so a doubled ampersand stays doubled. An
// empty line edit gives its hint instead, as for searchaddress2. Other kinds, such as group boxes
// and the table, give a null string, which compares equal to the "" in their rows.
QString textOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *f = qobject_cast<const QLineEdit *>(w))
        return f->text().isEmpty() ? f->placeholderText() : f->text();
    if (auto *t = qobject_cast<const QPlainTextEdit *>(w))
        return t->toPlainText();
    return {};
}

// The 55 controls as created, before the window opens.
const ControlRow kControls[] = {
    {"imagepreview", "QLabel", "window", {412, 6, 454, 263}, "", 0, false, true, true},
    {"pbSearch", "QPushButton", "window", {782, 715, 84, 20}, "Search", 14, true, true, true},
    {"Label1", "QLabel", "window", {10, 714, 100, 20}, "Search Address", 0, true, true, true},
    {"GroupBox2", "QGroupBox", "window", {874, 4, 322, 542}, "", 0, false, true, true},
    {"picnote", "QPlainTextEdit", "GroupBox2", {878, 36, 316, 370}, "", 14, false, true, true},
    {"PushButton1", "QPushButton", "GroupBox2", {986, 418, 92, 20}, "Clear Notes", 14, true, true, true},
    {"pickeywords", "QPlainTextEdit", "GroupBox2", {878, 468, 316, 70}, "", 14, false, true, true},
    {"Label9", "QLabel", "GroupBox2", {878, 11, 305, 20}, "Photo's Notes", 16, true, true, true},
    {"Label10", "QLabel", "GroupBox2", {879, 439, 305, 22}, "Photo's Keywords", 16, true, true, true},
    {"GroupBox5", "QGroupBox", "window", {874, 566, 322, 172}, "", 0, false, true, true},
    {"applycoord", "QCheckBox", "GroupBox5", {877, 574, 200, 20}, "Change GPS Coordinates", 0, true, true, true},
    {"applynotes", "QCheckBox", "GroupBox5", {877, 593, 200, 20}, "Change Photo's Notes", 0, true, true, true},
    {"status", "QProgressBar", "GroupBox5", {877, 688, 310, 20}, "", 0, false, true, true},
    {"preservedates", "QCheckBox", "GroupBox5", {877, 650, 300, 20}, "Preserve File Creation && Modification Date",
     0, true, true, true},
    {"sharebutton", "QPushButton", "GroupBox5", {1030, 712, 140, 20}, "Share Photo", 14, true, true, true},
    {"applykeywords", "QCheckBox", "GroupBox5", {877, 612, 200, 20}, "Change Keywords", 0, true, true, true},
    {"applytakenondate", "QCheckBox", "GroupBox5", {877, 631, 265, 20}, "Change Taken On Date (EXIF)", 0, true, true,
     true},
    {"changefiledatetoexif", "QCheckBox", "GroupBox5", {877, 669, 307, 20}, "Change Creation Date to Taken On Date",
     0, true, true, true},
    {"updatebutton", "QPushButton", "GroupBox5", {880, 713, 140, 20}, "Update Photo", 14, true, true, false},
    {"GroupBox3", "QGroupBox", "window", {412, 281, 454, 422}, "", 0, false, true, true},
    {"Label7", "QLabel", "GroupBox3", {419, 342, 67, 20}, "Taken On", 0, true, true, true},
    {"Label8", "QLabel", "GroupBox3", {419, 290, 129, 20}, "Photo Information", 0, true, true, true},
    {"thefilename", "QLabel", "GroupBox3", {417, 305, 440, 39}, "", 0, true, true, true},
    {"TakenOnDay", "QDateEdit", "GroupBox3", {498, 340, 128, 23}, "", 0, false, true, true},
    {"TakenOnTime", "QTimeEdit", "GroupBox3", {638, 340, 113, 23}, "", 0, false, true, true},
    {"DateTakenOn", "QLabel", "GroupBox3", {666, 270, 181, 19}, "", 0, false, false, true},
    {"GroupBox1", "QGroupBox", "GroupBox3", {412, 374, 453, 329}, "", 0, false, true, true},
    {"map", "QWidget", "GroupBox1", {412, 403, 453, 270}, "", 0, false, true, true},
    {"addpin", "QPushButton", "GroupBox1", {668, 677, 85, 20}, "Add Pin", 14, true, true, true},
    {"PushButton2", "QPushButton", "GroupBox1", {829, 374, 36, 30}, "", 0, false, true, true},
    {"searchprogress", "tavelin::BusyIndicator", "GroupBox1", {695, 381, 16, 16}, "", 0, false, false, true},
    {"maptype", "tavelin::SegmentedButton", "GroupBox1", {412, 676, 240, 24}, "", 0, false, true, true},
    {"Label15", "QLabel", "GroupBox1", {423, 374, 98, 30}, "Map View", 16, true, true, true},
    {"centermap", "QPushButton", "GroupBox1", {765, 677, 85, 20}, "Center", 14, true, true, true},
    {"Label11", "QLabel", "window", {883, 541, 305, 22}, "Saving Information", 16, true, true, true},
    {"searchaddress2", "QLineEdit", "window", {122, 714, 636, 22}, "Address, State, Country", 0, false, true, true},
    {"Canvas1", "QWidget", "window", {0, 0, 400, 704}, "", 0, false, true, true},
    {"GroupBox6", "QGroupBox", "Canvas1", {4, 7, 388, 367}, "", 0, false, true, true},
    {"numberofphotos", "QLabel", "GroupBox6", {285, 346, 96, 20}, "0", 0, true, true, true},
    {"Label2", "QLabel", "GroupBox6", {14, 346, 201, 19}, "Number of Photos", 0, true, true, true},
    {"csvwheel", "tavelin::BusyIndicator", "GroupBox6", {4, 255, 16, 16}, "", 0, false, false, true},
    {"PhotoList", "QTableWidget", "GroupBox6", {7, 7, 382, 327}, "", 14, true, true, true},
    {"GroupBox4", "QGroupBox", "Canvas1", {4, 378, 387, 314}, "", 0, false, true, true},
    {"Label3", "QLabel", "GroupBox4", {12, 409, 73, 20}, "Latitude", 0, true, true, true},
    {"Label4", "QLabel", "GroupBox4", {12, 431, 73, 20}, "Longitude", 0, true, true, true},
    {"Label5", "QLabel", "GroupBox4", {12, 449, 73, 20}, "Place", 0, true, true, true},
    {"gpsplace", "QLineEdit", "GroupBox4", {12, 472, 370, 22}, "", 0, false, true, true},
    {"lavel4", "QLabel", "GroupBox4", {12, 494, 73, 20}, "Address", 0, true, true, true},
    {"gpsaddress", "QPlainTextEdit", "GroupBox4", {12, 515, 370, 120}, "", 0, false, true, true},
    {"Label6", "QLabel", "GroupBox4", {12, 642, 121, 20}, "Country", 0, true, true, true},
    {"btnUpdateLatLng", "QPushButton", "GroupBox4", {287, 418, 95, 20}, "Update Map", 14, true, true, true},
    {"gpslatitude", "QLineEdit", "GroupBox4", {84, 408, 191, 20}, "", 0, false, true, true},
    {"gpslongitude", "QLineEdit", "GroupBox4", {84, 429, 191, 20}, "", 0, false, true, true},
    {"Label12", "QLabel", "GroupBox4", {12, 384, 320, 20}, "GPS Coordinates", 16, true, true, true},
    {"gpscountry", "QLineEdit", "GroupBox4", {12, 662, 370, 22}, "", 0, false, true, true},
};

} // namespace

// Looks up each row of kControls by object name and compares class, parent, place, text, font and
// state, then checks the stacking of the top-level controls. Renaming a control's object name
// breaks the lookup even if nothing on screen changes.
TEST_F(Window1Test, ControlsStandAsLaidOutBeforeOpening)
{
    Window1 &w = makeWindow();
    QWidget *content = w.contentArea();
    // QFontInfo reports the size of the font really in use. QFont::pixelSize() would return -1 for
    // a font whose size was set in points.
    const int defaultSize = QFontInfo(QApplication::font()).pixelSize();

    // Creation order is stacking order among siblings: record each one's place.
    QStringList created;
    for (const ControlRow &row : kControls) {
        SCOPED_TRACE(row.name);
        auto *c = w.findChild<QWidget *>(QString::fromLatin1(row.name));
        // findChild() searches the whole tree below the window, so nested controls are found too.
        // A missing one ends the test here, because the lines below dereference it.
        ASSERT_NE(c, nullptr);
        created << c->objectName();
        // className() includes the namespace, which is why the table spells out
        // tavelin::BusyIndicator. The match is exact, so a subclass with its own Q_OBJECT macro
        // would not pass for its base.
        EXPECT_STREQ(c->metaObject()->className(), row.cls);
        const QString parentName = QString::fromLatin1(row.parent);
        EXPECT_EQ(c->parentWidget(), parentName == QLatin1String("window")
                                         ? content
                                         : w.findChild<QWidget *>(parentName));
        // mapTo() adds up the offsets through every parent; geometry() would give the place within
        // the direct parent only and fail for nested controls.
        EXPECT_EQ(QRect(c->mapTo(content, QPoint(0, 0)), c->size()), row.rect);
        // The stored layout rectangle and the real one agree as long as the window still has its
        // first size.
        EXPECT_EQ(w.layoutRect(c), row.rect);
        EXPECT_EQ(textOf(c), QString::fromUtf8(row.text));
        if (row.fontSize > 0)
            EXPECT_EQ(QFontInfo(c->font()).pixelSize(), row.fontSize);
        else
            EXPECT_EQ(QFontInfo(c->font()).pixelSize(), defaultSize);
        EXPECT_EQ(c->font().bold(), row.bold);
        // isVisible() would be false for every control here, since the window is not shown.
        // isVisibleTo() tells whether the control would appear once the window does; the table
        // expects false for DateTakenOn, searchprogress and csvwheel.
        EXPECT_EQ(c->isVisibleTo(&w), row.visible);
        // updatebutton is the one row expected to start disabled.
        EXPECT_EQ(c->isEnabled(), row.enabled);
    }
    // The loop adds one name per row or ends the test, so this also fixes the table at 55 rows.
    EXPECT_EQ(created.size(), 55);
    // Siblings are stacked in creation order.
    const QObjectList top = content->children();
    // Only direct children of the content area count here, and non-widget children are skipped.
    // The order matters where rectangles overlap: GroupBox2 reaches down to y = 545 and Label11
    // starts at y = 541, so Label11 has to come later to lie on top.
    QStringList topNames;
    for (QObject *o : top)
        if (o->isWidgetType())
            topNames << o->objectName();
    EXPECT_EQ(topNames, (QStringList{"imagepreview", "pbSearch", "Label1", "GroupBox2", "GroupBox5", "GroupBox3",
                                     "Label11", "searchaddress2", "Canvas1"}));
}

// Covers the properties the layout table has no column for: tool tips, checked options, ranges,
// list behaviour, the map-type selector and text entry.
TEST_F(Window1Test, ControlSettings)
{
    Window1 &w = makeWindow();
    EXPECT_EQ(w.imagepreview->toolTip(), QStringLiteral("Image Preview"));
    EXPECT_EQ(w.addpin->toolTip(), QStringLiteral("Place a Pin in the middle of the map view"));
    EXPECT_EQ(w.centermap->toolTip(), QStringLiteral("Centralize Map"));
    EXPECT_TRUE(w.PushButton2->toolTip().isEmpty());

    // Option boxes as laid out: on, on, on, off, on, off.
    EXPECT_TRUE(w.applycoord->isChecked());
    EXPECT_TRUE(w.applynotes->isChecked());
    EXPECT_TRUE(w.applykeywords->isChecked());
    EXPECT_FALSE(w.applytakenondate->isChecked());
    EXPECT_TRUE(w.preservedates->isChecked());
    EXPECT_FALSE(w.changefiledatetoexif->isChecked());
    // The doubled ampersand is shown as one and makes no shortcut letter.
    EXPECT_TRUE(QKeySequence::mnemonic(w.preservedates->text()).isEmpty());

    EXPECT_EQ(w.status->minimum(), 0);
    EXPECT_EQ(w.status->maximum(), 100);
    // A QProgressBar left alone reports -1 until a value is set, so 0 shows that the window sets
    // it.
    EXPECT_EQ(w.status->value(), 0);

    // findChildren() goes through all levels, so buttons nested in group boxes and other controls
    // are checked as well.
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }

    // Photo list: five cells, two seen, row height 94, several rows selectable.
    QTableWidget *list = w.PhotoList;
    EXPECT_EQ(list->columnCount(), 5);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->columnWidth(0), 120);
    // Together the two shown columns take 120 + 600 = 720, far more than the list's width of 382,
    // so the name column runs past the right edge.
    EXPECT_EQ(list->columnWidth(1), 600);
    // Hidden columns still carry data: the fixture's listPhotos() stores the path in column 2 and
    // the file name in column 3. Code that reads them depends on these positions, not on what is
    // seen.
    for (int c = 2; c < 5; ++c)
        EXPECT_TRUE(list->isColumnHidden(c));
    EXPECT_TRUE(list->horizontalHeader()->isVisibleTo(&w));
    EXPECT_FALSE(list->verticalHeader()->isVisibleTo(&w));
    // A hidden vertical header still decides the height of new rows, so this is checked although
    // nobody sees it.
    EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), 94);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(list->showGrid());
    // With sorting on, a QTableWidget may move a row as soon as one of its cells is set, and
    // filling a row cell by cell by its index, as listPhotos() does, would then write into
    // different rows.
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_FALSE(list->dragEnabled());

    // Map-type selector: three segments, "Hybrid" selected, sharing the width.
    ASSERT_EQ(w.maptype->segmentCount(), 3);
    EXPECT_EQ(w.maptype->segmentCaption(0), QStringLiteral("Standard"));
    EXPECT_EQ(w.maptype->segmentCaption(1), QStringLiteral("Satellite"));
    EXPECT_EQ(w.maptype->segmentCaption(2), QStringLiteral("Hybrid"));
    EXPECT_EQ(w.maptype->selectedSegmentIndex(), 2);
    QPushButton *segments[3];
    for (int i = 0; i < 3; ++i) {
        segments[i] = w.maptype->segment(i);
        ASSERT_NE(segments[i], nullptr);
        // The selector is 240 wide, so three equal segments get 240 / 3 = 80 each.
        EXPECT_EQ(segments[i]->width(), 80);
    }
    std::vector<int> pressed;
    // Connected before the clicks so that both are recorded. Comparing the whole list afterwards
    // also shows that each click reports once, and in order.
    QObject::connect(w.maptype, &tavelin::SegmentedButton::pressed, [&](int i) { pressed.push_back(i); });
    segments[0]->click();
    segments[1]->click();
    EXPECT_EQ(pressed, (std::vector<int>{0, 1}));
    // Selection is exclusive: segment 2 was selected at the start, and after clicks on 0 and 1
    // only the last one clicked may stay selected.
    EXPECT_EQ(w.maptype->selectedSegmentIndex(), 1);
    EXPECT_FALSE(segments[2]->isChecked());

    // Pickers: a calendar pop-up; the time shows seconds.
    EXPECT_TRUE(w.TakenOnDay->calendarPopup());
    EXPECT_TRUE(w.TakenOnTime->displayFormat().contains(QLatin1String("ss")));

    // The map takes no keyboard focus; the left panel neither.
    EXPECT_EQ(w.map->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.Canvas1->focusPolicy(), Qt::NoFocus);

    // Text entry.
    EXPECT_TRUE(w.picnote->tabChangesFocus());
    EXPECT_EQ(w.picnote->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(w.picnote->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(w.gpsaddress->frameShape(), QFrame::NoFrame);
    for (QLineEdit *f : {w.searchaddress2, w.gpsplace, w.gpslatitude, w.gpslongitude, w.gpscountry}) {
        EXPECT_TRUE(f->hasFrame());
        EXPECT_EQ(f->echoMode(), QLineEdit::Normal);
        EXPECT_TRUE(f->inputMask().isEmpty());
        EXPECT_FALSE(f->isReadOnly());
    }

    // Labels show outside text as plain text.
    for (QLabel *l : w.findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

// The name column is wider than the list: its heading must still be seen,
// at the start of the column.
TEST_F(Window1Test, NameHeadingIsSeenInTheList)
{
    // The window has to be open here, so that the header and the list have their real sizes before
    // positions are read and images taken.
    Window1 &w = openWindow();
    QHeaderView *header = w.PhotoList->horizontalHeader();
    QTableWidgetItem *item = w.PhotoList->horizontalHeaderItem(1);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->text(), QStringLiteral("File Name"));
    // The heading is found by difference: the header is drawn once with the text and once without,
    // and whatever changes between the two images belongs to the heading. This needs no knowledge
    // of font or style.
    const QImage withHeading = header->grab().toImage();
    item->setText(QString());
    const QImage without = header->grab().toImage();
    item->setText(QStringLiteral("File Name"));
    // The loop below reads both images at the same coordinates, so they must be equally large.
    ASSERT_EQ(withHeading.size(), without.size());

    // Pixels the heading changes in the part of column 1 the list shows.
    const qreal dpr = withHeading.devicePixelRatio();
    // Section positions are in logical units and image pixels in device units, hence the scaling.
    // With column 0 at 120 wide and a ratio of 2, the scan starts at (120 + 1) * 2 = 242; the
    // added 1 steps past the column's edge.
    const int from = int((header->sectionViewportPosition(1) + 1) * dpr);
    int changed = 0;
    for (int y = 0; y < withHeading.height(); ++y)
        for (int x = from; x < withHeading.width(); ++x)
            changed += withHeading.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    // A heading centred in the 600-wide column would have its middle at 120 + 300 = 420, beyond
    // the list's 382, and would change few or no pixels here. Asking for more than 20 keeps a few
    // stray pixels from passing as text.
    EXPECT_GT(changed, 20);
    EXPECT_LT(header->sectionViewportPosition(1), w.PhotoList->viewport()->width());
}

// Compares exact colours, so near-equal values count as different: gpscountry has text 0xFFFFFF
// while the other GPS fields have 0xFFFFFE.
TEST_F(Window1Test, FieldColoursAreFixed)
{
    Window1 &w = makeWindow();
    struct Row {
        QWidget *w;
        QColor background, text;
    };
    // QColor built from a QRgb ignores the alpha byte and is opaque, so 0x000000 means solid black
    // and not transparent.
    const Row rows[] = {
        {w.picnote, QColor(QRgb(0xFFFFFF)), QColor(QRgb(0x000000))},     {w.pickeywords, QColor(QRgb(0xFFFFFF)), QColor(QRgb(0x000000))},
        {w.searchaddress2, QColor(QRgb(0xFFFFFF)), QColor(QRgb(0x000000))}, {w.gpsplace, QColor(QRgb(0x4C4B4C)), QColor(QRgb(0xFFFFFE))},
        {w.gpsaddress, QColor(QRgb(0x4C4B4C)), QColor(QRgb(0xFFFFFE))},  {w.gpscountry, QColor(QRgb(0x4C4B4C)), QColor(QRgb(0xFFFFFF))},
        {w.gpslatitude, QColor(QRgb(0x000000)), QColor(QRgb(0xFFFFFE))}, {w.gpslongitude, QColor(QRgb(0x000000)), QColor(QRgb(0xFFFFFE))},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.w->objectName().toStdString());
        // Both groups are checked so that a field keeps its colours when its window loses focus;
        // the disabled group is not covered.
        for (auto g : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(r.w->palette().color(g, QPalette::Base), r.background);
            EXPECT_EQ(r.w->palette().color(g, QPalette::Text), r.text);
        }
    }
}

// Under a dark desktop palette the labels (here and on the large map) take
// its light text colour; the fields keep the colours fixed for them.
TEST_F(Window1Test, LabelsFollowADarkPaletteFieldsKeepTheirColours)
{
    // Has to come before the window, so that it is built and shown under the dark palette. The old
    // palette returns when this scope ends, while the window itself lives on until TearDown().
    DarkPaletteScope dark;
    Window1 &w = openWindow();
    ASSERT_NE(w.thebigmapwindow, nullptr);
    QList<QLabel *> labels = w.findChildren<QLabel *>();
    labels += w.thebigmapwindow->findChildren<QLabel *>();
    int named = 0;
    // imagepreview is left out, since it shows a picture and not a caption. For the others the
    // expected colour is the WindowText that DarkPaletteScope sets.
    for (QLabel *l : labels) {
        if (l == w.imagepreview)
            continue;
        SCOPED_TRACE(l->objectName().toStdString());
        // Counts captions so that the test cannot pass with hardly any labels found. lavel4 does
        // not match the prefix: its colour is checked, but it is not counted.
        named += l->objectName().startsWith(QLatin1String("Label")) ? 1 : 0;
        for (auto g : {QPalette::Active, QPalette::Inactive})
            EXPECT_EQ(l->palette().color(g, QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE));
    }
    EXPECT_GE(named, 12); // every caption of the window and the large map's
    EXPECT_EQ(w.gpslatitude->palette().color(QPalette::Active, QPalette::Base), QColor(QRgb(0x000000)));
    EXPECT_EQ(w.gpslatitude->palette().color(QPalette::Active, QPalette::Text), QColor(QRgb(0xFFFFFE)));
    EXPECT_EQ(w.gpsplace->palette().color(QPalette::Active, QPalette::Base), QColor(QRgb(0x4C4B4C)));
    EXPECT_EQ(w.picnote->palette().color(QPalette::Active, QPalette::Base), QColor(QRgb(0xFFFFFF)));
    EXPECT_EQ(w.picnote->palette().color(QPalette::Active, QPalette::Text), QColor(QRgb(0x000000)));
    EXPECT_EQ(w.searchaddress2->palette().color(QPalette::Active, QPalette::Text), QColor(QRgb(0x000000)));
}

// Fields without a caption of their own need a name for assistive tools, and the first group must
// match word for word.
TEST_F(Window1Test, FieldsWithoutCaptionHaveAccessibleNames)
{
    Window1 &w = makeWindow();
    const std::pair<QWidget *, const char *> rows[] = {
        {w.gpslatitude, "Latitude"},     {w.gpslongitude, "Longitude"},    {w.gpsplace, "Place"},
        {w.gpsaddress, "Address"},       {w.gpscountry, "Country"},        {w.picnote, "Photo's Notes"},
        {w.pickeywords, "Photo's Keywords"}, {w.searchaddress2, "Search Address"}, {w.imagepreview, "Image Preview"},
        {w.PhotoList, "Photo List"},     {w.map, "Map View"},
    };
    for (const auto &[control, name] : rows)
        EXPECT_EQ(control->accessibleName(), QString::fromUtf8(name)) << control->objectName().toStdString();
    // For these four only the presence of a name is required, not its wording. PushButton2 has
    // neither caption nor tool tip, so the accessible name is its only text. The casts give the
    // list a single element type, which the loop needs.
    for (QWidget *c : {static_cast<QWidget *>(w.TakenOnDay), static_cast<QWidget *>(w.TakenOnTime),
                       static_cast<QWidget *>(w.PushButton2), static_cast<QWidget *>(w.maptype)})
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
    // A buddy ties a visible caption to the field it describes, here "Latitude" and "Search
    // Address".
    EXPECT_EQ(w.Label3->buddy(), w.gpslatitude);
    EXPECT_EQ(w.Label1->buddy(), w.searchaddress2);
}

TEST_F(Window1Test, BusyIndicatorTurnsOnlyWhileShown)
{
    // An open window is needed: a child counts as visible only when all its parents are shown, and
    // csvwheel sits inside GroupBox6 and Canvas1.
    Window1 &w = openWindow();
    EXPECT_FALSE(w.csvwheel->isVisible());
    EXPECT_FALSE(w.csvwheel->isSpinning());
    // No events are processed between this call and the check, so the spinning has to follow the
    // change of visibility at once, in both directions.
    w.csvwheel->setVisible(true);
    EXPECT_TRUE(w.csvwheel->isSpinning());
    w.csvwheel->setVisible(false);
    EXPECT_FALSE(w.csvwheel->isSpinning());
}

// The desktop font runs wider than the one the layout was drawn for: every
// caption still shows whole in the box it was given.
TEST_F(Window1Test, CaptionsFitTheirBoxes)
{
    Window1 &w = makeWindow();
    for (QLabel *l : w.findChildren<QLabel *>()) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull())
            continue;
        // Measured with the label's own font, bold and size included, against the space left
        // inside frame and margins. Wrapped labels were skipped above because one line's width
        // says nothing about whether they fit.
        const int need = l->fontMetrics().horizontalAdvance(l->text());
        EXPECT_LE(need, l->contentsRect().width()) << l->objectName().toStdString() << ": " << l->text().toStdString();
    }
    for (QCheckBox *c : w.findChildren<QCheckBox *>()) {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        // The text's width alone is not enough for a check box: the style adds the indicator and
        // the gap beside it. TextShowMnemonic makes the doubled ampersand in the preservedates
        // caption count as the single one that is drawn.
        const QSize need = c->style()->sizeFromContents(
            QStyle::CT_CheckBox, &opt, c->fontMetrics().size(Qt::TextShowMnemonic, c->text()), c);
        EXPECT_LE(need.width(), c->width()) << c->objectName().toStdString() << ": " << c->text().toStdString();
    }
}
