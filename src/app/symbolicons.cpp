/*
 * Supplies icons for named symbols, preferring the desktop theme's icon and falling back to vector
 * drawings in the palette's button text colour. The drawings can be made ahead on a worker;
 * whoever asks for one of them takes it through a shared future and waits if it is not ready.
 * While theme lookups are held, a setter gets the drawing first and is kept for a second call,
 * which happens only if the theme turns out to have an icon. The records of requested drawings and
 * waiting setters have no lock, so the public functions belong on the GUI thread; the worker uses
 * copies.
 */
#include "app/symbolicons.h"

#include "platform/net/quitting.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <future>
#include <memory>
#include <numbers>
#include <utility>

namespace symbolicons {

namespace {

// A symbol missing here yields an empty list and is shown by its drawing alone. That holds for the
// alternative spellings drawSymbol accepts, such as "doc" and "arrow.up.doc".
const QHash<QString, QStringList> &themeTable()
{
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("photo"), {QStringLiteral("image-x-generic"), QStringLiteral("insert-image")}},
        {QStringLiteral("photo.on.rectangle.angled"), {QStringLiteral("folder-pictures"), QStringLiteral("folder-open")}},
        {QStringLiteral("arrow.up.document"), {QStringLiteral("document-export"), QStringLiteral("document-save-as")}},
        {QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90.circle"),
         {QStringLiteral("view-refresh"), QStringLiteral("system-software-update")}},
        {QStringLiteral("document"), {QStringLiteral("edit-clear-all"), QStringLiteral("edit-clear")}},
        {QStringLiteral("dock.arrow.down.rectangle"), {QStringLiteral("folder-download"), QStringLiteral("go-down")}},
        {QStringLiteral("square.and.arrow.up.fill"), {QStringLiteral("document-share"), QStringLiteral("emblem-shared")}},
    };
    return table;
}

// A page with a folded corner, inside the unit square.
QPainterPath pagePath(qreal l, qreal t, qreal r, qreal b)
{
    // For a page from x 0.2 to 0.8 the fold is 0.6 * 0.32 = 0.192, so the top edge stops at x
    // 0.608.
    const qreal fold = (r - l) * 0.32;
    QPainterPath p;
    p.moveTo(l, t);
    p.lineTo(r - fold, t);
    p.lineTo(r, t + fold);
    p.lineTo(r, b);
    p.lineTo(l, b);
    p.closeSubpath();
    // The crease is a second, open subpath: closing it would stroke the cut corner twice.
    p.moveTo(r - fold, t);
    p.lineTo(r - fold, t + fold);
    p.lineTo(r, t + fold);
    return p;
}

// Measures are fractions of the frame, so one picture serves both the single photo and the smaller
// front photo of the stacked pair.
void drawPicture(QPainter &p, const QRectF &frame, const QColor &ink)
{
    p.drawRoundedRect(frame, frame.width() * 0.08, frame.width() * 0.08);
    // A mountain and a sun.
    QPainterPath hill;
    hill.moveTo(frame.left() + frame.width() * 0.08, frame.bottom() - frame.height() * 0.1);
    hill.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.45);
    hill.lineTo(frame.left() + frame.width() * 0.58, frame.top() + frame.height() * 0.7);
    hill.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.55);
    hill.lineTo(frame.right() - frame.width() * 0.08, frame.bottom() - frame.height() * 0.1);
    hill.closeSubpath();
    p.fillPath(hill, ink);
    const qreal r = frame.width() * 0.09;
    p.setBrush(ink);
    p.drawEllipse(QPointF(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.28), r, r);
    // Outlines drawn after this rely on having no brush; left set, it would fill them with ink.
    p.setBrush(Qt::NoBrush);
}

// y grows downwards, so the shaft and both barbs run down from the tip. Tip (0.5, 0.36), length
// 0.36 and head 0.14 put the shaft's end at y 0.72 and the barbs' ends at (0.36, 0.5) and (0.64,
// 0.5).
void drawArrowUp(QPainter &p, QPointF tip, qreal length, qreal head)
{
    p.drawLine(tip, tip + QPointF(0, length));
    p.drawLine(tip, tip + QPointF(-head, head));
    p.drawLine(tip, tip + QPointF(head, head));
}

