/*
 * Drives CsvExport from start to outcome and compares the finished file, character for character,
 * with text built from header() and line(). A test lays down photos, fills Options, builds the
 * export, calls startmakecsv() and then lets waitFor() collect the single outcome before it reads
 * the file. Answers for places come through Options::geocode, where FakeGeocoder logs the requests
 * and a test may delay, fail or withhold the reply. Those requests arrive on the main thread, so a
 * test that does not use waitFor() has to run the event loop itself. The rule that merges an
 * answer with the window's fields is also tested directly, without an export.
 */
#include "csvexport_fixture.h"

#include <QDir>
#include <QTimer>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavelin;

namespace {
// Records what the window would receive from the export.
struct Completions {
    // The lambda holds this and the connection names no receiver, so nothing disconnects it when
    // the recorder goes. Keep the object where it was built, and let the export finish before it
    // goes out of scope.
    explicit Completions(CsvExport &e)
    {
        QObject::connect(&e, &CsvExport::csvgeocoded, [this](const CsvCompletion &c) { list << c; });
    }
    qsizetype count() const { return list.size(); }
    QList<CsvCompletion> list;
};
} // namespace

TEST_F(CsvExportTest, EmptySnapshotGivesTheHeaderOnlyAndOneSavedMessage)
{
    CsvExport e(options());
    const QString target = dir.file("out.csv");
    // If the export wrote over the old bytes without dropping the rest, their tail would remain
    // after the header and the comparison below would fail.
    writeFile(target, "old content that is replaced, longer than the header line by quite a bit\n\n\n\n\n\n\n\n\n\n");
    EXPECT_FALSE(e.csvtimer_Action().has_value()); // nothing before an export
    ASSERT_TRUE(e.startmakecsv({}, target));
    EXPECT_TRUE(e.isstillcoding()); // the first tick already sees it
    const auto outcome = waitFor(e);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->saved);
    EXPECT_EQ(outcome->message, target + " Saved");
    EXPECT_EQ(e.csvfilename(), target);
    EXPECT_EQ(readText(target), header());
    EXPECT_FALSE(e.csvtimer_Action().has_value()); // shown once per export
}

