#pragma once
#include "engine/readers.h"
#include "export/core/csvexport.h"
#include "platform/config/config.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

// A temporary application folder with a stand-in metadata tool that prints
// the side files <photo>.country, <photo>.place and <photo>.address, and logs
// every run; and a reader that serves records set by the test.
class CsvExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        QDir().mkpath(contents());
        tavelin::appfolder::setContentsDir(contents());
    }
    void TearDown() override { tavelin::appfolder::setContentsDir(QString()); }

    QString contents() const { return dir.path() + "/Contents"; }
    QString toolLog() const { return dir.file("tool.log"); }

    void installTool(const QByteArray &body)
    {
        QDir().mkpath(contents() + "/Resources/exiftool");
        QFile f(contents() + "/Resources/exiftool/exiftool");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void installSideFileTool()
    {
        installTool("echo \"$2 $1\" >> '" + toolLog().toUtf8() +
                    "'\n"
                    "case \"$2\" in\n"
                    "  -XMP-iptcCore:CreatorCountry) f=\"$1.country\";;\n"
                    "  -XMP-iptcCore:Location) f=\"$1.place\";;\n"
                    "  -XMP-iptcCore:CreatorAddress) f=\"$1.address\";;\n"
                    "  *) exit 0;;\n"
                    "esac\n"
                    "[ -f \"$f\" ] && cat \"$f\"\n"
                    "exit 0\n");
    }
    QStringList toolRuns() const
    {
        QFile f(toolLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // A photo file (empty; the fake reader needs no pixels) with a record and
    // optional stored values, each given exactly as the tool prints it.
    QString photo(const QString &name, const filecoord &record, const QByteArray &country = {},
                  const QByteArray &place = {}, const QByteArray &address = {})
    {
        const QString path = dir.file(name);
        writeFile(path, "");
        records.insert(path, record);
        if (!country.isNull())
            writeFile(path + ".country", country);
        if (!place.isNull())
            writeFile(path + ".place", place);
        if (!address.isNull())
            writeFile(path + ".address", address);
        return path;
    }

    static filecoord rec(const QString &lat, const QString &lon, const QString &date = "1 May 2024 10:00:00",
                         const QString &notes = {}, const QString &keywords = {})
    {
        filecoord r;
        r.latitude = lat;
        r.longitude = lon;
        r.datetaken = date;
        r.notes = notes;
        r.keywords = keywords;
        return r;
    }

    tavelin::CsvExport::Options options() const
    {
        tavelin::CsvExport::Options o;
        const QHash<QString, filecoord> copy = records;
        o.reader = [copy](const QString &path) {
            auto it = copy.constFind(path);
            if (it == copy.constEnd())
                throw tavelin::ReadError("not an image");
            return it.value();
        };
        return o;
    }

    static tavelin::CsvSnapshot rowsFor(const QStringList &paths)
    {
        QList<QStringList> cells;
        for (const QString &p : paths)
            cells << QStringList{"", "", p, QFileInfo(p).fileName()};
        return tavelin::makecsvfilelist(cells);
    }

    // Runs the event loop until the export ends, then takes its outcome.
    static std::optional<tavelin::CsvOutcome> waitFor(tavelin::CsvExport &e, int seconds = 120)
    {
        QElapsedTimer t;
        t.start();
        while (e.isstillcoding() && t.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        QCoreApplication::processEvents();
        return e.csvtimer_Action();
    }

    static QString readText(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    // What the disk holds of the file this process has open in folder (the
    // export's unfinished file, which may have no name yet); nothing when no
    // file there is open.
    static std::optional<QString> openFileIn(const QString &folder)
    {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[4096];
            const QByteArray path = QFile::encodeName(fds.filePath(fd));
            const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            const QString target = QFile::decodeName(QByteArray(link, static_cast<int>(n)));
            if (QFileInfo(target).path() == folder)
                return readText(fds.filePath(fd));
        }
        return std::nullopt;
    }

    // The names in folder, hidden ones included.
    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    static QByteArray readBytes(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }

    static QString line(const QStringList &fields)
    {
        QStringList q;
        for (const QString &f : fields)
            q << tavelin::dc(f);
        return q.join(',') + '\n';
    }

    static QString header() { return QString::fromLatin1(tavelin::kCsvHeader) + '\n'; }

    TestDir dir;
    QHash<QString, filecoord> records;
};

// A geocoder on the main thread whose answers the test scripts per request.
struct FakeGeocoder {
    struct Request {
        double latitude, longitude;
        bool onMainThread;
    };
    QList<Request> requests;
    // index of the request, its reply; default: answers at once with texts
    // naming the request.
    std::function<void(int, tavelin::CsvGeocodeReply)> behaviour;

    tavelin::CsvGeocodeRequest request()
    {
        return [this](double lat, double lon, tavelin::CsvGeocodeReply reply) {
            requests << Request{lat, lon, QThread::currentThread() == QCoreApplication::instance()->thread()};
            const int i = static_cast<int>(requests.size()) - 1;
            if (behaviour)
                behaviour(i, std::move(reply));
            else
                reply(answer(i));
        };
    }
    static tavelin::CsvGeocodeAnswer answer(int i)
    {
        return {true, QString("Place %1").arg(i), QString("Address %1").arg(i), QString("Country %1").arg(i)};
    }
};