// Paints in unit coordinates and expects the caller to have set the scale, the pen and an empty
// brush. An unknown name paints nothing and sets known to false.
void drawSymbol(QPainter &p, const QString &name, const QColor &ink, bool &known)
{
    known = true;
    if (name == QLatin1String("photo")) {
        drawPicture(p, QRectF(0.1, 0.2, 0.8, 0.6), ink);
    } else if (name == QLatin1String("photo.on.rectangle.angled")) {
        p.save();
        // Moving the origin to the centre and back makes the tilt turn about (0.5, 0.5) instead of
        // the top left corner.
        p.translate(0.5, 0.5);
        p.rotate(-12);
        p.translate(-0.5, -0.5);
        p.drawRoundedRect(QRectF(0.12, 0.16, 0.7, 0.52), 0.05, 0.05);
        p.restore();
        drawPicture(p, QRectF(0.2, 0.32, 0.72, 0.52), ink);
    } else if (name == QLatin1String("arrow.up.document") || name == QLatin1String("arrow.up.doc")) {
        p.drawPath(pagePath(0.2, 0.08, 0.8, 0.92));
        drawArrowUp(p, QPointF(0.5, 0.36), 0.36, 0.14);
    } else if (name == QLatin1String("document") || name == QLatin1String("doc")) {
        p.drawPath(pagePath(0.2, 0.08, 0.8, 0.92));
    } else if (name == QLatin1String("arrow.trianglehead.2.clockwise.rotate.90.circle")
               || name == QLatin1String("arrow.triangle.2.circlepath.circle")) {
        p.drawEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
        const QRectF ring(0.26, 0.26, 0.48, 0.48);
        // drawArc counts in sixteenths of a degree, as start and span. The arcs run from 20 to 170
        // and from 200 to 350 degrees, hence the heads at 170 and 350.
        p.drawArc(ring, 20 * 16, 150 * 16);
        p.drawArc(ring, 200 * 16, 150 * 16);
        // Arrow heads at the arcs' ends.
        auto head = [&](qreal angleDeg, qreal turn) {
            const qreal a = qDegreesToRadians(angleDeg);
            // 0.24 is the ring's radius, half of 0.48. The sine is subtracted because angles run
            // counter-clockwise while y grows downwards.
            const QPointF at(0.5 + 0.24 * std::cos(a), 0.5 - 0.24 * std::sin(a));
            const QPointF dir(std::cos(a + turn), -std::sin(a + turn));
            const QPointF side(-dir.y(), dir.x());
            QPainterPath tri;
            tri.moveTo(at + dir * 0.1);
            tri.lineTo(at + side * 0.07);
            tri.lineTo(at - side * 0.07);
            tri.closeSubpath();
            p.fillPath(tri, ink);
        };
        head(170, std::numbers::pi / 2);
        head(350, std::numbers::pi / 2);
    } else if (name == QLatin1String("dock.arrow.down.rectangle")) {
        p.drawRoundedRect(QRectF(0.08, 0.16, 0.84, 0.68), 0.08, 0.08);
        p.drawLine(QPointF(0.08, 0.66), QPointF(0.92, 0.66));
        p.drawLine(QPointF(0.5, 0.26), QPointF(0.5, 0.56));
        p.drawLine(QPointF(0.5, 0.56), QPointF(0.38, 0.44));
        p.drawLine(QPointF(0.5, 0.56), QPointF(0.62, 0.44));
    } else if (name == QLatin1String("square.and.arrow.up.fill")) {
        QPainterPath box;
        box.moveTo(0.34, 0.4);
        box.lineTo(0.18, 0.4);
        box.lineTo(0.18, 0.94);
        box.lineTo(0.82, 0.94);
        box.lineTo(0.82, 0.4);
        box.lineTo(0.66, 0.4);
        p.save();
        // The path is open at the top: the brush fills it as if closed, but the pen leaves the gap
        // between x 0.34 and 0.66 unstroked.
        p.setBrush(ink);
        p.drawPath(box);
        p.restore();
        drawArrowUp(p, QPointF(0.5, 0.06), 0.56, 0.16);
    } else {
        known = false;
    }
}

// Drawn into an image, which a worker may do too.
QImage drawImage(const QString &name, int size, qreal dpr, const QColor &ink, bool &known)
{
    // 25 points at a ratio of 2 give 50 pixels; the lower bound of 1 avoids an empty image, which
    // would be taken for an unknown symbol.
    const int px = qMax(1, int(std::lround(size * dpr)));
    QImage pm(px, px, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that painting is in points; the scale by size then maps
    // the unit square onto the whole image. The pen scales too: 0.07 at 25 points is 1.75 points
    // wide.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size, size);
    QPen pen(ink, 0.07);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawSymbol(p, name, ink, known);
    p.end();
    return pm;
}

// drawn and drawMeanwhile both loop over these ratios, so the keys prepared ahead are the ones
// asked for later.
constexpr qreal kScales[] = {1.0, 2.0};

// The key holds everything the pixels depend on. After a palette change the ink differs, the
// lookup misses and the symbol is drawn on the spot.
struct Drawing {
    QString name;
    int size;
    qreal dpr;
    QRgb ink;
    bool operator==(const Drawing &) const = default;
};

// Must stay in Drawing's namespace, where QHash and QSet find it by argument-dependent lookup, and
// cover no field that the comparison ignores.
size_t qHash(const Drawing &d, size_t seed = 0)
{
    return qHashMulti(seed, d.name, d.size, d.dpr, d.ink);
}

// Drawings made ahead on a worker; an empty image is a name we do not draw.
struct Ahead {
    // Holds keys from the moment they are requested, so a drawing still in progress is waited for
    // and not made twice.
    QSet<Drawing> asked;
    std::shared_future<QHash<Drawing, QImage>> made;
};

Ahead &ahead()
{
    static Ahead a;
    return a;
}

QImage drawingOf(const QString &name, int size, qreal dpr, const QColor &ink, bool &known)
{
    const Drawing key{name, size, dpr, ink.rgba()};
    if (ahead().asked.contains(key)) {
        // get() blocks until the worker has delivered. A key whose name has no drawing comes back
        // as a null image.
        const QImage image = ahead().made.get().value(key);
        known = !image.isNull();
        return image;
    }
    return drawImage(name, size, dpr, ink, known);
}

} // namespace

