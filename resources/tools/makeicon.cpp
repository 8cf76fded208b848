// Draws the application picture and writes it as an ICNS file (PNG entries)
// and as a PNG for the desktop's icon theme.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <cstdio>

namespace {

// Everything is drawn in units of a 1024 by 1024 canvas and scaled to the wanted size, so each
// icon size is painted afresh instead of being shrunk from a larger one. At size 256 the factor is
// 0.25, and the 800 unit wide print covers 200 pixels.
QImage drawPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 1024.0, size / 1024.0);

    // A photo print, slightly turned.
    p.save();
    // With the origin at the centre of the print, the turn is about that centre. The restore below
    // undoes both, so the pin stands upright.
    p.translate(512, 540);
    p.rotate(-6);
    p.setPen(Qt::NoPen);
    // The shadow goes first, 8 units right of and below the print, which then covers all but its
    // edge.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(-392, -312, 800, 640), 40, 40);
    p.setBrush(QColor(250, 250, 246));
    p.drawRoundedRect(QRectF(-400, -320, 800, 640), 36, 36);
    const QRectF scene(-350, -270, 700, 460);
    QLinearGradient sky(scene.topLeft(), scene.bottomLeft());
    sky.setColorAt(0, QColor(86, 160, 230));
    sky.setColorAt(1, QColor(190, 226, 250));
    p.setBrush(sky);
    p.drawRect(scene);
    QPainterPath hills;
    // The outline starts and ends at y 190, the lower edge of the scene (-270 + 460), so the hills
    // fill it to the bottom.
    hills.moveTo(-350, 190);
    hills.lineTo(-350, 40);
    hills.cubicTo(-220, -90, -120, -60, -20, 30);
    hills.cubicTo(80, -120, 220, -140, 350, 0);
    hills.lineTo(350, 190);
    hills.closeSubpath();
    p.setBrush(QColor(70, 140, 80));
    p.drawPath(hills);
    p.setBrush(QColor(255, 214, 90));
    p.drawEllipse(QPointF(210, -170), 56, 56);
    p.restore();

    // A map pin over the photo.
    p.save();
    p.translate(560, 430);
    QPainterPath pin;
    // The path starts at the tip, and the arc begins at (-200, -40), where the first curve ends,
    // then runs clockwise over the top to (200, -40).
    pin.moveTo(0, 330);
    pin.cubicTo(-40, 220, -200, 110, -200, -40);
    pin.arcTo(QRectF(-200, -240, 400, 400), 180, -180);
    pin.cubicTo(200, 110, 40, 220, 0, 330);
    pin.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawPath(pin.translated(14, 18));
    QRadialGradient red(QPointF(-60, -120), 320);
    red.setColorAt(0, QColor(255, 110, 100));
    red.setColorAt(1, QColor(200, 30, 40));
    p.setBrush(red);
    p.drawPath(pin);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(0, -40), 78, 78);
    p.restore();
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// ICNS lengths are big-endian whatever the machine's own byte order; a length of 264 is written as
// the bytes 0, 0, 1, 8.
void appendBE32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makeicon OUT.icns OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // ICNS: "icns", total length, then typed PNG entries.
    const struct {
        // Exactly four characters, since four bytes are copied without looking at the length.
        const char *type;
        int size;
    } entries[] = {{"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
    QByteArray body;
    for (const auto &e : entries) {
        const QByteArray data = png(drawPicture(e.size));
        body.append(e.type, 4);
        // An entry's length counts its own type and length fields: 1000 bytes of PNG are recorded
        // as 1008. The total below counts the file's eight header bytes the same way.
        appendBE32(body, quint32(data.size() + 8));
        body.append(data);
    }
    QByteArray icns("icns");
    appendBE32(icns, quint32(body.size() + 8));
    icns.append(body);

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(icns) != icns.size()) {
        std::fprintf(stderr, "makeicon: cannot write %s\n", argv[1]);
        return 1;
    }
    out.close();
    if (!drawPicture(256).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "makeicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
