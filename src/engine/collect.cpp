/*
 * Supplies the pieces of a folder walk: folderentries lists one folder, isphotoname picks files by
 * their name, and WalkPath guards against loops made by links. Only WalkPath keeps state between
 * calls.
 */
#include "engine/collect.h"

#include <QDir>
#include <QFileInfo>
#include <array>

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
        if (isDir && hasbundlesuffix(QFileInfo(path).fileName()))
            continue;
        // A link keeps its own name beside its target's path: a link "today" to "/p/june" gives
        // path "/p/june" and name "today".
        out.append({path, info.fileName(), isDir});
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
