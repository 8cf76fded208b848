#pragma once
#include <QList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace tavelin {

// A row of exclusive checkable buttons: one segment is selected at a time.
class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(QWidget *parent = nullptr);

    void addSegment(const QString &caption, int width, bool selected = false);
    // Segments share the control's width equally from now on.
    void resizeSegmentsToFit();

    int segmentCount() const { return m_buttons.size(); }
    QString segmentCaption(int index) const;
    int selectedSegmentIndex() const;
    void setSelectedSegmentIndex(int index);
    QPushButton *segment(int index) const { return m_buttons.value(index); }

signals:
    // A segment was pressed by the user (or by clicking it in code).
    void pressed(int index);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void placeSegments();

    QButtonGroup *m_group;
    QList<QPushButton *> m_buttons;
    QList<int> m_widths;
    bool m_fit = false;
};

} // namespace tavelin
