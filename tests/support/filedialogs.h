#pragma once
#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Runs opens, which shows a modal file dialog, and gives the name filters
// that dialog offered; the dialog is cancelled.
inline QStringList filtersOffered(const std::function<void()> &opens)
{
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->nameFilters();
        dialog->reject();
    });
    opens();
    return offered;
}
