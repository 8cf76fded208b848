/*
 * Draws a wheel of eight spokes whose darkest spoke moves on by one every 100 ms, a full turn in
 * 0.8 seconds. Showing the widget starts the timer and hiding it stops it. Each tick changes
 * m_step and asks for a repaint, and paintEvent shades the spokes by their distance from m_step.
 */
#include "mainwindow/busyindicator.h"

#include <QPainter>
#include <QtMath>

namespace tavelin {

namespace {
constexpr int kSpokes = 8;
}

BusyIndicator::BusyIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    QPen pen;
    pen.setWidthF(qMax(1.5, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        QColor c = base;
        // The spoke at the current step is darkest; the others fade behind it.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // Age 0 is opaque, age 2 gives 0.75 and age 7 gives 0.125, so no spoke vanishes.
        c.setAlphaF(1.0 - age / qreal(kSpokes));
        pen.setColor(c);
        p.setPen(pen);
        const qreal a = 2 * M_PI * i / kSpokes;
        // The y axis points down, hence the minus: i = 0 points up and i = 2 right.
        const QPointF dir(qSin(a), -qCos(a));
        p.drawLine(dir * side * 0.22, dir * side * 0.45);
    }
}

} // namespace tavelin
