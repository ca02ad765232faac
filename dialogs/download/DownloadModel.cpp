#include "download/DownloadModel.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace veltoweb {

std::optional<WaitResult> TakeSignalAlreadyThere(int eventFd, int wakeFd)
{
    uint64_t value = 0;
    if (eventFd >= 0 && ::read(eventFd, &value, sizeof value) > 0)
        return WaitResult::Signalled;
    if (wakeFd >= 0 && ::read(wakeFd, &value, sizeof value) > 0)
        return WaitResult::InputOrTimeout;
    return std::nullopt;
}

bool DownloadModel::activate()
{
    if (started_)
        return false;
    started_ = true;
    return true;
}

std::exception_ptr DownloadModel::perform(ProgressView &view)
{
    std::exception_ptr failure;
    try {
        task_.perform(view);
    } catch (...) {
        // Carried, not swallowed: the window closes first, then the caller
        // rethrows it (a Qt event loop must not be left by an exception).
        failure = std::current_exception();
    }
    // Finished also when the task failed, so the window can close.
    finished_ = true;
    return failure;
}

std::array<ProgressLabel, 4> DownloadModel::startFile(const QString &descr)
{
    const std::array<ProgressLabel, 4> set = {ProgressLabel::BytesReceivedFile, ProgressLabel::TimeElapsedFile,
                                              ProgressLabel::TimeRemainingFile, ProgressLabel::FileDescr};
    for (ProgressLabel figure : set)
        setLabel(figure, QStringLiteral("0"));
    setLabel(ProgressLabel::FileDescr, descr);
    return set;
}

int DownloadModel::frameWidth(ProgressBar bar)
{
    return bar == ProgressBar::Tot ? ProgressLayout::FrameTotWidth : ProgressLayout::FrameFileWidth;
}

int DownloadModel::setBarWidth(ProgressBar bar, int twips)
{
    const int w = std::clamp(twips, 0, maxBarWidth(bar));
    bars_[bar == ProgressBar::Tot ? 0 : 1] = w;
    return w;
}

}  // namespace veltoweb
