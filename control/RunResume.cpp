#include "RunResume.h"

#include "EngineText.h"
#include "PartialCopy.h"
#include "Settings.h"

namespace veltoweb {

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
    if (engine_.setResume(from.offset, from.validator) != 0)
        engine_.setResume(0, {});
}

int64_t RunResume::afterOpening(const QString &localPath, const QByteArray &url)
{
    if (enabled_)
        RecordAnswer(localPath, url, engine_.validator());
    else
        DropResumeRecord(localPath);
    return engine_.resumeOffset();
}

void RunResume::afterTransfer(const QString &localPath)
{
    if (enabled_)
        NoteCopyEnd(localPath);
}

void RunResume::fileVerified(const QString &localPath)
{
    DropResumeRecord(localPath);
}

}  // namespace veltoweb
