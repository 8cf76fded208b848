// The photo list: painting its rows, drops, clicks and the selection that
// chooses the photo on display, its context menu and the Update button.
#include "engine/filecoord.h"
#include "engine/filetypes.h"
#include "mainwindow/photolistview.h"
#include "mainwindow/uifont.h"
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>

namespace {

// Paints the two visible columns through the window's paint handlers.
class PhotoListDelegate : public QStyledItemDelegate {
public:
    PhotoListDelegate(Window1 *w, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_window(w)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); // background and selection

        const QRect cell(QPoint(0, 0), option.rect.size());
        painter->save();
        painter->translate(option.rect.topLeft());
        painter->setClipRect(cell);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        if (index.column() == 0)
            m_window->PhotoList_PaintCellBackground(*painter, index.row(), 0, cell);
        else
            m_window->PhotoList_PaintCellText(*painter, index.row(), index.column(), cell);
        painter->restore();
    }

private:
    Window1 *m_window;
};

bool carriesLocalFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
}

// Clicks (reported before the selection they cause) and drops on the list.
class PhotoListViewportFilter : public QObject {
public:
    explicit PhotoListViewportFilter(Window1 *w)
        : QObject(w)
        , m_window(w)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(e);
            const QModelIndex index = m_window->PhotoList->indexAt(me->position().toPoint());
            if (index.isValid())
                m_window->PhotoList_CellPressed(index.row(), index.column());
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *de = static_cast<QDropEvent *>(e);
            if (carriesLocalFiles(de->mimeData()))
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *de = static_cast<QDropEvent *>(e);
            if (!carriesLocalFiles(de->mimeData())) {
                de->ignore();
                return true;
            }
            de->acceptProposedAction();
            m_window->PhotoList_DropObject(de->mimeData());
            return true;
        }
        default:
            return false;
        }
    }

private:
    Window1 *m_window;
};

// Return, Enter and Space on the list's current row are the keyboard's
// press on that row: the press handler runs for it, the row is selected as
// a click (Return, Enter) or as the list's own Space would select it, and
// the photo is shown, also when the selection stays as it was.
class PhotoListKeyFilter : public QObject {
public:
    explicit PhotoListKeyFilter(Window1 *w)
        : QObject(w)
        , m_window(w)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *ke = static_cast<QKeyEvent *>(e);
        const bool space = ke->key() == Qt::Key_Space;
        if (!space && ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter)
            return false;
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier && mods != Qt::ControlModifier)
            return false;
        QTableWidget *list = m_window->PhotoList;
        QItemSelectionModel *sel = list->selectionModel();
        const QModelIndex current = list->currentIndex();
        if (!sel || !current.isValid())
            return false;

        m_window->PhotoList_CellPressed(current.row(), current.column());
        QItemSelectionModel::SelectionFlags command = QItemSelectionModel::Rows;
        if (mods == Qt::ControlModifier)
            command |= QItemSelectionModel::Toggle; // as Ctrl-click and Ctrl+Space
        else if (space)
            command |= QItemSelectionModel::Select; // the list's own Space
        else
            command |= QItemSelectionModel::ClearAndSelect; // as a click
        const QItemSelection before = sel->selection();
        sel->select(current, command);
        if (sel->selection() == before)
            m_window->PhotoList_SelectionChanged(); // no change to report it: shown here
        return true;
    }

private:
    Window1 *m_window;
};

QString cellText(const QTableWidget *list, int row, int column)
{
    const QTableWidgetItem *item = list->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

void Window1::setupPhotoControls()
{
    PhotoList->setItemDelegate(new PhotoListDelegate(this, PhotoList));
    if (auto *view = dynamic_cast<tavelin::PhotoListView *>(PhotoList))
        view->setCellName([this](int row, int column) { return photolistcellname(row, column); });
    PhotoList->viewport()->installEventFilter(new PhotoListViewportFilter(this));
    PhotoList->installEventFilter(new PhotoListKeyFilter(this));
    PhotoList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PhotoList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.setAccessibleName(PhotoList->accessibleName());
        PhotoList_ConstructContextualMenu(&menu);
        if (menu.actions().isEmpty())
            return;
        if (QAction *chosen = menu.exec(PhotoList->viewport()->mapToGlobal(pos)))
            PhotoList_ContextualMenuItemSelected(chosen->text());
    });
    connect(PhotoList, &QTableWidget::itemSelectionChanged, this, &Window1::PhotoList_SelectionChanged);
    // The current cell stays in the first column: the view then scrolls to
    // show a row from its start, never sideways into the wide name column.
    connect(PhotoList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.column() != 0)
                    PhotoList->selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                                                 QItemSelectionModel::NoUpdate);
            });

    PhotoList_Opening();
    imagepreview_Opening();
    setupDetailFields();
}

