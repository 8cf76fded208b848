#include "app/aboutwindow.h"

#include "app/app.h"
#include "platform/config/config.h"
#include "platform/services/services.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QUrl>

namespace {

// QPointer turns null by itself when the window is deleted on close, so instance() then makes a
// new one instead of returning a dangling pointer.
QPointer<aboutwindow> &theWindow()
{
    static QPointer<aboutwindow> w;
    return w;
}

// See-through enough to show the desktop behind, opaque enough to keep the
// white texts readable on the dark grey.
constexpr qreal aboutOpacity = 0.9;

const QString copyrightOpening = QStringLiteral("Copyright \u00A9 2019-");

QFont uiFont(int pointSize)
{
    QFont f = QApplication::font();
    f.setPointSize(pointSize);
    f.setBold(true);
    return f;
}

QFont scriptFont(int pointSize)
{
    QFont f;
    // Tried in this order; the Cursive hint steers the choice when none of them is installed.
    f.setFamilies({QStringLiteral("URW Chancery L"), QStringLiteral("Z003"), QStringLiteral("TeX Gyre Chorus"),
                   QStringLiteral("Purisa"), QStringLiteral("DejaVu Serif")});
    f.setStyleHint(QFont::Cursive);
    f.setItalic(true);
    f.setPointSize(pointSize);
    f.setBold(true);
    return f;
}

// The desktop's fonts run wider than the ones the layout was drawn for: a
// text that would be cut is set a little smaller, never below 7 points.
void fitText(QLabel *label)
{
    // Call this after the label has its text, font and geometry, since all three are read here.
    // Lines are measured one by one because the labels do not wrap. A label 310 wide accepts lines
    // up to 308; from 11 points the loop takes at most eight half-point steps down to 7.
    QFont f = label->font();
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    // Captures f by reference, so each call measures the size the loop has just set.
    auto widest = [&] {
        const QFontMetrics m(f);
        int w = 0;
        for (const QString &l : lines)
            w = std::max(w, m.horizontalAdvance(l));
        return w;
    };
    while (widest() > label->width() - 2 && f.pointSizeF() > 7)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}

// L lets the contact line be an AboutContactLabel while it shares the look of the plain labels.
// Plain text format keeps configured text from being read as markup.
template <typename L>
L *makeLabel(QWidget *parent, const char *name, QRect geometry, const QFont &font)
{
    auto *label = new L(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(255, 255, 255));
    label->setPalette(p);
    return label;
}

} // namespace

void AboutContactLabel::mousePressEvent(QMouseEvent *event)
{
    // True from the callback means the press is used up. Accepting it keeps it from the parent
    // window, whose own handler would hide the window.
    if (onMouseDown && onMouseDown())
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void AboutContactLabel::keyPressEvent(QKeyEvent *event)
{
    // Only the keys that activate a link open it: Escape, Tab and the rest
    // must not start a mail program.
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (activates && onKeyDown && onKeyDown())
        event->accept();
    else
        QLabel::keyPressEvent(event);
}

aboutwindow *aboutwindow::instance()
{
    if (!theWindow()) {
        // It has no parent; WA_DeleteOnClose is what frees it. Moving and showing happen only
        // here: a window that already exists is returned as it is, even when hidden. With
        // 1920x1080 available from 0,0 the centres are 959,539 and 154,207, so it lands at
        // 805,332.
        theWindow() = new aboutwindow;
        // Centred on the main screen, shown as soon as it is made.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            theWindow()->move(screen->availableGeometry().center() - theWindow()->rect().center());
        theWindow()->show();
    }
    return theWindow();
}

aboutwindow *aboutwindow::existing()
{
    return theWindow();
}

aboutwindow::aboutwindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("aboutwindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The dark grey stands behind the white texts.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(91, 91, 91));
    setPalette(p);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("About Tavelin"));
    setFixedSize(310, 416);

    ImageMBS1 = new QLabel(this);
    ImageMBS1->setObjectName(QStringLiteral("ImageMBS1"));
    ImageMBS1->setGeometry(30, 0, 250, 250);
    ImageMBS1->setAlignment(Qt::AlignCenter);
    ImageMBS1->setFrameShape(QFrame::NoFrame);
    ImageMBS1->setAccessibleName(QStringLiteral("Tavelin Icon"));

    version = makeLabel<QLabel>(this, "version", QRect(181, 254, 129, 31), scriptFont(14));
    version->setFocusPolicy(Qt::NoFocus);
    copyright = makeLabel<QLabel>(this, "copyright", QRect(0, 394, 310, 21), uiFont(9));
    copyright->setTextInteractionFlags(Qt::NoTextInteraction);
    contactinfo = makeLabel<AboutContactLabel>(this, "contactinfo", QRect(0, 359, 310, 37), uiFont(11));
    // Key presses arrive only with focus, so the label must be reachable by Tab as well as by
    // click.
    contactinfo->setFocusPolicy(Qt::StrongFocus);
    contactinfo->setCursor(Qt::PointingHandCursor);
    // The callbacks capture this; the label is a child of the window and goes away with it.
    contactinfo->onMouseDown = [this] { return contactinfo_MouseDown(); };
    contactinfo->onKeyDown = [this] { return contactinfo_KeyDown(); };
    // The line end of this platform between the two lines.
    const QString address = tavelin::config::value(tavelin::config::Key::SupportEmail);
    contactinfo->setText(QStringLiteral("Support Email\n") + address);
    contactinfo->setAccessibleName(QStringLiteral("Support Email ") + address); // both lines, as one
    version1 = makeLabel<QLabel>(this, "version1", QRect(0, 252, 186, 31), scriptFont(18));
    version1->setFocusPolicy(Qt::NoFocus);
    version1->setText(QStringLiteral("Tavelin"));
    fitText(contactinfo);

    // These write into the labels, so they must come after all of them are made.
    ImageMBS1_Opening();
    copyright_Opening();
    Event_Opening();
}

