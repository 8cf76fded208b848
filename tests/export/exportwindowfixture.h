/*
 * Opens a main window over the test's own folders, drives its CSV export through scripted dialogs
 * and reads the written file back for comparison. A test opens the window, attaches the fake
 * geocoder if it needs one, adds rows and then calls exportTo, which starts the export without
 * waiting for its end. waitForEnd runs the event loop until the window is idle, and records splits
 * the file into fields. The application folder is a setting outside the fixture, so SetUp points
 * it into the test's directory and TearDown resets it.
 */
#pragma once
#include "app/apptestutil.h"
#include "app/toolbar.h"
#include "export/core/csvexport.h"
#include "export/core/filetypes2.h"
#include "mainwindow/busyindicator.h"
#include "mainwindow/window1fixture.h"
#include "platform/geocoder/geocoder.h"
#include "support/fakehttpserver.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <chrono>
#include <memory>

// The main window with an application folder of its own (no metadata tool
// unless a test installs the real one), scripted dialogs and, on request, a
// fake Nominatim on 127.0.0.1 behind the export's geocoder.
class ExportWindowTest : public Window1Test {
protected:
    void SetUp() override
    {
        Window1Test::SetUp();
        FileTypes2::_Initialize();
        QDir().mkpath(contents());
        tavelin::appfolder::setContentsDir(contents());
        QDir().mkpath(photos());
    }
    void TearDown() override
    {
        // The base class finishes while the folder setting still names this test's contents; after
        // that it is emptied, so that the next test does not inherit the path.
        Window1Test::TearDown();
        tavelin::appfolder::setContentsDir(QString());
    }

    QString contents() const { return dir.file("Contents"); }
    QString photos() const { return dir.file("photos"); }
    // The real metadata tool of the build's application folder.
    void useRealTool() { tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR)); }

    Window1 &openExportWindow(std::chrono::milliseconds rowWait = std::chrono::seconds(5))
    {
        Window1 &w = makeWindow();
        // The time one row may wait for its geocoder answer. Tests about late or absent answers
        // pass a short one.
        w.csvgeocodetimeout = rowWait;
        w.show();
        QCoreApplication::processEvents();
        return w;
    }

    // The export's geocoder asks the fake server (through TAVELIN_GEOCODER_URL),
    // on a queue of its own without pacing.
    tavelin::Geocoder *fakeGeocoder(Window1 &w, FakeHttpServer &server,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        // The server starts first because the address given to the geocoder is taken from it.
        EXPECT_TRUE(server.start());
        queue = std::make_unique<tavelin::GeocodeQueue>(std::chrono::milliseconds(0));
        // The variable is set just until this function returns, so the geocoder has to be built
        // within that span.
        EnvScope env("TAVELIN_GEOCODER_URL", server.baseUrl() + "/");
        // The geocoder gets a bare pointer to the queue the fixture owns. A second call would
        // replace that queue under the earlier geocoder, so call this once per test.
        auto *g = new tavelin::Geocoder(queue.get(), &w);
        g->setTimeout(limit);
        w.getcoordcsv = g;
        return g;
    }

    QString photo(const QString &name, fixtures::PhotoSpec spec = {})
    {
        const QString path = fixtures::makePhoto(photos(), name, spec);
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
        return path;
    }
    QString photoAt(const QString &name, double lat, double lon)
    {
        fixtures::PhotoSpec spec;
        // The position is stored as a magnitude and a hemisphere letter: -30, -4 becomes 30 S and
        // 4 W. Zero counts as N and E.
        spec.latitude = std::abs(lat);
        spec.latitudeRef = lat < 0 ? "S" : "N";
        spec.longitude = std::abs(lon);
        spec.longitudeRef = lon < 0 ? "W" : "E";
        return photo(name, spec);
    }
    void addRow(Window1 &w, const QString &path, const QString &name = QString())
    {
        w.addphotorow(path, name.isEmpty() ? QFileInfo(path).fileName() : name);
    }

    // Presses Export List and answers the save dialog with target.
    void exportTo(Window1 &w, const QString &target)
    {
        // The answer has to be queued before the click, since the save dialog asks for it while
        // the press is handled.
        services.dialogs->saveAnswers.push_back(target);
        w.maintoolbar->item("csvexport")->View()->click();
        QCoreApplication::processEvents();
    }
    bool waitForEnd(Window1 &w, int ms = 30000)
    {
        // The timer still runs while the "Saved" message is open, so both conditions are needed.
        // If no export was started, both hold at once and this returns true.
        return waitFor([&] { return !w.isstillcoding && !w.csvtimer->isActive(); }, ms);
    }
    QStringList savedMessages() const
    {
        QStringList out;
        for (const QString &m : services.dialogs->messages())
            if (m.endsWith(QLatin1String(" Saved")))
                out << m;
        return out;
    }

    // The photo lines of a file: fields unquoted, doubled quotes made single.
    static QList<QStringList> records(const QByteArray &data, QString *header = nullptr)
    {
        const QString text = QString::fromUtf8(data);
        // Without a line end nl is -1: the header then gets the whole text and the list stays
        // empty, as a record is stored at a line end.
        const qsizetype nl = text.indexOf('\n');
        if (header)
            *header = text.left(nl);
        QList<QStringList> out;
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = nl + 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (quoted) {
                // Looks one character ahead: a pair of quotes stands for one. In "say ""hi""" the
                // last three quotes are a pair, which adds a quote, and the closing one.
                if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                    field += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields << field;
                field.clear();
            } else if (c == '\n') {
                // Line ends inside quotes go into the field above; one outside ends the record. A
                // last line without it is dropped.
                fields << field;
                out << fields;
                fields.clear();
                field.clear();
            } else {
                field += c; // outside quotes: a fault the tests will see
            }
        }
        return out;
    }
    static QByteArray readAll(const QString &path)
    {
        // A file that cannot be opened reads as empty, so records() finds no rows and a row count
        // check fails.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A reverse answer of the fake Nominatim.
    static QByteArray placeJson(const QString &name, const QString &road, const QString &city, const QString &country)
    {
        QJsonObject address{{"road", road}, {"city", city}, {"country", country}};
        // The position is fixed and differs from the 1.5 and 2.5 a test puts into the coordinate
        // fields, so an answer written there would show.
        QJsonObject place{{"name", name}, {"display_name", name + ", " + city}, {"lat", "1"}, {"lon", "2"},
                          {"address", address}};
        return QJsonDocument(place).toJson(QJsonDocument::Compact);
    }
    static double queryLat(const FakeHttpServer::Request &r)
    {
        return QUrlQuery(r.url).queryItemValue("lat").toDouble();
    }

    std::unique_ptr<tavelin::GeocodeQueue> queue;
};
