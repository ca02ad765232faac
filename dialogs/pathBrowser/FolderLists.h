// The three list controls of the folder browser, without widgets.
//  - DriveList: the mounted file systems ("/" first); its current drive is the
//    mount that holds a path (the longest mount root that is a prefix of it).
//    Each drive remembers its current folder: the last folder the directory
//    list showed on it, at first the working folder on its own mount and the
//    mount root elsewhere.
//  - DirList: the chain of folders from the mount root down to the current
//    folder, then the current folder's subfolders; a selection; full paths.
//  - FileList: the plain files of a folder.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace veltoweb {

// Absolute, cleaned form of a path (relative ones are taken from the working folder).
QString AbsoluteFolder(const QString &path);

// Roots of the mounted file systems that are folders, "/" first, then sorted.
QStringList MountedRoots();

class DriveList {
public:
    struct Drive {
        QString root;   // "/", "/home", ...
        QString label;  // volume name or device, may be empty
    };

    // roots empty: the mounted file systems of the machine.
    explicit DriveList(const QStringList &roots = QStringList());

    const QList<Drive> &drives() const { return drives_; }
    // The current drive's root ("" only when there are no drives).
    const QString &current() const { return current_; }
    // Index of the current drive in drives(), -1 when none.
    int currentIndex() const;
    // The drive that holds path ("" when path is empty).
    QString driveOf(const QString &path) const;
    // Selects the drive that holds path. Returns true when the current drive
    // changed; false when it stayed or path is empty (the setting fails).
    bool selectFor(const QString &path);
    // Selects drive number index. Returns true when the current drive changed.
    bool selectIndex(int index);
    // The drive's current folder.
    QString currentFolderOf(const QString &root) const;
    // Remembers folder as the current folder of the drive that holds it.
    void remember(const QString &folder);

private:
    QList<Drive> drives_;
    QString current_;
    QMap<QString, QString> folders_;
};

class DirList {
public:
    struct Entry {
        QString fullPath;
        QString caption;  // the folder's own name (the full root for the first entry)
        int depth = 0;    // 0 for the mount root
        bool inChain = false;  // on the way from the root to the current folder (included)
    };

    // Moves the list to folder, listed from root down. False (nothing changes)
    // when folder is empty or is not an existing folder.
    bool setPath(const QString &folder, const QString &root);
    const QString &path() const { return path_; }
    const QList<Entry> &entries() const { return entries_; }
    int selected() const { return selected_; }
    // Selects entry index (ignored when out of range).
    void select(int index);
    // Full path of the selected entry ("" when none).
    QString selectedPath() const;
    // Index of the entry with this full path, -1 when absent.
    int indexOf(const QString &fullPath) const;

private:
    QString path_;
    QList<Entry> entries_;
    int selected_ = -1;
};

class FileList {
public:
    // Lists the plain files of folder. False (nothing changes) when it is not a folder.
    bool setPath(const QString &folder);
    const QString &path() const { return path_; }
    const QStringList &names() const { return names_; }

private:
    QString path_;
    QStringList names_;
};

}  // namespace veltoweb