void aboutwindow::ImageMBS1_Opening()
{
    // The largest picture of the icon file, scaled down to fit, never up.
    QImageReader reader(tavelin::appfolder::resourcesDir() + QStringLiteral("/App.icns"));
    QImage best;
    // Reads before the first jump, so a file with a single picture works too. Of equal widths the
    // first is kept; a missing or unreadable file leaves best null and the label without a
    // picture.
    do {
        QImage image = reader.read();
        if (!image.isNull() && image.width() > best.width())
            best = image;
    } while (reader.jumpToNextImage());
    if (best.isNull())
        return;
    const qreal dpr = devicePixelRatioF();
    // The box is in device pixels: at a ratio of 2 the 250x250 label gives 500x500, and a 1024
    // wide square picture is scaled to 500.
    const QSize box = (QSizeF(ImageMBS1->size()) * dpr).toSize();
    if (best.width() > box.width() || best.height() > box.height())
        best = best.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(best);
    // Without the ratio those 500 pixels would be laid out as 500 units and overflow the label.
    pixmap.setDevicePixelRatio(dpr);
    ImageMBS1->setPixmap(pixmap);
}

void aboutwindow::copyright_Opening()
{
    // The year comes from the clock service, so whatever clock is installed there decides the
    // text.
    const QString year = tavelin::services().clock->now().toString(QStringLiteral("yyyy"));
    copyright->setText(copyrightOpening + year + QLatin1Char(' ') +
                       tavelin::config::value(tavelin::config::Key::CopyrightHolder));
    fitText(copyright);
}

QUrl aboutwindow::supportMailUrl()
{
    return QUrl(QStringLiteral("mailto:") + tavelin::config::value(tavelin::config::Key::SupportEmail));
}

bool aboutwindow::contactinfo_KeyDown()
{
    tavelin::services().urls->open(supportMailUrl());
    // True whatever came of opening the link, so the label accepts the key and it goes no further.
    return true;
}

bool aboutwindow::contactinfo_MouseDown()
{
    tavelin::services().urls->open(supportMailUrl());
    return true;
}

bool aboutwindow::Event_MouseDown()
{
    // Hidden, not closed: WA_DeleteOnClose does not act, and existing() still returns this window.
    hide();
    return false;
}

void aboutwindow::Event_Opening()
{
    setWindowOpacity(aboutOpacity);
    // Without an App object the label reads just "Version ". Fitting comes last, as it measures
    // the final text.
    const App *app = App::instance();
    version->setText(QStringLiteral("Version ") + (app ? app->Copyright : QString()));
    fitText(version);
}

void aboutwindow::mousePressEvent(QMouseEvent *event)
{
    Event_MouseDown();
    event->accept();
}

void aboutwindow::keyPressEvent(QKeyEvent *event)
{
    // Escape together with a modifier is passed on like other keys. close() only schedules the
    // deletion, so the event can still be accepted after it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
