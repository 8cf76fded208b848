/*
 * Presents the photo list to assistive tools as a table whose children are the headings, when
 * shown, followed by the cells row by row, with hidden columns left out. The view owns that
 * numbering: accessibleChildIndex turns a row and column into a child index, and the table
 * interface's child() does the reverse, so the two must change together. Child interfaces are made
 * on first request, registered with QAccessible and kept by index in a cache that is emptied when
 * the model changes. The view's own focus and selection events use the same numbering, so a
 * listener can resolve an event's child through the table.
 */
#include "mainwindow/photolistview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>

namespace tavelin {

namespace {

class PhotoListAccessible;

// What a cell or heading of the list answers: one interface per exposed
// child, made when first asked for.
class PhotoListItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // row -1: the column's heading.
    PhotoListItemAccessible(PhotoListView *view, int row, int column)
        : m_view(view)
        , m_row(row)
        , m_column(column)
    {
    }

    // The stored position is what the table's cache compares to tell whether a kept interface
    // still stands for the row and column being asked for.
    int row() const { return m_row; }
    int column() const { return m_column; }

    bool isValid() const override
    {
        // An assistive tool can keep this interface after the view, the row or the shown column
        // has gone, so validity is worked out afresh on each call. A heading's row of -1 passes
        // the row test even in an empty list.
        return m_view && m_row < m_view->rowCount() && m_view->shownColumns().contains(m_column);
    }
    // A cell is no QObject of its own, which is why window() and parent() are answered through the
    // view instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_view && m_view->window() ? m_view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        // Only the name is answered; a description, value or help request gets an empty string.
        if (t != QAccessible::Name || !isValid())
            return {};
        if (m_row < 0) {
            const QTableWidgetItem *heading = m_view->horizontalHeaderItem(m_column);
            return heading ? heading->text() : QString();
        }
        return m_view->cellName(m_row, m_column);
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect r;
        QWidget *on = nullptr;
        if (m_row < 0) {
            QHeaderView *h = m_view->horizontalHeader();
            // sectionViewportPosition already accounts for horizontal scrolling, so the rectangle
            // is relative to the header's viewport and must be mapped from that widget, not from
            // the list's viewport.
            r = QRect(h->sectionViewportPosition(m_column), 0, h->sectionSize(m_column), h->height());
            on = h->viewport();
        } else {
            r = m_view->visualRect(m_view->model()->index(m_row, m_column));
            on = m_view->viewport();
        }
        // Both branches yield viewport coordinates, while QAccessibleInterface::rect has to answer
        // in screen coordinates.
        return r.translated(on->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override
    {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QWidget *area = m_row < 0 ? m_view->horizontalHeader()->viewport() : m_view->viewport();
        // Undoes the screen mapping of rect() to compare with the visible area. A row scrolled out
        // of view keeps a valid rectangle that misses the viewport, and is then reported as
        // invisible and offscreen though it still exists.
        const QRect local = rect().translated(-area->mapToGlobal(QPoint(0, 0)));
        if (!area->isVisible() || !local.intersects(area->rect())) {
            st.invisible = true;
            st.offscreen = true;
        }
        // Headings stop here: the states below describe selection and focus, which belong to
        // cells.
        if (m_row < 0)
            return st;
        st.selectable = true;
        st.focusable = true;
        st.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        st.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection;
        if (const QItemSelectionModel *sel = m_view->selectionModel()) {
            // Selection is asked for the whole row, so each cell of a selected row reports
            // selected, while focus below belongs to the single current cell.
            st.selected = sel->isRowSelected(m_row, QModelIndex());
            const QModelIndex current = sel->currentIndex();
            st.focused = current.isValid() && current.row() == m_row && current.column() == m_column;
        }
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Headings offer no cell interface. The cast matters because the result travels as a void
        // pointer: the second base class lies at a different address than this object, and
        // returning plain "this" would give the caller a wrong pointer.
        if (t == QAccessible::TableCellInterface && m_row >= 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isRowSelected(m_row, QModelIndex());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // The position among the shown columns, not the model's column. With columns 0, 2 and 3 shown,
    // column 2 answers 1; a hidden column answers -1.
    int columnIndex() const override { return m_view ? int(m_view->shownColumns().indexOf(m_column)) : -1; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Becomes null when the view is destroyed, which the checks on m_view rely on.
    QPointer<PhotoListView> m_view;
    int m_row;
    int m_column;
};

// The table as a whole. It hands out the child interfaces and answers table questions in exposed
// columns, translating them to model columns through shownColumns().
class PhotoListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit PhotoListAccessible(PhotoListView *view)
        : QAccessibleWidget(view, QAccessible::Table)
    {
    }
    ~PhotoListAccessible() override { forget(); }

    PhotoListView *view() const { return static_cast<PhotoListView *>(widget()); }

    // The interface of the exposed child at (row, column); row -1: a heading.
    QAccessibleInterface *item(int row, int column) const
    {
        // Refuses positions that are not exposed, such as a hidden column or a heading while the
        // header is hidden, before anything is created.
        const int index = view()->accessibleChildIndex(row, column);
        if (index < 0)
            return nullptr;
        // The key is a child index, whose meaning shifts when columns are shown or hidden. With
        // headings and columns 0, 2 and 3 shown, index 7 is row 1, column 2; once column 3 is
        // hidden it is row 2, column 2. A kept interface is therefore reused only if its row and
        // column still match.
        if (const auto it = m_children.constFind(index); it != m_children.constEnd()) {
            auto *known = static_cast<PhotoListItemAccessible *>(QAccessible::accessibleInterface(*it));
            if (known && known->row() == row && known->column() == column)
                return known;
            QAccessible::deleteAccessibleInterface(*it); // the rows moved under it
            m_children.remove(index);
        }
        auto *made = new PhotoListItemAccessible(view(), row, column);
        // Registration hands the object to QAccessible's own cache, so it must be released with
        // deleteAccessibleInterface and not with a plain delete. Keeping the id means that an
        // interface removed elsewhere is looked up as null.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int childCount() const override
    {
        const int shown = int(view()->shownColumns().size());
        return (view()->exposesHeadings() ? shown : 0) + view()->rowCount() * shown;
    }

    QAccessibleInterface *child(int index) const override
    {
        const QList<int> shown = view()->shownColumns();
        // The empty check also protects the division and remainder below from a zero column count.
        if (index < 0 || shown.isEmpty() || index >= childCount())
            return nullptr;
        if (view()->exposesHeadings()) {
            if (index < shown.size())
                return item(-1, shown[index]);
            index -= int(shown.size());
        }
        // Reverse of accessibleChildIndex. With headings and columns 0, 2 and 3 shown, index 7
        // becomes 4 after the headings are taken off: 4 / 3 is row 1, and 4 % 3 is position 1,
        // which is column 2.
        return item(index / int(shown.size()), shown[index % shown.size()]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The pointer is compared with the interfaces made by item() before it is cast, so a
        // foreign interface yields -1 and is never read as a list item. The index is then
        // recomputed from row and column, as the stored key may be out of date.
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
            if (QAccessible::accessibleInterface(*it) == child) {
                const auto *c = static_cast<const PhotoListItemAccessible *>(child);
                return view()->accessibleChildIndex(c->row(), c->column());
            }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint global(x, y);
        QHeaderView *h = view()->horizontalHeader();
        if (view()->exposesHeadings() && h->rect().contains(h->mapFromGlobal(global))) {
            // The header is a separate widget with its own viewport, so the screen point is mapped
            // there and not to the list's viewport. A point beyond the last section gives -1 and
            // no child.
            const int column = h->logicalIndexAt(h->viewport()->mapFromGlobal(global));
            return column < 0 ? nullptr : item(-1, column);
        }
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(global));
        return index.isValid() ? item(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->selectionModel() ? view()->selectionModel()->currentIndex() : QModelIndex();
        // The current cell outlives the loss of keyboard focus, so without the hasFocus test a
        // list in the background would still claim a focused child.
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        return item(current.row(), current.column());
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The table interface is this class's second base and needs the explicit cast for the
        // right address; other requests go to QAccessibleWidget.
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface: columns count as exposed, rows as the model's.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const QList<int> shown = view()->shownColumns();
        if (row < 0 || row >= view()->rowCount() || column < 0 || column >= shown.size())
            return nullptr;
        // The incoming column counts shown columns only and is translated here, because item()
        // expects the model's column.
        return item(row, shown[column]);
    }
    // Rows are selected whole, so the count is a product: two selected rows with three shown
    // columns make six, matching what selectedCells() lists.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (int row : selectedRows())
            for (int column : view()->shownColumns())
                cells << item(row, column);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const QList<int> shown = view()->shownColumns();
        if (column < 0 || column >= shown.size())
            return {};
        const QTableWidgetItem *heading = view()->horizontalHeaderItem(shown[column]);
        return heading ? heading->text() : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override
    {
        return view()->selectionModel() ? int(view()->selectionModel()->selectedRows().size()) : 0;
    }
    int columnCount() const override { return int(view()->shownColumns().size()); }
    int rowCount() const override { return view()->rowCount(); }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // A column counts as selected only when every row is. The test for rows keeps an empty
        // list, where 0 equals 0, from reporting all its columns as selected.
        if (rowCount() > 0 && selectedRowCount() == rowCount())
            for (int c = 0; c < columnCount(); ++c)
                columns << c;
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel *sel = view()->selectionModel())
            for (const QModelIndex &i : sel->selectedRows())
                rows << i.row();
        // The selection model lists rows in the order of its ranges, which follows how they were
        // selected, so they are put in ascending order here.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel() && view()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    bool selectRow(int row) override { return changeRow(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return changeRow(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; } // the list selects rows
    bool unselectColumn(int) override { return false; }
    // Inserted or removed rows shift the child indexes, so all kept interfaces are dropped; item()
    // makes new ones on demand.
    void modelChange(QAccessibleTableModelChangeEvent *) override { forget(); }

private:
    bool changeRow(int row, QItemSelectionModel::SelectionFlag how)
    {
        if (row < 0 || row >= rowCount() || !view()->selectionModel())
            return false;
        // Column 0 merely names the row; the Rows flag widens the change to the full row. Without
        // a Clear flag, the other selected rows stay as they are.
        view()->selectionModel()->select(view()->model()->index(row, 0), how | QItemSelectionModel::Rows);
        return true;
    }

    void forget() const
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // Mutable because the const queries of the accessibility interface fill it through item().
    mutable QHash<int, QAccessible::Id> m_children; // by child index
};

// Defined down here because it needs the complete PhotoListAccessible. Going through the table's
// item() returns the same heading interface that child() hands out, not a second one for the same
// heading.
QList<QAccessibleInterface *> PhotoListItemAccessible::columnHeaderCells() const
{
    if (!m_view || !m_view->exposesHeadings())
        return {};
    auto *table = dynamic_cast<PhotoListAccessible *>(QAccessible::queryAccessibleInterface(m_view.data()));
    QAccessibleInterface *heading = table ? table->item(-1, m_column) : nullptr;
    return heading ? QList<QAccessibleInterface *>{heading} : QList<QAccessibleInterface *>{};
}

QAccessibleInterface *photoListFactory(const QString &, QObject *object)
{
    // QAccessible offers this factory objects of other classes too; null tells it to look
    // elsewhere for their interface.
    if (auto *view = dynamic_cast<PhotoListView *>(object))
        return new PhotoListAccessible(view);
    return nullptr;
}

} // namespace

PhotoListView::PhotoListView(QWidget *parent)
    : QTableWidget(parent)
{
    // The static initialiser runs once per process, with the first list constructed, however many
    // lists follow.
    static const bool installed = [] {
        QAccessible::installFactory(photoListFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

// The name a cell is announced by: m_cellName decides when it is set, otherwise the item's text,
// which is empty where the cell has no item.
QString PhotoListView::cellName(int row, int column) const
{
    if (m_cellName)
        return m_cellName(row, column);
    const QTableWidgetItem *i = item(row, column);
    return i ? i->text() : QString();
}

// Model column numbers in ascending order. The position in this list is the exposed column number
// used in child indexes and table answers.
QList<int> PhotoListView::shownColumns() const
{
    QList<int> shown;
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c))
            shown << c;
    return shown;
}

bool PhotoListView::exposesHeadings() const
{
    // isHidden is true only when the header itself was hidden. isVisible would also be false while
    // the window is not yet on screen, and the child indexes would then shift once it appears.
    return !horizontalHeader()->isHidden();
}

int PhotoListView::accessibleChildIndex(int row, int column) const
{
    const QList<int> shown = shownColumns();
    const int at = int(shown.indexOf(column));
    if (at < 0 || row >= rowCount() || row < -1 || (row < 0 && !exposesHeadings()))
        return -1;
    const int headings = exposesHeadings() ? int(shown.size()) : 0;
    // Headings come first, then the rows. With columns 0, 2 and 3 shown, the heading of column 2
    // is 1, and row 1 of that column is 3 + 1 * 3 + 1 = 7; with the header hidden the same cell is
    // 4.
    return row < 0 ? at : headings + row * int(shown.size()) + at;
}

void PhotoListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Calls past QTableView's version, which would send a focus event of its own, numbered by Qt's
    // table layout and not by accessibleChildIndex.
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !current.isValid() || !hasFocus())
        return;
    const int index = accessibleChildIndex(current.row(), current.column());
    if (index < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void PhotoListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Skips QTableView's version for the same reason as in currentChanged, while the base class
    // still repaints the changed cells. It has to run even when no assistive tool is active.
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    const QList<int> shown = shownColumns();
    if (shown.isEmpty())
        return;
    // The first row of each change, as Qt's own list reports it; by its
    // first shown cell, as the rows are selected whole.
    const auto report = [&](const QItemSelection &change, QAccessible::Event type) {
        if (change.isEmpty())
            return;
        // A change of several rows sends one event. Selecting rows 4 to 6 in one range, with
        // headings and three shown columns, reports 3 + 4 * 3 + 0 = 15, the first cell of row 4.
        const int index = accessibleChildIndex(change.first().top(), shown.first());
        if (index < 0)
            return;
        QAccessibleEvent event(this, type);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    };
    report(selected, QAccessible::SelectionAdd);
    report(deselected, QAccessible::SelectionRemove);
}

} // namespace tavelin
