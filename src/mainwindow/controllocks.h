#pragma once
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavelin {

// Anchors controls to the edges of their parent, as the window's layout asks:
// an edge that is locked keeps its distance to the same edge of the parent.
// Geometry is kept here in whole points and may go below zero in size (the
// widget itself is then given an empty size), so that growing back restores it.
class ControlLocks {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // The widget every other one sits in, at its design size.
    void setRoot(QWidget *root, QSize designSize);
    // Places w at abs (content coordinates) with its locks; its parent must be
    // the root or a widget added before.
    void add(QWidget *w, const QRect &abs, int locks);

    // The root has a new size: every control moves and stretches by its locks.
    void rootResized(QSize size);
    QSize rootSize() const { return m_rootSize; }

    // Rectangle of w in content coordinates, as held here.
    QRect rect(const QWidget *w) const;
    int locks(const QWidget *w) const;
    // Moves w to a top in content coordinates; its children move with it.
    void setTop(QWidget *w, int top);
    // Gives w a new height; its children follow by their locks.
    void setHeight(QWidget *w, int height);

private:
    struct Node {
        QWidget *widget = nullptr;
        QWidget *parent = nullptr;
        QRect rel; // relative to the parent
        int locks = 0;
        QList<QWidget *> children;
    };
    void setRel(Node &n, const QRect &rel);
    void parentResized(Node &n, int dw, int dh);
    QPoint origin(const QWidget *w) const;

    QWidget *m_root = nullptr;
    QSize m_rootSize;
    QList<QWidget *> m_top; // direct children of the root, in order
    QHash<const QWidget *, Node> m_nodes;
};

} // namespace tavelin
