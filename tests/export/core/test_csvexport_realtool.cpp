/*
 * Tags two generated JPEGs through toolwrite(), exports them and checks that the tool's own reads
 * bring the same values into the rows. One photo has all three place tags and the other only a
 * country, so both the stored and the geocoded path run.
 */
#include "csvexport_fixture.h"
#include "engine/toolrunner.h"

#include <QImage>

using namespace tavelin;

// The export against the application folder's own metadata tool, on photos
// the tool itself has tagged.
TEST_F(CsvExportTest, RealToolReadsWhatItWrote)
{
    // The folder has to be set before the presence check and before any read or write by the tool.
    appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    if (!toolpresence().exists)
        GTEST_SKIP() << "no metadata tool in " TAVELIN_TEST_APPDIR;

    auto makePhoto = [&](const QString &name, const QStringList &tags) {
        const QString path = dir.file(name);
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, "JPEG"));
        QStringList args{photoArgument(path)};
        // Without this option the tool keeps a backup copy beside each photo it changes.
        args << tags << "-overwrite_original";
        EXPECT_TRUE(toolwrite(args).ok());
        return path;
    };
    const QString stored = makePhoto("it's \"stored\" é.jpg",
                                     {"-XMP-iptcCore:Location=Old Town, Square", "-XMP-iptcCore:CreatorAddress=Main St 1",
                                      "-XMP-iptcCore:CreatorCountry=Česko", "-Keywords=one", "-Keywords=two"});
    // A country without an address is not enough, so this photo goes to the geocoder and gets
    // answer 0.
    const QString partial = makePhoto("partial.jpg", {"-XMP-iptcCore:CreatorCountry=Peru"});

    FakeGeocoder geo;
    CsvExport::Options o;
    // Stands in for the full reader: a position, and the keywords from the tool.
    o.reader = [](const QString &path) {
        filecoord r;
        r.latitude = "50.087";
        r.longitude = "14.421";
        r.datetaken = "D";
        // The two separate keywords come back as one text, "one, two".
        r.keywords = toolread(path, "-keywords");
        return r;
    };
    o.geocode = geo.request();
    CsvExport e(o);
    const QString target = dir.file("real.csv");
    ASSERT_TRUE(e.startmakecsv(rowsFor({stored, partial}), target));
    const auto outcome = waitFor(e);
    ASSERT_TRUE(outcome && outcome->saved);
    EXPECT_EQ(readText(target),
              header() +
                  line({"it's \"stored\" é.jpg", "D", "50.087", "14.421", "50.087 14.421", "Old Town, Square",
                        "Main St 1", "Česko", "", "one, two"}) +
                  line({"partial.jpg", "D", "50.087", "14.421", "50.087 14.421", "Place 0", "Address 0", "Country 0",
                        "", ""}));
    EXPECT_EQ(geo.requests.size(), 1);
}
