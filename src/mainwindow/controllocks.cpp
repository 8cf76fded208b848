/*
 * Keeps a tree of control rectangles, each relative to its parent, and copies changes to the
 * widgets. setRoot comes first, then add for parents before their children, as add looks the
 * parent up. A new root size goes through parentResized for each top control; setRel stores the
 * result and does the same for the children, down the tree.
 */
#include "mainwindow/controllocks.h"

#include <QWidget>
#include <algorithm>

namespace tavelin {

void ControlLocks::setRoot(QWidget *root, QSize designSize)
{
    m_root = root;
    m_rootSize = designSize;
}

QPoint ControlLocks::origin(const QWidget *w) const
{
    QPoint p;
    // Sums offsets from w upward and ends at the root, which has no node; a widget never added
    // gives (0, 0).
    for (auto it = m_nodes.constFind(w); it != m_nodes.constEnd(); it = m_nodes.constFind(it->parent))
        p += it->rel.topLeft();
    return p;
}

void ControlLocks::add(QWidget *w, const QRect &abs, int locks)
{
    Node n;
    n.widget = w;
    n.parent = w->parentWidget();
    n.locks = locks;
    const QPoint parentOrigin = (n.parent == m_root) ? QPoint() : origin(n.parent);
    n.rel = abs.translated(-parentOrigin);
    if (n.parent == m_root)
        m_top.append(w);
    else if (auto it = m_nodes.find(n.parent); it != m_nodes.end())
        it->children.append(w);
    w->setGeometry(n.rel.x(), n.rel.y(), std::max(0, n.rel.width()), std::max(0, n.rel.height()));
    m_nodes.insert(w, n);
}

void ControlLocks::setRel(Node &n, const QRect &rel)
{
    const QSize old = n.rel.size();
    n.rel = rel;
    // Only the widget's size is cut off at zero. A width of 30 shrunk by 50 is held as -20, and
    // growing by 50 gives 30 again.
    n.widget->setGeometry(rel.x(), rel.y(), std::max(0, rel.width()), std::max(0, rel.height()));
    const int dw = rel.width() - old.width();
    const int dh = rel.height() - old.height();
    // A mere move changes nothing for the children: their rectangles are relative, and Qt moves
    // child widgets along.
    if (dw == 0 && dh == 0)
        return;
    for (QWidget *c : std::as_const(n.children))
        parentResized(m_nodes[c], dw, dh);
}

void ControlLocks::parentResized(Node &n, int dw, int dh)
{
    QRect r = n.rel;
    // With the parent 50 wider, both locks turn a width of 200 into 250; Right alone moves a left
    // of 100 to 150; otherwise x stays.
    if ((n.locks & Left) && (n.locks & Right))
        r.setWidth(r.width() + dw);
    else if (n.locks & Right)
        r.moveLeft(r.left() + dw);
    if ((n.locks & Top) && (n.locks & Bottom))
        r.setHeight(r.height() + dh);
    else if (n.locks & Bottom)
        r.moveTop(r.top() + dh);
    if (r != n.rel)
        setRel(n, r);
}

void ControlLocks::rootResized(QSize size)
{
    const int dw = size.width() - m_rootSize.width();
    const int dh = size.height() - m_rootSize.height();
    m_rootSize = size;
    if (dw == 0 && dh == 0)
        return;
    for (QWidget *c : std::as_const(m_top))
        parentResized(m_nodes[c], dw, dh);
}

QRect ControlLocks::rect(const QWidget *w) const
{
    const auto it = m_nodes.constFind(w);
    if (it == m_nodes.constEnd())
        return {};
    return QRect(origin(w), it->rel.size());
}

int ControlLocks::locks(const QWidget *w) const
{
    const auto it = m_nodes.constFind(w);
    return it == m_nodes.constEnd() ? 0 : it->locks;
}

void ControlLocks::setTop(QWidget *w, int top)
{
    const auto it = m_nodes.find(w);
    if (it == m_nodes.end())
        return;
    const int parentTop = origin(it->parent).y();
    QRect r = it->rel;
    // A top of 120 in a parent at 100 is held as 20.
    r.moveTop(top - parentTop);
    setRel(*it, r);
}

void ControlLocks::setHeight(QWidget *w, int height)
{
    const auto it = m_nodes.find(w);
    if (it == m_nodes.end())
        return;
    QRect r = it->rel;
    r.setHeight(height);
    setRel(*it, r);
}

} // namespace tavelin
