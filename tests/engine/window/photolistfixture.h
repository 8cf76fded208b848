#pragma once
#include "mainwindow/window1.h"
#include "mainwindow/window1fixture.h"
#include "platform/config/config.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTableWidget>
#include <QLabel>
#include <vector>

// A photo taken at a northern, eastern position.
inline fixtures::PhotoSpec photoAt(double lat, double lon)
{
    fixtures::PhotoSpec s;
    s.latitude = lat;
    s.latitudeRef = QStringLiteral("N");
    s.longitude = lon;
    s.longitudeRef = QStringLiteral("E");
    return s;
}

// A main window with recorded (instant) pauses and helpers for photo folders.
class PhotoListTest : public Window1Test {
protected:
    struct Pause {
        double seconds;
        int rows;
        QString label;
    };

    void SetUp() override
    {
        Window1Test::SetUp();
        previousPause = Window1::setPauseFunction([this](double s) {
            pauses.push_back({s, window ? window->PhotoList->rowCount() : -1,
                              window ? window->numberofphotos->text() : QString()});
        });
    }

    void TearDown() override
    {
        Window1::setPauseFunction(previousPause);
        tavelin::appfolder::setContentsDir(QString());
        Window1Test::TearDown();
    }

    // One small JPEG, made once per test and copied for the others.
    QString photo(const QString &dirPath, const QString &name, const fixtures::PhotoSpec &spec = {})
    {
        QDir().mkpath(dirPath);
        return fixtures::makePhoto(dirPath, name, spec);
    }

    QString copyOf(const QString &source, const QString &dirPath, const QString &name)
    {
        QDir().mkpath(dirPath);
        const QString target = QDir(dirPath).filePath(name);
        EXPECT_TRUE(QFile::copy(source, target)) << target.toStdString();
        return target;
    }

    QStringList listedPaths() const
    {
        QStringList out;
        for (int r = 0; r < window->PhotoList->rowCount(); ++r)
            out << window->PhotoList->item(r, 2)->text();
        return out;
    }

    QStringList listedNames() const
    {
        QStringList out;
        for (int r = 0; r < window->PhotoList->rowCount(); ++r)
            out << window->PhotoList->item(r, 3)->text();
        return out;
    }

    // A shown photo's reads and preview come through the event loop: runs it
    // until nothing is on its way any more; false after the limit.
    bool waitForDisplay(int limitMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (window->displaypending() && t.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        return !window->displaypending();
    }

    std::vector<Pause> pauses;
    Window1::PauseFunction previousPause;
};