QStringList themeNames(const QString &symbolName)
{
    return themeTable().value(symbolName);
}

QIcon drawn(const QString &symbolName, int pointSize)
{
    QIcon icon;
    bool known = false;
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    for (qreal dpr : kScales) {
        const QImage image = drawingOf(symbolName, pointSize, dpr, ink, known);
        if (!known)
            return QIcon();
        // The pixmap is made here and not on the worker because QPixmap belongs to the GUI thread.
        // It keeps the image's pixel ratio, so the icon can choose between the two scales.
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Can be called repeatedly: drawings already requested, or repeated within the list, are skipped.
// Six new symbols make twelve drawings, two scales each.
void drawMeanwhile(const QList<std::pair<QString, int>> &symbols)
{
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    QList<Drawing> wanted;
    for (const auto &[name, size] : symbols)
        for (qreal dpr : kScales) {
            const Drawing d{name, size, dpr, ink.rgba()};
            if (!ahead().asked.contains(d) && !wanted.contains(d))
                wanted << d;
        }
    if (wanted.isEmpty())
        return;
    // A promise can be moved but not copied; sharing it lets the task that captures it be copied.
    auto done = std::make_shared<std::promise<QHash<Drawing, QImage>>>();
    // The new future replaces the old one, so the worker starts from the earlier results and adds
    // its own; otherwise keys already in asked would no longer be found. The wait for the earlier
    // worker cannot block it, as each call has its own pool.
    std::shared_future<QHash<Drawing, QImage>> earlier = ahead().made;
    ahead().made = done->get_future().share();
    for (const Drawing &d : wanted)
        ahead().asked.insert(d);
    // A pool of its own, a child of the application, ended (and waited for)
    // when the application is about to quit.
    auto *pool = new QThreadPool(qApp);
    tavelin::deleteWhenQuitting(pool);
    pool->setMaxThreadCount(1);
    pool->start([done, earlier, wanted, ink] {
        QHash<Drawing, QImage> made = earlier.valid() ? earlier.get() : QHash<Drawing, QImage>();
        for (const Drawing &d : wanted) {
            bool known = false;
            QImage image = drawImage(d.name, d.size, d.dpr, ink, known);
            // Unknown names are stored too, as null images, so every requested key has an entry.
            made.insert(d, known ? image : QImage());
        }
        done->set_value(std::move(made));
    });
}

namespace {

QIcon fromTheme(const QStringList &names)
{
    for (const QString &theme : names) {
        if (QIcon::hasThemeIcon(theme))
            return QIcon::fromTheme(theme);
    }
    return QIcon();
}

// A setter that has already received its fallback and waits for the theme. If the context is
// destroyed meanwhile, the pointer becomes null and the setter is dropped.
struct Waiting {
    QPointer<QObject> context;
    QStringList names;
    std::function<void(const QIcon &)> set;
};

struct Hold {
    bool held = false;
    QList<Waiting> waiting;
};

Hold &hold()
{
    static Hold h;
    return h;
}

} // namespace

// During a hold the setter may run twice, first with the fallback and later with the theme's icon,
// so it must be repeatable. A null context is harmless without a hold, but during one it loses the
// second call.
void applyThemed(QObject *context, const QStringList &themeNames, const QIcon &fallback,
                 std::function<void(const QIcon &)> set)
{
    if (!hold().held) {
        const QIcon themed = fromTheme(themeNames);
        set(themed.isNull() ? fallback : themed);
        return;
    }
    set(fallback);
    // Comes after the fallback call because the setter is moved away here.
    hold().waiting.append({QPointer<QObject>(context), themeNames, std::move(set)});
}

void apply(QObject *context, const QString &symbolName, int pointSize, std::function<void(const QIcon &)> set)
{
    // The drawing is produced even when the theme has an icon, since it is passed as an argument
    // before any lookup.
    applyThemed(context, themeNames(symbolName), drawn(symbolName, pointSize), std::move(set));
}

void holdThemeLookups()
{
    hold().held = true;
}

void releaseThemeLookups()
{
    if (!hold().held)
        return;
    // Held lookups stay held until they have run, so that none overtakes them.
    QTimer::singleShot(0, qApp, [] {
        // The list is emptied and the hold lifted before any setter runs, so a setter that calls
        // applyThemed gets a direct lookup and cannot change the list being walked.
        const QList<Waiting> waiting = std::exchange(hold().waiting, {});
        hold().held = false;
        for (const Waiting &w : waiting) {
            // Checked right before each call, since an earlier setter may have destroyed this
            // context.
            if (!w.context)
                continue;
            const QIcon themed = fromTheme(w.names);
            // Without a theme icon nothing is left to do: the fallback is already in place.
            if (!themed.isNull())
                w.set(themed);
        }
    });
}

} // namespace symbolicons
