// Reads a file from its first byte while the engine is still writing it, on a
// thread of its own, so that its 8-bit checksum and its SHA-256 are ready
// (but for the last blocks) when the transfer ends: the digest costs no pass
// over the data after the download.
#pragma once

#include "files/FileDigest.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace veltoweb {

class FileFollower {
public:
    FileFollower() = default;
    // Stops the reading and joins the thread.
    ~FileFollower();
    FileFollower(const FileFollower &) = delete;
    FileFollower &operator=(const FileFollower &) = delete;

    // Starts reading the file at path from offset 0 as it grows, dropping what
    // an earlier follow read; its SHA-256 is computed only when digest is true
    // (else the sums leave it empty). The thread is started at the first call;
    // throws std::system_error when it cannot be.
    void follow(const QString &path, bool digest);

    // Waits until the file followed at path has been read to its end, which
    // the caller knows to be final, and returns its sums when they are those
    // of the whole file now at path: the same file (not replaced), never seen
    // shorter than what was read, every read good. Nothing otherwise, also
    // when no follow of path is under way; the caller then reads the file
    // afresh. A follow of path ends here either way.
    std::optional<ContentSums> finish(const QString &path);

private:
    enum class Outcome { Done, Dropped };
    void loop();
    // Reads job's file until it is finished (Done, result set when the sums hold) or replaced (Dropped).
    Outcome readJob(uint64_t job, const QByteArray &path, bool digest, std::optional<ContentSums> &result);
    // Waits until job is no longer current or is being finished; true while it is current.
    bool awaitFinish(uint64_t job);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;   // to the thread: a new job, a finish, quitting
    std::condition_variable done_;   // to the caller: the finished job's result is in
    // Under mutex_:
    uint64_t job_ = 0;               // the current job's number; 0 = none yet
    bool active_ = false;            // job_ is followed and not yet finished
    QByteArray path_;                // its path, as the file system takes it
    QString pathText_;               // its path, as the caller gave it
    bool digest_ = true;             // its SHA-256 is computed too
    bool finishing_ = false;         // the caller waits for the end of job_
    bool resultIn_ = false;
    std::optional<ContentSums> result_;
    bool quit_ = false;
};

}  // namespace veltoweb
