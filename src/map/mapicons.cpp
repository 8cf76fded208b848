/*
 * Gives the map buttons their icons and the selector its font. For a button, the symbol name is
 * turned into a list of theme icon names and a drawn fallback, and both go to
 * symbolicons::applyThemed, which sets the icon through a callback.
 */
#include "map/mapicons.h"

#include "app/symbolicons.h"
#include "mainwindow/segmentedbutton.h"
#include "mainwindow/uifont.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace mapicons {

namespace {

// Serves both as the size of the drawing and as the button's icon size, so the two stay equal.
constexpr int kPointSize = 15;

QString themeName(const QString &symbol)
{
    if (symbol == QLatin1String("mappin.and.ellipse"))
        return QStringLiteral("mark-location");
    if (symbol == QLatin1String("plus.viewfinder"))
        return QStringLiteral("zoom-fit-best");
    if (symbol == QLatin1String("arrow.up.left.and.arrow.down.right"))
        return QStringLiteral("view-fullscreen");
    // An unknown symbol gives an empty name, which themeNames turns into an empty list, leaving no
    // theme icon to look for.
    return {};
}

QPixmap drawn(const QString &symbol, int size, const QColor &ink)
{
    const qreal dpr = 2.0; // sharp on high-density screens too
    // The pixmap has twice the pixels, 30 x 30 for size 15, but with the ratio set the painter
    // still works in units from 0 to 15.
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const qreal s = size;
    if (symbol == QLatin1String("mappin.and.ellipse")) {
        p.drawEllipse(QRectF(s * 0.15, s * 0.72, s * 0.7, s * 0.22));
        QPainterPath head;
        head.addEllipse(QRectF(s * 0.3, s * 0.05, s * 0.4, s * 0.4));
        // Set only after the ground ellipse is drawn, so that the ellipse stays an outline and the
        // head is filled. The needle starts at the head's lower edge, 0.45.
        p.setBrush(ink);
        p.drawPath(head);
        p.drawLine(QPointF(s * 0.5, s * 0.45), QPointF(s * 0.5, s * 0.82));
    } else if (symbol == QLatin1String("plus.viewfinder")) {
        // For size 15 the corners lie at 1.2 and 13.8, with arms 4.5 long.
        const qreal a = s * 0.08, b = s * 0.92, c = s * 0.3;
        // Four corners of the finder, and the plus inside.
        p.drawPolyline(QPolygonF({{a, a + c}, {a, a}, {a + c, a}}));
        p.drawPolyline(QPolygonF({{b - c, a}, {b, a}, {b, a + c}}));
        p.drawPolyline(QPolygonF({{b, b - c}, {b, b}, {b - c, b}}));
        p.drawPolyline(QPolygonF({{a + c, b}, {a, b}, {a, b - c}}));
        p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.7));
        p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
    } else {
        // Any symbol not matched above ends up here too and gets the diagonal double arrow.
        const qreal a = s * 0.1, b = s * 0.9, h = s * 0.32;
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawPolyline(QPolygonF({{a, a + h}, {a, a}, {a + h, a}}));
        p.drawPolyline(QPolygonF({{b - h, b}, {b, b}, {b, b - h}}));
    }
    return pm;
}

QIcon drawnIcon(const QString &symbol)
{
    // The colour is read once, when the icon is made.
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    QIcon icon;
    icon.addPixmap(drawn(symbol, kPointSize, ink));
    return icon;
}

QStringList themeNames(const QString &symbol)
{
    const QString name = themeName(symbol);
    return name.isEmpty() ? QStringList() : QStringList{name};
}

} // namespace

void setSymbolImage(QPushButton *button, const QString &symbol)
{
    if (!button)
        return;
    symbolicons::applyThemed(button, themeNames(symbol), drawnIcon(symbol),
                             [button](const QIcon &icon) { button->setIcon(icon); });
    button->setIconSize(QSize(kPointSize, kPointSize));
    // QPushButton draws its icon left of the caption.
}

void setSelectorFont(QWidget *selector, int size)
{
    if (!selector)
        return;
    const QFont f = uiFont(size, true);
    selector->setFont(f);
    if (auto *seg = qobject_cast<tavelin::SegmentedButton *>(selector)) {
        // Each segment button is given the font directly, so it does not depend on inheriting it
        // from the selector. Other widgets get only the setFont above.
        for (int i = 0; i < seg->segmentCount(); ++i)
            if (QPushButton *b = seg->segment(i))
                b->setFont(f);
    }
}

} // namespace mapicons
