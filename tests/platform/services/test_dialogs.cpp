#include "engine/batch.h"
#include "platform/services/services.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "support/filedialogs.h"
#include "support/tempdir.h"

using namespace tavelin;

// The message after a batch: the box fits the screen whatever the names and
// however long the account behind "Show Details".
TEST(DesktopDialogs, MessageWithDetailsFitsTheScreen)
{
    // The report of a batch whose photos have 250-byte names.
    BatchOutcome o;
    for (int i = 0; i < 2000; ++i)
        o.notWritten << PhotoFailure{QStringLiteral("/photos/%1").arg(i, 246, 10, QLatin1Char('n')) + ".jpg",
                                     "the file cannot be changed (read-only, locked, or the disk is full)",
                                     "Error opening file for update"};
    QSize shown, detailsShown;
    QString detailsButton;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole) {
                detailsButton = b->text();
                b->click(); // opens the details
            }
        QApplication::processEvents();
        shown = box->frameGeometry().size();
        if (auto *text = box->findChild<QTextEdit *>())
            detailsShown = text->size();
        box->accept();
    });
    desktopDialogs()->messageWithDetails(nullptr, reporttext(o), reportdetails(o));

    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    EXPECT_TRUE(detailsButton.startsWith("Show Details")) << detailsButton.toStdString();
    EXPECT_LE(shown.width(), screen.width());
    EXPECT_LE(shown.height(), screen.height());
    EXPECT_GT(detailsShown.height(), 0);
}

namespace {

// Whether a filter ("Name (*.a *.b)") takes the file name when its patterns
// are matched with letter case, as some desktops' own dialogs do.
bool filterTakes(const QString &filter, const QString &name)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const QString patterns = filter.mid(open + 1).chopped(1);
    for (const QString &glob : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob)).match(name).hasMatch())
            return true;
    return false;
}

} // namespace

// The open dialog lets the user pick photos of different types at once, in
// either letter case; then it offers each type on its own.
TEST(DesktopDialogs, OpenDialogOffersAllPhotosFirstInBothCases)
{
    const QList<FileFilter> filters = {
        {QStringLiteral("JPEG"), {QStringLiteral(".jpg"), QStringLiteral(".jpe"), QStringLiteral(".jpeg")}},
        {QStringLiteral("PNG"), {QStringLiteral(".png")}},
        {QStringLiteral("Canon CR2"), {QStringLiteral(".cr2")}},
    };
    const QStringList offered = filtersOffered(
        [&] { desktopDialogs()->openFiles(nullptr, QStringLiteral("Add Photos to List"), QDir::tempPath(), filters); });

    ASSERT_EQ(offered.size(), 4) << offered.join(" ;; ").toStdString();
    EXPECT_TRUE(offered[0].startsWith(QLatin1String("All Photos (")));
    for (const char *name : {"C.JPG", "a.jpg", "b.jpeg", "D.PNG", "e.png", "F.CR2", "g.cr2"})
        EXPECT_TRUE(filterTakes(offered[0], QString::fromLatin1(name))) << name;
    EXPECT_FALSE(filterTakes(offered[0], QStringLiteral("h.gif")));
    EXPECT_TRUE(offered[1].startsWith(QLatin1String("JPEG (")));
    EXPECT_TRUE(filterTakes(offered[1], QStringLiteral("C.JPG")));
    EXPECT_FALSE(filterTakes(offered[1], QStringLiteral("e.png")));
    EXPECT_TRUE(filterTakes(offered[2], QStringLiteral("D.PNG")));
    EXPECT_TRUE(filterTakes(offered[3], QStringLiteral("F.CR2")));
}

// The save dialog of the one CSV type offers just that type.
TEST(DesktopDialogs, SaveDialogOffersItsOneType)
{
    const QStringList offered = filtersOffered([] {
        desktopDialogs()->saveFile(nullptr, QStringLiteral("Export"), QDir::tempPath(), QStringLiteral("x.csv"),
                                   {{QStringLiteral("CSV"), {QStringLiteral(".csv")}}});
    });
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(filterTakes(offered[0], QStringLiteral("LIST.CSV")));
    EXPECT_TRUE(filterTakes(offered[0], QStringLiteral("list.csv")));
}

