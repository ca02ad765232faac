/*
 * Models the folder browser's lists: drives as mount roots, the folder chain with its subfolders,
 * and one folder's files. Paths are made absolute and cleaned by AbsoluteFolder; DriveList maps a
 * path to the longest root containing it and remembers one folder per drive, while DirList and
 * FileList rebuild from one folder and keep their previous state when it does not exist.
 */
#include "FolderLists.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace veltoweb {

namespace {

bool IsUnder(const QString &path, const QString &root)
{
    // "/" is handled apart because root + "/" would be "//"; elsewhere the added separator keeps
    // "/mntx" out of "/mnt".
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

bool IsFolder(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() && fi.isDir();
}

}  // namespace

QString AbsoluteFolder(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // An empty path stays empty instead of resolving to the working folder.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QStringList MountedRoots()
{
    QStringList roots;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        const QString root = QDir::cleanPath(v.rootPath());
        if (!root.isEmpty() && !roots.contains(root) && IsFolder(root))
            roots << root;
    }
    // "/" is always listed, even when no mounted volume reports it.
    if (!roots.contains(QStringLiteral("/")))
        roots << QStringLiteral("/");
    return roots;
}

DriveList::DriveList(const QStringList &roots)
{
    QStringList list;
    for (const QString &r : roots.isEmpty() ? MountedRoots() : roots) {
        const QString clean = AbsoluteFolder(r);
        if (!clean.isEmpty() && !list.contains(clean))
            list << clean;
    }
    // Puts "/" first and the rest in plain string order; e.g. {"/mnt", "/", "/home"} becomes {"/",
    // "/home", "/mnt"}.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        if (a == QLatin1String("/") || b == QLatin1String("/"))
            return a == QLatin1String("/") && b != QLatin1String("/");
        return a < b;
    });
    // Labels (volume name, else device) are read only for the system's own roots, not for a given
    // list.
    const bool system = roots.isEmpty();
    for (const QString &r : list) {
        Drive d{r, QString()};
        if (system) {
            const QStorageInfo info(r);
            d.label = info.name().isEmpty() ? QString::fromLocal8Bit(info.device()) : info.name();
        }
        drives_ << d;
    }
    // The working folder is the current folder of its drive, which starts as the current drive.
    const QString cwd = AbsoluteFolder(QDir::currentPath());
    current_ = driveOf(cwd);
    if (!current_.isEmpty())
        folders_.insert(current_, cwd);
}

int DriveList::currentIndex() const
{
    for (int i = 0; i < drives_.size(); ++i)
        if (drives_[i].root == current_)
            return i;
    return -1;
}

QString DriveList::driveOf(const QString &path) const
{
    const QString abs = AbsoluteFolder(path);
    QString best;
    if (abs.isEmpty())
        return best;
    // The longest containing root wins: with "/" and "/mnt/usb", "/mnt/usb/x" belongs to
    // "/mnt/usb".
    for (const Drive &d : drives_)
        if (IsUnder(abs, d.root) && d.root.size() > best.size())
            best = d.root;
    return best;
}

bool DriveList::selectFor(const QString &path)
{
    const QString drive = driveOf(path);
    // False when the path is on no drive or on the current one, so true means the drive changed.
    if (drive.isEmpty() || drive == current_)
        return false;
    current_ = drive;
    return true;
}

bool DriveList::selectIndex(int index)
{
    if (index < 0 || index >= drives_.size() || drives_[index].root == current_)
        return false;
    current_ = drives_[index].root;
    return true;
}

QString DriveList::currentFolderOf(const QString &root) const
{
    // A drive never remembered gives its root as its folder.
    return folders_.value(root, root);
}

void DriveList::remember(const QString &folder)
{
    const QString drive = driveOf(folder);
    if (!drive.isEmpty())
        folders_.insert(drive, AbsoluteFolder(folder));
}

bool DirList::setPath(const QString &folder, const QString &root)
{
    const QString abs = AbsoluteFolder(folder);
    if (abs.isEmpty() || !IsFolder(abs))
        return false;
    QString top = AbsoluteFolder(root);
    // A root that does not contain the folder falls back to "/".
    if (top.isEmpty() || !(top == QLatin1String("/") ? abs.startsWith(QLatin1Char('/'))
                                                     : (abs == top || abs.startsWith(top + QLatin1Char('/')))))
        top = QStringLiteral("/");

    QList<Entry> entries;
    // e.g. "/home/u" under "/" gives "/", "/home" and "/home/u" at depths 0 to 2, then its
    // subfolders at depth 3 with the last flag false; the selection is the folder itself.
    entries << Entry{top, top, 0, true};
    // Removing the top's text leaves the levels below it; empty parts from a leading separator are
    // skipped.
    const QString rest = abs.mid(top.size());
    QString walk = top;
    int depth = 0;
    for (const QString &part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walk = walk == QLatin1String("/") ? walk + part : walk + QLatin1Char('/') + part;
        entries << Entry{walk, part, ++depth, true};
    }
    const int current = static_cast<int>(entries.size()) - 1;
    const QStringList subs = QDir(abs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : subs)
        entries << Entry{abs == QLatin1String("/") ? abs + sub : abs + QLatin1Char('/') + sub, sub, depth + 1, false};

    // State changes only here, after every check passed.
    path_ = abs;
    entries_ = entries;
    selected_ = current;
    return true;
}

void DirList::select(int index)
{
    if (index >= 0 && index < entries_.size())
        selected_ = index;
}

QString DirList::selectedPath() const
{
    return selected_ >= 0 && selected_ < entries_.size() ? entries_[selected_].fullPath : QString();
}

int DirList::indexOf(const QString &fullPath) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].fullPath == fullPath)
            return i;
    return -1;
}

bool FileList::setPath(const QString &folder)
{
    const QString abs = AbsoluteFolder(folder);
    // A missing folder returns false with path_ and names_ unchanged.
    if (abs.isEmpty() || !IsFolder(abs))
        return false;
    path_ = abs;
    names_ = QDir(abs).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    return true;
}

}  // namespace veltoweb
