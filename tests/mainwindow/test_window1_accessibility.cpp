// What a screen reader reads in the main window, through Qt's accessibility
// interfaces (the ones the desktop's accessibility bus is served from).
#include "engine/window/photolistfixture.h"
#include "mainwindow/busyindicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

namespace {

QAccessibleInterface *accessible(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

QString nameOf(QObject *o)
{
    QAccessibleInterface *i = accessible(o);
    return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

class AccessibilityTest : public PhotoListTest {
protected:
    void SetUp() override
    {
        PhotoListTest::SetUp();
        Window1 &w = openWindow();
        // A name in another script and one with an emoji, as users name photos.
        a = photo(d.path(), QStringLiteral("Fjord \u00c5lesund.jpg"), photoAt(62.47, 6.15));
        b = photo(d.path(), QStringLiteral("\u6771\u4eac \U0001F5FC.jpg"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        w.PhotoList_DropObject(&data);
        ASSERT_EQ(w.PhotoList->rowCount(), 2);
    }
    TestDir d;
    QString a, b;
};

// The file name and the photo count are read as what they show; what they
// are is their description.
TEST_F(AccessibilityTest, ShownFileNameAndCountAreReadAsShown)
{
    Window1 &w = *window;
    EXPECT_EQ(nameOf(w.numberofphotos), QStringLiteral("2"));
    EXPECT_EQ(accessible(w.numberofphotos)->text(QAccessible::Description), QStringLiteral("Number of Photos"));
    // The caption beside the count labels it.
    bool labelled = false;
    for (const auto &[other, relation] : accessible(w.numberofphotos)->relations(QAccessible::Label))
        labelled = labelled || other->object() == w.Label2;
    EXPECT_TRUE(labelled);

    w.PhotoList->setFocus();
    w.PhotoList->setCurrentCell(0, 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w.PhotoList, &press);
    ASSERT_TRUE(waitForDisplay());
    ASSERT_EQ(w.thefilename->text(), QStringLiteral("Fjord \u00c5lesund.jpg"));
    EXPECT_EQ(nameOf(w.thefilename), QStringLiteral("Fjord \u00c5lesund.jpg"));
    EXPECT_EQ(accessible(w.thefilename)->text(QAccessible::Description), QStringLiteral("File Name"));
}

// The list exposes its two visible columns: their headings, and each cell
// named by what it shows. The hidden path, name and spare columns, and the
// row headings, are not there to be read.
TEST_F(AccessibilityTest, ListCellsCarryWhatTheyShowAndHiddenOnesAreNotExposed)
{
    Window1 &w = *window;
    QAccessibleInterface *list = accessible(w.PhotoList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::Table);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Photo List"));

    struct Child {
        QAccessible::Role role;
        QString name;
    };
    const std::vector<Child> expected = {
        {QAccessible::ColumnHeader, QStringLiteral("Preview")},
        {QAccessible::ColumnHeader, QStringLiteral("File Name")},
        {QAccessible::Cell, QStringLiteral("Preview of Fjord \u00c5lesund.jpg")},
        {QAccessible::Cell, QStringLiteral("Fjord \u00c5lesund.jpg, Latitude: 62.47, Longitude : 6.15")},
        {QAccessible::Cell, QStringLiteral("Preview of \u6771\u4eac \U0001F5FC.jpg")},
        {QAccessible::Cell, QStringLiteral("\u6771\u4eac \U0001F5FC.jpg")},
    };
    ASSERT_EQ(list->childCount(), int(expected.size()));
    for (int i = 0; i < list->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface *c = list->child(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->role(), expected[size_t(i)].role);
        EXPECT_EQ(c->text(QAccessible::Name), expected[size_t(i)].name);
        EXPECT_EQ(list->indexOfChild(c), i);
        EXPECT_EQ(c->parent(), list);
        EXPECT_FALSE(c->state().invisible);
        EXPECT_FALSE(c->text(QAccessible::Name).contains(d.path())) << "the hidden path is read";
    }

    // The table as a screen reader walks it: two columns, by their headings.
    QAccessibleTableInterface *table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->columnDescription(1), QStringLiteral("File Name"));
    EXPECT_EQ(table->cellAt(1, 1), list->child(5));
    EXPECT_EQ(table->cellAt(0, 2), nullptr);
    QAccessibleTableCellInterface *cell = table->cellAt(0, 1)->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowIndex(), 0);
    EXPECT_EQ(cell->columnIndex(), 1);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells().first(), list->child(1));

    // The highlighted cell has the focus and the selection shows.
    w.PhotoList->setFocus();
    w.PhotoList->setCurrentCell(1, 0);
    QAccessibleInterface *focused = list->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, list->child(4));
    EXPECT_TRUE(focused->state().focused);
    EXPECT_TRUE(focused->state().selected);
    EXPECT_FALSE(list->child(2)->state().selected);
    EXPECT_EQ(table->selectedRows(), QList<int>{1});

    // A row scrolled out of view is there, but not on screen; the count follows the rows.
    listPhotos(w, QStringList(12, a));
    EXPECT_EQ(list->childCount(), 2 + 14 * 2);
    w.PhotoList->scrollToTop();
    EXPECT_TRUE(list->child(2 + 13 * 2)->state().invisible);
    EXPECT_EQ(list->child(2 + 13 * 2)->text(QAccessible::Name), QStringLiteral("Preview of Fjord \u00c5lesund.jpg"));
}

// Controls with nothing to read of their own are named by what they show.
TEST_F(AccessibilityTest, UnlabelledControlsAndTheListMenuHaveNames)
{
    Window1 &w = *window;
    EXPECT_EQ(nameOf(w.status), QStringLiteral("Update Progress"));
    for (QWidget *busy : {static_cast<QWidget *>(w.searchprogress), static_cast<QWidget *>(w.csvwheel)})
        EXPECT_FALSE(nameOf(busy).isEmpty()) << busy->objectName().toStdString();

    // The list's menu, as it pops up.
    QString menuName = QStringLiteral("<no menu>");
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menuName = nameOf(menu);
            menu->close();
        }
    });
    emit w.PhotoList->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(menuName, QStringLiteral("Photo List"));
}
