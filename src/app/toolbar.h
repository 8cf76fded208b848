#pragma once
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

class QMainWindow;

// One item of the main toolbar: its identifier, its texts and image, and the
// button that shows them.
class NSToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    NSToolbarItem(const QString &itemIdentifier, QObject *parent = nullptr);

    QString ItemIdentifier() const { return m_identifier; }

    void setLabel(const QString &label);
    QString Label() const { return text(); }
    void setPaletteLabel(const QString &label) { m_paletteLabel = label; }
    QString PaletteLabel() const { return m_paletteLabel; }
    void setItemToolTip(const QString &tip);
    void setImage(const QIcon &image);
    // The symbol the image shows (for people and tests reading the item).
    QString symbolName;

    // The button; the item takes it over.
    void setView(QToolButton *view);
    QToolButton *View() const { return m_view; }

private:
    QString m_identifier;
    QString m_paletteLabel;
    QPointer<QToolButton> m_view;
};

// The main window's toolbar: six items with icon and label, two flexible
// spaces, "Clear List" centred. Not movable, not customisable. The window
// makes a new one on opening and on every activation.
class NSToolbarMain : public QToolBar {
    Q_OBJECT
public:
    explicit NSToolbarMain(QWidget *parent = nullptr);

    // The system-provided flexible space in the identifier lists.
    static QString NSToolbarFlexibleSpaceItemIdentifier();
    static QString toolbarIdentifier(); // "my_application_mainToolbar"

    // Fixes the appearance and fills the identifier lists.
    void Constructor();

    // Has the items' drawn symbols made on a worker while the window is built.
    static void drawSymbolsMeanwhile();

    // A new item (with a new view) for one of the six identifiers; null for
    // any other.
    NSToolbarItem *Event_itemForItemIdentifier(const QString &identifier, bool willBeInserted);
    const QStringList &Event_toolbarAllowedItemIdentifiers() const { return AllowEdit; }
    const QStringList &Event_toolbarDefaultItemIdentifiers() const { return ItemIdentifiers; }

    // Puts the items of the default list in place and shows the toolbar at
    // the top of the window, replacing any toolbar the window had.
    void attachTo(QMainWindow *window);

    // The items in toolbar order, spaces left out.
    QList<NSToolbarItem *> items() const;
    NSToolbarItem *item(const QString &identifier) const;

    bool allowsUserCustomization = false;
    int displayMode = 0;
    int sizeMode = 0;
    QString centeredItemIdentifier;

    QStringList AllowEdit;
    QStringList ItemIdentifiers;
    // Every item and view made, in creation order (an item, then its view).
    QList<QPointer<QObject>> myItems;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void centreItem();

    QList<QWidget *> m_spaces;
    bool m_centring = false;
};

// The views of the items whose commands are the photo list's and the batch's.
// Each is a toolbar button of its item's size, named by the item identifier.
class NSToolbarLoadFiles : public QToolButton {
    Q_OBJECT
public:
    explicit NSToolbarLoadFiles(QWidget *parent = nullptr);
    void Event_Action();
};

class NSToolbarLoadFolders : public QToolButton {
    Q_OBJECT
public:
    explicit NSToolbarLoadFolders(QWidget *parent = nullptr);
    void Event_Action();
};

class NSToolbarUpdate : public QToolButton {
    Q_OBJECT
public:
    explicit NSToolbarUpdate(QWidget *parent = nullptr);
    void Event_Action();
};

class NSToolbarClearList : public QToolButton {
    Q_OBJECT
public:
    explicit NSToolbarClearList(QWidget *parent = nullptr);
    void Event_Action();
};
