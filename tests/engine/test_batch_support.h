#pragma once
// Shared by the writer and batch tests: a temporary application folder with a
// stand-in or the real metadata tool, a temporary data folder, photos.
#include "engine/writer.h"
#include "platform/config/config.h"
#include "platform/process/process.h"
#include "support/tempdir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

class ToolFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir()));
        QDir().mkpath(dataDir());
        QDir().mkpath(photoDir());
        QDir().mkpath(logDir());
        tavelin::appfolder::setContentsDir(dir.file("Contents"));
        QDir().mkpath(dir.file("Contents"));
    }
    void TearDown() override
    {
        tavelin::appfolder::setContentsDir(QString());
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    QString dataDir() const { return dir.file("data"); }
    QString photoDir() const { return dir.file("photos"); }
    QString logDir() const { return dir.file("log"); }
    QString toolPath() const { return dir.file("Contents/Resources/exiftool/exiftool"); }

    // A stand-in tool; LOG is replaced by a folder where it may record its calls.
    void installTool(QByteArray script)
    {
        QDir().mkpath(dir.file("Contents/Resources/exiftool"));
        QFile::remove(toolPath());
        script.replace("LOG", QFile::encodeName(logDir()));
        QFile f(toolPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Records each call's arguments, NUL-separated, in LOG/<photo name>.
    void installRecordingTool(const QByteArray &extra = "exit 0\n")
    {
        installTool("printf '%s\\0' \"$@\" > \"LOG/$(basename \"$1\")\"\n" + extra);
    }
    QStringList recordedArgs(const QString &photoName) const
    {
        QFile f(logDir() + "/" + photoName);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray &a : f.readAll().split('\0'))
            out << QString::fromUtf8(a);
        out.removeLast(); // after the last NUL
        return out;
    }
    // The build's application folder holds the real tool and Info.plist.
    void useRealTool() { tavelin::appfolder::setContentsDir(QStringLiteral(TAVELIN_TEST_APPDIR)); }

    QString makePhoto(const QString &name, QColor colour = Qt::darkCyan) const
    {
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = photoDir() + "/" + name;
        EXPECT_TRUE(img.save(path, "JPEG"));
        return path;
    }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TestDir dir;

private:
    QByteArray m_oldData;
};

// A tag's stored value, whole and unconverted ("-b"), read with the real tool.
inline QString readTagBinary(const QString &photo, const QString &tag)
{
    const auto r = tavelin::process::run(std::string(TAVELIN_TEST_APPDIR) + "/Resources/exiftool/exiftool",
                                         {"-b", tag.toStdString(), photo.toStdString()},
                                         {true, false, std::chrono::seconds(60)});
    return QString::fromUtf8(r.out.data(), static_cast<qsizetype>(r.out.size()));
}
