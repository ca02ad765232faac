// The resuming side of a download run's attempts: what the engine is asked
// before an opening, how the partial copy is tied to the answer after it,
// and the copy's record when a transfer or a file has ended.
#pragma once

#include "Engine.h"
#include "SessionState.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace veltoweb {

class RunResume {
public:
    // Reads Parametri/Resume: off, every file is fetched whole (and no record kept).
    RunResume(Engine &engine, const SessionState &s);

    // Before the opening of the file at localPath, fetched as urlPath at the
    // current site: asks the engine to continue its partial copy when the copy
    // is tied to the file at one of the session's sites; else for the whole file.
    void beforeOpening(const QString &localPath, const QString &urlPath, int64_t listedSize);
    // After a successful opening from url: ties the copy to the answer's
    // validator (or to nothing) and returns the bytes the opening kept.
    int64_t afterOpening(const QString &localPath, const QByteArray &url);
    // After a transfer into the copy has ended (closed); bytesHeld: what the
    // copy holds by the engine's count (kept and received), -1 when unknown.
    void afterTransfer(const QString &localPath, int64_t bytesHeld);
    // After the file's verification, good or bad: the copy is no longer partial.
    void fileVerified(const QString &localPath);

private:
    Engine &engine_;
    const SessionState &s_;
    bool enabled_ = true;
    // The answer of the current opening, kept for a small file's record.
    QByteArray url_, validator_;
    int64_t listedSize_ = 0;
    // False while the copy is one the current opening created where nothing
    // was, and no record has been written to it since: there is none to drop.
    bool mayHaveRecord_ = true;
};

}  // namespace veltoweb
