/*
 * Builds the main window's toolbar from a table of items and keeps one of them in the middle.
 * Constructor fixes the look and fills the identifier lists; attachTo, which must come after it,
 * turns each identifier into an item with its button, or into a flexible space, and swaps out the
 * window's previous toolbar. Layout changes queue centreItem, which adjusts the first space.
 * Button presses are queued as well and end in calls on the Window1 instance.
 */
#include "app/toolbar.h"

#include "app/symbolicons.h"
#include "app/toolbardownload.h"
#include "export/toolbarcsvexport.h"
#include "mainwindow/window1.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>
#include <functional>

namespace {

// One row per item. The identifier must match the spelling in Constructor's order list: an
// identifier without a row yields no item and is left out of the toolbar.
struct ItemRow {
    const char *identifier;
    const char *label;
    const char *symbol; // the newest system's name (the only one we offer)
    int pointSize;
    std::function<QToolButton *()> makeView;
};

const QList<ItemRow> &itemTable()
{
    static const QList<ItemRow> rows = {
        {"loadfiles", "Load Files", "photo", 30, [] { return new NSToolbarLoadFiles; }},
        {"loadfolders", "Load Folders", "photo.on.rectangle.angled", 26, [] { return new NSToolbarLoadFolders; }},
        {"csvexport", "Export List", "arrow.up.document", 25, [] { return new NSToolbarCSVExport; }},
        {"update", "Update Photo", "arrow.trianglehead.2.clockwise.rotate.90.circle", 28,
         [] { return new NSToolbarUpdate; }},
        {"clearlist", "Clear List", "document", 25, [] { return new NSToolbarClearList; }},
        {"download", "Download Viewer", "dock.arrow.down.rectangle", 30, [] { return new NSToolbarDownload; }},
    };
    return rows;
}

// Icon box of the regular size mode; the symbols' point sizes scale within it.
constexpr int kIconBox = 30;

// The width is at least 52 for every button, while the height differs per item. Both are minimums,
// so a long label can still widen the button.
void sizeView(QToolButton *view, const char *identifier, int height)
{
    view->setObjectName(QString::fromLatin1(identifier));
    view->setMinimumSize(52, height);
}

// Queued: the command and its dialogs run from the event loop, not from
// inside the button, which the next toolbar rebuild may replace.
template <class View>
void bindAction(View *view)
{
    // With the view as receiver, a press still queued when the view is destroyed is dropped and
    // not delivered to a dead button.
    QObject::connect(view, &QToolButton::clicked, view, &View::Event_Action, Qt::QueuedConnection);
}

} // namespace

// ---- NSToolbarItem ----

NSToolbarItem::NSToolbarItem(const QString &itemIdentifier, QObject *parent)
    : QWidgetAction(parent)
    , m_identifier(itemIdentifier)
{
    setObjectName(itemIdentifier);
}

// Like the tool tip and image setters, this stores the value in the action and passes it on to the
// button if there is one. setView copies the stored values, so these setters work before or after
// it.
void NSToolbarItem::setLabel(const QString &label)
{
    setText(label);
    if (m_view)
        m_view->setText(label);
}

void NSToolbarItem::setItemToolTip(const QString &tip)
{
    setToolTip(tip);
    if (m_view)
        m_view->setToolTip(tip);
}

void NSToolbarItem::setImage(const QIcon &image)
{
    setIcon(image);
    if (m_view)
        m_view->setIcon(image);
}

// The accessible name is copied only here, so the label has to be set first. The item owns the
// button through setDefaultWidget and must not be given null.
void NSToolbarItem::setView(QToolButton *view)
{
    m_view = view;
    setDefaultWidget(view);
    view->setAutoRaise(true);
    view->setFocusPolicy(Qt::TabFocus);
    view->setText(text());
    view->setToolTip(toolTip());
    view->setIcon(icon());
    view->setAccessibleName(text());
    view->setEnabled(isEnabled());
}

// ---- NSToolbarMain ----

NSToolbarMain::NSToolbarMain(QWidget *parent)
    : QToolBar(parent)
{
}

QString NSToolbarMain::NSToolbarFlexibleSpaceItemIdentifier()
{
    return QStringLiteral("NSToolbarFlexibleSpaceItem");
}