void Window1::PhotoList_Opening()
{
    const auto header = [this](int column, const QString &text) {
        QTableWidgetItem *item = PhotoList->horizontalHeaderItem(column);
        if (!item) {
            item = new QTableWidgetItem;
            PhotoList->setHorizontalHeaderItem(column, item);
        }
        item->setText(text);
    };
    header(0, QStringLiteral("Preview"));
    header(1, QStringLiteral("File Name"));
    header(3, QStringLiteral("FileName"));
    // The name column is far wider than the list: its heading stands where
    // the names start, not in the middle of the column, out of view.
    PhotoList->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Drops of local files and folders; the walk and the name test pick the
    // photos among them.
    PhotoList->setAcceptDrops(true);
    PhotoList->viewport()->setAcceptDrops(true);
    PhotoList->update();
}

bool Window1::PhotoList_PaintCellBackground(QPainter &g, int row, int column, const QRect &cell)
{
    Q_UNUSED(cell)
    if (column != 0 || row < 0 || row >= PhotoList->rowCount())
        return false;
    const QString path = cellText(PhotoList, row, 2);
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path))
        return false;
    try {
        const QImage thumbnail = loadpicturefast(path);
        if (thumbnail.isNull())
            return false;
        g.drawImage(QRectF(2, 2, thumbnail.width() / 2.0, thumbnail.height() / 2.0), thumbnail);
        return true;
    } catch (...) {
        return false;
    }
}

QString Window1::photolistcelltext(int row) const
{
    const QString path = cellText(PhotoList, row, 2);
    const QString name = QFileInfo(path).fileName();
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path))
        return name;
    try {
        const filecoord rec = getonlygpsfromfile(path);
        if (!rec.latitude.isEmpty() && !rec.longitude.isEmpty())
            return name + QStringLiteral("\n\nLatitude: ") + rec.latitude + QStringLiteral("\nLongitude : ")
                   + rec.longitude;
    } catch (...) {
    }
    return name;
}

QString Window1::photolistcellname(int row, int column) const
{
    if (row < 0 || row >= PhotoList->rowCount())
        return {};
    // What the cell shows: the lines of the name column in one line; the
    // thumbnail, by the photo it shows.
    QStringList lines = photolistcelltext(row).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (column == 1)
        return lines.join(QStringLiteral(", "));
    if (column == 0) {
        const QString name = lines.value(0);
        return QFileInfo::exists(cellText(PhotoList, row, 2)) ? QStringLiteral("Preview of ") + name : name;
    }
    return cellText(PhotoList, row, column);
}

bool Window1::PhotoList_PaintCellText(QPainter &g, int row, int column, const QRect &cell)
{
    Q_UNUSED(cell)
    if (column != 1 || row < 0 || row >= PhotoList->rowCount())
        return false;
    QFont font = g.font();
    font.setPointSize(12);
    g.setFont(font);
    const QStringList lines = photolistcelltext(row).split(QLatin1Char('\n'));
    const int step = g.fontMetrics().lineSpacing();
    int y = 20;
    for (const QString &line : lines) {
        g.drawText(QPoint(1, y), line); // plain text, no wrapping
        y += step;
    }
    return false;
}

int Window1::selectedphotocount() const
{
    const QItemSelectionModel *sel = PhotoList->selectionModel();
    return sel ? int(sel->selectedRows().size()) : 0;
}

