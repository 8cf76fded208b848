// What the window benchmarks share: dialogs that answer at once and keep the
// last message, and a wait for that message through the event loop.
#pragma once

#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTableWidget>
#include <chrono>
#include <thread>

namespace benchfix {

class AnsweringDialogs : public tavelin::Dialogs {
public:
    QString saveTarget;   // what the save dialog answers
    QString folderAnswer; // what the folder dialog answers
    QStringList messages; // every message shown, in order

    void message(QWidget *, const QString &text) override { messages << text; }
    void messageWithDetails(QWidget *, const QString &text, const QString &) override { messages << text; }
    bool question(QWidget *, const QString &, const QString &, const QString &) override { return false; }
    QStringList openFiles(QWidget *, const QString &, const QString &, const QList<tavelin::FileFilter> &) override
    {
        return {};
    }
    QString selectFolder(QWidget *, const QString &, const QString &) override { return folderAnswer; }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &,
                     const QList<tavelin::FileFilter> &) override
    {
        return saveTarget;
    }
};

// Runs the event loop until a message has been shown; false after the limit.
inline bool waitForMessage(AnsweringDialogs &dialogs, int count, int limitMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (dialogs.messages.size() < count && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return dialogs.messages.size() >= count;
}

// The photos as rows of the window's list, as a drop of them leaves them.
inline void listPhotos(Window1 &w, const QStringList &photos)
{
    w.clearList();
    for (const QString &p : photos)
        w.addphotorow(p, p.section(QLatin1Char('/'), -1));
}

// Copies of the first n camera-like photos into a folder.
inline QStringList copyPhotos(const QString &from, const QString &to, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile::remove(to + QLatin1Char('/') + name);
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return {};
        out << to + QLatin1Char('/') + name;
    }
    return out;
}

} // namespace benchfix
