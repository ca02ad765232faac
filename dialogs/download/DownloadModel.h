// The progress window (frmDownload) free of widgets: what it shows (caption,
// labels, bar widths), the task performed once per showing, and the stop
// request. The Qt and terminal forms draw it.
#pragma once

#include "Ui.h"

#include <QString>
#include <array>
#include <exception>
#include <optional>

namespace veltoweb {

// Geometry of the bars, in twips.
namespace ProgressLayout {
constexpr int FrameTotWidth = 4740;   // frameProgBarTot
constexpr int FrameFileWidth = 4425;  // frameProgBarFile
constexpr int BarLeft = 30;           // a bar starts this far inside its frame
constexpr int BarTop = 120;
constexpr int BarHeight = 210;
constexpr int BarStartWidth = 15;     // width of a bar when the window opens
constexpr int BarMargin = 60;         // a bar is at most its frame's width less this
}  // namespace ProgressLayout

// The start of every wait of both forms: a signal already there is taken
// without waiting (a small file's transfer ends inside its start): Signalled
// for eventFd's, InputOrTimeout for wakeFd's (see ProgressView::waitForEvents);
// nothing when neither is signalled. Either may be -1 (none).
std::optional<WaitResult> TakeSignalAlreadyThere(int eventFd, int wakeFd);

class DownloadModel {
public:
    static constexpr int LabelCount = 10;

    // The window of a showing in which task is performed.
    explicit DownloadModel(ProgressTask &task) : task_(task) {}

    // The window was shown or activated: true the first time of this showing
    // only, when the task is to be performed; false afterwards.
    bool activate();
    // Performs the task, drawing into view, and marks it finished (also when it
    // throws). Returns what it threw, nullptr when it returned.
    std::exception_ptr perform(ProgressView &view);
    bool runFinished() const { return finished_; }
    // The "Stop !" button, the close box and Ctrl-C: the task decides.
    void stop() { task_.stopPressed(); }

    const QString &caption() const { return caption_; }
    void setCaption(const QString &caption) { caption_ = caption; }
    const QString &label(ProgressLabel l) const { return labels_[static_cast<size_t>(l)]; }
    void setLabel(ProgressLabel l, const QString &text) { labels_[static_cast<size_t>(l)] = text; }
    // A new file's description: its own figures (bytes received, times) start
    // at 0, so the window never shows the previous file's beside its name.
    // Returns the labels it set, the description last.
    std::array<ProgressLabel, 4> startFile(const QString &descr);

    // Width in twips of the frame that holds a bar.
    static int frameWidth(ProgressBar bar);
    // The widest a bar can be: its frame's width less 60 twips.
    static int maxBarWidth(ProgressBar bar) { return frameWidth(bar) - ProgressLayout::BarMargin; }
    int barWidth(ProgressBar bar) const { return bars_[bar == ProgressBar::Tot ? 0 : 1]; }
    // Stores a bar's width clamped to [0, maxBarWidth]; returns the width stored.
    int setBarWidth(ProgressBar bar, int twips);

private:
    ProgressTask &task_;
    bool started_ = false;
    bool finished_ = false;
    QString caption_ = QStringLiteral("Scaricamento");
    std::array<QString, LabelCount> labels_;
    std::array<int, 2> bars_ = {ProgressLayout::BarStartWidth, ProgressLayout::BarStartWidth};
};

}  // namespace veltoweb
