// A progress window for tests: it records what a download run writes into
// it, and its wait moves the FakeClock instead of sleeping. A wait returns
// Signalled when the completion event is signalled (and consumes it); else it
// moves the clock by the wait time, or only up to the end of the scripted
// engine's transfer, which then signals. Tests hook actions at wake-ups and
// message pumps.
#pragma once

#include "Scripted.h"
#include "ScriptedEngine.h"
#include "Ui.h"

#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace veltoweb::test {

class ScriptedProgressView : public ProgressView {
public:
    explicit ScriptedProgressView(FakeClock &clock, ScriptedEngine *engine = nullptr)
        : clock_(clock), engine_(engine) {}

    // Frame widths in twips (those of the progress window).
    int totFrameWidth = 4740;
    int fileFrameWidth = 4425;

    // Called at the end of each wait with its 1-based number (e.g. to press stop).
    std::function<void(int wakeup)> onWake;
    // Called by each processMessages with its 1-based number.
    std::function<void(int pump)> onMessages;
    // A run that waits more often than this is taken as hung: the wait throws.
    int maxWakeups = 200000;

    // What the run wrote.
    QString caption;
    std::map<ProgressLabel, QString> labels;                        // current texts
    std::vector<std::pair<ProgressLabel, QString>> labelLog;        // every setLabel
    std::map<ProgressBar, int> bars;                                // current widths
    std::vector<std::pair<ProgressBar, int>> barLog;                // every setBarWidth
    std::vector<bool> pointerLog;                                   // every setBusyPointer
    int wakeups = 0;
    int pumps = 0;

    // The current text of a label ("" when never set).
    QString label(ProgressLabel l) const;
    // Every text a label was given, in order.
    QStringList labelHistory(ProgressLabel l) const;
    // Every width a bar was given, in order.
    std::vector<int> barHistory(ProgressBar b) const;

    void setLabel(ProgressLabel label, const QString &text) override;
    void setCaption(const QString &text) override;
    int frameWidth(ProgressBar bar) const override;
    void setBarWidth(ProgressBar bar, int twips) override;
    void setBusyPointer(bool busy) override;
    WaitResult waitForEvents(int eventFd, int wakeFd, int ms) override;
    void processMessages() override;

private:
    FakeClock &clock_;
    ScriptedEngine *engine_;
};

}  // namespace veltoweb::test
