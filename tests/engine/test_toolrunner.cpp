/*
 * Exercises the tool runner through toolpresence, toolread, toolwrite and startengine, mostly
 * against small shell scripts written into a temporary application folder. Each script makes one
 * side of a run visible: the argument list, a long output, an exit status, a delay or a file left
 * on disk. The application folder has to point at the temporary one before a run starts, because
 * the runner finds its tool there. The last test links the installed exiftool instead and takes a
 * real JPEG through a write and a read.
 */
#include "engine/toolrunner.h"

#include "platform/config/config.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace tavelin;

namespace {

// Points the application folder at a temporary one holding a stand-in tool.
class ToolRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        appfolder::setContentsDir(dir.path());
    }
    // gtest calls this before it destroys the fixture, so the application folder no longer names
    // dir when that member goes away.
    void TearDown() override { appfolder::setContentsDir(QString()); }

    // Opening with WriteOnly truncates, so a second call in the same test replaces the earlier
    // script. WriteReportsStatusAndErrorLines relies on that to try three tools in turn.
    void installTool(const QByteArray &script)
    {
        QDir().mkpath(dir.path() + "/Resources/exiftool");
        QFile f(dir.path() + "/Resources/exiftool/exiftool");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void linkRealTool()
    {
        QDir().mkpath(dir.path() + "/Resources/exiftool");
        ASSERT_TRUE(QFile::link("/usr/bin/exiftool", dir.path() + "/Resources/exiftool/exiftool"));
    }

    TestDir dir;
};

} // namespace

TEST_F(ToolRunner, PresenceTest)
{
    EXPECT_FALSE(toolpresence().exists); // no folder
    QDir().mkpath(dir.path() + "/Resources/exiftool");
    EXPECT_FALSE(toolpresence().exists); // folder without the file
    installTool("exit 0\n");
    const ToolPresence p = toolpresence();
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.path, dir.path() + "/Resources/exiftool/exiftool");
}

TEST_F(ToolRunner, ReadVectorAndUntrimmedOutput)
{
    // Each argument is printed in its own brackets, so a path split at a space or quote would show
    // up as extra pairs. The closing newline shows that toolread does not trim.
    installTool("for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\n'\n");
    const QString photo = dir.file("my 'photo' \"1\" Zürich.jpg");
    EXPECT_EQ(toolread(photo, "-keywords"), "[" + photo + "][-keywords][-s][-s][-s][-ec]\n");
}

TEST_F(ToolRunner, RelativePhotoPathIsMadeAbsolute)
{
    installTool("printf '%s' \"$1\"\n");
    // Passed on as it stands, a name with a leading dash would look like an option to the tool.
    EXPECT_EQ(toolread("-dash.jpg", "-keywords"), QDir::current().absoluteFilePath("-dash.jpg"));
}

TEST_F(ToolRunner, ReadsAValueLargerThanAPipeBuffer)
{
    // 300000 letters and a newline make 300001 bytes, more than a Linux pipe holds by default (64
    // KiB). The tool can finish only if its output is read while it still runs.
    installTool("head -c 300000 /dev/zero | tr '\\0' k; printf '\\n'\n");
    const QString out = toolread(dir.file("a.jpg"), "-keywords");
    EXPECT_EQ(out.size(), 300001);
    EXPECT_TRUE(out.endsWith('\n'));
}

TEST_F(ToolRunner, ReadPastTheTimeLimitGivesEmptyText)
{
    installTool("sleep 30\n");
    // A read that runs out of time gives empty text, whereas a tool that cannot start raises
    // ToolError.
    EXPECT_EQ(toolread(dir.file("a.jpg"), "-keywords", std::chrono::milliseconds(200)), QString());
}

TEST_F(ToolRunner, MissingToolCannotStart)
{
    EXPECT_THROW(toolread(dir.file("a.jpg"), "-keywords"), ToolError);
    EXPECT_THROW(toolwrite({dir.file("a.jpg"), "-Keywords=x"}), ToolError);
    startengine(); // does nothing, raises nothing
}

TEST_F(ToolRunner, WriteReportsStatusAndErrorLines)
{
    installTool("echo 'Warning: minor' >&2; echo 'Error: File not found - x.jpg' >&2; exit 1\n");
    const ToolWriteResult failed = toolwrite({dir.file("x.jpg"), "-Keywords=a"});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.errors, QStringList{"Error: File not found - x.jpg"});
    EXPECT_EQ(failed.warnings, QStringList{"Warning: minor"});

    installTool("exit 0\n");
    EXPECT_TRUE(toolwrite({dir.file("x.jpg")}).ok());

    installTool("sleep 30\n");
    const ToolWriteResult hung = toolwrite({dir.file("x.jpg")}, std::chrono::milliseconds(200));
    EXPECT_TRUE(hung.timedOut);
    EXPECT_FALSE(hung.ok());
}

TEST_F(ToolRunner, StartEngineRunsVersionWithoutWaiting)
{
    // The stand-in tool notes its process, then waits at a gate only the
    // test opens: startengine can return only if it does not wait for the run.
    const QString gate = dir.file("gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString pidFile = dir.file("pid");
    const QString ran = dir.file("ran");
    // The process number is written under another name and then renamed, so pidFile is complete
    // from the moment it exists. The script then blocks at the gate and writes its arguments only
    // after that.
    installTool("echo $$ > '" + pidFile.toUtf8() + ".part' && mv '" + pidFile.toUtf8() + ".part' '" +
                pidFile.toUtf8() + "'\nread line < '" + gate.toUtf8() + "'\necho \"$@\" > '" + ran.toUtf8() +
                "'\n");
    startengine();

    QDeadlineTimer started(std::chrono::seconds(30));
    while (!QFile::exists(pidFile) && !started.hasExpired())
        QThread::msleep(5);
    QFile p(pidFile);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const pid_t pid = p.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only tests that the process exists.
    ASSERT_EQ(::kill(pid, 0), 0) << "the run was over before startengine returned";

    // This open waits until the script has the gate open for reading; the newline written next
    // ends its read.
    const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
    // The run is on Qt's pool, which the program waits for before it ends.
    QThreadPool::globalInstance()->waitForDone();
    QFile f(ran);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "-ver\n");
}

TEST_F(ToolRunner, RealToolRoundTrip)
{
    linkRealTool();
    const QString photo = dir.file("it's a \"test\" ü.jpg");
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(photo, "JPEG"));
    EXPECT_EQ(toolread(photo, "-keywords"), QString()); // no tag: nothing printed
    const ToolWriteResult w = toolwrite({photoArgument(photo), "-Keywords=Zürich", "-overwrite_original_in_place"});
    EXPECT_TRUE(w.ok()) << w.errors.join('\n').toStdString();
    EXPECT_EQ(w.updated, 1);
    // The three -s arguments make exiftool print the bare value without a tag name.
    EXPECT_EQ(toolread(photo, "-keywords"), "Zürich\n");
}
