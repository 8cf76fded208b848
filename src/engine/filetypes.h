#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One accepted file type, as the open dialog and the drop filter use it.
struct FileType {
    QString Name;
    QString Extensions; // ".jpg;.jpe;..."
    QString MacType;
    QString MacCreator;
    QString MIMEType;
    QString UTI;
    QString ConformsTo;
    bool Imported = false;
    // The type as the open dialog names it to people ("JPEG XL image"); the
    // Name is the identifier the program goes by.
    QString Caption;

    QStringList extensionList() const { return Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts); }
};

// The 19 accepted photo types; built once at start-up, never changed.
class FileTypes1 {
public:
    static void _Initialize();

    static const FileType *Jpeg();
    static const FileType *ImageXCr2();
    static const FileType *ImageNEF();
    static const FileType *HEIC();
    static const FileType *ImageORF();
    static const FileType *ImageSony();
    static const FileType *ImageXCr3();
    static const FileType *ImagePEF();
    static const FileType *ImageMEF();
    static const FileType *ImageRAF();
    static const FileType *ImageRW2();
    static const FileType *ImageSRW();
    static const FileType *ImageDNG();
    static const FileType *ImageMRW();
    static const FileType *ImageNRW();
    static const FileType *ImagePng();
    static const FileType *ImageXTiff();
    static const FileType *AVIF();
    static const FileType *imageJXL();

    // The 19 names in build order joined by ";".
    static QString All();

    // The built types in build order; empty before _Initialize.
    static QList<const FileType *> types();
};

// The registry through which type names resolve to extensions (drop filter).
namespace filetyperegistry {
void registerType(const FileType &type); // a name registered twice is kept once
const FileType *find(const QString &name);
// The extensions (lower case, with ".") of the ";"-separated names given.
QStringList extensionsFor(const QString &names);
} // namespace filetyperegistry
