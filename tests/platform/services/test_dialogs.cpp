#include "engine/batch.h"
#include "platform/services/services.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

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
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->nameFilters();
        dialog->reject();
    });
    desktopDialogs()->openFiles(nullptr, QStringLiteral("Add Photos to List"), QDir::tempPath(), filters);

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
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->nameFilters();
        dialog->reject();
    });
    desktopDialogs()->saveFile(nullptr, QStringLiteral("Select a CSV File"), QDir::tempPath(),
                               QStringLiteral("x.csv"), {{QStringLiteral("CSV"), {QStringLiteral(".csv")}}});
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(filterTakes(offered[0], QStringLiteral("LIST.CSV")));
    EXPECT_TRUE(filterTakes(offered[0], QStringLiteral("list.csv")));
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