namespace {

// Types a name into the open save dialog and presses Return, as a keyboard
// user does; then runs then, with whatever opens after, if anything.
void typeIntoSaveDialog(const QString &name, QString *title, std::function<void()> then = {})
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        *title = dialog->windowTitle();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // One key per letter, each with its text (QTest's own typing knows ASCII only).
        for (const char32_t c : name.toUcs4()) {
            const QString letter = QString::fromUcs4(&c, 1);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, letter);
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
        if (then)
            QTimer::singleShot(0, then);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

} // namespace

// A name typed without the type's extension is saved with it; one that has
// it, in either letter case, stays as typed. The title says what is asked.
TEST(DesktopDialogs, SaveDialogAddsTheExtensionToANameTypedWithout)
{
    TestDir dir;
    struct Case {
        const char *typed;
        const char *saved;
    };
    const Case cases[] = {
        {"Reise nach Zürich", "Reise nach Zürich.csv"},
        {"日本の旅 📷", "日本の旅 📷.csv"},
        {"trip.2024", "trip.2024.csv"},
        {"Fotos, Juli", "Fotos, Juli.csv"},
        {"LISTE.CSV", "LISTE.CSV"},
        {"list.csv", "list.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QString title;
        typeIntoSaveDialog(QString::fromUtf8(c.typed), &title);
        const QString chosen = desktopDialogs()->saveFile(
            nullptr, QStringLiteral("Where Do You Want to Export the CSV File to"), dir.path(),
            QStringLiteral("Tavelin - 2026.csv"), {{QStringLiteral("CSV"), {QStringLiteral(".csv")}}});
        EXPECT_EQ(title, QStringLiteral("Where Do You Want to Export the CSV File to"));
        EXPECT_EQ(chosen, QDir(dir.path()).filePath(QString::fromUtf8(c.saved)));
    }
}

// The question whether to replace a file is asked of the file that will be
// written: the name with its extension.
TEST(DesktopDialogs, SaveDialogAsksBeforeReplacingTheFileWithTheExtension)
{
    for (const QString &typed : {QStringLiteral("Bericht"), QStringLiteral("Bericht.2024")}) {
        SCOPED_TRACE(typed.toStdString());
        TestDir dir;
        QFile existing(dir.file(typed + QStringLiteral(".csv")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        QString title;
        QString asked;
        typeIntoSaveDialog(typed, &title, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        const QString chosen =
            desktopDialogs()->saveFile(nullptr, QStringLiteral("Export"), dir.path(), QStringLiteral("x.csv"),
                                       {{QStringLiteral("CSV"), {QStringLiteral(".csv")}}});
        EXPECT_TRUE(asked.contains(typed + QStringLiteral(".csv"))) << asked.toStdString();
        EXPECT_EQ(chosen, dir.file(typed + QStringLiteral(".csv")));
    }
}

// The picture of a warning and of a question is read as what it stands for.
TEST(DesktopDialogs, BoxPicturesAreNamed)
{
    struct Case {
        const char *kind;
        const char *name;
    };
    for (const Case c : {Case{"warning", "Warning"}, Case{"question", "Question"}}) {
        SCOPED_TRACE(c.kind);
        QString read = QStringLiteral("<no box>");
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (auto *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"))) {
                shown = icon->isVisible();
                read = QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name);
            }
            box->reject();
        });
        if (QByteArray(c.kind) == "warning")
            desktopDialogs()->messageWithDetails(nullptr, QStringLiteral("Not all photos were updated"),
                                                 QStringLiteral("a.jpg: read-only"));
        else
            desktopDialogs()->question(nullptr, QStringLiteral("Did You Want to Exit ?"));
        EXPECT_TRUE(shown);
        EXPECT_EQ(read, QString::fromLatin1(c.name));
    }
}
