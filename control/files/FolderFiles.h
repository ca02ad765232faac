// The session's own files in the download folder (part.log, rep.log, velto.ok,
// ELENCO.VRT, LISTA): opened only when they are plain files or absent, never
// through a symbolic link and never blocking; and the folder's lock that keeps
// a second session out while one runs.
#pragma once

#include "files/UniqueFd.h"

#include <QString>

#include <cerrno>
#include <sys/stat.h>

namespace veltoweb {

// How OpenFolderFile opens a file.
enum class FolderFileMode {
    Read,    // an existing file, for reading
    Inspect, // an existing file, for its size and attributes only: the descriptor stays non-blocking
    Append,  // for appending; created when missing
    Empty,   // for writing; created when missing, emptied otherwise
};

// The errno for a FIFO, socket or device where a plain file should be.
constexpr int kNotPlainFile = ENXIO;
// The errno for a plain file with more than one name (writing it would write
// the file of another name, possibly outside the folder).
constexpr int kLinkedFile = EMLINK;

// Opens path without following a symbolic link at its last component and
// without blocking; on success stores a blocking (but for Inspect)
// close-on-exec descriptor of a plain file in fd, the file's fstat in *st when
// st is given, and returns 0. Otherwise returns the errno: ELOOP for a
// symbolic link, EISDIR for a folder, kNotPlainFile for any other kind of
// file, kLinkedFile (writing modes only) for a file with several hard links,
// or the error of open(2).
int OpenFolderFile(const QString &path, FolderFileMode mode, int &fd, struct stat *st = nullptr);

// An error of OpenFolderFile (or errno) in words, for a log line.
const char *FolderFileErrorText(int err);

// True when path names a plain file or nothing at all (lstat, links not followed).
bool IsPlainFileOrAbsent(const QString &path);

// An advisory lock (flock) on the download folder itself, held from
// construction to destruction; no file is created for it.
class FolderLock {
public:
    // Takes the lock without waiting. A folder that cannot be opened or
    // locked for a reason other than another holder stays unlocked.
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // True when another session (process or descriptor) holds the lock.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    UniqueFd fd_;
    bool heldElsewhere_ = false;
};

}  // namespace veltoweb
