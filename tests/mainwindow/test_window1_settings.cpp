/*
 * Checks how the six option checkboxes of the main window are kept in a settings file, from saving
 * through reading back to a store that cannot be written. Two helpers pack the boxes into a
 * six-bit number, so a test can set or compare them all in one step. The file is filled in three
 * ways: by savesettings, through QSettings, or as raw text. Tests that read it with makeWindow
 * call loadsettings themselves, while those using openWindow expect the stored state as soon as
 * the window is there.
 */
#include "window1fixture.h"

#include <QCheckBox>
#include <QFile>

namespace {

// Bit i of mask stands for the i-th entry of settingKeys, lowest bit first. A clear bit unchecks
// its box, so no box keeps its earlier state; bits above the last key are ignored.
void setBoxes(Window1 &w, int mask)
{
    const QStringList &keys = Window1::settingKeys();
    for (int i = 0; i < keys.size(); ++i)
        w.optionBox(keys[i])->setChecked(mask & (1 << i));
}

// The inverse of setBoxes, with the same bit order: only the first and third boxes checked gives 1
// + 4 = 5.
int boxes(const Window1 &w)
{
    int mask = 0;
    const QStringList &keys = Window1::settingKeys();
    for (int i = 0; i < keys.size(); ++i)
        if (w.optionBox(keys[i])->isChecked())
            mask |= 1 << i;
    return mask;
}

} // namespace

TEST_F(Window1Test, SixKeysNameTheirBoxes)
{
    Window1 &w = makeWindow();
    // The order counts as well as the names, because the masks written as numbers in the other
    // tests rely on it.
    EXPECT_EQ(Window1::settingKeys(), (QStringList{"applycoord", "applynotes", "applykeywords", "applytakenondate",
                                                   "preservedates", "changefiledatetoexif"}));
    for (const QString &key : Window1::settingKeys()) {
        ASSERT_NE(w.optionBox(key), nullptr);
        EXPECT_EQ(w.optionBox(key)->objectName(), key);
    }
}

TEST_F(Window1Test, EveryCombinationOfTheSixBoxesComesBack)
{
    Window1 &w = makeWindow();
    for (int mask = 0; mask < 64; ++mask) {
        SCOPED_TRACE(mask);
        setBoxes(w, mask);
        w.savesettings();
        // The mask 63 keeps the six low bits of the complement: for mask 5 the boxes are set to 58
        // before loading.
        setBoxes(w, ~mask & 63); // the opposite, so that each box must change
        w.loadsettings();
        EXPECT_EQ(boxes(w), mask);
    }
}

