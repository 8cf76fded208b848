// An export replaces the chosen file only once the new one is complete: a
// failed export leaves the earlier file as it was and nothing beside it.
#include "csvexport_fixture.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace tavelin;

namespace {

// Caps the size of the files this process writes, as a full disk would:
// a write past the cap fails with "File too large" instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit capped{std::min(bytes, m_old.rlim_max), m_old.rlim_max};
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_ok = false;
};

const QByteArray kEarlier = "\"an earlier export\",\"with its own lines\"\n\"kept\",\"byte for byte\"\n";

} // namespace

class CsvReplaceTest : public CsvExportTest {
protected:
    // Photos without a position, each line about 150 bytes long.
    QStringList photos(int n)
    {
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << photo(QString("p%1.jpg").arg(i), rec("", "", "D", QString(100, QChar('n'))));
        return paths;
    }
    static QString expected(int n)
    {
        QString s = header();
        for (int i = 0; i < n; ++i)
            s += line({QString("p%1.jpg").arg(i), "D", "", "", " ", "", "", "", QString(100, QChar('n')), ""});
        return s;
    }
};

TEST_F(CsvReplaceTest, TheChosenFileKeepsItsOldContentUntilTheNewOneIsComplete)
{
    struct Case {
        const char *what;
        QString chosen;   // the file the user picks
        QString holder;   // the file that holds the content
        QString linkText; // the link's own text, for a link
        QFile::Permissions permissions;
    };
    const QFile::Permissions usual = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QDir().mkpath(dir.file("elsewhere")));
    const Case cases[] = {
        {"an earlier export", dir.file("plain.csv"), dir.file("plain.csv"), {}, usual},
        {"a link to a file in another folder", dir.file("link.csv"), dir.file("elsewhere/real.csv"),
         "elsewhere/real.csv", usual},
        {"an earlier export readable by its group only", dir.file("own.csv"), dir.file("own.csv"), {}, own},
    };
    const QStringList paths = photos(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.holder, kEarlier);
        ASSERT_TRUE(QFile::setPermissions(c.holder, c.permissions));
        if (!c.linkText.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkText, c.chosen));
        }
        const QStringList before = entries(dir.path());
        const QStringList beforeHolder = entries(QFileInfo(c.holder).path());

        int rowsSeen = 0;
        CsvExport::Options o = options();
        o.rowWritten = [&](int, bool) {
            ++rowsSeen;
            EXPECT_EQ(readBytes(c.chosen), kEarlier);
        };
        CsvExport e(o);
        ASSERT_TRUE(e.startmakecsv(rowsFor(paths), c.chosen));
        const auto outcome = waitFor(e);
        ASSERT_TRUE(outcome && outcome->saved) << (outcome ? outcome->message.toStdString() : "");
        EXPECT_EQ(rowsSeen, 3);

        EXPECT_EQ(readText(c.chosen), expected(3));
        EXPECT_EQ(QFileInfo(c.holder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  c.permissions);
        if (!c.linkText.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.chosen).isSymLink());
            EXPECT_EQ(QFile::symLinkTarget(c.chosen), c.holder);
        }
        EXPECT_EQ(entries(dir.path()), before);
        EXPECT_EQ(entries(QFileInfo(c.holder).path()), beforeHolder);
    }
}

TEST_F(CsvReplaceTest, AFullDiskPartWayLeavesTheEarlierExportAsItWas)
{
    const QStringList paths = photos(60);
    const QString target = dir.file("out.csv");
    writeFile(target, kEarlier);
    const QStringList before = entries(dir.path());

    QList<bool> flushed;
    CsvExport::Options o = options();
    o.rowWritten = [&](int, bool f) { flushed << f; };
    std::optional<CsvOutcome> outcome;
    {
        // Room for the first flush (the header and one line), not for the second.
        FileSizeLimit full(2048);
        ASSERT_TRUE(full.ok());
        CsvExport e(o);
        ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
        outcome = waitFor(e);
    }
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->saved);
    EXPECT_TRUE(outcome->message.contains("could not be written completely")) << outcome->message.toStdString();
    EXPECT_TRUE(outcome->message.contains(target));
    EXPECT_TRUE(outcome->message.contains("File too large")) << outcome->message.toStdString();
    ASSERT_FALSE(flushed.isEmpty());
    EXPECT_TRUE(flushed.first()); // the file was on its way when the disk filled
    EXPECT_LT(flushed.size(), 60);
    EXPECT_EQ(readBytes(target), kEarlier);
    EXPECT_EQ(entries(dir.path()), before);

    // With room again, the same export replaces the earlier file whole.
    CsvExport e(options());
    ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
    const auto again = waitFor(e);
    ASSERT_TRUE(again && again->saved);
    EXPECT_EQ(readText(target), expected(60));
    EXPECT_EQ(entries(dir.path()), before);
}

TEST_F(CsvReplaceTest, AReplacementThatIsRefusedIsReportedAndLeavesNothingBehind)
{
    const QStringList paths = photos(2);
    const QString target = dir.file("out.csv");
    writeFile(target, kEarlier);
    CsvExport::Options o = options();
    // While the export runs, a folder takes the file's name: nothing may
    // replace it.
    o.rowWritten = [&](int row, bool) {
        if (row == 0) {
            EXPECT_TRUE(QFile::remove(target));
            EXPECT_TRUE(QDir().mkpath(target));
            writeFile(target + "/inside.txt", "x");
        }
    };
    const QStringList before = entries(dir.path());
    CsvExport e(o);
    ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
    const auto outcome = waitFor(e);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->saved);
    EXPECT_TRUE(outcome->message.contains("could not be written completely")) << outcome->message.toStdString();
    EXPECT_TRUE(outcome->message.contains(target));
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(entries(target), QStringList{"inside.txt"});
    EXPECT_EQ(entries(dir.path()), before);
}

// Writing in place would lose the earlier file on a failure; the export
// refuses the folder instead.
TEST_F(CsvReplaceTest, AWritableFileInAReadOnlyFolderIsNotWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const QStringList paths = photos(1);
    const QString folder = dir.file("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/out.csv";
    writeFile(target, kEarlier);
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    CsvExport e(options());
    ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
    const auto outcome = waitFor(e);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->saved);
    EXPECT_TRUE(outcome->message.contains("could not be created")) << outcome->message.toStdString();
    EXPECT_TRUE(outcome->message.contains(target));
    EXPECT_EQ(readBytes(target), kEarlier);
    EXPECT_EQ(entries(folder), QStringList{"out.csv"});
}

TEST_F(CsvReplaceTest, AnExportStoppedByTheProgramsEndReplacesNothing)
{
    const QStringList paths{photos(1).first(), photo("a.jpg", rec("1", "2", "D"))};
    const QString target = dir.file("out.csv");
    writeFile(target, kEarlier);
    const QStringList before = entries(dir.path());
    bool asked = false;
    CsvExport::Options o = options();
    o.geocode = [&asked](double, double, CsvGeocodeReply) { asked = true; }; // never answers
    o.geocodeTimeout = std::chrono::minutes(10);
    {
        CsvExport e(o);
        ASSERT_TRUE(e.startmakecsv(rowsFor(paths), target));
        for (int i = 0; i < 2000 && !asked; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        ASSERT_TRUE(asked); // the first line is on its way, the second waits
    }
    EXPECT_EQ(readBytes(target), kEarlier);
    EXPECT_EQ(entries(dir.path()), before);
}
