/*
 * Lays buttons side by side and lets an exclusive button group keep at most one selected. Each
 * button's group id equals its index in m_buttons and m_widths, so selection, captions and widths
 * go by the same number. Adding a segment, fitting and resizing all end in placeSegments.
 */
#include "mainwindow/segmentedbutton.h"

#include <QButtonGroup>
#include <QPushButton>

namespace tavelin {

SegmentedButton::SegmentedButton(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedButton::pressed);
}

void SegmentedButton::addSegment(const QString &caption, int width, bool selected)
{
    auto *b = new QPushButton(caption, this);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    // The id is the list size before the append, which is the new button's index.
    m_group->addButton(b, m_buttons.size());
    m_buttons.append(b);
    m_widths.append(width);
    if (selected)
        b->setChecked(true);
    placeSegments();
}

void SegmentedButton::resizeSegmentsToFit()
{
    m_fit = true;
    placeSegments();
}

QString SegmentedButton::segmentCaption(int index) const
{
    const QPushButton *b = m_buttons.value(index);
    return b ? b->text() : QString();
}

int SegmentedButton::selectedSegmentIndex() const
{
    // Gives -1 while no segment is checked.
    return m_group->checkedId();
}

void SegmentedButton::setSelectedSegmentIndex(int index)
{
    if (QPushButton *b = m_buttons.value(index))
        b->setChecked(true);
}

void SegmentedButton::resizeEvent(QResizeEvent *)
{
    placeSegments();
}

void SegmentedButton::placeSegments()
{
    const int n = int(m_buttons.size());
    int x = 0;
    for (int i = 0; i < n; ++i) {
        int w = m_widths[i];
        // At width 100 three fitted segments get 33, 33 and 34.
        if (m_fit) // the last segment takes what rounding leaves over
            w = (i == n - 1) ? width() - x : width() / n;
        m_buttons[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

} // namespace tavelin