void Window1::setupdatebutton()
{
    const int n = selectedphotocount();
    if (n == 0) {
        setupdatecaption(QStringLiteral("Update Photo"));
        updatebutton->setEnabled(false);
    } else {
        setupdatecaption(QStringLiteral("Update ") + QString::number(n) + QStringLiteral(" Photos"));
        updatebutton->setEnabled(!displaypending()); // until the photo on its way is shown
    }
}

void Window1::setupdatecaption(const QString &caption)
{
    // The button keeps its size: a count too long for the designed font is
    // set tighter, then smaller, until the whole caption shows.
    updatebutton->setText(caption);
    QStyleOptionButton opt;
    opt.initFrom(updatebutton);
    const int room = updatebutton->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, updatebutton).width();
    const QFont designed = uiFont(14, true);
    QFont f = designed;
    for (int size = 14; size > 1; --size) {
        f.setPixelSize(size);
        for (int step = 0; step <= 5; ++step) {
            f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2 * step);
            if (QFontMetrics(f).horizontalAdvance(caption) <= room) {
                updatebutton->setFont(size == 14 && step == 0 ? designed : f);
                return;
            }
        }
    }
    updatebutton->setFont(f);
}

bool Window1::PhotoList_CellPressed(int row, int column)
{
    Q_UNUSED(row)
    Q_UNUSED(column)
    isclicked = true;
    setupdatebutton();
    return false;
}

void Window1::PhotoList_SelectionChanged()
{
    // Select All changes the selection once per row: each change must stay cheap.
    if (m_removingRow || PhotoList->rowCount() == 0 || isselectingall || !isclicked)
        return;
    int row = -1;
    if (const QItemSelectionModel *sel = PhotoList->selectionModel()) {
        for (const QModelIndex &i : sel->selectedRows())
            row = row < 0 ? i.row() : std::min(row, i.row());
    }
    if (row < 0) {
        // The press came before the click took its row away: the button
        // still counts it.
        setupdatebutton();
        return;
    }
    if (!QFileInfo::exists(cellText(PhotoList, row, 2))) {
        tavelin::services().dialogs->message(this, QStringLiteral("This Photo has been moved or deleted"));
        // Removing the row changes the selection again; that change shows nothing.
        m_removingRow = true;
        PhotoList->removeRow(row);
        m_removingRow = false;
        numberofphotos->setText(dorowcount());
        return;
    }
    showphoto(row, false); // the preview and details follow as they come
}

bool Window1::PhotoList_ConstructContextualMenu(QMenu *base)
{
    if (base && PhotoList->rowCount() > 0) {
        base->addAction(QStringLiteral("Select All"));
        base->addAction(QStringLiteral("DeSelect All"));
    }
    return false;
}

bool Window1::PhotoList_ContextualMenuItemSelected(const QString &itemText)
{
    isselectingall = true;
    QItemSelectionModel *sel = PhotoList->selectionModel();
    const QAbstractItemModel *model = PhotoList->model();
    const int last = model->columnCount() - 1;
    // The heading asks, as it paints, whether each column is selected, which
    // walks every selected row; it shows nothing of the selection, so it
    // waits for the end instead of repainting at every row's turn.
    QHeaderView *heading = PhotoList->horizontalHeader();
    heading->setUpdatesEnabled(false);
    if (itemText.compare(QLatin1String("Select All"), Qt::CaseInsensitive) == 0) {
        // Row by row with a turn of the event loop each; rows 0..r as one
        // range, so the selection stays one range however long the list.
        for (int r = 0; r < PhotoList->rowCount(); ++r) {
            sel->select(QItemSelection(model->index(0, 0), model->index(r, last)),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QCoreApplication::processEvents();
        }
        if (PhotoList->rowCount() > 0)
            showphoto(0, true);
    } else if (itemText.compare(QLatin1String("DeSelect All"), Qt::CaseInsensitive) == 0) {
        for (int r = 0; r < PhotoList->rowCount(); ++r) {
            sel->select(model->index(r, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            QCoreApplication::processEvents();
        }
        if (displaypending())
            enddisplay(false); // nothing of a photo on its way is shown any more
        cleardetails(true);
        setpreviewpicture(QImage());
        removepins();
    }
    heading->setUpdatesEnabled(true);
    setupdatebutton();
    isselectingall = false;
    return false;
}
