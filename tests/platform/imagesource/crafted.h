#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

// Bytes of small hand-made files: ISO-BMFF boxes and PNG chunk headers.
namespace crafted {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray be64(quint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray box(const char *type, const QByteArray &payload = {})
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A box whose 64-bit size field says `largesize`, whatever follows.
inline QByteArray largeBox(const char *type, quint64 largesize, const QByteArray &payload = {})
{
    return be32(1) + QByteArray(type, 4) + be64(largesize) + payload;
}

inline QByteArray ftyp(const char *brand)
{
    return box("ftyp", QByteArray(brand, 4) + be32(1) + QByteArray(brand, 4) + "isom");
}

inline const QByteArray kCanonUuid =
    QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");

inline const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A chunk header claiming `length` data bytes; the data and CRC are the caller's.
inline QByteArray chunkHeader(quint32 length, const char *type)
{
    return be32(length) + QByteArray(type, 4);
}

// A whole chunk; its CRC is not checked by anything here, so it is zero.
inline QByteArray chunk(const char *type, const QByteArray &data)
{
    return chunkHeader(quint32(data.size()), type) + data + be32(0);
}

inline QString write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace crafted
