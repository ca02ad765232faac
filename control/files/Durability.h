// Flushing files of the download folder to the disk before the installer is
// told of them, so a power loss after the hand-off never leaves it a list of
// files whose blocks are not on the disk.
#pragma once

#include <QString>
#include <QStringList>

namespace veltoweb {

// Flushes to the disk the named files of folder that are plain files of it
// (opened as the folder's own files: no link followed; any other name is
// skipped), then the folder's
// entries. Up to kFlushEachMax files are flushed one by one (fsync); more at
// once with one syncfs of the folder's file system, since each fsync of a new
// file costs a journal commit. Returns 0 or the errno of the first failure.
int FlushFilesAndFolder(const QString &folder, const QStringList &names);

// Files flushed one by one at most; above this the file system is flushed at once.
constexpr int kFlushEachMax = 16;

}  // namespace veltoweb
