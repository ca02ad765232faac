// The progress window (frmDownload) free of widgets: what it shows (caption,
// labels, bar widths, pointer), the run started on the first activation of a
// showing, and the stop request. The Qt and terminal forms draw it.
#pragma once

#include "Ui.h"

#include <QString>
#include <array>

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

class DownloadModel {
public:
    static constexpr int LabelCount = 10;

    explicit DownloadModel(ProgressHandler &handler) : handler_(handler) {}

    // The window was activated: true for the first activation of this showing
    // only, which is to perform the run; later activations answer false.
    bool activate();
    // Performs the run (handler.run) and marks it finished.
    void performRun(ProgressView &view);
    bool runStarted() const { return started_; }
    bool runFinished() const { return finished_; }
    // The "Stop !" button, the close box and Ctrl-C: the handler decides.
    void stop() { handler_.stopClicked(); }

    const QString &caption() const { return caption_; }
    void setCaption(const QString &caption) { caption_ = caption; }
    const QString &label(ProgressLabel l) const { return labels_[static_cast<size_t>(l)]; }
    void setLabel(ProgressLabel l, const QString &text) { labels_[static_cast<size_t>(l)] = text; }

    // Width in twips of the frame that holds a bar.
    static int frameWidth(ProgressBar bar);
    // The widest a bar can be: its frame's width less 60 twips.
    static int maxBarWidth(ProgressBar bar) { return frameWidth(bar) - ProgressLayout::BarMargin; }
    int barWidth(ProgressBar bar) const { return bars_[bar == ProgressBar::Tot ? 0 : 1]; }
    // Stores a bar's width clamped to [0, maxBarWidth]; returns the width stored.
    int setBarWidth(ProgressBar bar, int twips);

    bool busyPointer() const { return busy_; }
    void setBusyPointer(bool busy) { busy_ = busy; }

private:
    ProgressHandler &handler_;
    bool started_ = false;
    bool finished_ = false;
    QString caption_ = QStringLiteral("Scaricamento");
    std::array<QString, LabelCount> labels_;
    std::array<int, 2> bars_ = {ProgressLayout::BarStartWidth, ProgressLayout::BarStartWidth};
    bool busy_ = true;
};

}  // namespace veltoweb