TEST_F(CsvExportTest, RowsByPositionAndStoredPlaceData)
{
    installSideFileTool();
    // rec() takes latitude, longitude and date first, and its last value is the keywords; photo()
    // then takes the stored country, place and address. The stored values end in a newline as tool
    // output does. That last newline must not reach the file, while the one inside the address of
    // stored.jpg must.
    const QStringList paths{
        photo("nopos.jpg", rec("", "", "D0", "n0", "k0\n"), "Land\n", "Spot\n", "Street\n"),
        photo("latonly.jpg", rec("12.5", "  ", "D1"), "Land\n", "Spot\n", "Street\n"),
        photo("stored.jpg", rec("48.8584", "2.2945", "D2", "say \"x\", y", "k1, k2\n"), "France\n", "Eiffel Tower\n",
              "Champ de Mars\n5 Av. Anatole\n"),
        photo("noplace.jpg", rec("-33.5", "-70.25", "D3"), "Chile\n", {}, "Calle 1\n"),
        photo("countryonly.jpg", rec("10", "20", "D4"), "Stored Land\n", "Stored Spot\n"),
        photo("addressonly.jpg", rec("-10.5", "-20.5", "D5"), {}, "Stored Spot\n", "Stored Street\n"),
        photo("warncountry.jpg", rec("1", "2", "D6"), "warning: tag not found\n", "Spot\n", "Street\n"),
        photo("warnplace.jpg", rec("3", "4", "D7"), "Land\n", "Some WaRnInG here\n", "Street\n"),
    };
    FakeGeocoder geo;
    CsvExport::Options o = options();
    o.geocode = geo.request();
    CsvExport e(o);
    Completions spy(e);
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
    const auto outcome = waitFor(e);
    ASSERT_TRUE(outcome && outcome->saved);

    // The geocoder is asked when the country or the address is missing or holds a warning. A
    // missing place alone does not trigger it: noplace.jpg keeps its stored address and country,
    // and warnplace.jpg only loses the place, whatever the case of the word. A position counts
    // only when both halves are filled, so latonly.jpg loses its 12.5 as well, and the combined
    // column shrinks to its single space.
    const QString expected =
        header() + line({"nopos.jpg", "D0", "", "", " ", "", "", "", "n0", "k0"}) +
        line({"latonly.jpg", "D1", "", "", " ", "", "", "", "", ""}) +
        line({"stored.jpg", "D2", "48.8584", "2.2945", "48.8584 2.2945", "Eiffel Tower", "Champ de Mars\n5 Av. Anatole",
              "France", "say \"x\", y", "k1, k2"}) +
        line({"noplace.jpg", "D3", "-33.5", "-70.25", "-33.5 -70.25", "", "Calle 1", "Chile", "", ""}) +
        line({"countryonly.jpg", "D4", "10", "20", "10 20", "Place 0", "Address 0", "Country 0", "", ""}) +
        line({"addressonly.jpg", "D5", "-10.5", "-20.5", "-10.5 -20.5", "Place 1", "Address 1", "Country 1", "", ""}) +
        line({"warncountry.jpg", "D6", "1", "2", "1 2", "Place 2", "Address 2", "Country 2", "", ""}) +
        line({"warnplace.jpg", "D7", "3", "4", "3 4", "", "Street", "Land", "", ""});
    EXPECT_EQ(readText(target), expected);

    // The requests come from countryonly.jpg, addressonly.jpg and warncountry.jpg, in row order.
    // That is why their rows carry the numbers 0, 1 and 2.
    ASSERT_EQ(geo.requests.size(), 3);
    EXPECT_DOUBLE_EQ(geo.requests[0].latitude, 10);
    EXPECT_DOUBLE_EQ(geo.requests[1].latitude, -10.5);
    EXPECT_DOUBLE_EQ(geo.requests[1].longitude, -20.5);
    for (const auto &r : geo.requests)
        EXPECT_TRUE(r.onMainThread);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(e.doingcsv());

    // Photos without a full position get no tool runs; the others three each,
    // country, place, address in this order.
    const QStringList runs = toolRuns();
    EXPECT_FALSE(runs.join('\n').contains("nopos.jpg"));
    EXPECT_FALSE(runs.join('\n').contains("latonly.jpg"));
    // Eight photos less the two without a position leave six, each with three runs. A warning or
    // an empty value in the country does not cut the other two reads short.
    ASSERT_EQ(runs.size(), 6 * 3);
    EXPECT_EQ(runs[0], "-XMP-iptcCore:CreatorCountry " + paths[2]);
    EXPECT_EQ(runs[1], "-XMP-iptcCore:Location " + paths[2]);
    EXPECT_EQ(runs[2], "-XMP-iptcCore:CreatorAddress " + paths[2]);
}

TEST_F(CsvExportTest, DateFallsBackToTheFileDate)
{
    // Three spaces stand for a date that is present but blank; it has to count as missing.
    const QString blank = photo("blank.jpg", rec("", "", "   "));
    CsvExport e(options());
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({blank}), target));
    ASSERT_TRUE(waitFor(e)->saved);
    const QString fileDate = creationdatetext(blank);
    // Without this check two empty dates would match and the test would pass without showing any
    // fallback.
    ASSERT_FALSE(fileDate.isEmpty());
    EXPECT_EQ(readText(target), header() + line({"blank.jpg", fileDate, "", "", " ", "", "", "", "", ""}));
}

