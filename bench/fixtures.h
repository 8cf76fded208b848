// Helpers the benchmarks share to make their fixture photos.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace benchfix {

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

// A picture with gradients and blocks, so the encoders have real work to do.
inline QImage picture(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(0.5, QColor(200, 180, 90));
    g.setColorAt(1, QColor(20, 60, 30));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 200; ++i)
        p.fillRect(QRect((i * 7919) % size.width(), (i * 104729) % size.height(), 120, 80),
                   QColor::fromHsv((i * 37) % 360, 180, 200));
    return img;
}

} // namespace benchfix
