/*
 * Builds the main window's controls in code and keeps their geometry right as the window changes
 * size. buildLayout gives the lock manager its root and drawn size, then buildControls makes the
 * widgets and registers each one's rectangle and locks through a shared helper. On a resize,
 * contentResized first passes the new size to the locks, then Event_Resized leads to resetformat,
 * which recomputes the few boxes whose sizes depend on one another. The widget pointers set here
 * are what the window's opening steps and photo list code work on, so the build has to come before
 * them.
 */
#include "mainwindow/busyindicator.h"
#include "mainwindow/controllocks.h"
#include "mainwindow/photolistview.h"
#include "mainwindow/segmentedbutton.h"
#include "mainwindow/uifont.h"
#include "mainwindow/window1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using tavelin::ControlLocks;

namespace {

constexpr int L = ControlLocks::Left;
constexpr int T = ControlLocks::Top;
constexpr int R = ControlLocks::Right;
constexpr int B = ControlLocks::Bottom;

// Fixes a field's background and text whatever the desktop theme. All three colour groups are set,
// because a field that loses focus or is disabled would otherwise fall back to the theme's
// colours. The copy starts from the widget's own palette, so its other roles stay as they were.
void setColours(QWidget *w, const QColor &background, const QColor &text)
{
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::Text, text);
    }
    w->setPalette(p);
}

// The desktop's font runs wider than the one the layout was drawn for: a
// caption that would be cut off at its box's edge is set a little tighter
// (same size, less space between letters), so that it shows whole in the
// geometry it was given.
template <class Measure>
void fitFont(QWidget *w, int width, Measure needed)
{
    QFont f = w->font();
    // The font is measured before it is changed, so a caption that already fits keeps its normal
    // spacing. Each step replaces the spacing rather than adding to it: -0.2, -0.4, down to -1.6
    // pixels a letter. A caption of 20 letters thus loses about 4 pixels a step and 32 at most;
    // one that is still too wide after step 8 keeps the tightest setting.
    for (int step = 1; step <= 8 && needed(f) > width; ++step)
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2 * step);
    w->setFont(f);
}

} // namespace

// The root and the drawn size are handed over before buildControls adds its rectangles, which are
// all measured against that size.
void Window1::buildLayout()
{
    m_locks->setRoot(m_content, QSize(kWidth, kHeight));
    buildControls();

    // "Clear Notes" is the window's cancel button.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("cancelShortcut"));
    escape->setContext(Qt::WindowShortcut);
    // Connected only after buildControls, since PushButton1 does not exist before it. Going
    // through click() means Escape does what the button does, and nothing while the button is
    // disabled.
    connect(escape, &QShortcut::activated, PushButton1, &QPushButton::click);
}

