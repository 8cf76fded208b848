#include "engine/collect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <array>
#include <dirent.h>
#include <sys/stat.h>

namespace tavelin {

namespace {
constexpr std::array<const char *, 24> kPhotoSuffixes{
    ".JPG", ".JPEG", ".JFIF", ".JPE", ".CR2", ".CR3", ".NEF", ".PEF", ".PNG", ".TIF", ".TIFF", ".JXL",
    ".AVIF", ".MEF", ".RAF", ".RW2", ".SRW", ".DNG", ".NRW", ".MRW", ".ORF", ".SR2", ".ARW", ".HEIC"};

// Folder endings that Linux desktops, like macOS, show as one item.
constexpr std::array<const char *, 9> kBundleSuffixes{".app", ".bundle", ".framework", ".plugin", ".kext",
                                                      ".photoslibrary", ".aplibrary", ".lrdata", ".pkg"};
} // namespace

bool isphotoname(const QString &name)
{
    for (const char *s : kPhotoSuffixes)
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive))
            return true;
    return false;
}

namespace {
bool hasbundlesuffix(const QString &name)
{
    // The name must be longer than the ending, so "x.app" is a bundle and a folder called just
    // ".app" is not.
    for (const char *s : kBundleSuffixes)
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive) && name.size() > static_cast<qsizetype>(qstrlen(s)))
            return true;
    return false;
}
} // namespace

bool isbundle(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && hasbundlesuffix(info.fileName());
}

QList<FolderEntry> folderentries(const QString &folder)
{
    QList<FolderEntry> out;
    const QDir dir(folder);
    const QFileInfoList list =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    out.reserve(list.size());
    for (const QFileInfo &info : list) {
        QString path = info.absoluteFilePath();
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            if (target.isEmpty())
                continue; // a dangling link leads nowhere
            path = target;
        }
        // isDir follows a link; the bundle test looks at the name it leads to.
        const bool isDir = info.isDir();
        const QString name = QFileInfo(path).fileName();
        if (isDir && hasbundlesuffix(name))
            continue;
        // A link's target named with bytes that are no valid UTF-8 comes out
        // with U+FFFD in it; turned back into bytes, such a path finds nothing.
        const bool lost = path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
        out.append({path, name, isDir, lost});
    }
    // The listing leaves out the entries whose own names are no valid UTF-8:
    // they are found by their bytes.
    if (DIR *d = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *e = ::readdir(d)) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString name = utf8(QByteArrayView(e->d_name));
            if (!utf8.hasError())
                continue;
            struct stat st {};
            const bool isDir = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            if (isDir && hasbundlesuffix(name))
                continue;
            out.append({dir.absoluteFilePath(name), name, isDir, true});
        }
        ::closedir(d);
    }
    return out;
}

bool WalkPath::enter(const QString &folder)
{
    // The canonical path gives a folder and a link to it the same key, which is what reveals a
    // cycle; it is empty when the folder does not exist.
    QString key = QFileInfo(folder).canonicalFilePath();
    if (key.isEmpty())
        key = QDir::cleanPath(folder);
    if (m_open.contains(key))
        return false;
    m_open.insert(key);
    return true;
}

// Call this only after enter returned true; after a refusal it would remove the entry of the outer
// visit still under way.
void WalkPath::leave(const QString &folder)
{
    QString key = QFileInfo(folder).canonicalFilePath();
    if (key.isEmpty())
        key = QDir::cleanPath(folder);
    m_open.remove(key);
}

} // namespace tavelin