// A listed photo that can no longer be read (deleted, replaced by a folder,
// a named pipe or a file that is no photo) ends the export with a message
// naming it; the file of that name stays as it was.
TEST_F(CsvExportTest, APhotoThatCannotBeReadEndsTheExport)
{
    installSideFileTool();
    const QString a = photo("a.jpg", rec("1", "2", "DA"), "L\n", "P\n", "S\n");
    const QString c = photo("c.jpg", rec("", "", "DC"));
    const QString target = dir.file("out.csv");
    const QByteArray earlier = "\"an earlier export\"\n";
    // Each entry first removes the photo because a folder or a pipe can't be created under a name
    // in use. The pipe matters most: a plain blocking open for reading waits until someone writes,
    // so an export that simply opened it would hang instead of reporting.
    const std::function<void(const QString &)> replacements[] = {
        [](const QString &p) { QFile::remove(p); },
        [](const QString &p) {
            QFile::remove(p);
            QDir().mkdir(p);
        },
        [](const QString &p) {
            QFile::remove(p);
            ::mkfifo(QFile::encodeName(p).constData(), 0600);
        },
        [](const QString &p) { writeFile(p, "no photo"); },
    };
    int n = 0;
    for (const auto &replace : replacements) {
        SCOPED_TRACE(n);
        // Every round gets a fresh photo through n++, while a.jpg and c.jpg are shared. The
        // Cyrillic letters and the emoji check that the path reaches the message unchanged.
        const QString broken = photo(QStringLiteral("Фото %1 📷.jpg").arg(n++), rec("3", "4", "DG"), "L\n", "P\n", "S\n");
        replace(broken);
        records.remove(broken); // the reader now fails on it, as the real one does
        writeFile(target, earlier);
        CsvExport e(options());
        // The broken photo sits in the middle, so a good row has already gone before it when the
        // export fails. Even then nothing of the new export may show up in the target.
        ASSERT_TRUE(e.startmakecsv(rowsFor({a, broken, c}), target));
        const auto outcome = waitFor(e);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->saved);
        EXPECT_EQ(outcome->message, QStringLiteral("The CSV file was not saved: %1 could not be read. It may have "
                                                   "been moved, deleted or replaced by something that is no photo.")
                                        .arg(broken));
        EXPECT_EQ(readText(target), QString::fromUtf8(earlier));
    }
}

TEST_F(CsvExportTest, WithoutTheToolEveryPositionIsGeocoded)
{
    // The photo does have stored values, but no tool is installed here to read them. L, P and S
    // therefore must not appear in the row, and the geocoder's values take their place.
    const QString a = photo("a.jpg", rec("1", "2"), "L\n", "P\n", "S\n");
    FakeGeocoder geo;
    CsvExport::Options o = options();
    o.geocode = geo.request();
    CsvExport e(o);
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({a}), target));
    ASSERT_TRUE(waitFor(e)->saved);
    EXPECT_EQ(geo.requests.size(), 1);
    EXPECT_EQ(readText(target), header() + line({"a.jpg", "1 May 2024 10:00:00", "1", "2", "1 2", "Place 0",
                                                  "Address 0", "Country 0", "", ""}));
}