// Rectangles are counted from the window's content, not from the parent widget: picnote at 878
// stands 4 pixels inside GroupBox2, which starts at 874. A new control inside a group therefore
// takes window coordinates too. Parents own the widgets and the window owns the timers, so nothing
// here is deleted by hand. Qt's default tab order follows the order of creation, so moving a block
// can change how the Tab key travels.
void Window1::buildControls()
{
    // Every control goes through here, so none is left without an object name or without an entry
    // in the locks, which resetformat later reads and changes.
    auto place = [this](QWidget *w, const char *name, int left, int top, int width, int height, int locks) {
        w->setObjectName(QString::fromLatin1(name));
        m_locks->add(w, QRect(left, top, width, height), locks);
    };
    auto label = [&](QWidget *parent, const char *name, int left, int top, int width, int height, int locks,
                     const QString &text, int fontSize, bool bold) {
        // The label draws in the desktop's text colour, light or dark.
        auto *l = new QLabel(parent);
        place(l, name, left, top, width, height, locks);
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setFont(uiFont(fontSize, bold));
        // The font has to be set first, as fitFont starts from the widget's current one. The fit
        // is made once, for the text given here: a label made with an empty string measures 0 and
        // keeps its normal spacing, and a later setText does not fit it again.
        fitFont(l, width - 2 * l->margin(),
                [&](const QFont &f) { return QFontMetrics(f).horizontalAdvance(text); });
        return l;
    };
    // Captions are not fitted here. The Update button, whose caption grows with the number of
    // selected photos, is fitted each time by setupdatecaption.
    auto button = [&](QWidget *parent, const char *name, int left, int top, int width, int height, int locks,
                      const QString &caption, int fontSize, bool bold) {
        auto *b = new QPushButton(parent);
        place(b, name, left, top, width, height, locks);
        b->setText(caption);
        b->setFont(uiFont(fontSize, bold));
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    auto group = [&](QWidget *parent, const char *name, int left, int top, int width, int height, int locks) {
        auto *g = new QGroupBox(parent);
        place(g, name, left, top, width, height, locks);
        return g;
    };
    auto checkbox = [&](QWidget *parent, const char *name, int left, int top, int width, int height, int locks,
                        const QString &caption, bool on) {
        auto *c = new QCheckBox(parent);
        place(c, name, left, top, width, height, locks);
        c->setText(caption); // "&&" shows as one ampersand
        c->setFont(uiFont(0, true));
        // A check box needs room for its indicator and the gap beside it as well as for the text,
        // so the style is asked for the whole width. TextShowMnemonic makes the measure count "&&"
        // as the one ampersand that is drawn.
        fitFont(c, width, [&](const QFont &f) {
            QStyleOptionButton opt;
            opt.initFrom(c);
            opt.text = caption;
            return c->style()
                ->sizeFromContents(QStyle::CT_CheckBox, &opt, QFontMetrics(f).size(Qt::TextShowMnemonic, caption), c)
                .width();
        });
        c->setChecked(on);
        return c;
    };
    auto textArea = [&](QWidget *parent, const char *name, int left, int top, int width, int height, int locks,
                        int fontSize, bool border) {
        auto *t = new QPlainTextEdit(parent);
        place(t, name, left, top, width, height, locks);
        t->setFont(uiFont(fontSize, false));
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Tab moves on to the next control instead of typing a tab character, so the keyboard can
        // leave the field.
        t->setTabChangesFocus(true);
        if (!border)
            t->setFrameShape(QFrame::NoFrame);
        return t;
    };
    auto field = [&](QWidget *parent, const char *name, int left, int top, int width, int height, int locks) {
        auto *f = new QLineEdit(parent);
        place(f, name, left, top, width, height, locks);
        f->setFont(uiFont(0, false));
        f->setFrame(true);
        return f;
    };
    auto wheel = [&](QWidget *parent, const char *name, int left, int top) {
        auto *w = new tavelin::BusyIndicator(parent);
        // Wheels have one fixed size and stay hidden until some work shows them.
        place(w, name, left, top, 16, 16, L | T);
        w->setVisible(false);
        return w;
    };
    QWidget *const window = m_content;
    const QColor white(0xFF, 0xFF, 0xFF), black(0, 0, 0), grey(0x4C, 0x4B, 0x4C), nearWhite(0xFF, 0xFF, 0xFE);

    // 1
    imagepreview = new QLabel(window);
    // There is no bottom lock: resetformat sets the height from that of the content, so the 263
    // given here is only the starting value.
    place(imagepreview, "imagepreview", 412, 6, 454, 263, L | T | R);
    imagepreview->setToolTip(QStringLiteral("Image Preview"));
    imagepreview->setAccessibleName(QStringLiteral("Image Preview"));
    imagepreview->setAlignment(Qt::AlignCenter);
    imagepreview->setTextFormat(Qt::PlainText);
    // 2-3
    pbSearch = button(window, "pbSearch", 782, 715, 84, 20, R | B, QStringLiteral("Search"), 14, true);
    Label1 = label(window, "Label1", 10, 714, 100, 20, L | B, QStringLiteral("Search Address"), 0, true);
    // 4-9: notes and keywords
    GroupBox2 = group(window, "GroupBox2", 874, 4, 322, 542, T | R | B);
    picnote = textArea(GroupBox2, "picnote", 878, 36, 316, 370, L | T | R | B, 14, true);
    // Black on white is set explicitly, so notes look the same under a dark desktop theme.
    setColours(picnote, white, black);
    PushButton1 = button(GroupBox2, "PushButton1", 986, 418, 92, 20, L | R | B, QStringLiteral("Clear Notes"), 14, true);
    pickeywords = textArea(GroupBox2, "pickeywords", 878, 468, 316, 70, L | R | B, 14, true);
    setColours(pickeywords, white, black);
    Label9 = label(GroupBox2, "Label9", 878, 11, 305, 20, L | T, QStringLiteral("Photo's Notes"), 16, true);
    Label10 = label(GroupBox2, "Label10", 879, 439, 305, 22, L | B, QStringLiteral("Photo's Keywords"), 16, true);
    // 10-19: options
    GroupBox5 = group(window, "GroupBox5", 874, 566, 322, 172, R | B);
    // The options stand 19 pixels apart, from 574 to 669, with the progress bar next at 688. They
    // are not made in the order they are seen: preservedates, at 650, comes before applykeywords,
    // at 612.
    applycoord = checkbox(GroupBox5, "applycoord", 877, 574, 200, 20, L | T, QStringLiteral("Change GPS Coordinates"), true);
    applynotes = checkbox(GroupBox5, "applynotes", 877, 593, 200, 20, L | T, QStringLiteral("Change Photo's Notes"), true);
    status = new QProgressBar(GroupBox5);
    place(status, "status", 877, 688, 310, 20, L | T);
    // Progress is given as a percentage; the bar shows no figure, so the accessible name says what
    // it measures.
    status->setRange(0, 100);
    status->setValue(0);
    status->setTextVisible(false);
    status->setAccessibleName(QStringLiteral("Update Progress"));
    preservedates = checkbox(GroupBox5, "preservedates", 877, 650, 300, 20, L | T,
                             QStringLiteral("Preserve File Creation && Modification Date"), true);
    sharebutton = button(GroupBox5, "sharebutton", 1030, 712, 140, 20, L | B, QStringLiteral("Share Photo"), 14, true);
    applykeywords = checkbox(GroupBox5, "applykeywords", 877, 612, 200, 20, L | T, QStringLiteral("Change Keywords"), true);
    applytakenondate = checkbox(GroupBox5, "applytakenondate", 877, 631, 265, 20, L | T,
                                QStringLiteral("Change Taken On Date (EXIF)"), false);
    changefiledatetoexif = checkbox(GroupBox5, "changefiledatetoexif", 877, 669, 307, 20, L | T,
                                    QStringLiteral("Change Creation Date to Taken On Date"), false);
    updatebutton = button(GroupBox5, "updatebutton", 880, 713, 140, 20, L | B, QStringLiteral("Update Photo"), 14, true);
    // Nothing is selected yet. setupdatebutton enables the button once a photo is selected and
    // none is still on its way to the display.
    updatebutton->setEnabled(false);
    // 20-21: the batch worker is made by the batch update; its timer is here.
    processtimer = new QTimer(this);
    processtimer->setObjectName(QStringLiteral("processtimer"));
    // Repeats ten times a second once started. It is only prepared here; stopBatch stops it during
    // opening, so it must exist by then.
    processtimer->setInterval(100);
    processtimer->setSingleShot(false);
    // 22-36: photo information and map
    GroupBox3 = group(window, "GroupBox3", 412, 281, 454, 422, L | T | R | B);
    Label7 = label(GroupBox3, "Label7", 419, 342, 67, 20, L | T, QStringLiteral("Taken On"), 0, true);
    Label8 = label(GroupBox3, "Label8", 419, 290, 129, 20, L | T, QStringLiteral("Photo Information"), 0, true);
    thefilename = label(GroupBox3, "thefilename", 417, 305, 440, 39, L | T | R, QString(), 0, true);
    // Long names wrap within the 39 pixels of height, and the text can be selected with the mouse
    // for copying.
    thefilename->setWordWrap(true);
    thefilename->setAlignment(Qt::AlignCenter);
    thefilename->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Read as the name it shows; what it is, as its description.
    thefilename->setAccessibleDescription(QStringLiteral("File Name"));
    TakenOnDay = new QDateEdit(GroupBox3);
    place(TakenOnDay, "TakenOnDay", 498, 340, 128, 23, L | T);
    TakenOnDay->setCalendarPopup(true);
    // The date follows the user's locale, while the time below always shows 24 hours with seconds.
    TakenOnDay->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    TakenOnDay->setFont(uiFont(0, false));
    TakenOnDay->setAccessibleName(QStringLiteral("Taken On date"));
    Label7->setBuddy(TakenOnDay);
    TakenOnTime = new QTimeEdit(GroupBox3);
    place(TakenOnTime, "TakenOnTime", 638, 340, 113, 23, L | T);
    TakenOnTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    TakenOnTime->setFont(uiFont(0, false));
    TakenOnTime->setAccessibleName(QStringLiteral("Taken On time"));
    DateTakenOn = label(GroupBox3, "DateTakenOn", 666, 270, 181, 19, T | R | B, QString(), 0, false);
    DateTakenOn->setVisible(false);
    GroupBox1 = group(GroupBox3, "GroupBox1", 412, 374, 453, 329, L | T | R | B);
    map = new QWidget(GroupBox1);
    place(map, "map", 412, 403, 453, 270, L | T | R | B);
    map->setFocusPolicy(Qt::NoFocus);
    map->setAccessibleName(QStringLiteral("Map View"));
    // The map area is an empty container at this point. With no margins or spacing, a view added
    // to this layout fills it to the edges.
    auto *mapLayout = new QVBoxLayout(map);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    addpin = button(GroupBox1, "addpin", 668, 677, 85, 20, L | B, QStringLiteral("Add Pin"), 14, true);
    addpin->setToolTip(QStringLiteral("Place a Pin in the middle of the map view"));
    PushButton2 = button(GroupBox1, "PushButton2", 829, 374, 36, 30, T | R, QString(), 0, false);
    // The button has no caption, so this name is all a screen reader has to announce.
    PushButton2->setAccessibleName(QStringLiteral("Large Map"));
    searchprogress = wheel(GroupBox1, "searchprogress", 695, 381);
    searchprogress->setAccessibleName(QStringLiteral("Searching"));
    maptype = new tavelin::SegmentedButton(GroupBox1);
    place(maptype, "maptype", 412, 676, 240, 24, L | B);
    maptype->setAccessibleName(QStringLiteral("Map Type"));
    // Three segments of 80 pixels take up the 240 given to the control.
    maptype->addSegment(QStringLiteral("Standard"), 80);
    maptype->addSegment(QStringLiteral("Satellite"), 80);
    maptype->addSegment(QStringLiteral("Hybrid"), 80, true);
    maptype->resizeSegmentsToFit();
    Label15 = label(GroupBox1, "Label15", 423, 374, 98, 30, L | T, QStringLiteral("Map View"), 16, true);
    centermap = button(GroupBox1, "centermap", 765, 677, 85, 20, L | B, QStringLiteral("Center"), 14, true);
    centermap->setToolTip(QStringLiteral("Centralize Map"));
    // 37-40
    Label11 = label(window, "Label11", 883, 541, 305, 22, R | B, QStringLiteral("Saving Information"), 16, true);
    csvtimer = new QTimer(this); // the CSV worker is made by the export
    csvtimer->setObjectName(QStringLiteral("csvtimer"));
    // Repeats every 50 milliseconds once started; stopCsvExport stops it when the window opens.
    csvtimer->setInterval(50);
    csvtimer->setSingleShot(false);
    searchaddress2 = field(window, "searchaddress2", 122, 714, 636, 22, L | R | B);
    searchaddress2->setPlaceholderText(QStringLiteral("Address, State, Country"));
    setColours(searchaddress2, white, black);
    {
        QPalette p = searchaddress2->palette();
        // setColours touches only the background and the typed text, so the hint's grey is set
        // apart. The palette is read back from the field first, which keeps the white and black
        // just given; without a group, the colour goes to all of them.
        p.setColor(QPalette::PlaceholderText, QColor(0x8C, 0x8C, 0x8C));
        searchaddress2->setPalette(p);
    }
    searchaddress2->setAccessibleName(QStringLiteral("Search Address"));
    Label1->setBuddy(searchaddress2);
    // 41-46: the left panel, photo list
    Canvas1 = new QWidget(window);
    place(Canvas1, "Canvas1", 0, 0, 400, 704, L | T | B);
    Canvas1->setFocusPolicy(Qt::NoFocus);
    GroupBox6 = group(Canvas1, "GroupBox6", 4, 7, 388, 367, L | T | R | B);
    // The "0" stands until dorowcount supplies the text, which happens on opening, on activation
    // and after a row is removed.
    numberofphotos = label(GroupBox6, "numberofphotos", 285, 346, 96, 20, R | B, QStringLiteral("0"), 0, true);
    numberofphotos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    numberofphotos->setAccessibleDescription(QStringLiteral("Number of Photos"));
    Label2 = label(GroupBox6, "Label2", 14, 346, 201, 19, L | B, QStringLiteral("Number of Photos"), 0, true);
    Label2->setBuddy(numberofphotos); // the count's caption, for screen readers
    csvwheel = wheel(GroupBox6, "csvwheel", 4, 255);
    csvwheel->setAccessibleName(QStringLiteral("Working"));
    PhotoList = new tavelin::PhotoListView(GroupBox6);
    place(PhotoList, "PhotoList", 7, 7, 382, 327, L | T | R | B);
    PhotoList->setFont(uiFont(14, true));
    PhotoList->setAccessibleName(QStringLiteral("Photo List"));
    // Other code finds cells by these numbers: 0 is the painted thumbnail, 1 the painted name and
    // coordinates, 2 the full path that painting and selection read. Changing the order means
    // changing those readers too.
    PhotoList->setColumnCount(5);
    PhotoList->setRowCount(0);
    // Headings are given when the list opens; until then they stay blank.
    PhotoList->setHorizontalHeaderLabels({QString(), QString(), QString(), QString(), QString()});
    PhotoList->horizontalHeader()->setVisible(true);
    PhotoList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PhotoList->horizontalHeader()->setSectionsMovable(false);
    PhotoList->horizontalHeader()->setSortIndicatorShown(false);
    PhotoList->horizontalHeader()->setHighlightSections(false);
    // The smallest allowed width is lowered to 0 before the widths are set, so that it does not
    // stand against the zero widths of the held columns.
    PhotoList->horizontalHeader()->setMinimumSectionSize(0);
    PhotoList->setColumnWidth(0, 120);
    // Together with the 120 of the preview this makes 720 pixels in a list 382 wide, so the names
    // can be scrolled sideways.
    PhotoList->setColumnWidth(1, 600);
    for (int c = 2; c < 5; ++c) { // path, file name and a spare cell: held, never seen
        PhotoList->setColumnWidth(c, 0);
        PhotoList->setColumnHidden(c, true);
    }
    PhotoList->verticalHeader()->setVisible(false);
    PhotoList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height, matched to the thumbnails, which are painted at half size from 2
    // pixels down: a picture 180 pixels high takes 90 and leaves 2 below.
    PhotoList->verticalHeader()->setDefaultSectionSize(94);
    // Rows stay where they were put, so a row number keeps meaning the same photo until rows are
    // added or removed.
    PhotoList->setSortingEnabled(false);
    // Whole rows are selected because selectedphotocount and the selection handler use
    // selectedRows, which reports only rows selected in every column.
    PhotoList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PhotoList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PhotoList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PhotoList->setShowGrid(false);
    PhotoList->setFrameShape(QFrame::StyledPanel);
    PhotoList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PhotoList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PhotoList->setDragEnabled(false);
    // This mode also turns off accepting drops on the view. PhotoList_Opening turns it on again
    // and an event filter on the viewport handles the drops, so that setup has to run after this
    // line.
    PhotoList->setDragDropMode(QAbstractItemView::NoDragDrop);
    PhotoList->setDropIndicatorShown(true);
    PhotoList->setWordWrap(false);
    // 47-59: GPS coordinates and place
    GroupBox4 = group(Canvas1, "GroupBox4", 4, 378, 387, 314, L | R | B);
    Label3 = label(GroupBox4, "Label3", 12, 409, 73, 20, L | T, QStringLiteral("Latitude"), 0, true);
    Label4 = label(GroupBox4, "Label4", 12, 431, 73, 20, L | T, QStringLiteral("Longitude"), 0, true);
    Label5 = label(GroupBox4, "Label5", 12, 449, 73, 20, L | T, QStringLiteral("Place"), 0, true);
    gpsplace = field(GroupBox4, "gpsplace", 12, 472, 370, 22, L | T | R);
    // The place, address and country fields are light on grey and the two coordinates light on
    // black, in every theme.
    setColours(gpsplace, grey, nearWhite);
    lavel4 = label(GroupBox4, "lavel4", 12, 494, 73, 20, L | T, QStringLiteral("Address"), 0, true);
    gpsaddress = textArea(GroupBox4, "gpsaddress", 12, 515, 370, 120, L | T | R, 0, false);
    setColours(gpsaddress, grey, nearWhite);
    Label6 = label(GroupBox4, "Label6", 12, 642, 121, 20, L | R | B, QStringLiteral("Country"), 0, true);
    btnUpdateLatLng = button(GroupBox4, "btnUpdateLatLng", 287, 418, 95, 20, L | T, QStringLiteral("Update Map"), 14, true);
    gpslatitude = field(GroupBox4, "gpslatitude", 84, 408, 191, 20, L | T);
    setColours(gpslatitude, black, nearWhite);
    gpslongitude = field(GroupBox4, "gpslongitude", 84, 429, 191, 20, L | T);
    setColours(gpslongitude, black, nearWhite);
    Label12 = label(GroupBox4, "Label12", 12, 384, 320, 20, L | T, QStringLiteral("GPS Coordinates"), 16, true);
    gpscountry = field(GroupBox4, "gpscountry", 12, 662, 370, 22, L | T | R);
    setColours(gpscountry, grey, white);

    // Fields without a caption of their own are named by their labels.
    const std::pair<QLabel *, QWidget *> buddies[] = {
        {Label3, gpslatitude}, {Label4, gpslongitude}, {Label5, gpsplace}, {lavel4, gpsaddress},
        {Label6, gpscountry},  {Label9, picnote},      {Label10, pickeywords},
    };
    for (const auto &[l, w] : buddies) {
        // The text is read back from the label, so a caption changed above changes the accessible
        // name with it. The loop stands at the end because both widgets of a pair must exist.
        l->setBuddy(w);
        w->setAccessibleName(l->text());
    }
}

// Stacks the boxes that depend on each other's size, with gaps of 10 pixels. The order matters, as
// each step reads a rectangle that an earlier one has set.
void Window1::resetformat()
{
    const int h = contentHeight();
    const QRect list = m_locks->rect(GroupBox6);
    // With the rectangle drawn for GroupBox6 this gives 7 + 367 + 10 = 384.
    m_locks->setTop(GroupBox4, list.top() + list.height() + 10);
    // The preview takes half the content height less 50, with any fraction dropped: 740 gives 320,
    // and so does 741.
    m_locks->setHeight(imagepreview, int(std::trunc(h * 0.5 - 50)));
    const QRect preview = m_locks->rect(imagepreview);
    m_locks->setTop(GroupBox3, preview.top() + preview.height() + 10);
    // Reads the top set just above. For a content height of 740 the preview ends at 6 + 320 = 326,
    // the box starts at 336 and is 740 - 336 - 35 = 369 high, so it always ends 35 pixels above
    // the bottom.
    m_locks->setHeight(GroupBox3, h - m_locks->rect(GroupBox3).top() - 35);
}

// Called from resizeEvent, which can arrive before the controls are made. The locks learn the new
// size before Event_Resized runs, because resetformat reads rectangles from them and puts its own
// values on top.
void Window1::contentResized()
{
    if (!GroupBox3) // still being built
        return;
    m_locks->rootResized(m_content->size());
    Event_Resized();
}