QString NSToolbarMain::toolbarIdentifier()
{
    return QStringLiteral("my_application_mainToolbar");
}

// To be called once, before attachTo: a second call would append the identifiers again and double
// the items.
void NSToolbarMain::Constructor()
{
    setObjectName(toolbarIdentifier());
    setWindowTitle(QStringLiteral("Toolbar"));
    // Fixed in place: no moving, floating, hiding or customising.
    allowsUserCustomization = false;
    setMovable(false);
    setFloatable(false);
    setAllowedAreas(Qt::TopToolBarArea);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The toggle action would let a menu hide the toolbar, so it is both hidden and disabled.
    toggleViewAction()->setVisible(false);
    toggleViewAction()->setEnabled(false);
    // The button that shows the items a narrow window has no room for.
    if (auto *more = findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More Toolbar Items"));
    // Icon and label, regular size.
    displayMode = 1;
    sizeMode = 1;
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(kIconBox, kIconBox));
    centeredItemIdentifier = QStringLiteral("clearlist");

    // centreItem widens the first space, so the centred item has to come directly after it.
    const QStringList order = {
        QStringLiteral("loadfiles"), QStringLiteral("loadfolders"), QStringLiteral("csvexport"),
        NSToolbarFlexibleSpaceItemIdentifier(), QStringLiteral("clearlist"), QStringLiteral("update"),
        NSToolbarFlexibleSpaceItemIdentifier(), QStringLiteral("download"),
    };
    for (const QString &id : order) {
        AllowEdit << id;
        ItemIdentifiers << id;
    }
}

// Returns null for an identifier without a row, the flexible space included. The toolbar is the
// item's parent and the item owns the view, so deleting the toolbar removes both.
NSToolbarItem *NSToolbarMain::Event_itemForItemIdentifier(const QString &identifier, bool willBeInserted)
{
    Q_UNUSED(willBeInserted)
    for (const ItemRow &row : itemTable()) {
        if (identifier != QLatin1String(row.identifier))
            continue;
        QToolButton *view = row.makeView();
        // Style and icon size are read from the toolbar, which is why Constructor must have run
        // before.
        view->setToolButtonStyle(toolButtonStyle());
        view->setIconSize(iconSize());
        auto *item = new NSToolbarItem(identifier, this);
        const QString text = QString::fromUtf8(row.label);
        item->setLabel(text);
        item->setPaletteLabel(text);
        item->setView(view);
        item->symbolName = QString::fromLatin1(row.symbol);
        // The item is also the context: if it is gone when held theme lookups run, the lambda with
        // its bare pointer is not called.
        symbolicons::apply(item, item->symbolName, row.pointSize, [item](const QIcon &icon) { item->setImage(icon); });
        item->setItemToolTip(text);
        // These are guarded pointers, so entries turn null when a toolbar's items are deleted.
        myItems << QPointer<QObject>(item) << QPointer<QObject>(view);
        return item;
    }
    return nullptr;
}

// Uses the same names and sizes as the items do later, so their icons find the prepared drawings.
// It needs no toolbar, only the application's palette.
void NSToolbarMain::drawSymbolsMeanwhile()
{
    QList<std::pair<QString, int>> symbols;
    for (const ItemRow &row : itemTable())
        symbols.append({QString::fromLatin1(row.symbol), row.pointSize});
    symbolicons::drawMeanwhile(symbols);
}

void NSToolbarMain::attachTo(QMainWindow *window)
{
    for (const QString &id : Event_toolbarDefaultItemIdentifiers()) {
        if (id == NSToolbarFlexibleSpaceItemIdentifier()) {
            auto *space = new QWidget(this);
            space->setObjectName(QStringLiteral("flexiblespace"));
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(space);
            m_spaces << space;
        } else if (NSToolbarItem *it = Event_itemForItemIdentifier(id, true)) {
            addAction(it);
        }
    }
    // The window has one toolbar: this one replaces the one before.
    for (NSToolbarMain *old : window->findChildren<NSToolbarMain *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The toolbar may already be a child of this window and must not remove itself.
        if (old == this)
            continue;
        window->removeToolBar(old);
        old->hide();
        old->deleteLater(); // a press of one of its buttons may still be on the stack
    }
    window->addToolBar(Qt::TopToolBarArea, this);
    setVisible(true);
    // Deferred to a later turn so that the layout has given the widgets their positions and
    // widths; centreItem calculates from these.
    QTimer::singleShot(0, this, &NSToolbarMain::centreItem);
}