TEST_F(CsvExportTest, GeocodingErrorEmptiesOnlyThatRow)
{
    const QString a = photo("a.jpg", rec("1", "2", "D"));
    const QString b = photo("b.jpg", rec("3", "4", "D"));
    FakeGeocoder geo;
    // The two rows cover both ways a reply can arrive: the first comes 20 ms later from the event
    // loop and carries a failed answer, the second is given inside the request call itself, before
    // that call returns.
    geo.behaviour = [](int i, CsvGeocodeReply reply) {
        if (i == 0)
            QTimer::singleShot(20, [reply] { reply(CsvGeocodeAnswer{}); });
        else
            reply(FakeGeocoder::answer(i));
    };
    CsvExport::Options o = options();
    o.geocode = geo.request();
    CsvExport e(o);
    QList<CsvCompletion> completions;
    QObject::connect(&e, &CsvExport::csvgeocoded, [&](const CsvCompletion &c) {
        EXPECT_TRUE(e.doingcsv()); // the window writes before the row is released
        completions << c;
    });
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({a, b}), target));
    ASSERT_TRUE(waitFor(e)->saved);
    EXPECT_EQ(readText(target), header() + line({"a.jpg", "D", "1", "2", "1 2", "", "", "", "", ""}) +
                                    line({"b.jpg", "D", "3", "4", "3 4", "Place 1", "Address 1", "Country 1", "", ""}));
    ASSERT_EQ(completions.size(), 2);
    // A failed answer is still announced, with ok false and empty texts, so the window hears about
    // both rows.
    EXPECT_FALSE(completions[0].ok);
    EXPECT_TRUE(completions[0].cgpsplace.isEmpty() && completions[0].cgpsaddress.isEmpty() &&
                completions[0].cgpscountry.isEmpty());
    EXPECT_TRUE(completions[1].ok);
    EXPECT_EQ(completions[1].cgpsaddress, "Address 1");
    EXPECT_FALSE(e.doingcsv());
}

TEST_F(CsvExportTest, NoGeocoderCountsAsAnError)
{
    const QString a = photo("a.jpg", rec("1", "2", "D"));
    // These options carry no geocode function. The row keeps its position, its place columns stay
    // empty, and the export still counts as saved.
    CsvExport e(options());
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({a}), target));
    ASSERT_TRUE(waitFor(e)->saved);
    EXPECT_EQ(readText(target), header() + line({"a.jpg", "D", "1", "2", "1 2", "", "", "", "", ""}));
}

