#pragma once
#include "engine/filecoord.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <stdexcept>

namespace tavelin::process {
class Cancel;
}

namespace tavelin {

// The photo cannot be opened as an image, or has no properties at all.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Full reader: position, notes and date through the image reader, keywords
// through the metadata tool. Throws ReadError when the photo cannot be opened.
filecoord getgpsinfofromfile(const QString &path);

// The full reader without its keywords step, for a caller that runs that
// tool read itself beside others (keywordsread); the same record otherwise.
filecoord getgpsinfofromfilewithoutkeywords(const QString &path);
// The full reader's keywords step: one tool run, "" when the tool is
// missing or fails, or once `cancel` is set.
QString keywordsread(const QString &path, const std::shared_ptr<process::Cancel> &cancel = nullptr);

// Light reader: position only, no tool run. Throws ReadError likewise.
filecoord getonlygpsfromfile(const QString &path);

// Reads year, month, day, hour, minute, second at fixed places of an
// EXIF-style date text into a local date-time.
QDateTime sqldatetodate(const QString &text);

// The local date and time showing this wall-clock reading, valid also for a
// reading the local clock skipped (then at the offset in force just before).
QDateTime localdatetime(const QDate &date, const QTime &time);

// True when the file is a regular file and a photo the image reader can open.
bool isvalidpic(const QString &path);

// The system's long date, one blank, the system's long time.
QString longdatetime(const QDateTime &when);

// The file's creation date in local time; the modification date where the
// file system keeps no creation date. Throws ReadError when neither can be read.
QDateTime creationDate(const QString &path);

} // namespace tavelin
