#include "app/apptestutil.h"
#include "app/mashelper.h"
#include "app/toolbar.h"
#include "app/toolbardownload.h"
#include "export/toolbarcsvexport.h"
#include "mainwindow/window1fixture.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QWidgetAction>

namespace {

// The identifier finds the item and must also be its view's object name. The label must match the
// item's label, palette label and tooltip and the view's text. The height is the view's minimum
// height, beside a width of 52 shared by all items.
struct ItemExpectation {
    const char *identifier;
    const char *label;
    int height;
};

const ItemExpectation kItems[] = {
    {"loadfiles", "Load Files", 33},   {"loadfolders", "Load Folders", 23}, {"csvexport", "Export List", 23},
    {"clearlist", "Clear List", 23},   {"update", "Update Photo", 23},      {"download", "Download Viewer", 23},
};

// The toolbar's entries in order: item identifiers, and "flex" for a flexible space.
QStringList entries(const NSToolbarMain *bar)
{
    QStringList out;
    for (QAction *a : bar->actions()) {
        // The cast comes first, so an item answers by its identifier and a plain action is judged
        // by its widget. Anything else becomes "?", which keeps its position in the list and so
        // makes the comparison fail at the right place.
        if (auto *item = qobject_cast<NSToolbarItem *>(a))
            out << item->ItemIdentifier();
        else if (QWidget *w = bar->widgetForAction(a); w && w->objectName() == QLatin1String("flexiblespace"))
            out << QStringLiteral("flex");
        else
            out << QStringLiteral("?");
    }
    return out;
}

} // namespace

class ToolbarTest : public Window1Test {};

