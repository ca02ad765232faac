#include "download/DownloadModel.h"

#include <algorithm>

namespace veltoweb {

bool DownloadModel::activate()
{
    if (started_)
        return false;
    started_ = true;
    return true;
}

void DownloadModel::performRun(ProgressView &view)
{
    // Marked finished even when the run fails, so the window can close.
    struct Finish {
        bool &flag;
        ~Finish() { flag = true; }
    } finish{finished_};
    handler_.run(view);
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
