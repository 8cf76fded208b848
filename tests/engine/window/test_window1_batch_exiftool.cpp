// Update through the button with the build's real metadata tool, read back
// through the program's own readers.
#include "batchwindowfixture.h"
#include "engine/batch.h"
#include "engine/filedates.h"
#include "engine/readers.h"
#include "engine/test_batch_support.h"
#include "engine/toolrunner.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

// Writes the same values into a photo that already has metadata and into one made from an empty
// description, so both replacing and adding tags are covered.
TEST_F(BatchWindow, TwoPhotosWrittenThroughTheButtonReadBackExactly)
{
    tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR));
    // Fatal, because without the tool every later check would fail for a reason that has nothing
    // to do with writing.
    ASSERT_TRUE(tavelin::toolpresence().exists) << "the build links the tool into " TAVELIN_TEST_APPDIR;

    fixtures::PhotoSpec old; // a position, notes and keywords to be replaced
    // The old position is north and west, the new one south and east. A reference letter left
    // behind would turn a sign round on reading, for example 33.8688 instead of -33.8688.
    old.latitude = 10.5;
    old.latitudeRef = "N";
    old.longitude = 20.25;
    old.longitudeRef = "W";
    old.userComment = "old notes";
    old.keywords = {"old"};
    old.digitized = "2001:02:03 04:05:06";
    // The umlaut, the space and the apostrophe show that the path reaches the tool in one piece.
    const QString a = fixtures::makePhoto(dir.file("photos"), QString::fromUtf8("Zürich it's.jpg"), old);
    const QString b = fixtures::makePhoto(dir.file("photos"), "b.jpg", fixtures::PhotoSpec{});
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // Read before the update, since writing the photo changes its modification time.
    const tavelin::FileDates datesA = tavelin::readfiledates(a);

    Window1 &w = openWindow();
    w.applycoord->setChecked(true);
    w.applynotes->setChecked(true);
    w.applykeywords->setChecked(true);
    w.applytakenondate->setChecked(true);
    w.preservedates->setChecked(true);
    w.changefiledatetoexif->setChecked(false);
    listPhotos(w, {a, b});
    selectRows(w, {0, 1});

    const QString place = QString::fromUtf8("Café \"Le Zinc\"");
    const QString notes = QString::fromUtf8("He said \"ça va?\" `ok`\nsecond line");
    w.gpslatitude->setText("-33.8688");
    w.gpslongitude->setText("151.2093");
    w.gpsplace->setText(place);
    w.gpsaddress->setPlainText(QString::fromUtf8("1 Rue d’Orsay\n75007 Paris"));
    w.gpscountry->setText(QString::fromUtf8("日本"));
    w.picnote->setPlainText(notes);
    w.pickeywords->setPlainText("Hafen");
    w.TakenOnDay->setDate(QDate(2021, 3, 5));
    w.TakenOnTime->setTime(QTime(0, 7, 0));

    pressUpdate(w);
    ASSERT_TRUE(waitForMessages(1, 120000));
    EXPECT_EQ(messages(), QStringList{tavelin::kAllUpdated});

    QString storedNotes = notes;
    // Backticks are stored as straight apostrophes, so `ok` reads back as 'ok'. The double quotes
    // and the line break must survive unchanged.
    storedNotes.replace('`', '\'');
    for (const QString &p : {a, b}) {
        SCOPED_TRACE(p.toStdString());
        const filecoord r = tavelin::getgpsinfofromfile(p);
        EXPECT_EQ(r.latitude, "-33.8688");
        EXPECT_EQ(r.longitude, "151.2093");
        EXPECT_EQ(r.notes, storedNotes);
        // The line break belongs to the text as the reader returns it, as it does for the place
        // and country below.
        EXPECT_EQ(r.keywords, "Hafen\n");
        ASSERT_TRUE(r.picdatetime.has_value());
        EXPECT_EQ(*r.picdatetime, QDateTime(QDate(2021, 3, 5), QTime(0, 7, 0)));
        EXPECT_EQ(tavelin::toolread(p, "-XMP-iptcCore:Location"), place + "\n");
        EXPECT_EQ(tavelin::toolread(p, "-XMP-iptcCore:CreatorCountry"), QString::fromUtf8("日本\n"));
        // The typographic apostrophe typed into the address comes back as a straight one.
        EXPECT_EQ(readTagBinary(p, "-XMP-iptcCore:CreatorAddress"), "1 Rue d'Orsay\n75007 Paris");
    }
    // "Preserve File Creation & Modification Date" put the times back.
    const tavelin::FileDates afterA = tavelin::readfiledates(a);
    // Seconds and nanoseconds are compared apart, so a time put back only to the full second would
    // be noticed.
    EXPECT_EQ(afterA.modification.tv_sec, datesA.modification.tv_sec);
    EXPECT_EQ(afterA.modification.tv_nsec, datesA.modification.tv_nsec);
}
