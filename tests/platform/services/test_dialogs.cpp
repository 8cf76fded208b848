#include "engine/batch.h"
#include "platform/services/services.h"

#include <QAbstractButton>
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
