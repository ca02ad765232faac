#include "ContentCheck.h"

#include "Checksum.h"

namespace veltoweb {

void ContentCheck::attemptOpened(const FileEntry &f, const QString &path)
{
    if (f.digest.isEmpty())
        return;
    try {
        follower_.follow(path);
    } catch (...) {
        // No thread: matches() reads the file afresh.
    }
}

bool ContentCheck::matches(const FileEntry &f, const QString &path)
{
    if (f.digest.isEmpty())
        return f.checksum == -1 || FileChecksum(path) == f.checksum;
    try {
        std::optional<ContentSums> sums = follower_.finish(path);
        if (!sums)
            sums = ReadContentSums(path);
        return sums && (f.checksum == -1 || sums->sum == f.checksum) && sums->sha256 == f.digest;
    } catch (...) {
        return false;
    }
}

}  // namespace veltoweb
