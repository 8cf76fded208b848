#pragma once
// An opened main window with listed photos, a stand-in or the real metadata
// tool, and its data and settings folders in a temporary folder.
#include "mainwindow/window1fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <functional>

class BatchWindow : public Window1Test {
protected:
    void SetUp() override
    {
        Window1Test::SetUp();
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.file("data")));
        for (const char *sub : {"data", "photos", "log", "Contents"})
            QDir().mkpath(dir.file(sub));
        tavelin::appfolder::setContentsDir(dir.file("Contents"));
    }

    void TearDown() override
    {
        window.reset(); // waits for a running worker
        tavelin::appfolder::setContentsDir(QString());
        qputenv("XDG_DATA_HOME", m_oldData);
        Window1Test::TearDown();
    }

    // A stand-in tool that records each write's arguments, NUL-separated, in
    // log/<photo name>; then runs `extra`. The window's warm-up run ("-ver")
    // is not recorded.
    void installRecordingTool(const QByteArray &extra = "exit 0\n")
    {
        const QString tool = dir.file("Contents/Resources/exiftool/exiftool");
        QDir().mkpath(QFileInfo(tool).path());
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ncase \"$1\" in -*) exit 0;; esac\nprintf '%s\\0' \"$@\" > \"" + QFile::encodeName(dir.file("log")) +
                "/$(basename \"$1\")\"\n" + extra);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList recordedArgs(const QString &photo) const
    {
        QFile f(dir.file("log/" + QFileInfo(photo).fileName()));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray &a : f.readAll().split('\0'))
            out << QString::fromUtf8(a);
        out.removeLast(); // after the last NUL
        return out;
    }

    int toolRuns() const { return int(QDir(dir.file("log")).entryList(QDir::Files).size()); }

    QString makeJpeg(const QString &name) const
    {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = dir.file("photos/" + name);
        EXPECT_TRUE(img.save(path, "JPEG"));
        return path;
    }

    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void selectRows(Window1 &w, const QList<int> &rows)
    {
        QItemSelectionModel *sel = w.PhotoList->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(w.PhotoList->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The button as the user presses it.
    static void pressUpdate(Window1 &w)
    {
        w.updatebutton->setEnabled(true);
        w.updatebutton->click();
    }

    // Runs the event loop until the condition holds; false after the limit.
    static bool runUntil(const std::function<bool()> &done, int limitMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    // Lets the timer fire a few more times, as it would under an open message.
    static void runFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    QStringList messages() const { return services.dialogs->messages(); }

    bool waitForMessages(int n, int limitMs = 60000) const
    {
        return runUntil([&] { return messages().size() >= n; }, limitMs);
    }

    QString settingsText() const
    {
        QFile f(settingsFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QByteArray m_oldData;
};
