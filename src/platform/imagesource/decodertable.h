#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

// The pixel decoders of libheif, libjxl and LibRaw live in a module of their
// own, loaded on the first picture that needs one: those libraries and what
// they pull in cost a start that shows no such picture a good part of its
// time. The module hands out this table (decoders.h describes each entry).
namespace tavelin::decoders {

inline constexpr int kTableVersion = 2;

struct Table {
    int version;
    QImage (*heifPrimary)(const QString &path, const std::atomic<bool> *stop);
    QImage (*heifThumbnail)(const QString &path);
    QSize (*heifSize)(const QString &path);
    QByteArray (*heifExif)(const QString &path);
    QImage (*jxl)(const QString &path, const std::atomic<bool> *stop);
    QSize (*jxlSize)(const QString &path);
    QImage (*raw)(const QString &path, bool halfSize, const std::atomic<bool> *stop);
    QImage (*rawThumbnail)(const QString &path);
    bool (*rawReadable)(const QString &path);
};

} // namespace tavelin::decoders

// The module's one entry point, a function without arguments that returns the table.
inline constexpr const char *kTavelinDecodersTableSymbol = "tavelin_decoders_table";
