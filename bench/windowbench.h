// What the window benchmarks share: dialogs that answer at once and keep the
// last message, and a wait for that message through the event loop.
#pragma once

#include "engine/toolrunner.h"
#include "fixtures.h"
#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/services/services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QStringList>
#include <QTableWidget>
#include <chrono>
#include <cstdio>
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

// Before the application exists: offscreen on a desk unless told otherwise,
// and no tile or geocoding service that could answer.
inline void pointServicesNowhere()
{
    offscreenOnADesk();
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        qputenv(name, "http://127.0.0.1:9/{z}/{x}/{y}.png");
    qputenv("TAVELIN_GEOCODER_URL", "http://127.0.0.1:9/");
}

// After it: the window's settings in `settings` (never the user's own), the
// metadata library set up, and the build's application folder with its tool.
// False, said on standard error, when the tool is missing.
inline bool useBuildFolder(const QTemporaryDir &settings)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    tavelin::imagesource::initialize();
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    if (tavelin::toolpresence().exists)
        return true;
    std::fprintf(stderr, "the metadata tool is missing from %s\n", TAVELIN_TEST_APPDIR);
    return false;
}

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
