// The record that ties a partial copy of a listed file in the download folder
// to the answer its bytes came from (the answer's validator and URL), so that
// a later attempt asks only for the missing bytes. The record is an extended
// attribute of the copy (user.veltoweb.resume); where the file system has no
// user attributes, a small file under $XDG_CACHE_HOME/veltoweb/partial/ named
// by the copy's device and inode, which counts only while the copy keeps the
// size and modification time it noted; that folder and its parent are used
// only when they are real folders of this user (no symbolic link), kept 0700,
// and a record file is created 0600. A record keeps the URL without its user
// information ("user:password@"). Nothing of it lies in the download
// folder as a file, so nothing can be taken for a downloaded file. Copies are
// opened as the folder's own files are: plain files only, no link followed,
// never blocking. What a call below skips is logged (veltoweb.files); "never
// throws" means no failure of the system or of memory leaves it, while a
// fault of this code (a std::logic_error) does.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace veltoweb {

// Where a partial copy may be continued from.
struct ResumePoint {
    int64_t offset = 0;    // the bytes to keep; 0: fetch the whole file
    QByteArray validator;  // the If-Range validator those bytes came with
    bool noCopy = false;   // nothing was at the path: no copy, so no record of one either
};

// The point to continue the copy at path from: its size and its record's
// validator, when the copy is a plain file of 1 to listedSize - 1 bytes whose
// record names one of urls (the file's URL at each of the session's sites)
// and, where the record noted them, still has the size and modification time
// noted; else offset 0 (no record, a record from the cache without them, or
// any doubt), with noCopy set when nothing was at the path. Never throws.
ResumePoint FindResumePoint(const QString &path, const QList<QByteArray> &urls, int64_t listedSize);

// Ties the copy at path, just opened for the answer from url, to that answer:
// records its validator and url (size and time unknown yet), or with an empty
// validator removes any record, so the copy is never continued. Failures leave
// no record. Never throws.
void RecordAnswer(const QString &path, const QByteArray &url, const QByteArray &validator);

// Notes in the copy's record, where it has one, the size and modification
// time the copy has now that a transfer into it has ended. Never throws.
void NoteCopyEnd(const QString &path);

// After a transfer that ended short of listedSize (the copy holds 1 to
// listedSize - 1 bytes): records the answer's validator and url together with
// the copy's size and modification time now, in one write; with an empty
// validator removes any record. Anything else is left as it is. Never throws.
void RecordShortCopy(const QString &path, const QByteArray &url, const QByteArray &validator, int64_t listedSize);

// Removes the copy's record: the file is complete, failed verification, or
// starts again from empty. Never throws.
void DropResumeRecord(const QString &path);

}  // namespace veltoweb
