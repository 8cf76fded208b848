#pragma once
#include <QTableWidget>
#include <functional>

namespace tavelin {

// The photo list's table. Screen readers see only what the list shows: the
// headings and cells of its visible columns, each cell named by what is
// drawn in it (the cells' own texts are empty or hidden); the hidden columns
// and the row headings are not theirs to read.
class PhotoListView : public QTableWidget {
public:
    explicit PhotoListView(QWidget *parent = nullptr);

    // What a cell shows, for its accessible name: row and model column.
    using CellName = std::function<QString(int row, int column)>;
    void setCellName(CellName name) { m_cellName = std::move(name); }
    QString cellName(int row, int column) const;

    // The model columns shown, in order.
    QList<int> shownColumns() const;
    // The cell's place among the accessible table's children; -1 when the
    // cell is not exposed.
    int accessibleChildIndex(int row, int column) const;
    bool exposesHeadings() const;

protected:
    // Qt's own reports name children by the model's columns; these name
    // them as exposed.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    CellName m_cellName;
};

} // namespace tavelin
