/*
 * Provides the desktop versions of the program's dialogs, link opener and clock, and holds the set
 * in use. Callers reach them through services(), which returns one shared, changeable struct;
 * installServices() replaces its members. The open and save dialogs get their filter text from
 * dialogFilterText(), and saving goes through SaveDialog, which settles the extension before Qt's
 * own acceptance runs. The message boxes and file dialogs block their caller until the user has
 * answered.
 */
#include "platform/services/services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace tavelin {

namespace {

// A save dialog whose chosen name ends in one of its types' extensions: a
// name typed without one gets the first, before the dialog asks whether to
// replace a file of that name.
class SaveDialog final : public QFileDialog {
public:
    SaveDialog(QWidget *parent, const QString &title, const QList<FileFilter> &filters)
        : QFileDialog(parent, title)
    {
        setAcceptMode(AcceptSave);
        setFileMode(AnyFile);
        setNameFilter(dialogFilterText(filters));
        for (const FileFilter &f : filters)
            m_extensions += f.extensions;
        // Only the first extension serves as the default, and without its dot: ".png" becomes
        // "png".
        if (!m_extensions.isEmpty())
            setDefaultSuffix(m_extensions.first().mid(1));
    }

    // Letter case does not matter, so "Photo.PNG" stays. An ending that is not listed counts as
    // part of the name: with ".png" listed, "trip.v2" becomes "trip.v2.png". An empty path stays
    // empty.
    QString withExtension(const QString &path) const
    {
        if (path.isEmpty() || m_extensions.isEmpty())
            return path;
        for (const QString &e : m_extensions)
            if (path.endsWith(e, Qt::CaseInsensitive))
                return path;
        return path + m_extensions.first();
    }

    void accept() override
    {
        // Qt adds its default suffix only to a name without any dot.
        const QStringList files = selectedFiles();
        // A folder's name gets no extension, so the base class still sees it as a folder.
        if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            const QString named = withExtension(files.first());
            if (named != files.first())
                selectFile(named);
        }
        QFileDialog::accept();
    }

private:
    QStringList m_extensions;
};

// The box's picture, named as what it stands for.
void nameIcon(QMessageBox &box, const QString &name)
{
    // Found by the object name Qt gives this label internally; without a label of that name the
    // picture just stays unnamed.
    if (auto *icon = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
        icon->setAccessibleName(name);
}

class DesktopDialogs final : public Dialogs {
public:
    void message(QWidget *parent, const QString &text) override
    {
        QMessageBox box(parent);
        // Left to itself Qt guesses the format, and a text containing something like a tag could
        // be shown as rich text.
        box.setTextFormat(Qt::PlainText);
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(QStringLiteral("Tavelin"));
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
    void messageWithDetails(QWidget *parent, const QString &text, const QString &details) override
    {
        QMessageBox box(parent);
        box.setTextFormat(Qt::PlainText);
        box.setIcon(QMessageBox::Warning);
        nameIcon(box, QStringLiteral("Warning"));
        box.setWindowTitle(QStringLiteral("Tavelin"));
        box.setText(text);
        box.setDetailedText(details); // plain text, scrolled inside the box
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
    bool question(QWidget *parent, const QString &text, const QString &title, const QString &explanation) override
    {
        QMessageBox box(parent);
        box.setTextFormat(Qt::PlainText);
        box.setIcon(QMessageBox::Question);
        nameIcon(box, QStringLiteral("Question"));
        box.setWindowTitle(title.isEmpty() ? QStringLiteral("Tavelin") : title);
        box.setText(text);
        if (!explanation.isEmpty())
            box.setInformativeText(explanation);
        QPushButton *yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
        QPushButton *no = box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
        // Enter takes Yes, while Escape and closing the window count as No.
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // The buttons are the box's own and not standard ones, so the answer is read from the
        // button clicked and not from exec()'s result.
        return box.clickedButton() == yes;
    }
    QStringList openFiles(QWidget *parent, const QString &title, const QString &initialDir,
                          const QList<FileFilter> &filters) override
    {
        return QFileDialog::getOpenFileNames(parent, title, initialDir,
                                             dialogFilterText(filters, QStringLiteral("All Photos")));
    }
    QString selectFolder(QWidget *parent, const QString &title, const QString &initialDir) override
    {
        return QFileDialog::getExistingDirectory(parent, title, initialDir);
    }
    QString saveFile(QWidget *parent, const QString &title, const QString &initialDir, const QString &suggestedName,
                     const QList<FileFilter> &filters) override
    {
        SaveDialog dialog(parent, title, filters);
        if (!initialDir.isEmpty())
            dialog.setDirectory(initialDir);
        dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        // Applied once more to what the dialog hands back: a name that accept() has already
        // completed passes unchanged, and an empty list gives an empty path.
        return dialog.withExtension(dialog.selectedFiles().value(0));
    }
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

// With the combined name "All Photos", a JPEG filter for ".jpg" and a PNG filter for ".png" give
// "All Photos (*.jpg *.JPG *.png *.PNG);;JPEG (*.jpg *.JPG);;PNG (*.png *.PNG)".
QString dialogFilterText(const QList<FileFilter> &filters, const QString &combinedName)
{
    // Both letter cases: a desktop's own dialog may match names case-sensitively.
    const auto globs = [](const QStringList &extensions) {
        // A pattern is listed once, even if two filters share the extension or its two letter
        // cases are equal, as for ".001".
        QStringList out;
        for (const QString &e : extensions)
            for (const QString &g : {QLatin1Char('*') + e.toLower(), QLatin1Char('*') + e.toUpper()})
                if (!out.contains(g))
                    out << g;
        return out;
    };
    QStringList parts;
    // With a single filter the combined entry would repeat it, so it is left out.
    if (!combinedName.isEmpty() && filters.size() > 1) {
        QStringList all;
        for (const FileFilter &f : filters)
            all += f.extensions;
        // Both values go into one arg() call, so a "%2" inside a name is not taken for a
        // placeholder.
        parts << QStringLiteral("%1 (%2)").arg(combinedName, globs(all).join(QLatin1Char(' ')));
    }
    for (const FileFilter &f : filters)
        parts << QStringLiteral("%1 (%2)").arg(f.name, globs(f.extensions).join(QLatin1Char(' ')));
    return parts.join(QStringLiteral(";;"));
}

std::shared_ptr<Dialogs> desktopDialogs()
{
    // Made at the first call and shared by later ones, so falling back to the desktop version
    // gives the same object each time.
    static auto d = std::make_shared<DesktopDialogs>();
    return d;
}

std::shared_ptr<UrlOpener> desktopUrlOpener()
{
    static auto u = std::make_shared<DesktopUrlOpener>();
    return u;
}

std::shared_ptr<Clock> systemClock()
{
    static auto c = std::make_shared<SystemClock>();
    return c;
}

Services &services()
{
    // The values follow the member order of Services. The reference stays valid, and a caller that
    // keeps it sees later installs.
    static Services s{desktopDialogs(), desktopUrlOpener(), systemClock()};
    return s;
}

// A null member brings back the desktop version, not the one installed before: after installing
// only test dialogs, installing only a test clock makes the dialogs the desktop's again. The
// members are assigned without a lock, so no other thread may be using them meanwhile.
void installServices(Services s)
{
    Services &cur = services();
    cur.dialogs = s.dialogs ? s.dialogs : desktopDialogs();
    cur.urls = s.urls ? s.urls : desktopUrlOpener();
    cur.clock = s.clock ? s.clock : systemClock();
}

} // namespace tavelin
