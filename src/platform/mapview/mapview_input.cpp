// Input: the mouse, the wheel, the keys and the context menu, and dragging
// the pin.
#include "platform/mapview/mapviewparts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tavelin {

using namespace mapviewparts;

// ---------------------------------------------------------------- input

void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    m_pressPos = pos;
    // A draggable pin takes the press before the map does; a pin that cannot be dragged lets it
    // through to panning.
    if (Pin *pin = pinAt(pos); pin && pin->draggable && pin->annotation) {
        PointAnnotation *a = pin->annotation.data();
        m_dragPin = a;
        // The press only prepares a drag. It stays in state None until the mouse has moved far
        // enough in mouseMoveEvent.
        m_dragState = DragState::None;
        m_dragStartCoordinate = a->coordinate();
        // Keeps the pin from jumping to the mouse. With the tip at (100, 80) and a press at (103,
        // 70) the offset is (-3, 10), so moving to (113, 70) puts the tip at (110, 80).
        m_grabOffset = convertCoordinateToPoint(m_dragStartCoordinate) - pos;
        event->accept();
        return;
    }
    // A running animation would overwrite the centre at its next step and fight the pan.
    stopAnimation();
    m_panning = true;
    m_panMoved = false;
    m_lastPos = pos;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    emit mouseMoved(event->position().toPoint());
    if (m_dragPin) {
        if (m_dragState == DragState::None) {
            // Small jitters count as a click. With a drag distance of 10, a move of less than 6
            // pixels, across plus down, starts nothing.
            if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance() / 2.0 + 1)
                return;
            setDragState(DragState::Starting);
            // A slot told of Starting may have removed the pin.
            if (!m_dragPin)
                return;
            setDragState(DragState::Dragging);
        }
        if (PointAnnotation *a = m_dragPin.data())
            a->setCoordinate(convertPointToCoordinate(pos + m_grabOffset));
        return;
    }
    if (m_panning) {
        const QPointF d = pos - m_lastPos;
        m_lastPos = pos;
        if (d.isNull())
            return;
        m_panMoved = true;
        // Pixels become world units by dividing by the world's width. At zoom 2 that is 1024
        // pixels, so dragging 10 pixels to the right lowers the centre's x by about 0.0098 and the
        // map follows the mouse.
        const double ws = mercator::worldSize(m_zoom);
        setState(m_center - d / ws, m_zoom);
    }
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (PointAnnotation *a = m_dragPin.data()) {
        // The release may lie beyond the last move, so the pin is placed once more, but only if a
        // drag began: a plain click must not shift it.
        if (m_dragState != DragState::None)
            a->setCoordinate(convertPointToCoordinate(event->position() + m_grabOffset));
        endPinDrag(false);
        return;
    }
    if (m_panning) {
        m_panning = false;
        unsetCursor();
        // A pan is reported once, on release, and not at each move.
        if (m_panMoved)
            scheduleRegionChanged();
    }
}

void MapView::wheelEvent(QWheelEvent *event)
{
    if (!m_zoomEnabled) {
        event->ignore();
        return;
    }
    // Qt reports 120 per wheel notch; finer wheels send parts of it, so 30 gives a quarter notch.
    const double notches = event->angleDelta().y() / 120.0;
    // A purely sideways scroll has no vertical part and is left to the parent widget.
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    zoomBy(notches * kWheelLevelsPerNotch, false, event->position());
    event->accept();
}

void MapView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden map keeps no tiles waiting that another map could use the places for.
    if (TileLoader *loader = m_loader.data())
        loader->forget(this);
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    // Cancels a pin press or drag; further moves with the button still held then do nothing, as
    // neither a drag nor a pan is active.
    if (event->key() == Qt::Key_Escape && m_dragPin) {
        endPinDrag(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MapView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_menuBuilder) {
        event->ignore();
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAccessibleName(accessibleName()); // the map's menu, by the map's name
    // A builder that declines, or adds no items, gets no menu.
    if (!m_menuBuilder(menu, event->pos()) || menu->isEmpty()) {
        delete menu;
        return;
    }
    connect(menu, &QMenu::triggered, this, &MapView::contextMenuActionTriggered);
    // Deleted from the event loop, after a chosen item has been reported.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // popup returns at once, so the menu must outlive this function and is deleted through
    // aboutToHide.
    menu->popup(event->globalPos());
    event->accept();
}

void MapView::setContextMenuBuilder(ContextMenuBuilder builder)
{
    // An empty builder turns the context menu off.
    m_menuBuilder = std::move(builder);
}

} // namespace tavelin
