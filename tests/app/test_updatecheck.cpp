#include "app/app.h"
#include "app/mainmenubar.h"
#include "app/startup.h"
#include "app/updatecheck.h"
#include "app/versioncheck.h"
#include "apptestutil.h"
#include "support/fakehttpserver.h"
#include "support/scriptedservices.h"
#include "support/tempdir.h"

#include <QAction>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

using versioncheck::UpdateOutcome;

namespace {

// The tests compare these texts whole, so a word changed in the program has to be changed here
// too.
const QString unreachable = QStringLiteral("Our Update Server cannot be reached at the moment. Please try again later");
const QString upToDate = QStringLiteral("You are currently up to date");

// The answer is quoted as the server sent it apart from surrounding blanks, so further lines such
// as "Faster maps" belong to the question.
QString question(const QString &answer)
{
    return QStringLiteral("There is an Updated Version ") + answer +
           QStringLiteral(" available. Do You Want to Download It Now ?");
}

TEST(VersionText, CutBeforeTheThirdDot)
{
    // The cut counts dots and does not validate: "1..2.3" has its third dot before the 3 and
    // becomes "1..2", while "Not Found" has none and passes unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"4.8.3", "4.8.3"}, {"4.8.3.1", "4.8.3"}, {"4.8.3.1.9", "4.8.3"}, {"4.8", "4.8"},
        {"4", "4"},         {"Not Found", "Not Found"}, {"", ""},      {"1..2.3", "1..2"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(versioncheck::cutVersion(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(VersionText, ComparedByNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    const Case cases[] = {
        {"4.10.0", "4.9.1", 1}, {"4.8.4", "4.8.3", 1},  {"4.8.3", "4.8.3", 0},  {"4.8.2", "4.8.3", -1},
        {"4.8.3.1", "4.8.3", 1}, {"4.8.3.0", "4.8.3", 0}, {"5", "4.99.99", 1},  {"04.08.03", "4.8.3", 0},
        {"10.0.0", "9.9.9", 1},
    };
    for (const Case &c : cases) {
        const auto a = versioncheck::parseVersion(QString::fromLatin1(c.a));
        const auto b = versioncheck::parseVersion(QString::fromLatin1(c.b));
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        const int r = versioncheck::compareVersions(*a, *b);
        // Only the sign of the result is relied on; the expression turns a positive number into 1
        // and a negative one into -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // The parser takes nothing but digits separated by single dots. It does not trim, so " 4.8"
    // fails, and twenty nines fail because they exceed even an unsigned 64-bit number.
    for (const char *bad : {"", "4.", ".4", "4..8", "v4.8.3", "4.8.3-beta", "4,8", " 4.8", "99999999999999999999"})
        EXPECT_FALSE(versioncheck::parseVersion(QString::fromLatin1(bad))) << bad;
}

// One check against a fake update server, answered by scripted dialogs.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The handler reads the response member when a request comes in, so a test can change it
        // after SetUp and between runs.
        server.setHandler([this](const FakeHttpServer::Request &) { return response; });
        setBundleVersion("4.8.3");
    }
    void setBundleVersion(const QByteArray &v) { ASSERT_TRUE(writeFile(dir.file("Info.plist"), plistWithVersion(v))); }

    // Runs one check and waits for its end; false when it never ended.
    bool run(bool userInitiated, const QString &base, int limitMs = 5000)
    {
        // The setting is made before the check is created, so it is in place whenever the check
        // reads it.
        EnvScope env("TAVELIN_UPDATE_SERVER", base);
        auto *check = new UpdateCheck(userInitiated);
        check->setTimeLimit(limitMs);
        bool done = false;
        // The connection is made before start(), so a check that ends inside start() is noticed
        // too.
        QObject::connect(check, &UpdateCheck::finished, [&](UpdateOutcome o, const QString &a) {
            done = true;
            outcome = o;
            answer = a;
        });
        check->start();
        // The check should end by its own limit. The extra five seconds let a late end still
        // count, so a limit of 300 ms gives up after 5300 ms.
        return waitFor([&] { return done; }, limitMs + 5000);
    }
    bool run(bool userInitiated) { return run(userInitiated, server.baseUrl()); }

    // Members are built in the order of their declaration, and contents takes its path from dir,
    // so dir has to stay ahead of it.
    TestDir dir;
    ContentsScope contents{dir.path()};
    ScriptedServicesScope services;
    FakeHttpServer server;
    FakeHttpServer::Response response;
    // The starting value is also a possible result, so a test must first see run() return true
    // before it trusts outcome.
    UpdateOutcome outcome = UpdateOutcome::Unreachable;
    QString answer;
};

// A port on 127.0.0.1 that nobody listens on.
quint16 closedPort()
{
    // Port 0 lets the system choose a free port. The number must be read before close(), because a
    // server that is not listening reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST_F(UpdateCheckTest, AsksForTheVersionFile)
{
    response.body = "4.8.3";
    ASSERT_TRUE(run(true));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(server.requests()[0].url.path(), QStringLiteral("/ver/tavelin.txt"));
    EXPECT_TRUE(server.requests()[0].url.query().isEmpty());
}

TEST_F(UpdateCheckTest, AnswersOfTheServer)
{
    struct Case {
        const char *label;
        int status;
        QByteArray body;
        UpdateOutcome expected;
        QString onDemandQuestion; // empty: a message instead
    };
    const Case cases[] = {
        {"newer", 200, "4.8.4", UpdateOutcome::Newer, question("4.8.4")},
        {"newer by numbers, older as text", 200, "4.10.0", UpdateOutcome::Newer, question("4.10.0")},
        {"equal", 200, "4.8.3", UpdateOutcome::UpToDate, {}},
        {"older", 200, "4.8.2", UpdateOutcome::UpToDate, {}},
        {"blanks and blank lines around", 200, "\n\n  4.9.0 \r\n\n", UpdateOutcome::Newer, question("4.9.0")},
        {"several lines: first is the version, quoted whole", 200, "4.9.0\nFaster maps\n", UpdateOutcome::Newer,
         question("4.9.0\nFaster maps")},
        {"several lines, older", 200, "4.8.0\nnotes", UpdateOutcome::UpToDate, {}},
        {"four parts, newer", 200, "4.8.3.1", UpdateOutcome::Newer, question("4.8.3.1")},
        {"four parts, equal", 200, "4.8.3.0", UpdateOutcome::UpToDate, {}},
        {"a v before the version", 200, "v4.9.0", UpdateOutcome::Newer, question("v4.9.0")},
        {"a pre-release mark", 200, "4.9.0-beta", UpdateOutcome::Newer, question("4.9.0-beta")},
        {"a build mark, equal", 200, "V4.8.3+20261230", UpdateOutcome::UpToDate, {}},
        {"a word after the version", 200, "4.9.0 beta", UpdateOutcome::Unreadable, {}},
        {"empty body", 200, "", UpdateOutcome::Unreadable, {}},
        {"blanks only", 200, " \n\t ", UpdateOutcome::Unreadable, {}},
        {"HTTP 500 with a version", 500, "9.9.9", UpdateOutcome::Unreachable, {}},
        {"HTTP 404 page", 404, "<html>Not Found</html>", UpdateOutcome::Unreachable, {}},
        {"an HTML page", 200, "<!DOCTYPE html><html><body>Welcome</body></html>", UpdateOutcome::Unreadable, {}},
        {"a page naming google", 200, "<html><a href=\"https://www.GOOGLE.com\">5.0</a></html>",
         UpdateOutcome::UpToDate, {}},
        {"google in mixed case", 200, "9.9.9 GoOgLe", UpdateOutcome::UpToDate, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        response = {};
        response.status = c.status;
        response.body = c.body;
        services.dialogs->calls.clear();
        ASSERT_TRUE(run(true));
        EXPECT_EQ(outcome, c.expected);
        if (c.expected == UpdateOutcome::Newer) {
            EXPECT_EQ(services.dialogs->questions(), QStringList{c.onDemandQuestion});
            EXPECT_TRUE(services.dialogs->messages().isEmpty());
        } else {
            const QString m = c.expected == UpdateOutcome::UpToDate  ? upToDate
                              : c.expected == UpdateOutcome::Unreadable ? versioncheck::unreadableMessage
                                                                        : unreachable;
            EXPECT_EQ(services.dialogs->messages(), QStringList{m});
            EXPECT_TRUE(services.dialogs->questions().isEmpty());
        }

        // The silent check speaks only of a newer version.
        services.dialogs->calls.clear();
        ASSERT_TRUE(run(false));
        EXPECT_EQ(outcome, c.expected);
        EXPECT_TRUE(services.dialogs->messages().isEmpty());
        EXPECT_EQ(services.dialogs->questions().size(), c.expected == UpdateOutcome::Newer ? 1 : 0);
    }
    // "No" was the answer every time: nothing was opened.
    EXPECT_TRUE(services.urls->opened.isEmpty());
}

TEST_F(UpdateCheckTest, UnreachableServer)
{
    // A local port without a listener refuses the connection, so this case does not have to wait
    // for the time limit.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    ASSERT_TRUE(run(true, base));
    EXPECT_EQ(outcome, UpdateOutcome::Unreachable);
    EXPECT_EQ(services.dialogs->messages(), QStringList{unreachable});

    services.dialogs->calls.clear();
    ASSERT_TRUE(run(false, base));
    EXPECT_TRUE(services.dialogs->calls.isEmpty());
}

TEST_F(UpdateCheckTest, ServerSlowerThanTheLimit)
{
    // The version would be newer than 4.8.3, but it arrives after 3000 ms against a limit of 300
    // ms, so "unreachable" shows that the limit decided.
    response.body = "9.9.9";
    response.delayMs = 3000;
    ASSERT_TRUE(run(true, server.baseUrl(), 300));
    EXPECT_EQ(outcome, UpdateOutcome::Unreachable);
    EXPECT_EQ(services.dialogs->messages(), QStringList{unreachable});
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersOrHangsUp)
{
    response.neverAnswer = true;
    ASSERT_TRUE(run(false, server.baseUrl(), 300));
    EXPECT_EQ(outcome, UpdateOutcome::Unreachable);
    EXPECT_TRUE(services.dialogs->calls.isEmpty());

    // The reset matters here: neverAnswer would otherwise stay set alongside hangUp.
    response = {};
    response.hangUp = true;
    ASSERT_TRUE(run(true));
    EXPECT_EQ(outcome, UpdateOutcome::Unreachable);
    EXPECT_EQ(services.dialogs->messages(), QStringList{unreachable});
}

// Hostile servers: every check ends as "cannot be reached", by the size
// ceiling where the limit is far off and by the time limit for an answer that
// dribbles in, with little of the answer taken off the server.
TEST_F(UpdateCheckTest, HostileServersCannotBeReached)
{
    using Hostile = FakeHttpServer::Response::Hostile;
    struct Case {
        const char *what;
        Hostile hostile;
        QByteArray body;
        int limitMs;
    };
    const Case cases[] = {
        {"endless answer", Hostile::Endless, "4.9.0\n", 3000},
        {"200 MB answer", Hostile::Huge, "4.9.0\n", 3000},
        {"one byte at a time", Hostile::Trickle, "4.9.0\nFaster maps and more\n", 1000},
        {"garbage", Hostile::None, FakeHttpServer::garbage(2000), 3000},
        {"closed mid-answer", Hostile::CloseMidway, "4.9.0\nFaster maps and more\n", 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        response = {};
        response.hostile = c.hostile;
        response.body = c.body;
        response.trickleMs = 100; // never silent for long, never done
        services.dialogs->calls.clear();
        const qint64 sentBefore = server.bytesSent();
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        ASSERT_TRUE(run(true, server.baseUrl(), c.limitMs));
        ticker.stop();
        // Garbage that ends in time is an answer, one that holds no version.
        const bool answered = c.hostile == Hostile::None;
        EXPECT_EQ(outcome, answered ? UpdateOutcome::Unreadable : UpdateOutcome::Unreachable);
        EXPECT_EQ(services.dialogs->messages(), QStringList{answered ? versioncheck::unreadableMessage : unreachable});
        EXPECT_TRUE(services.dialogs->questions().isEmpty());
        EXPECT_LT(server.bytesSent() - sentBefore, UpdateCheck::maxAnswerBytes + 4 * 1024 * 1024);
        if (c.hostile == Hostile::Trickle) {
            EXPECT_GT(ticks, 5); // the event loop ran while the answer dribbled in
        }
    }
}

TEST_F(UpdateCheckTest, YesOpensTheDownloadOnce)
{
    response.body = "4.9.0";
    services.dialogs->questionAnswers = {true};
    // Even the silent check asks when there is a newer version, and a yes opens the download from
    // the same server that gave the answer.
    ASSERT_TRUE(run(false));
    ASSERT_EQ(services.urls->opened.size(), 1);
    EXPECT_EQ(services.urls->opened[0], QUrl(server.baseUrl() + QStringLiteral("/download/tavelin.dmg")));
}

TEST_F(UpdateCheckTest, BundleVersionWithFourPartsIsCut)
{
    setBundleVersion("4.8.3.7");
    response.body = "4.8.3.1"; // newer than the cut 4.8.3, older than 4.8.3.7
    ASSERT_TRUE(run(true));
    EXPECT_EQ(outcome, UpdateOutcome::Newer);
    response.body = "4.8.3";
    ASSERT_TRUE(run(true));
    EXPECT_EQ(outcome, UpdateOutcome::UpToDate);
}

TEST_F(UpdateCheckTest, UnknownOwnVersionOffersNothing)
{
    // With no version of its own the program has nothing to compare, so even 9.9.9 is told as up
    // to date. The server is still asked once.
    QFile::remove(dir.file("Info.plist"));
    response.body = "9.9.9";
    ASSERT_TRUE(run(true));
    EXPECT_EQ(outcome, UpdateOutcome::UpToDate);
    EXPECT_EQ(services.dialogs->messages(), QStringList{upToDate});
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(UpdateCheckTest, ServerSettingThatIsNoWebAddress)
{
    for (const char *base : {"", "ftp://127.0.0.1", "not a url"}) {
        services.dialogs->calls.clear();
        ASSERT_TRUE(run(true, QString::fromLatin1(base))) << base;
        EXPECT_EQ(outcome, UpdateOutcome::Unreachable) << base;
        EXPECT_EQ(services.dialogs->messages(), QStringList{unreachable}) << base;
    }
    // No base leads to a request, not even the well-formed ftp address.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UpdateCheckTest, SilentCheckLeavesTheEventLoopRunning)
{
    // While the server takes its time, the main thread keeps handling events.
    response.body = "4.8.3";
    response.delayMs = 800;
    // App starts its own check here, so the server setting is made by hand instead of by run().
    EnvScope env("TAVELIN_UPDATE_SERVER", server.baseUrl());
    App app;
    bool finished = false;
    QObject::connect(&app, &App::updateCheckFinished, [&] { finished = true; });
    app.CheckforUpdates(false);
    EXPECT_FALSE(finished); // returned before any answer
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    ASSERT_TRUE(waitFor([&] { return finished; }, 5000));
    // A 20 ms timer can fire about 40 times in the 800 ms delay; asking for more than 5 leaves
    // room for a slow machine.
    EXPECT_GT(ticks, 5);
}

TEST_F(UpdateCheckTest, MenuItemRunsTheCheckOnDemand)
{
    response.body = "4.8.3";
    EnvScope env("TAVELIN_UPDATE_SERVER", server.baseUrl());
    _NewAppInstance();
    // The handlers are added before the trigger below, which then has to lead to a check on
    // demand.
    _ApplicationAddMenuHandlers();
    App *app = App::instance();
    ASSERT_NE(app, nullptr);
    bool finished = false;
    QObject::connect(app, &App::updateCheckFinished, [&] { finished = true; });
    MainMenuBar::instance()->item(QStringLiteral("Checkforupdatesitem"))->trigger();
    ASSERT_TRUE(waitFor([&] { return finished; }, 5000));
    EXPECT_EQ(services.dialogs->messages(), QStringList{upToDate});

    // At opening the item is shown and the silent check says nothing.
    finished = false;
    // Both the flag and the recorded calls are cleared, or the wait below would return at once and
    // the earlier message would be counted again.
    services.dialogs->calls.clear();
    // The item is hidden first, so that finding it visible afterwards proves that opening shows
    // it.
    Checkforupdatesitem()->setVisible(false);
    app->Event_Opening();
    EXPECT_TRUE(Checkforupdatesitem()->isVisible());
    ASSERT_TRUE(waitFor([&] { return finished; }, 5000));
    EXPECT_TRUE(services.dialogs->calls.isEmpty());
    // One request came from the menu item and one from opening.
    EXPECT_EQ(server.requestCount(), 2);
    delete app;
}

} // namespace