TEST_F(Window1Test, StoredValuesAreBooleansInTheApplicationsOwnStore)
{
    Window1 &w = makeWindow();
    // Bits 0, 2 and 4 are set: applycoord, applykeywords and preservedates are on, the other three
    // off.
    setBoxes(w, 0b010101);
    w.savesettings();
    QFile f(settingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << settingsFile().toStdString();
    // The file is read as plain text, so the spelling of the stored values is tested and not just
    // what QSettings makes of them.
    const QString text = QString::fromUtf8(f.readAll());
    for (const char *line : {"applycoord=true", "applynotes=false", "applykeywords=true", "applytakenondate=false",
                             "preservedates=true", "changefiledatetoexif=false"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
}

TEST_F(Window1Test, StoredStateSurvivesIntoTheNextWindow)
{
    {
        Window1 &first = openWindow();
        first.applykeywords->setChecked(false);
        first.changefiledatetoexif->setChecked(true);
        first.savesettings();
    }
    // The first window goes before the next one opens, so the state can only come from the store.
    // The reference taken in the block above must not be used after this.
    window.reset();
    Window1 &next = openWindow();
    EXPECT_FALSE(next.applykeywords->isChecked());
    EXPECT_TRUE(next.changefiledatetoexif->isChecked());
    EXPECT_TRUE(next.applycoord->isChecked());
    EXPECT_TRUE(next.preservedates->isChecked());
}

TEST_F(Window1Test, MissingKeyTurnsItsBoxOn)
{
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("applycoord"), false);
        s.setValue(QStringLiteral("applynotes"), false);
        s.sync();
    }
    Window1 &w = makeWindow();
    // With all boxes cleared first, a box found on afterwards was turned on by loadsettings.
    setBoxes(w, 0);
    w.loadsettings();
    EXPECT_FALSE(w.applycoord->isChecked());
    EXPECT_FALSE(w.applynotes->isChecked());
    // Never stored: on, also the two the layout shows off.
    EXPECT_TRUE(w.applykeywords->isChecked());
    EXPECT_TRUE(w.applytakenondate->isChecked());
    EXPECT_TRUE(w.preservedates->isChecked());
    EXPECT_TRUE(w.changefiledatetoexif->isChecked());
}

TEST_F(Window1Test, ValueThatIsNoBooleanTurnsItsBoxOnAndTheOthersStillLoad)
{
    // None of these may be read as false. The trailing space in "FALSE " matters: a reader that
    // trimmed it would leave the box off and fail the test.
    const QVariant notBoolean[] = {QStringLiteral("maybe"), 2, -1, QStringLiteral("01"), QStringLiteral("FALSE "),
                                   QStringLiteral("no"), QStringList{QStringLiteral("a"), QStringLiteral("b")},
                                   QString()};
    for (const QVariant &v : notBoolean) {
        SCOPED_TRACE(v.toString().toStdString());
        {
            QSettings s(settingsFile(), QSettings::IniFormat);
            for (const QString &key : Window1::settingKeys())
                s.setValue(key, false);
            // Must come after the loop, which stores false under this key too.
            s.setValue(QStringLiteral("applynotes"), v);
            s.sync();
        }
        Window1 &w = makeWindow();
        setBoxes(w, 0);
        w.loadsettings();
        EXPECT_EQ(boxes(w), 1 << 1); // only applynotes on
    }
}

TEST_F(Window1Test, BooleanWrittenByAnotherToolIsTaken)
{
    {
        QFile f(settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // QSettings keeps keys that have no group under [General] in an INI file, so the raw text
        // needs that header.
        f.write("[General]\npreservedates=false\napplycoord=true\nchangefiledatetoexif=true\n");
    }
    Window1 &w = openWindow();
    EXPECT_FALSE(w.preservedates->isChecked());
    EXPECT_TRUE(w.applycoord->isChecked());
    EXPECT_TRUE(w.changefiledatetoexif->isChecked());
}

// What another tool writes for a Boolean is taken like what this program
// writes: each line of the file as it stands, read into one box while the
// other five hold the opposite.
TEST_F(Window1Test, BooleanInAnotherToolsSpellingIsTaken)
{
    struct Case {
        const char *written;
        bool on;
    };
    const Case cases[] = {
        {"false", false}, {"False", false}, {"FALSE", false}, {"fAlSe", false}, {"0", false},
        {"true", true},   {"True", true},   {"TRUE", true},   {"1", true},
    };
    for (const Case &c : cases) {
        for (int box = 0; box < Window1::settingKeys().size(); ++box) {
            SCOPED_TRACE(std::string(c.written) + " in " + Window1::settingKeys()[box].toStdString());
            {
                QFile f(settingsFile());
                // Truncate drops the previous round's text, and the end of the block closes the
                // file before the window reads it.
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QByteArray text = "[General]\n";
                for (int k = 0; k < Window1::settingKeys().size(); ++k)
                    text += Window1::settingKeys()[k].toLatin1() + '='
                            + (k == box ? QByteArray(c.written) : QByteArray(c.on ? "false" : "true")) + '\n';
                f.write(text);
            }
            Window1 &w = makeWindow();
            w.loadsettings();
            // For "false" in box 2 the other five are on, 63 - 4 = 59, and 59 is expected; for
            // "true" in box 2 the others are off and 4 is expected.
            const int others = c.on ? 0 : 63 & ~(1 << box);
            EXPECT_EQ(boxes(w), others | (c.on ? 1 << box : 0));
        }
    }
}

TEST_F(Window1Test, TogglingABoxStoresNothing)
{
    Window1 &w = openWindow();
    w.applynotes->setChecked(false);
    // Neither opening the window nor the toggle may create the file; writing is left to
    // savesettings.
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

// Options that cannot be saved are told, once, not dropped in silence.
TEST_F(Window1Test, OptionsThatCannotBeSavedAreToldOnce)
{
    // Where the store's folder should be stands a file: nothing can be made there.
    const QString blocker = dir.file("blocker");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The path holds for the whole process and applies to QSettings objects created after the
    // call, so it is set before the window is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker + "/settings");
    Window1 &w = makeWindow();
    w.applynotes->setChecked(false);
    w.savesettings();
    w.applynotes->setChecked(true);
    // The option has changed since the first failed save, yet this second failure must add no
    // further message.
    w.savesettings();
    const QStringList told = services.dialogs->messages();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("The options could not be saved: " + blocker)) << told.first().toStdString();

    // Where they can be saved, nothing is said.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Drops the message from the failed save, which would otherwise still be counted below.
    services.dialogs->calls.clear();
    Window1 &again = makeWindow();
    again.savesettings();
    EXPECT_TRUE(services.dialogs->messages().isEmpty());
}
