/*
 * Pins down the text rules of the CSV export: the header, the quoting of fields and their joining
 * into a line, the suggested file name and the shape of the row snapshot. Line ends and blanks
 * inside fields are part of the expected strings. Two further tests cover the creation date text,
 * using a real temporary file, and the registration of the CSV file type.
 */
#include "export/core/csvformat.h"
#include "export/core/filetypes2.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tavelin;

TEST(CsvFormat, HeaderStandsAsWritten)
{
    EXPECT_STREQ(kCsvHeader,
                 "Filename, Date,  Latitude, Longitude, GPS Coordinates, Place, Address, Country, Notes, Keywords");
}

TEST(CsvFormat, QuotingDoublesQuotesAndKeepsEverythingElse)
{
    struct Case {
        QString in, out;
    };
    // Even an empty field gets its outer quotes, and only inner quotes change: a lone quote
    // becomes four, the outer pair around the doubled one.
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a, b", "\"a, b\""},
        {"line\nnext\r\n", "\"line\nnext\r\n\""},
        {"Zürich 東京", "\"Zürich 東京\""},
        {"back\\slash", "\"back\\slash\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dc(c.in), c.out) << c.in.toStdString();
}

TEST(CsvFormat, LineHoldsTenQuotedFieldsInHeaderOrder)
{
    CsvRow r{"a.jpg", "date", "1.5", "-2.5", "1.5 -2.5", "Place, x", "Addr\n", "Land", "no\"te", "k1, k2\n"};
    EXPECT_EQ(csvline(r), "\"a.jpg\",\"date\",\"1.5\",\"-2.5\",\"1.5 -2.5\",\"Place, x\",\"Addr\n\",\"Land\","
                          "\"no\"\"te\",\"k1, k2\n\"");
    // A row with nothing set still yields ten quoted fields, so the columns stay aligned, and no
    // line end is added.
    EXPECT_EQ(csvline(CsvRow{}), QStringList(10, "\"\"").join(','));
}

TEST(CsvFormat, SuggestedNameHasNoLeadingZeros)
{
    // The parts are joined without padding: 2026, 1, 5, 9, 7, 3 gives 202615973. By the same rule
    // 11 January and 1 November 2026 at 01:01:01 both give 2026111111.
    EXPECT_EQ(csvsuggestedname(QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3))), "Tavelin - 202615973.csv");
    EXPECT_EQ(csvsuggestedname(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58))), "Tavelin - 20251231235958.csv");
    EXPECT_EQ(csvsuggestedname(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0))), "Tavelin - 202611000.csv");
    // Different moments can give the same name.
    EXPECT_EQ(csvsuggestedname(QDateTime(QDate(2026, 1, 11), QTime(1, 1, 1))),
              csvsuggestedname(QDateTime(QDate(2026, 11, 1), QTime(1, 1, 1))));
}

TEST(CsvFormat, SnapshotHasNineCellsPerRow)
{
    // The first row is padded from four cells to nine with empty strings; the second loses its
    // tenth, so index 8 is the last.
    const CsvSnapshot s = makecsvfilelist({{"", "", "/p/a.jpg", "a.jpg"}, {"x", "y", "/p/b.jpg", "b.jpg", "e", "f", "g", "h", "i", "beyond"}});
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0], (QStringList{"", "", "/p/a.jpg", "a.jpg", "", "", "", "", ""}));
    EXPECT_EQ(s[1].size(), kCsvSnapshotColumns);
    EXPECT_EQ(s[1][8], "i");
    EXPECT_TRUE(makecsvfilelist({}).isEmpty());
}

TEST(CsvFormat, CreationDateOfAFileAndOfNone)
{
    TestDir dir;
    QFile f(dir.file("a.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString text = creationdatetext(dir.file("a.jpg"));
    EXPECT_FALSE(text.isEmpty());
    // Looking for the year alone leaves the date format open.
    EXPECT_TRUE(text.contains(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(creationdatetext(dir.file("gone.jpg")), QString());
    EXPECT_EQ(creationdatetext(QString()), QString());
}

TEST(FileTypes2, OneCsvTypeRegistered)
{
    FileTypes2::_Initialize();
    FileTypes2::_Initialize(); // a second call changes nothing
    const FileType *t = FileTypes2::CSV();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name, "CSV");
    EXPECT_EQ(t->Extensions, ".csv");
    EXPECT_EQ(t->MIMEType, "text/csv");
    EXPECT_EQ(t->UTI, "public.comma-separated-values-text");
    EXPECT_EQ(t->ConformsTo, "public.data");
    EXPECT_TRUE(t->MacType.isEmpty());
    EXPECT_TRUE(t->MacCreator.isEmpty());
    EXPECT_FALSE(t->Imported);
    EXPECT_EQ(FileTypes2::All(), "CSV");
    EXPECT_EQ(filetyperegistry::extensionsFor(FileTypes2::All()), QStringList{".csv"});
    EXPECT_EQ(FileTypes2::CSV(), t);
}
