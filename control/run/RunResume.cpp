#include "run/RunResume.h"

#include "text/EngineText.h"
#include "Log.h"
#include "files/PartialCopy.h"
#include "Settings.h"

namespace veltoweb {

namespace {

// A file of this size or more is tied to its answer as soon as the headers
// are in, so that even a killed session leaves a copy that can be continued.
// A smaller one is tied only when a transfer has ended short of its size: a
// record written and removed for each of a thousand small files would cost
// more than fetching one of them again after a kill.
constexpr int64_t kEarlyRecordSize = 1024 * 1024;

}  // namespace

RunResume::RunResume(Engine &engine, const SessionState &s)
    : engine_(engine), s_(s), enabled_(ReadFlagSetting(SettingKey::Resume, true))
{
}

void RunResume::beforeOpening(const QString &localPath, const QString &urlPath, int64_t listedSize)
{
    ResumePoint from;
    if (enabled_) {
        // A low-speed switch or a later session may fetch the file from another
        // site: a copy from any of the sites is continued if its validator holds.
        QList<QByteArray> urls;
        for (const SiteEntry &site : s_.sites)
            urls << EngineUrl(site.url, urlPath);
        from = FindResumePoint(localPath, urls, listedSize);
    }
    if (engine_.setResume(from.offset, from.validator) != 0) {
        qCWarning(lcRun, "%s: the engine refused to continue at %lld; the file is fetched whole",
                  qPrintable(localPath), static_cast<long long>(from.offset));
        if (engine_.setResume(0, {}) != 0)
            qCWarning(lcRun, "%s: the engine refused to fetch the file whole too", qPrintable(localPath));
    }
    listedSize_ = listedSize;
    mayHaveRecord_ = !from.noCopy;
}

int64_t RunResume::afterOpening(const QString &localPath, const QByteArray &url)
{
    const int64_t kept = engine_.resumeOffset();
    url_ = url;
    validator_ = enabled_ ? engine_.validator() : QByteArray();
    // A large file is tied to its answer as soon as it opens; a continued copy
    // is tied to this answer too (the bytes kept now belong to it). Otherwise
    // the record spoke of bytes just emptied away, and goes.
    if ((enabled_ && listedSize_ >= kEarlyRecordSize) || kept != 0) {
        RecordAnswer(localPath, url, validator_);
        mayHaveRecord_ = true;
    } else if (mayHaveRecord_) {
        DropResumeRecord(localPath);
    }
    return kept;
}

void RunResume::afterTransfer(const QString &localPath, int64_t bytesHeld)
{
    if (!enabled_)
        return;
    if (listedSize_ < kEarlyRecordSize) {
        // A small file the engine filled has nothing missing: no copy to
        // continue, and no need to look at it (the verification does).
        if (bytesHeld >= listedSize_)
            return;
        RecordShortCopy(localPath, url_, validator_, listedSize_);
        mayHaveRecord_ = true;
    } else {
        NoteCopyEnd(localPath);
    }
}

void RunResume::fileVerified(const QString &localPath)
{
    if (mayHaveRecord_)
        DropResumeRecord(localPath);
    mayHaveRecord_ = true;
}

}  // namespace veltoweb
