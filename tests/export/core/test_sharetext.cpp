/*
 * Checks the plain text built for sharing a photo's details and the two map links inside it.
 * Fields are given in the order notes, date, latitude, longitude, place, address, country, and an
 * item appears only when its condition holds. The links carry percent-encoded values while the
 * visible lines keep the text as given, so both forms are compared.
 */
#include "export/core/sharetext.h"


#include <gtest/gtest.h>

using namespace tavelin;

namespace {
const QString kApple = "https://maps.apple.com/?ll=";
const QString kGoogle = "https://www.google.com/maps/search/?api=1&query=";
} // namespace

TEST(ShareText, ItemsInOrderWithTheirConditions)
{
    struct Case {
        const char *name;
        ShareFields in;
        QString out;
    };
    // A coordinate of blanks counts as missing, which drops the GPS line and both links. With both
    // present, the links end in an empty line, and an empty place makes q repeat the coordinates.
    // A place of three blanks still fills q as %20%20%20 but gets no Place line.
    const Case cases[] = {
        {"all empty", {}, ""},
        {"blank notes give no block", {"   ", "", "", "", "", "", ""}, ""},
        {"notes keep their blanks and line ends", {" two\nlines ", "", "", "", "", "", ""}, " two\nlines \n\n"},
        {"date", {"", "5 January 2026 09:07:03", "", "", "", "", ""}, "Taken On : 5 January 2026 09:07:03\n"},
        {"one coordinate only", {"", "", "45.5", " ", "", "", ""}, ""},
        {"coordinates without place",
         {"", "", "45.5", "-122.25", "", "", ""},
         "GPS Coordinates : 45.5 -122.25\n" + kApple + "45.5,-122.25&q=45.5,-122.25\n" + kGoogle +
             "45.5,-122.25\n\n"},
        {"three-word place",
         {"", "", "1", "2", "Old Town Square", "", ""},
         "GPS Coordinates : 1 2\n" + kApple + "1,2&q=Old%20Town%20Square\n" + kGoogle +
             "1,2\n\nPlace : Old Town Square\n"},
        {"place of blanks: no place line, q of %20",
         {"", "", "1", "2", "   ", "", ""},
         "GPS Coordinates : 1 2\n" + kApple + "1,2&q=%20%20%20\n" + kGoogle + "1,2\n\n"},
        {"comma and letters outside ASCII stay, ampersand is escaped",
         {"", "", "1", "2", "Bar, Café & Co", "", ""},
         "GPS Coordinates : 1 2\n" + kApple + "1,2&q=Bar,%20Café%20%26%20Co\n" + kGoogle +
             "1,2\n\nPlace : Bar, Café & Co\n"},
        {"multi-line address",
         {"", "", "", "", "", "1 Main St\nSpringfield", ""},
         "Address : 1 Main St\nSpringfield\n"},
        {"country", {"", "", "", "", "", "", "France"}, "Country : France\n"},
        {"everything",
         {"Notes", "D", "48.8584", "2.2945", "Eiffel Tower", "Av. Gustave Eiffel", "France"},
         "Notes\n\nTaken On : D\nGPS Coordinates : 48.8584 2.2945\n" + kApple +
             "48.8584,2.2945&q=Eiffel%20Tower\n" + kGoogle +
             "48.8584,2.2945\n\nPlace : Eiffel Tower\nAddress : Av. Gustave Eiffel\nCountry : France\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildShareText(c.in), c.out) << c.name;
}

TEST(ShareText, CoordinatesGoUntrimmedIntoTheLineAndEncodedIntoTheLinks)
{
    // The blank before 45.5 shows as a second space after the colon and as %20 in both links.
    const QString text = BuildShareText({"", "", " 45.5", "-122.25 ", "", "", ""});
    EXPECT_TRUE(text.startsWith("GPS Coordinates :  45.5 -122.25 \n"));
    EXPECT_TRUE(text.contains(kApple + "%2045.5,-122.25%20&q=%2045.5,-122.25%20\n"));
    EXPECT_TRUE(text.contains(kGoogle + "%2045.5,-122.25%20\n"));
}

TEST(ShareText, NoFieldTextCanAddAQueryKey)
{
    const QString link = applemapslink("1&q=evil", "2#frag", "x&ll=0,0");
    EXPECT_EQ(link, kApple + "1%26q%3Devil,2%23frag&q=x%26ll%3D0,0");
    // The one ampersand left is the separator before q; those in the arguments became %26 and
    // their equals signs %3D.
    EXPECT_EQ(link.count('&'), 1);
    EXPECT_EQ(googlemapslink("1&x=y", "2"), kGoogle + "1%26x%3Dy,2");
}
