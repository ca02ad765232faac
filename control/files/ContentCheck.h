// The checks of a downloaded file's content once its size is right: the
// 8-bit checksum and, for a file whose update carries digests, its SHA-256.
#pragma once

#include "files/FileFollower.h"
#include "Records.h"

#include <QString>

namespace veltoweb {

class ContentCheck {
public:
    // An attempt has created (or opened) f's local file at path: a file with a
    // digest, or with a checksum and kFollowChecksumFrom bytes or more, is read
    // from now on as the engine writes it, so its check needs no second pass.
    // Never throws but on a fault of this code (std::logic_error).
    void attemptOpened(const FileEntry &f, const QString &path);
    // Smaller files with a checksum alone are summed once complete: reading
    // them afresh costs less than handing them to the follower's thread.
    static constexpr int64_t kFollowChecksumFrom = 1024 * 1024;
    // What the verification of a downloaded copy finds.
    struct Verdict {
        int64_t size = -1;     // the copy's size; -1 when it is not a plain file (a link is not followed)
        bool content = false;  // the size is f's, and so are the checksum and digest, where f gives them
    };
    // Measures the copy at path and, when its size is f's, checks its 8-bit
    // checksum (or f has none) and f's SHA-256 (or f has none), through one
    // opening of the file; content is false when it cannot be read. A file
    // without a digest is summed as FileChecksum sums it. Never throws but on
    // a fault of this code (std::logic_error): that is no checksum error.
    Verdict verify(const FileEntry &f, const QString &path);

private:
    // f's checksum and digest, where f gives them, against the follower's
    // sums or else a read of fd (-1: not opened, so not read).
    bool contentMatches(const FileEntry &f, const QString &path, int fd);

    FileFollower follower_;
};

// True when the copy at path, left by an earlier session or run, is f as this
// session's list describes it: a plain file (a link is not followed) of f's
// size, compared in 64 bits, with f's 8-bit checksum and SHA-256 where f
// gives them. False when it differs or cannot be read. Never throws.
bool CopyOnDiskMatches(const FileEntry &f, const QString &path);

}  // namespace veltoweb
