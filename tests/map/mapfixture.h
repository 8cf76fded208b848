#pragma once
#include "app/app.h"
#include "mainwindow/window1.h"
#include "map/bigmap.h"
#include "map/geocodehandlers.h"
#include "platform/geocoder/geocoder.h"
#include "platform/mapview/mapview.h"
#include "support/fakehttpserver.h"
#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

inline QByteArray nominatimSample(const char *name)
{
    QFile f(QStringLiteral(TAVELIN_SOURCE_DIR "/tests/platform/geocoder/samples/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "sample missing: " << name;
    return f.readAll();
}

inline FakeHttpServer::Response jsonAnswer(const QByteArray &body, int status = 200)
{
    FakeHttpServer::Response r;
    r.status = status;
    r.body = body;
    r.contentType = "application/json";
    return r;
}

// The value of one query item as the server reads it.
inline QString queryValue(const FakeHttpServer::Request &r, const QString &key)
{
    return QUrlQuery(r.url).queryItemValue(key, QUrl::FullyDecoded);
}

// An opened main window (with its large map window) whose geocoder talks to a
// fake Nominatim on 127.0.0.1 through a queue without pacing. By default the
// fake answers reverse requests with the street sample and searches with the
// found sample; tests replace the handler.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        previousExit = Window1::setExitFunction([this](int status) { exits.push_back(status); });
        ASSERT_TRUE(geo.start());
        geo.setHandler([](const FakeHttpServer::Request &r) {
            if (r.url.path().endsWith(QLatin1String("/search")))
                return jsonAnswer(nominatimSample("search-found.json"));
            return jsonAnswer(nominatimSample("reverse-street.json"));
        });
        queue = std::make_unique<tavelin::GeocodeQueue>(std::chrono::milliseconds(0));
    }

    void TearDown() override
    {
        window.reset();
        queue.reset();
        Window1::setExitFunction(previousExit);
    }

    Window1 &openWindow()
    {
        window = std::make_unique<Window1>();
        queue->clearCache();
        Window1 &w = *window;
        w.show();
        QCoreApplication::processEvents();
        // The window's own geocoder, on the test queue and the fake server.
        delete w.getcoord;
        w.getcoord = new tavelin::Geocoder(queue.get(), &w);
        w.getcoord->setBaseUrl(QUrl(geo.baseUrl()));
        w.getcoord->setTimeout(std::chrono::milliseconds(3000));
        settle();
        return w;
    }

    // Lets the maps' opening animations end and their region changes arrive.
    void settle(int ms = 450)
    {
        QTest::qWait(ms);
        QCoreApplication::processEvents();
    }

    bool waitForRequests(int n, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return geo.requestCount() >= n; }, timeoutMs);
    }

    // Waits until the queue has answered everything asked of it.
    // Requests reach the queue through the event loop, and an answer may ask
    // for the next one: wait until it stays empty for a few rounds.
    bool waitForAnswers(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        int quiet = 0;
        while (t.elapsed() < timeoutMs) {
            QTest::qWait(5);
            quiet = queue->pendingCount() == 0 ? quiet + 1 : 0;
            if (quiet >= 4)
                return true;
        }
        return false;
    }

    // Waits for the placement armed before to happen.
    bool waitForPlacement(int timeoutMs = 3000)
    {
        return QTest::qWaitFor([&] { return !window->canaddpin; }, timeoutMs);
    }

    tavelin::MapView *mainMap() const { return window->mapview; }
    tavelin::MapView *bigMap() const { return window->bigmapview; }
    bigmap *bigWindow() const { return window->thebigmapwindow; }

    static QString text(QLineEdit *f) { return f->text(); }
    static QString text(QPlainTextEdit *f) { return f->toPlainText(); }

    TestDir dir;
    ScriptedServicesScope services;
    std::vector<int> exits;
    Window1::ExitFunction previousExit;
    FakeHttpServer geo;
    std::unique_ptr<tavelin::GeocodeQueue> queue;
    std::unique_ptr<Window1> window;
};
