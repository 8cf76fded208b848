// The program's way out while it works: a batch stops after the photo it is
// writing, every tool still running is ended, and the event loop ends with 0.
#include "app/startup.h"
#include "apptestutil.h"
#include "mainwindow/window1.h"
#include "platform/process/process.h"
#include "support/scriptedservices.h"
#include "support/tempdir.h"
#include "support/toolgate.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <csignal>
#include <future>
#include <gtest/gtest.h>

namespace {

QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(Quitting, YesDuringABatchFinishesThePhotoBeingWrittenAndEndsTheTools)
{
    ScriptedServicesScope services;
    TestDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Each write notes its photo as it starts and as it ends; the first waits
    // at a gate that opens only when the program is about to quit.
    const ToolGate gate(dir.file("gate"));
    ASSERT_TRUE(writeFile(dir.file("Contents/Resources/exiftool/exiftool"),
                          "#!/bin/sh\n"
                          "case \"$*\" in *-overwrite_original_in_place*) ;; *) exit 0;; esac\n"
                          "basename \"$1\" >> '" + QFile::encodeName(dir.file("writes.log")) + "'\n" +
                              gate.waitLines() + "basename \"$1\" >> '" + QFile::encodeName(dir.file("written.log")) +
                              "'\nexit 0\n"));
    QFile::setPermissions(dir.file("Contents/Resources/exiftool/exiftool"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ContentsScope contents(dir.file("Contents"));
    QStringList photos;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        photos << dir.file(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(photos.last(), "JPEG"));
    }

    auto *w = new Window1;
    const QPointer<Window1> alive = w;
    const QMetaObject::Connection opening =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&gate] { gate.open(); });
    endWorkWhenQuitting(w);
    w->show();
    for (const QString &p : photos)
        w->addphotorow(p, QFileInfo(p).fileName());
    w->PhotoList->selectAll();
    w->updatebutton->setEnabled(true);
    w->updatebutton->click();
    ASSERT_TRUE(waitFor([&] { return lines(dir.file("writes.log")).size() == 1; }, 30000));

    // Some other tool run of the program, hung (for a minute at most, so that
    // this test ends even when quitting leaves it running).
    std::future<tavelin::process::Result> hung = std::async(std::launch::async, [] {
        tavelin::process::Options o;
        o.timeout = std::chrono::seconds(60);
        return tavelin::process::run("/bin/sleep", {"600"}, o);
    });

    services.dialogs->questionAnswers.push_back(true);
    QTimer::singleShot(0, w, [w] { w->close(); });
    const int status = QCoreApplication::exec();
    QObject::disconnect(opening);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(services.dialogs->questions(), QStringList{QStringLiteral("Did You Want to Exit ?")});
    EXPECT_TRUE(alive.isNull()) << "the main window and its workers live on";
    EXPECT_EQ(lines(dir.file("writes.log")), QStringList{QStringLiteral("a.jpg")}) << "the batch went on";
    EXPECT_EQ(lines(dir.file("written.log")), QStringList{QStringLiteral("a.jpg")}) << "the write was cut";
    const tavelin::process::Result ended = hung.get();
    EXPECT_FALSE(ended.timedOut) << "the hung run lived on";
    EXPECT_EQ(ended.signal, SIGKILL);
    tavelin::process::allowRunsAgain();
}

TEST(Quitting, TermIntAndHangUpEndTheEventLoopWithZero)
{
    quitOnSignals();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        bool quitting = false;
        const QMetaObject::Connection c =
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitting] { quitting = true; });
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(quitting);
        QObject::disconnect(c);
    }
    tavelin::process::allowRunsAgain();
}
