// Helpers the benchmarks share to make their fixture photos.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace benchfix {

// Before the application exists: offscreen unless told otherwise, on a
// desk-sized screen where the main window has its designed size (the
// offscreen platform's own screen is smaller: the window would fit it and
// scroll).
inline void offscreenOnADesk()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TAVELIN_BENCH_SCREENS);
}

// The picture every map tile of a benchmark shows: a plain field with lines,
// as a tile from a warm disk cache would be.
inline QImage tilePicture()
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(120, 170, 110));
    QPainter p(&img);
    p.setPen(Qt::white);
    for (int i = 0; i < 256; i += 16)
        p.drawLine(0, i, 255, 255 - i);
    p.end();
    return img;
}

// Runs a command line tool to its end; true when it exited with status 0.
inline bool runTool(const QString &program, const QStringList &args, int timeoutMs = 600000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForStarted(10000) && p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit
           && p.exitCode() == 0;
}

// A picture with gradients and blocks, so the encoders have real work to do;
// each seed gives other blocks.
inline QImage picture(QSize size, int seed = 0)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(0.5, QColor(200, 180, 90));
    g.setColorAt(1, QColor(20, 60, 30));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 200; ++i)
        p.fillRect(QRect((i * 7919 + seed * 131) % size.width(), (i * 104729 + seed * 977) % size.height(), 120, 80),
                   QColor::fromHsv((i * 37 + seed * 11) % 360, 180, 200));
    return img;
}

// A folder of distinct camera-like photos, made once and kept between runs:
// 6000 x 4000 JPEGs, each with its own pixels, a 160-pixel EXIF thumbnail, a
// position, a capture date and no stored place texts, as a camera writes them.
// Empty when they cannot be made.
inline QString cameraFolder(int count)
{
    const QString root = QStringLiteral("/tmp/tavelin-bench-camera-v1-%1").arg(count);
    const QString folder = root + QStringLiteral("/photos");
    const QString done = root + QStringLiteral("/complete");
    if (QFile::exists(done))
        return folder;
    QDir(root).removeRecursively();
    QDir().mkpath(folder);
    QDir().mkpath(root + QStringLiteral("/thumbs"));
    const auto name = [&](int i) { return folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')); };
    const auto thumb = [&](int i) { return root + QStringLiteral("/thumbs/%1.jpg").arg(i); };
    // Encoding 24 megapixels takes about half a second: all cores at once.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    const int threads = std::max(1, std::min(16, int(std::thread::hardware_concurrency())));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = next++; i < count && !failed; i = next++) {
                const QImage img = picture(QSize(6000, 4000), i);
                if (!img.save(name(i), "JPEG", 90)
                    || !img.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(thumb(i), "JPEG", 80))
                    failed = true;
            }
        });
    for (std::thread &w : workers)
        w.join();
    if (failed)
        return QString();
    // The tags through a few long-running tool processes, one argument file each.
    std::vector<QString> argfiles;
    for (int t = 0; t < threads; ++t) {
        const QString path = root + QStringLiteral("/args%1.txt").arg(t);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        QTextStream out(&f);
        for (int i = t; i < count; i += threads) {
            out << "-q\n-overwrite_original\n";
            out << "-GPSLatitude=" << 48.85 + i * 0.0001 << "\n-GPSLatitudeRef=N\n";
            out << "-GPSLongitude=" << 2.29 + i * 0.0001 << "\n-GPSLongitudeRef=E\n";
            out << "-CreateDate=2021:05:06 14:" << QString::number(i / 60 % 60).rightJustified(2, QLatin1Char('0'))
                << ":" << QString::number(i % 60).rightJustified(2, QLatin1Char('0')) << "\n";
            out << "-ThumbnailImage<=" << thumb(i) << "\n" << name(i) << "\n-execute\n";
        }
        argfiles.push_back(path);
    }
    std::vector<std::thread> taggers;
    for (const QString &a : argfiles)
        taggers.emplace_back([&, a] {
            if (!runTool(QStringLiteral("exiftool"), {QStringLiteral("-@"), a}))
                failed = true;
        });
    for (std::thread &t : taggers)
        t.join();
    QFile marker(done);
    if (failed || !marker.open(QIODevice::WriteOnly))
        return QString();
    return folder;
}

} // namespace benchfix
