// The program's options and a start without a display, run as a user runs
// the program: the built executable, in an environment of the test's own.
#include "support/tempdir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

struct Ran {
    bool finished = false;
    QProcess::ExitStatus how = QProcess::CrashExit;
    int status = -1;
    QString out;
    QString err;
};

// The program with the arguments given, in an environment without any
// display and with a home of its own; extra entries are added to it.
Ran runProgram(const QStringList &arguments, const QStringList &extra = {})
{
    static TestDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral(".config")));
    for (const QString &e : extra)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVELIN_TEST_APPDIR "/bin/tavelin"), arguments);
    Ran r;
    // A program that opened its window instead would never end.
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.how = p.exitStatus();
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The environment variables of the README's settings table.
QSet<QString> readmeVariables()
{
    QFile f(QStringLiteral(TAVELIN_SOURCE_DIR "/README.md"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype from = text.indexOf(QLatin1String("| setting | environment variable |"));
    EXPECT_GE(from, 0);
    const QString table = text.mid(from, text.indexOf(QLatin1String("\n\n"), from) - from);
    QSet<QString> names;
    const QRegularExpression name(QStringLiteral("`(TAVELIN_[A-Z_]+)`"));
    for (auto it = name.globalMatch(table); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

} // namespace

// --version and --help answer and end, display or none, and open nothing;
// --help names each option and every environment setting the README names.
TEST(CommandLine, VersionAndHelpAnswerWithoutAWindow)
{
    for (const QStringList &extra : {QStringList{}, QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const Ran version = runProgram({QStringLiteral("--version")}, extra);
        ASSERT_TRUE(version.finished);
        EXPECT_EQ(version.how, QProcess::NormalExit);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, QStringLiteral("Tavelin 4.8.3\n"));
        EXPECT_EQ(version.err, QString());

        const Ran help = runProgram({QStringLiteral("--help")}, extra);
        ASSERT_TRUE(help.finished);
        EXPECT_EQ(help.how, QProcess::NormalExit);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, QString());
        EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: tavelin"))) << help.out.toStdString();
        for (const char *option : {"--help", "--version"})
            EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
        const QSet<QString> variables = readmeVariables();
        EXPECT_GE(variables.size(), 9);
        for (const QString &v : variables)
            EXPECT_TRUE(help.out.contains(QStringLiteral("  ") + v + QLatin1Char(' '))) << v.toStdString();
    }
}

// Without a display, or with one that cannot be reached, one line says so
// and the status is 1: no abort, no page of Qt's messages.
TEST(CommandLine, WithoutADisplayOneLineSaysSo)
{
    struct Case {
        QStringList extra;
        const char *says;
    };
    const Case cases[] = {
        {{}, "no display to open the window on (DISPLAY is not set)"},
        {{QStringLiteral("DISPLAY=:9999")}, "could not connect to display :9999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        const Ran r = runProgram({}, c.extra);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.how, QProcess::NormalExit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(r.err.startsWith(QLatin1String("tavelin: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}