TEST_F(CsvExportTest, ARowThatPassesTheBoundIsWrittenEmptyAndNeverGetsALateAnswer)
{
    const QString a = photo("a.jpg", rec("1", "2", "D"));
    const QString b = photo("b.jpg", rec("3", "4", "D"));
    const QString c = photo("c.jpg", rec("5", "6", "D"));
    FakeGeocoder geo;
    QList<CsvGeocodeReply> kept;
    // Row a's answer comes late, while row b waits for its own; row c's
    // answer never comes.
    geo.behaviour = [&kept](int i, CsvGeocodeReply reply) {
        if (i == 0) {
            kept << reply;
            QTimer::singleShot(650, [reply] { reply({true, "Late", "Late", "Late"}); });
        } else if (i == 1) {
            QTimer::singleShot(300, [reply] { reply({true, "Second", "Second", "Second"}); });
        } else {
            kept << reply;
        }
    };
    CsvExport::Options o = options();
    o.geocode = geo.request();
    // Roughly, row a is asked at 0 ms and given up at 500. Row b is then asked and answered at
    // 800, so the late answer at 650 falls into its wait and must not be taken for its own. Row c
    // starts at 800 and is given up at 1300. When changing a delay, keep 650 between 500 and 800,
    // and keep 300 below the bound.
    o.geocodeTimeout = std::chrono::milliseconds(500);
    CsvExport e(o);
    Completions spy(e);
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({a, b, c}), target));
    ASSERT_TRUE(waitFor(e)->saved);
    EXPECT_EQ(readText(target), header() + line({"a.jpg", "D", "1", "2", "1 2", "", "", "", "", ""}) +
                                    line({"b.jpg", "D", "3", "4", "3 4", "Second", "Second", "Second", "", ""}) +
                                    line({"c.jpg", "D", "5", "6", "5 6", "", "", "", "", ""}));
    EXPECT_EQ(geo.requests.size(), 3);
    EXPECT_EQ(spy.count(), 1); // late answers reach neither a row nor the window
    EXPECT_FALSE(e.doingcsv());
    // The last kept reply belongs to row c. It must stay callable after the export has ended, and
    // the count below shows that it no longer causes a signal.
    kept.last()({true, "X", "X", "X"}); // after the export: dropped, harmless
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(CsvExportTest, AnAnswerTakesTheSearchTextWhileASearchIsPending)
{
    const QString a = photo("a.jpg", rec("1", "2", "D"));
    FakeGeocoder geo;
    CsvExport::Options o = options();
    o.geocode = geo.request();
    // The three values are whether a search is pending, the search text, and the text now in the
    // address field. The spaces around the search text have to be trimmed, and only the address is
    // replaced: place and country still come from the answer.
    o.windowstate = [] { return CsvCompletionInput{true, "  Main Square 1  ", "old"}; };
    CsvExport e(o);
    Completions spy(e);
    const QString target = dir.file("out.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({a}), target));
    ASSERT_TRUE(waitFor(e)->saved);
    EXPECT_EQ(readText(target),
              header() + line({"a.jpg", "D", "1", "2", "1 2", "Place 0", "Main Square 1", "Country 0", "", ""}));
    ASSERT_EQ(spy.count(), 1);
    const CsvCompletion c = spy.list.at(0);
    EXPECT_TRUE(c.writeaddress);
    EXPECT_EQ(c.gpsaddress, "Main Square 1");
}

TEST(CsvCompletion, WhatTheWindowReceives)
{
    const CsvGeocodeAnswer ok{true, "Name", "Composed\nAddress", "Land"};
    {
        // With no search pending, the search text and the old field text are both ignored and the
        // answer's own address is used.
        const CsvCompletion c = csvreversegeocodercomplete(ok, {false, "ignored", "old"});
        EXPECT_TRUE(c.ok);
        EXPECT_EQ(c.gpscountry, "Land");
        EXPECT_EQ(c.gpsplace, "Name");
        EXPECT_TRUE(c.writeaddress);
        EXPECT_EQ(c.gpsaddress, "Composed\nAddress");
        EXPECT_EQ(c.cgpscountry, "Land");
        EXPECT_EQ(c.cgpsaddress, "Composed\nAddress");
        EXPECT_EQ(c.cgpsplace, "Name");
    }
    {
        const CsvCompletion c = csvreversegeocodercomplete(ok, {true, " \tRue de Rivoli  ", "old"});
        EXPECT_TRUE(c.writeaddress);
        EXPECT_EQ(c.gpsaddress, "Rue de Rivoli");
        EXPECT_EQ(c.cgpsaddress, "Rue de Rivoli");
    }
    {
        // A pending search with a blank text takes neither the search text nor the answer's
        // address. The row gets what the field already shows, so file and window agree.
        const CsvCompletion c = csvreversegeocodercomplete(ok, {true, "   ", "field text"});
        EXPECT_FALSE(c.writeaddress); // the field keeps its text
        EXPECT_EQ(c.cgpsaddress, "field text");
        EXPECT_EQ(c.cgpsplace, "Name");
    }
    {
        // The answer carries texts although it failed; neither these nor the field text may reach
        // the row.
        const CsvCompletion c = csvreversegeocodercomplete(CsvGeocodeAnswer{false, "N", "A", "C"}, {false, "", "f"});
        EXPECT_FALSE(c.ok);
        EXPECT_FALSE(c.writeaddress);
        EXPECT_TRUE(c.cgpsplace.isEmpty() && c.cgpsaddress.isEmpty() && c.cgpscountry.isEmpty());
    }
}

TEST_F(CsvExportTest, FlushesAfterTheFirstLineAndEveryThirtiethAfterIt)
{
    QStringList paths;
    // 31 is the smallest number of photos that reaches the second flush: index 0 is the first line
    // and index 30 the thirtieth after it.
    for (int i = 0; i < 31; ++i)
        paths << photo(QString("p%1.jpg").arg(i), rec("", "", "D"));
    QList<QString> onDisk; // the unfinished file's contents after each row, as the disk holds them
    QList<bool> flushed;
    const QString target = dir.file("out.csv");
    CsvExport::Options o = options();
    o.rowWritten = [&](int, bool f) {
        EXPECT_FALSE(QFile::exists(target)); // the file appears only when it is complete
        // The fallback text equals no expected content, so a row at which no unfinished file is
        // found fails the comparisons below.
        onDisk << openFileIn(dir.path()).value_or("no open file");
        flushed << f;
    };
    CsvExport e(o);
    ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
    ASSERT_TRUE(waitFor(e)->saved);
    ASSERT_EQ(onDisk.size(), 31);
    auto upTo = [&](int n) {
        QString s = header();
        for (int i = 0; i < n; ++i)
            s += line({QString("p%1.jpg").arg(i), "D", "", "", " ", "", "", "", "", ""});
        return s;
    };
    EXPECT_EQ(onDisk[0], upTo(1));
    for (int i = 1; i < 30; ++i) {
        // Rows 1 to 29 are written but not yet flushed, so the disk still ends after the first
        // line.
        EXPECT_EQ(onDisk[i], upTo(1)) << i;
        EXPECT_FALSE(flushed[i]);
    }
    EXPECT_TRUE(flushed[0]);
    EXPECT_TRUE(flushed[30]);
    EXPECT_EQ(onDisk[30], upTo(31));
    EXPECT_EQ(readText(target), upTo(31));
}

TEST_F(CsvExportTest, AThousandRows)
{
    // Values from the photo's name, without side files, to keep runs short.
    installTool("n=${1##*/}\n"
                "case \"$2\" in\n"
                "  -XMP-iptcCore:CreatorCountry) printf 'C %s\\n' \"$n\";;\n"
                "  -XMP-iptcCore:Location) printf 'P %s\\n' \"$n\";;\n"
                "  -XMP-iptcCore:CreatorAddress) printf 'A %s\\n' \"$n\";;\n"
                "esac\n");
    QStringList paths;
    QString expected = header();
    for (int i = 0; i < 1000; ++i) {
        const QString name = QString("photo %1.jpg").arg(i);
        // Every tenth photo has no position, which leaves 900 photos and 2700 tool runs. Latitudes
        // repeat from 1 to 89, for example 1 for both photo 1 and photo 91.
        const bool pos = i % 10 != 0;
        paths << photo(name, rec(pos ? QString::number(i % 90) : "", pos ? "7.25" : "", "D", "", "kw\n"));
        if (pos) {
            const QString la = QString::number(i % 90);
            expected += line({name, "D", la, "7.25", la + " 7.25", "P " + name, "A " + name, "C " + name, "", "kw"});
        } else {
            expected += line({name, "D", "", "", " ", "", "", "", "", "kw"});
        }
    }
    // No geocoder is set: the tool supplies country, place and address for each photo with a
    // position, so a failed read would show up as a row that differs.
    CsvExport e(options());
    const QString target = dir.file("big.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
    const auto outcome = waitFor(e, 280);
    ASSERT_TRUE(outcome && outcome->saved);
    EXPECT_EQ(readText(target), expected);
}

TEST_F(CsvExportTest, ATargetThatCannotBeWrittenIsReported)
{
    const QString a = photo("a.jpg", rec("", "", "D"));
    // The targets fail at different moments. A missing folder and /proc refuse to have the file
    // created, while /dev/full can be opened and fails only when data is written to it.
    QStringList targets{dir.file("no/such/folder/out.csv"), "/proc/tavelin-test.csv", "/dev/full"};
    const QString ro = dir.file("readonly");
    QDir().mkpath(ro);
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    if (geteuid() != 0) // root writes into a read-only folder regardless
        targets << ro + "/out.csv";
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        // The empty snapshot writes nothing but the header, so an error there must be noticed
        // without any row to trigger it.
        for (const CsvSnapshot &rows : {CsvSnapshot{}, rowsFor({a})}) {
            CsvExport e(options());
            ASSERT_TRUE(e.startmakecsv(rows, target));
            const auto outcome = waitFor(e);
            ASSERT_TRUE(outcome.has_value());
            EXPECT_FALSE(outcome->saved);
            EXPECT_FALSE(outcome->message.contains("Saved"));
            EXPECT_TRUE(outcome->message.contains(target));
            EXPECT_FALSE(e.isstillcoding());
            if (target == "/dev/full") {
                EXPECT_TRUE(outcome->message.contains("No space left", Qt::CaseInsensitive))
                    << outcome->message.toStdString();
                // Moving a finished file over this name would put a regular file where the device
                // was.
                EXPECT_FALSE(QFileInfo(target).isFile()); // a device stays a device
            }
            // The running state has ended: a new export may start.
            EXPECT_FALSE(e.refuseexport().has_value());
        }
    }
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(CsvExportTest, ASecondExportIsRefusedWhileOneRuns)
{
    const QString a = photo("a.jpg", rec("1", "2", "D"));
    FakeGeocoder geo;
    QList<CsvGeocodeReply> held;
    // Keeping the reply unanswered holds the first export in its running state for as long as the
    // test needs it.
    geo.behaviour = [&held](int, CsvGeocodeReply reply) { held << reply; };
    CsvExport::Options o = options();
    o.geocode = geo.request();
    CsvExport e(o);
    const QString first = dir.file("first.csv");
    const CsvSnapshot rows = rowsFor({a});
    ASSERT_TRUE(e.startmakecsv(rows, first));
    ASSERT_TRUE(e.refuseexport().has_value());
    EXPECT_EQ(*e.refuseexport(), CsvExport::alreadyRunningMessage());
    // The refused call asks for two rows and another name, so the next two checks would reveal it
    // if it had overwritten the running export's list or target.
    EXPECT_FALSE(e.startmakecsv(rowsFor({a, a}), dir.file("second.csv")));
    EXPECT_EQ(e.csvfilelist(), rows);
    EXPECT_EQ(e.thecsvfile(), first);
    EXPECT_FALSE(e.csvtimer_Action().has_value());
    // Let the row wait for its answer, then answer it.
    for (int i = 0; i < 500 && held.isEmpty(); ++i) {
        // The request is delivered on this thread, so it can't arrive unless events are processed.
        // The loop gives up after 500 rounds of about 2 ms.
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(e.doingcsv());
    held[0]({true, "P", "A", "C"});
    const auto outcome = waitFor(e);
    ASSERT_TRUE(outcome && outcome->saved);
    EXPECT_FALSE(QFile::exists(dir.file("second.csv")));
    EXPECT_FALSE(e.refuseexport().has_value());
    // The same object serves again once its outcome has been collected.
    ASSERT_TRUE(e.startmakecsv(rowsFor({}), dir.file("second.csv")));
    EXPECT_TRUE(waitFor(e)->saved);
}

TEST_F(CsvExportTest, EndingTheProgramStopsAWaitingExport)
{
    const QString a = photo("a.jpg", rec("1", "2", "D"));
    FakeGeocoder geo;
    bool asked = false;
    geo.behaviour = [&asked](int, CsvGeocodeReply) { asked = true; };
    CsvExport::Options o = options();
    o.geocode = geo.request();
    // Ten minutes is far beyond the limit checked at the end, so running into the bound can't be
    // what ends the wait.
    o.geocodeTimeout = std::chrono::minutes(10);
    QElapsedTimer t;
    {
        CsvExport e(o);
        ASSERT_TRUE(e.startmakecsv(rowsFor({a, a}), dir.file("out.csv")));
        for (int i = 0; i < 500 && !asked; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        ASSERT_TRUE(asked);
        // The clock starts as the last step of the block, so it measures just the destruction of
        // the export, which has to abandon a row whose answer never comes.
        t.start();
    }
    EXPECT_LT(t.elapsed(), 5000);
}