QList<NSToolbarItem *> NSToolbarMain::items() const
{
    QList<NSToolbarItem *> out;
    for (QAction *a : actions()) {
        // Flexible spaces are wrapped in plain widget actions, which the cast filters out.
        if (auto *it = qobject_cast<NSToolbarItem *>(a))
            out << it;
    }
    return out;
}

NSToolbarItem *NSToolbarMain::item(const QString &identifier) const
{
    for (NSToolbarItem *it : items()) {
        if (it->ItemIdentifier() == identifier)
            return it;
    }
    return nullptr;
}

void NSToolbarMain::resizeEvent(QResizeEvent *e)
{
    QToolBar::resizeEvent(e);
    QTimer::singleShot(0, this, &NSToolbarMain::centreItem);
}

bool NSToolbarMain::event(QEvent *e)
{
    const bool done = QToolBar::event(e);
    // A changed label or icon can alter button widths without resizing the toolbar, so layout
    // requests trigger centring too.
    if (e->type() == QEvent::LayoutRequest && !m_centring)
        QTimer::singleShot(0, this, &NSToolbarMain::centreItem);
    return done;
}

// The first flexible space takes what puts the centred item in the middle;
// the second takes the rest.
void NSToolbarMain::centreItem()
{
    NSToolbarItem *centred = item(centeredItemIdentifier);
    // A hidden toolbar has no settled geometry to calculate from; showing it in attachTo queues
    // another attempt.
    if (m_spaces.size() < 2 || !centred || !centred->View() || !isVisible())
        return;
    QWidget *first = m_spaces.first();
    QWidget *view = centred->View();
    const int spacing = layout() ? layout()->spacing() : 0;
    // With a toolbar 800 wide, the space at x 250, spacing 4 and a button 60 wide, this is 400 -
    // 250 - 4 - 30 = 116. The button then starts at 370 and its middle is at 400. If the items on
    // the left reach too far, the space shrinks to 0 and the button sits right of the middle.
    const int want = qMax(0, width() / 2 - first->x() - spacing - view->width() / 2);
    // Ends the cycle: fixing the width causes a layout request, which queues this method again,
    // and the second run finds nothing to change.
    if (first->minimumWidth() == want && first->maximumWidth() == want)
        return;
    // Keeps event from queuing another run for requests delivered during these calls; those posted
    // for later are caught by the comparison above.
    m_centring = true;
    first->setFixedWidth(want);
    m_spaces.last()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_centring = false;
}

// ---- Views ----

NSToolbarLoadFiles::NSToolbarLoadFiles(QWidget *parent)
    : QToolButton(parent)
{
    // The name only labels the button for lookups by object name; NSToolbarMain::item searches by
    // the item's own identifier.
    sizeView(this, "loadfiles", 33);
    bindAction(this);
}

void NSToolbarLoadFiles::Event_Action()
{
    // The window is looked up when the queued press is handled, not when the button is made.
    Window1::instance()->loadfiles();
}

NSToolbarLoadFolders::NSToolbarLoadFolders(QWidget *parent)
    : QToolButton(parent)
{
    sizeView(this, "loadfolders", 23);
    bindAction(this);
}

void NSToolbarLoadFolders::Event_Action()
{
    Window1::instance()->Loadfolders();
}

NSToolbarUpdate::NSToolbarUpdate(QWidget *parent)
    : QToolButton(parent)
{
    sizeView(this, "update", 23);
    bindAction(this);
}

void NSToolbarUpdate::Event_Action()
{
    Window1::instance()->Updatelist();
}

NSToolbarClearList::NSToolbarClearList(QWidget *parent)
    : QToolButton(parent)
{
    sizeView(this, "clearlist", 23);
    bindAction(this);
}

void NSToolbarClearList::Event_Action()
{
    // Runs after the click handler has returned, so the command may replace the toolbar, this
    // button included.
    Window1::instance()->clearList();
}
