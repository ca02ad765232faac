/*
 * Checks that a downloaded file, or a copy already on disk, has the size, 8-bit sum and SHA-256
 * digest its list entry gives; a checksum of -1 means there is no sum to compare. For an entry
 * with a digest, attemptOpened starts follower_ on the file while it is being written. matches
 * later takes the sums that follower gathered from finish, and reads the whole file from the start
 * only when finish yields none.
 */
#include "ContentCheck.h"

#include "Checksum.h"
#include "FileDigest.h"
#include "FolderFiles.h"
#include "Log.h"

#include <new>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace veltoweb {

void ContentCheck::attemptOpened(const FileEntry &f, const QString &path)
{
    if (f.digest.isEmpty())
        return;
    try {
        follower_.follow(path);
    } catch (const std::system_error &e) {
        // No thread: matches() reads the file afresh.
        qCWarning(lcRun, "%s is not read while it is written (%s): it is read afresh once complete",
                  qPrintable(path), e.what());
    } catch (const std::bad_alloc &) {
        qCWarning(lcRun, "%s is not read while it is written (out of memory): it is read afresh once complete",
                  qPrintable(path));
    }
}

bool ContentCheck::matches(const FileEntry &f, const QString &path)
{
    // Without a digest only the 8-bit sum counts, so an entry whose checksum is -1 matches any
    // content.
    if (f.digest.isEmpty())
        return f.checksum == -1 || FileChecksum(path) == f.checksum;
    try {
        std::optional<ContentSums> sums = follower_.finish(path);
        if (!sums)
            sums = ReadContentSums(path);
        // A file that cannot be read gives no sums and so does not match.
        return sums && (f.checksum == -1 || sums->sum == f.checksum) && sums->sha256 == f.digest;
    } catch (const std::system_error &e) {
        qCWarning(lcRun, "%s cannot be checked (%s): taken as not matching", qPrintable(path), e.what());
        return false;
    } catch (const std::bad_alloc &) {
        qCWarning(lcRun, "%s cannot be checked (out of memory): taken as not matching", qPrintable(path));
        return false;
    }
}

bool CopyOnDiskMatches(const FileEntry &f, const QString &path)
{
    int fd = -1;
    if (OpenFolderFile(path, FolderFileMode::Read, fd) != 0)
        return false;
    struct stat st {};
    // The size is compared first, so a copy of the wrong length is never read.
    bool same = ::fstat(fd, &st) == 0 && static_cast<int64_t>(st.st_size) == static_cast<int64_t>(f.size);
    // The bytes read are counted too: a copy changed after the fstat fails.
    if (same && !f.digest.isEmpty()) {
        const std::optional<ContentSums> sums = ReadContentSums(fd);
        same = sums && sums->bytes == f.size && (f.checksum == -1 || sums->sum == f.checksum)
               && sums->sha256 == f.digest;
    } else if (same && f.checksum != -1) {
        int64_t bytes = 0;
        // With a sum but no digest, this overload reads from the open descriptor and also reports
        // how many bytes it read. With neither a sum nor a digest, the size alone decides.
        same = FileChecksum(fd, bytes) == f.checksum && bytes == f.size;
    }
    ::close(fd);
    return same;
}

}  // namespace veltoweb
