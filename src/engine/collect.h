#pragma once
#include <QList>
#include <QSet>
#include <QString>

namespace tavelin {

// True when the file name ends, in any letter case, with one of the accepted
// photo extensions. Looks at the name only.
bool isphotoname(const QString &name);

// A folder that the walk treats as an application or package and never enters.
bool isbundle(const QString &path);

struct FolderEntry {
    QString path;  // POSIX path of the entry, links resolved
    QString name;  // the name of what path leads to
    bool isFolder = false;
    // The name is not valid UTF-8: as text it no longer leads to the file, so
    // the file cannot be opened by it.
    bool nameLost = false;
};

// The entries of a folder in listing order (by name), hidden ones included,
// links resolved (an entry is what its link leads to, path and name), and
// applications and packages left out. An unreadable folder gives no entries.
QList<FolderEntry> folderentries(const QString &folder);

// Remembers the folders on the current walk path, so that a link leading
// back into one of them is not walked again.
class WalkPath {
public:
    // False when the folder is already being walked (a cycle).
    bool enter(const QString &folder);
    void leave(const QString &folder);

    // Photo files and folders met on the walk whose names were lost.
    int lostNames = 0;

private:
    QSet<QString> m_open;
};

} // namespace tavelin
