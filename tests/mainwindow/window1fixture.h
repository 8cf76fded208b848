#pragma once
#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QFileInfo>
#include <QTableWidget>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

// Rows as the photo list holds them: "", "", path, file name.
inline void listPhotos(Window1 &w, const QStringList &paths)
{
    for (const QString &p : paths) {
        const int r = w.PhotoList->rowCount();
        w.PhotoList->insertRow(r);
        const QStringList cells{QString(), QString(), p, QFileInfo(p).fileName()};
        for (int c = 0; c < cells.size(); ++c)
            w.PhotoList->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

// A dark desktop palette for one scope: light text on dark grey.
class DarkPaletteScope {
public:
    DarkPaletteScope()
        : m_before(QApplication::palette())
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
        dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        QApplication::setPalette(dark);
    }
    ~DarkPaletteScope() { QApplication::setPalette(m_before); }

private:
    QPalette m_before;
};

// A fresh main window per test, with its stored settings in a temporary
// folder, scripted dialogs and a recorded (not real) process exit.
class Window1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        previousExit = Window1::setExitFunction([this](int status) { exits.push_back(status); });
    }

    void TearDown() override
    {
        window.reset();
        Window1::setExitFunction(previousExit);
    }

    Window1 &makeWindow()
    {
        window = std::make_unique<Window1>();
        return *window;
    }

    Window1 &openWindow()
    {
        makeWindow().show();
        QCoreApplication::processEvents();
        return *window;
    }

    // Resizes the window so that its content area is h points high.
    void setContentHeight(Window1 &w, int h, int width = Window1::kWidth)
    {
        w.resize(width + w.width() - w.contentSize().width(), h + w.height() - w.contentHeight());
        QCoreApplication::processEvents();
    }

    QString settingsFile() const { return dir.file(tavelin::config::bundleIdentifier() + QStringLiteral(".conf")); }

    TestDir dir;
    ScriptedServicesScope services;
    std::vector<int> exits;
    Window1::ExitFunction previousExit;
    std::unique_ptr<Window1> window;
};