TEST_F(ToolbarTest, OpeningAttachesTheToolbarWithItsItemsInOrder)
{
    Window1 &w = openWindow();
    ASSERT_NE(w.maintoolbar, nullptr);
    NSToolbarMain *bar = w.maintoolbar;
    EXPECT_EQ(bar->objectName(), QStringLiteral("my_application_mainToolbar"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(entries(bar), (QStringList{"loadfiles", "loadfolders", "csvexport", "flex", "clearlist", "update",
                                         "flex", "download"}));
    // These are the same eight positions as above, but here a space is named by the class's own
    // constant, where entries() writes "flex".
    const QStringList ids = {"loadfiles", "loadfolders", "csvexport", NSToolbarMain::NSToolbarFlexibleSpaceItemIdentifier(),
                             "clearlist", "update", NSToolbarMain::NSToolbarFlexibleSpaceItemIdentifier(), "download"};
    EXPECT_EQ(bar->Event_toolbarDefaultItemIdentifiers(), ids);
    EXPECT_EQ(bar->Event_toolbarAllowedItemIdentifiers(), ids);
    EXPECT_EQ(bar->centeredItemIdentifier, QStringLiteral("clearlist"));

    for (const ItemExpectation &e : kItems) {
        SCOPED_TRACE(e.identifier);
        NSToolbarItem *item = bar->item(QString::fromLatin1(e.identifier));
        // A missing item has to end the test, because the checks below dereference it.
        ASSERT_NE(item, nullptr);
        const QString label = QString::fromLatin1(e.label);
        EXPECT_EQ(item->Label(), label);
        EXPECT_EQ(item->PaletteLabel(), label);
        EXPECT_EQ(item->toolTip(), label);
        EXPECT_TRUE(item->isEnabled());
        EXPECT_FALSE(item->icon().isNull());
        QToolButton *view = item->View();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->objectName(), QString::fromLatin1(e.identifier));
        EXPECT_EQ(view->text(), label);
        EXPECT_EQ(view->toolTip(), label);
        EXPECT_EQ(view->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(view->icon().isNull());
        // An icon that is not null can still yield an empty pixmap, so one is actually asked for.
        EXPECT_FALSE(view->icon().pixmap(30).isNull());
        EXPECT_EQ(view->minimumSize(), QSize(52, e.height));
        EXPECT_TRUE(view->isVisible());
    }
    // qobject_cast gives null for an object of another class, so these lines pin down the class of
    // each view.
    EXPECT_NE(qobject_cast<NSToolbarLoadFiles *>(bar->item("loadfiles")->View()), nullptr);
    EXPECT_NE(qobject_cast<NSToolbarLoadFolders *>(bar->item("loadfolders")->View()), nullptr);
    EXPECT_NE(qobject_cast<NSToolbarCSVExport *>(bar->item("csvexport")->View()), nullptr);
    EXPECT_NE(qobject_cast<NSToolbarClearList *>(bar->item("clearlist")->View()), nullptr);
    EXPECT_NE(qobject_cast<NSToolbarUpdate *>(bar->item("update")->View()), nullptr);
    EXPECT_NE(qobject_cast<NSToolbarDownload *>(bar->item("download")->View()), nullptr);
    // The newest system's symbols.
    EXPECT_EQ(bar->item("csvexport")->symbolName, QStringLiteral("arrow.up.document"));
    EXPECT_EQ(bar->item("update")->symbolName, QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90.circle"));
    EXPECT_EQ(bar->item("clearlist")->symbolName, QStringLiteral("document"));
    EXPECT_EQ(bar->item("download")->symbolName, QStringLiteral("dock.arrow.down.rectangle"));
}

TEST_F(ToolbarTest, CannotBeMovedHiddenOrCustomised)
{
    Window1 &w = openWindow();
    NSToolbarMain *bar = w.maintoolbar;
    EXPECT_FALSE(bar->allowsUserCustomization);
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_FALSE(bar->toggleViewAction()->isVisible());
    // PreventContextMenu keeps a right click at the toolbar itself; NoContextMenu would hand it on
    // to the window, which could then show its own menu.
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(bar->displayMode, 1);
    EXPECT_EQ(bar->sizeMode, 1);
    // The window's own toolbar menu offers nothing to switch off.
    std::unique_ptr<QMenu> menu(w.createPopupMenu());
    // createPopupMenu() may return null when the window has nothing to list, and that is as good
    // as a menu with hidden entries.
    if (menu) {
        for (QAction *a : menu->actions())
            EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
    }
}

// The button that shows the items a narrow window has no room for is read
// by what it does.
TEST_F(ToolbarTest, TheExtensionButtonHasAName)
{
    Window1 &w = openWindow();
    auto *more = w.maintoolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(more);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("More Toolbar Items"));
}

TEST_F(ToolbarTest, EveryRequestMakesANewItemAndView)
{
    NSToolbarMain bar;
    bar.Constructor();
    NSToolbarItem *a = bar.Event_itemForItemIdentifier("update", false);
    NSToolbarItem *b = bar.Event_itemForItemIdentifier("update", true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->View(), b->View());
    // Each request appends two entries, the item and then its view, so two requests give 2 x 2 =
    // 4.
    ASSERT_EQ(bar.myItems.size(), 4);
    EXPECT_EQ(bar.myItems[0].data(), a);
    EXPECT_EQ(bar.myItems[1].data(), a->View());
    EXPECT_EQ(bar.myItems[2].data(), b);
    EXPECT_EQ(bar.myItems[3].data(), b->View());
    // The lookup is exact, so "Update" with a capital finds nothing, and neither do names for the
    // space. A request that fails must leave myItems at four entries.
    for (const char *other : {"", "Update", "flexiblespace", "NSToolbarFlexibleSpaceItem", "print"})
        EXPECT_EQ(bar.Event_itemForItemIdentifier(QString::fromLatin1(other), true), nullptr) << other;
    EXPECT_EQ(bar.myItems.size(), 4);
}

TEST_F(ToolbarTest, ActivationReplacesTheToolbarWithAFreshOne)
{
    Window1 &w = openWindow();
    // A QPointer turns null when its object is destroyed, which is how the test later sees that
    // the old toolbar is gone.
    QPointer<NSToolbarMain> first = w.maintoolbar;
    // Two items are switched off so that the check after activation can tell a fresh toolbar from
    // one that carries the old state over.
    w.toggletoolbar("csvexport", false);
    w.toggletoolbar("download", false);
    EXPECT_FALSE(first->item("csvexport")->isEnabled());
    EXPECT_FALSE(first->item("csvexport")->View()->isEnabled());

    w.Event_Activated();
    ASSERT_NE(w.maintoolbar, nullptr);
    EXPECT_NE(w.maintoolbar, first.data());
    for (NSToolbarItem *item : w.maintoolbar->items())
        EXPECT_TRUE(item->isEnabled()) << item->ItemIdentifier().toStdString();
    EXPECT_EQ(w.maintoolbar->items().size(), 6);
    // An object released with deleteLater() dies when this event is delivered; sending it here
    // avoids depending on a return to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(w.findChildren<NSToolbarMain *>().size(), 1);

    // Two activations without a deletion in between must still leave a single toolbar, with six
    // items and two spaces, eight entries in all.
    w.Event_Activated();
    w.Event_Activated();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.findChildren<NSToolbarMain *>().size(), 1);
    EXPECT_EQ(entries(w.maintoolbar).size(), 8);
}

TEST_F(ToolbarTest, ToggletoolbarChangesOnlyTheNamedItem)
{
    Window1 &w = openWindow();
    w.toggletoolbar("update", false);
    // The comparison covers both sides at once: false is expected for "update" and true for the
    // other items.
    for (NSToolbarItem *item : w.maintoolbar->items())
        EXPECT_EQ(item->isEnabled(), item->ItemIdentifier() != QLatin1String("update"))
            << item->ItemIdentifier().toStdString();
    EXPECT_FALSE(w.maintoolbar->item("update")->View()->isEnabled());
    w.toggletoolbar("nothing", false); // no match: nothing changes
    w.toggletoolbar("update", true);
    for (NSToolbarItem *item : w.maintoolbar->items())
        EXPECT_TRUE(item->isEnabled()) << item->ItemIdentifier().toStdString();
}

// The identifier is compared without regard to case, and every item that
// carries it is switched, not only the first.
TEST_F(ToolbarTest, ToggletoolbarSetsEveryItemWhoseIdentifierMatchesInAnyCase)
{
    Window1 &w = openWindow();
    NSToolbarMain *bar = w.maintoolbar;
    auto *twin = new NSToolbarItem(QStringLiteral("update"), bar);
    twin->setView(new QToolButton);
    bar->addAction(twin);
    QList<NSToolbarItem *> items = bar->items();
    ASSERT_EQ(items.size(), 7);

    struct Case {
        const char *identifier;
        QStringList switched; // identifiers of the items turned off, twins included
    };
    const Case cases[] = {
        {"update", {"update", "update"}},
        {"UPDATE", {"update", "update"}},
        {"uPdAtE", {"update", "update"}},
        {"CsvExport", {"csvexport"}},
        {"update ", {}},
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        for (NSToolbarItem *item : items)
            item->setEnabled(true);
        w.toggletoolbar(QString::fromLatin1(c.identifier), false);
        QStringList off;
        for (NSToolbarItem *item : items) {
            if (!item->isEnabled())
                off << item->ItemIdentifier();
            EXPECT_EQ(item->View()->isEnabled(), item->isEnabled()) << item->ItemIdentifier().toStdString();
        }
        EXPECT_EQ(off, c.switched);
    }
}

TEST_F(ToolbarTest, ClearListStandsInTheMiddle)
{
    Window1 &w = openWindow();
    // Two widths are tried, since a fixed position could pass for centred at one of them.
    for (int width : {1204, 1500}) {
        setContentHeight(w, Window1::kHeight, width);
        QWidget *clear = w.maintoolbar->item("clearlist")->View();
        // The layout may settle only after some events, so the position is polled for up to two
        // seconds. For a bar 1204 wide the half is 602, and centres from 599 to 605 pass.
        ASSERT_TRUE(waitFor(
            [&] { return std::abs(clear->geometry().center().x() - w.maintoolbar->width() / 2) <= 3; }, 2000))
            << "width " << width << ": centre " << clear->geometry().center().x() << " of "
            << w.maintoolbar->width();
        // The items on the right still come after it, the download item last.
        EXPECT_GT(w.maintoolbar->item("update")->View()->x(), clear->x());
        EXPECT_GT(w.maintoolbar->item("download")->View()->x(), w.maintoolbar->item("update")->View()->x());
    }
}

TEST_F(ToolbarTest, EachItemRunsItsCommand)
{
    Window1 &w = openWindow();
    // The item is looked up on each press, so no pointer into a replaced toolbar is kept.
    auto press = [&](const char *id) {
        w.maintoolbar->item(QString::fromLatin1(id))->View()->click();
        QCoreApplication::processEvents();
    };
    // Recorded calls pile up over the test, which is why the second expectation still holds the
    // first dialog.
    auto kinds = [&] {
        QStringList k;
        for (const auto &c : services.dialogs->calls)
            k << c.kind;
        return k;
    };

    press("loadfiles");
    EXPECT_EQ(kinds(), QStringList{"openFiles"});
    press("loadfolders");
    EXPECT_EQ(kinds(), (QStringList{"openFiles", "selectFolder"}));
    press("csvexport"); // empty list
    EXPECT_EQ(services.dialogs->messages(), QStringList{"There is no photos on the list to process"});
    press("download");
    ASSERT_EQ(services.urls->opened.size(), 1);
    EXPECT_EQ(services.urls->opened.first(), MASHelper::viewerPageUrl());

    press("update"); // nothing selected
    EXPECT_EQ(services.dialogs->messages().last(), "There is No Photos Selected to be updated");

    // The rows are added last because the messages for csvexport and update above depend on an
    // empty list with nothing selected.
    w.addphotorow(dir.file("a.jpg"), "a.jpg");
    w.addphotorow(dir.file("b.jpg"), "b.jpg");
    press("clearlist");
    EXPECT_EQ(w.PhotoList->rowCount(), 0);
}
