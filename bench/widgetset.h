// The widget set of a window as plain Qt widgets: written from the program's
// own window (describe), built again by a bare Qt program (build), so that
// the start-up baseline shows what Qt itself costs for the same window. One
// line per widget, parents first:
//   depth <tab> kind <tab> x y w h <tab> shown <tab> font <tab> text [<tab> more]
// Composite widgets (tables, text areas, spin boxes, combo boxes, bars) are
// written as one line; Qt makes their insides itself.
#pragma once
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <vector>

namespace widgetset {

// Backslashes are doubled first; done last, that step would also double the ones just put in for
// tabs and newlines. A real tab becomes backslash and t, while a typed backslash and t becomes two
// backslashes and t, so the two stay apart. Afterwards no raw tab or newline is left in a field,
// and those can separate fields and lines.
inline QString escaped(QString s)
{
    return s.replace('\\', QLatin1String("\\\\")).replace('\t', QLatin1String("\\t")).replace('\n', QLatin1String("\\n"));
}

// Goes left to right in one pass, because chained replacements would take the second half of a
// doubled backslash for the start of a new escape.
inline QString unescaped(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to pair with and is kept as it is. After a
        // backslash, a character other than t or n stands for itself, which is how a doubled one
        // turns back into one.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const QChar c = s[++i];
            out += c == 't' ? QChar('\t') : c == 'n' ? QChar('\n') : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// ---- the program's side ----

inline void line(QTextStream &out, int depth, const char *kind, const QWidget *w, const QString &text,
                 const QStringList &more = {})
{
    // Actions and the "central" marker have no widget: they get the rectangle 0 0 0 0, an empty
    // font and shown = 1, so that each line still has its six fixed fields.
    const QRect g = w ? w->geometry() : QRect();
    // A font is written only where it differs from the application's; an empty field tells make()
    // to leave the font alone.
    const QString font = w && w->font() != QApplication::font() ? w->font().toString() : QString();
    // isHidden() reads the widget's own state; isVisible() would also be false for a widget that
    // is out of sight only because its parent is hidden.
    out << depth << '\t' << kind << '\t' << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height() << '\t'
        << int(!w || !w->isHidden()) << '\t' << escaped(font) << '\t' << escaped(text);
    for (const QString &m : more)
        out << '\t' << escaped(m);
    out << '\n';
}

// Nesting is kept by depth alone: a menu's entries follow its line one level deeper, and
// addActions() ends a menu where the depth falls back.
inline void actions(QTextStream &out, int depth, const QList<QAction *> &list)
{
    for (QAction *a : list) {
        if (a->isSeparator()) {
            line(out, depth, "separator", nullptr, QString());
        } else if (a->menu()) {
            line(out, depth, "menu", nullptr, a->text());
            actions(out, depth + 1, a->menu()->actions());
        } else {
            line(out, depth, "action", nullptr, a->text(),
                 {a->shortcut().toString(), QString::number(int(!a->icon().isNull()))});
        }
    }
}

// The order of the casts matters, since the first match wins: a derived class has to be asked for
// before its base. Tables and text areas are also QAbstractScrollArea, time and date edits are
// QDateTimeEdit and that is a QAbstractSpinBox, and a QLabel is a QFrame. A new kind belongs above
// its base class and needs a matching branch in make().
inline void describe(QTextStream &out, QWidget *w, int depth)
{
    if (auto *bar = qobject_cast<QMenuBar *>(w)) {
        line(out, depth, "menubar", w, QString());
        actions(out, depth + 1, bar->actions());
        return;
    }
    if (auto *bar = qobject_cast<QToolBar *>(w)) {
        // The icon size is written as its width alone, and build() makes a square of it.
        line(out, depth, "toolbar", w, QString(),
             {QString::number(bar->iconSize().width()), QString::number(int(bar->toolButtonStyle()))});
        actions(out, depth + 1, bar->actions());
        return;
    }
    // Only the content widget is followed; the viewport and the scroll bars come with any
    // QScrollArea. An empty area has no deeper line after it, which makeTree() relies on.
    if (auto *area = qobject_cast<QScrollArea *>(w)) {
        line(out, depth, "scrollarea", w, QString());
        if (area->widget())
            describe(out, area->widget(), depth + 1);
        return;
    }
    if (auto *table = qobject_cast<QTableView *>(w)) {
        // The column count comes first, then heading, hidden flag and width for each column. Two
        // columns give seven fields: column 0 in 1 to 3, column 1 in 4 to 6. Rows are not written.
        QStringList more{QString::number(table->model() ? table->model()->columnCount() : 0)};
        for (int c = 0; table->model() && c < table->model()->columnCount(); ++c)
            more << table->model()->headerData(c, Qt::Horizontal).toString()
                 << QString::number(int(table->isColumnHidden(c))) << QString::number(table->columnWidth(c));
        line(out, depth, "table", w, QString(), more);
        return;
    }
    const auto leaf = [&](const char *kind, const QString &text) { line(out, depth, kind, w, text); };
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return leaf("plaintext", e->toPlainText());
    if (auto *e = qobject_cast<QTextEdit *>(w))
        return leaf("textedit", e->toPlainText());
    // Catches the scrolling views not named above; what they show is not recorded.
    if (qobject_cast<QAbstractScrollArea *>(w))
        return leaf("scroll", QString());
    if (qobject_cast<QTimeEdit *>(w))
        return leaf("time", QString());
    if (qobject_cast<QDateEdit *>(w))
        return leaf("date", QString());
    if (qobject_cast<QDateTimeEdit *>(w))
        return leaf("datetime", QString());
    if (qobject_cast<QAbstractSpinBox *>(w))
        return leaf("spin", QString());
    if (auto *c = qobject_cast<QComboBox *>(w))
        return leaf("combo", c->currentText());
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return leaf("line", e->text());
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return leaf("check", b->text());
    if (auto *b = qobject_cast<QRadioButton *>(w))
        return leaf("radio", b->text());
    if (auto *b = qobject_cast<QPushButton *>(w))
        return leaf("push", b->text());
    if (auto *b = qobject_cast<QToolButton *>(w))
        return leaf("toolbutton", b->text());
    if (qobject_cast<QProgressBar *>(w))
        return leaf("progress", QString());
    if (qobject_cast<QSlider *>(w))
        return leaf("slider", QString());
    if (qobject_cast<QStatusBar *>(w))
        return leaf("statusbar", QString());
    if (auto *l = qobject_cast<QLabel *>(w)) {
        // The picture is reduced to its size; a label without one gives 0 and 0, and make() then
        // keeps the text.
        const QPixmap p = l->pixmap();
        line(out, depth, "label", w, l->text(), {QString::number(p.width()), QString::number(p.height())});
        return;
    }
    // Only these last three kinds go on to their children below. A subclass without a branch of
    // its own ends here too, as a plain group, frame or widget.
    if (auto *g = qobject_cast<QGroupBox *>(w))
        line(out, depth, "group", w, g->title());
    else if (qobject_cast<QFrame *>(w))
        line(out, depth, "frame", w, QString());
    else
        line(out, depth, "widget", w, QString());
    // children() also holds layouts, actions and other objects that are not widgets, and dialogs
    // or popup menus that are windows of their own; both are passed over.
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            describe(out, cw, depth + 1);
}

// The main window and what it holds, as the user sees it now.
inline bool describeWindow(QMainWindow &window, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Declared after the file, so it is destroyed first and flushes what it still buffers while
    // the file is open.
    QTextStream out(&f);
    line(out, 0, "mainwindow", &window, window.windowTitle());
    for (QObject *child : window.children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        // The central widget may be of any kind, so a marker line at depth 1 announces it and its
        // own line follows at depth 2. Other children of the window are written only if they are
        // bars.
        if (w == window.centralWidget()) {
            line(out, 1, "central", nullptr, QString());
            describe(out, w, 2);
        } else if (qobject_cast<QMenuBar *>(w) || qobject_cast<QToolBar *>(w) || qobject_cast<QStatusBar *>(w)) {
            describe(out, w, 1);
        }
    }
    return out.status() == QTextStream::Ok;
}

// ---- the bare program's side ----

struct Line {
    int depth = 0;
    QString kind;
    QRect rect;
    bool shown = true;
    QString font, text;
    // Extra fields whose meaning depends on the kind: a table's columns, a label's picture size, a
    // toolbar's icon side and button style, an action's shortcut and icon flag.
    QStringList more;
};

// A file that cannot be opened gives an empty list, which build() answers with false.
inline std::vector<Line> read(const QString &file)
{
    std::vector<Line> lines;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split('\t');
        // split() keeps empty fields, so a separator with neither font nor text still counts six;
        // anything shorter is not a widget line.
        if (parts.size() < 6)
            continue;
        Line l;
        l.depth = parts[0].toInt();
        l.kind = parts[1];
        const QStringList g = parts[2].split(' ');
        if (g.size() == 4)
            l.rect = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
        l.shown = parts[3] == QLatin1String("1");
        l.font = unescaped(parts[4]);
        l.text = unescaped(parts[5]);
        // Fields are unescaped only after the split, when a tab inside a text can no longer be
        // taken for a separator.
        for (qsizetype i = 6; i < parts.size(); ++i)
            l.more << unescaped(parts[i]);
        lines.push_back(l);
    }
    return lines;
}

inline QIcon plainIcon(int side)
{
    QPixmap p(side, side);
    // A new pixmap's pixels are undefined until filled.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setBrush(QColor(90, 90, 90));
    painter.drawEllipse(2, 2, side - 4, side - 4);
    return QIcon(p);
}

// Makes the one widget of a line, without its children. Extras are read with value(), which gives
// an empty string, and so 0, for a missing field. An unknown kind becomes a plain QWidget.
inline QWidget *make(const Line &l, QWidget *parent)
{
    const QString &k = l.kind;
    QWidget *w = nullptr;
    if (k == QLatin1String("table")) {
        auto *t = new QTableWidget(parent);
        const int columns = l.more.value(0).toInt();
        // The columns must exist before the labels are set, as only existing columns take one.
        t->setColumnCount(columns);
        QStringList heads;
        for (int c = 0; c < columns; ++c)
            heads << l.more.value(1 + 3 * c);
        t->setHorizontalHeaderLabels(heads);
        for (int c = 0; c < columns; ++c) {
            t->setColumnHidden(c, l.more.value(2 + 3 * c) == QLatin1String("1"));
            t->setColumnWidth(c, l.more.value(3 + 3 * c).toInt());
        }
        w = t;
    } else if (k == QLatin1String("plaintext")) {
        w = new QPlainTextEdit(l.text, parent);
    } else if (k == QLatin1String("textedit")) {
        w = new QTextEdit(l.text, parent);
    } else if (k == QLatin1String("scroll")) {
        w = new QAbstractScrollArea(parent);
    } else if (k == QLatin1String("time")) {
        w = new QTimeEdit(parent);
    } else if (k == QLatin1String("date")) {
        w = new QDateEdit(parent);
    } else if (k == QLatin1String("datetime")) {
        w = new QDateTimeEdit(parent);
    } else if (k == QLatin1String("spin")) {
        w = new QSpinBox(parent);
    } else if (k == QLatin1String("combo")) {
        auto *c = new QComboBox(parent);
        c->addItem(l.text);
        w = c;
    } else if (k == QLatin1String("line")) {
        w = new QLineEdit(l.text, parent);
    } else if (k == QLatin1String("check")) {
        w = new QCheckBox(l.text, parent);
    } else if (k == QLatin1String("radio")) {
        w = new QRadioButton(l.text, parent);
    } else if (k == QLatin1String("push")) {
        w = new QPushButton(l.text, parent);
    } else if (k == QLatin1String("toolbutton")) {
        auto *b = new QToolButton(parent);
        b->setText(l.text);
        w = b;
    } else if (k == QLatin1String("progress")) {
        w = new QProgressBar(parent);
    } else if (k == QLatin1String("slider")) {
        w = new QSlider(parent);
    } else if (k == QLatin1String("label")) {
        auto *label = new QLabel(l.text, parent);
        const QSize p(l.more.value(0).toInt(), l.more.value(1).toInt());
        // setPixmap() replaces the label's text, so it is called only when a picture size was
        // recorded.
        if (!p.isEmpty()) {
            QPixmap pix(p);
            pix.fill(QColor(200, 200, 200));
            label->setPixmap(pix);
        }
        w = label;
    } else if (k == QLatin1String("group")) {
        w = new QGroupBox(l.text, parent);
    } else if (k == QLatin1String("frame")) {
        w = new QFrame(parent);
    } else if (k == QLatin1String("scrollarea")) {
        w = new QScrollArea(parent);
    } else {
        w = new QWidget(parent);
    }
    if (!l.font.isEmpty()) {
        QFont f;
        if (f.fromString(l.font))
            w->setFont(f);
    }
    // The recorded rectangle is set directly, as no layouts are rebuilt. Children appear together
    // with their parent unless hidden explicitly, so only the hidden ones need a call.
    w->setGeometry(l.rect);
    if (!l.shown)
        w->hide();
    return w;
}

// The index is shared by reference through the whole build: each call moves it past the lines it
// used and stops at the first line of another depth. With a menu at depth 2 and its entries at 3,
// the inner call returns at the next depth 2 line and the outer loop goes on there.
inline void addActions(const std::vector<Line> &lines, size_t &i, int depth, QWidget *to, int iconSide)
{
    while (i < lines.size() && lines[i].depth == depth) {
        const Line &l = lines[i++];
        if (l.kind == QLatin1String("separator")) {
            auto *a = new QAction(to);
            a->setSeparator(true);
            to->addAction(a);
        } else if (l.kind == QLatin1String("menu")) {
            auto *menu = new QMenu(l.text, to);
            to->addAction(menu->menuAction());
            addActions(lines, i, depth + 1, menu, iconSide);
        } else {
            auto *a = new QAction(l.text, to);
            a->setShortcut(QKeySequence(l.more.value(0)));
            if (l.more.value(1) == QLatin1String("1"))
                a->setIcon(plainIcon(iconSide));
            to->addAction(a);
        }
    }
}

// Declared ahead because buildChildren() and makeTree() call each other.
inline QWidget *makeTree(const std::vector<Line> &lines, size_t &i, QWidget *parent);

// Builds the children at `depth` under `parent`, from lines[i] on.
inline void buildChildren(const std::vector<Line> &lines, size_t &i, int depth, QWidget *parent)
{
    while (i < lines.size() && lines[i].depth == depth)
        makeTree(lines, i, parent);
}

// Builds lines[i] and what it holds; a scroll area's one child is its content.
inline QWidget *makeTree(const std::vector<Line> &lines, size_t &i, QWidget *parent)
{
    const Line &l = lines[i++];
    QWidget *w = make(l, parent);
    if (auto *area = qobject_cast<QScrollArea *>(w)) {
        // The depth check keeps an empty scroll area from swallowing its next sibling as content.
        // The content is made without a parent, since setWidget() takes it over.
        if (i < lines.size() && lines[i].depth == l.depth + 1)
            area->setWidget(makeTree(lines, i, nullptr));
    } else {
        buildChildren(lines, i, l.depth + 1, w);
    }
    return w;
}

// The bare window for a description; false when it holds none.
inline bool build(QMainWindow &window, const QString &file)
{
    const std::vector<Line> lines = read(file);
    if (lines.empty() || lines[0].kind != QLatin1String("mainwindow"))
        return false;
    window.setWindowTitle(lines[0].text);
    // Only the size is taken over, not the position.
    window.resize(lines[0].rect.size());
    size_t i = 1;
    // Each branch uses up the deeper lines that belong to it, so the loop is back at depth 1 each
    // time; a line of another kind is stepped over.
    while (i < lines.size()) {
        const Line &l = lines[i++];
        if (l.kind == QLatin1String("menubar")) {
            auto *bar = new QMenuBar(&window);
            // Bars stand at depth 1, so their entries start at depth 2. A menu bar has no recorded
            // icon size and gets 16.
            addActions(lines, i, 2, bar, 16);
            window.setMenuBar(bar);
        } else if (l.kind == QLatin1String("toolbar")) {
            auto *bar = new QToolBar(&window);
            const int side = l.more.value(0).toInt();
            bar->setIconSize(QSize(side, side));
            bar->setToolButtonStyle(Qt::ToolButtonStyle(l.more.value(1).toInt()));
            addActions(lines, i, 2, bar, side);
            window.addToolBar(bar);
        } else if (l.kind == QLatin1String("statusbar")) {
            window.setStatusBar(new QStatusBar(&window));
        } else if (l.kind == QLatin1String("central") && i < lines.size()) {
            window.setCentralWidget(makeTree(lines, i, nullptr));
        }
    }
    return true;
}

} // namespace widgetset
