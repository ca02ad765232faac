// The windows as the session core sees them. Every show is modal: it returns
// when the window has been unloaded and the answer is in dialogChoice. The Qt
// front end, the terminal front end and the tests' scripted windows implement it.
#pragma once

#include <QString>
#include <memory>

#include <veltoweb/VeltoWebCtrl.h>

namespace veltoweb {

enum class MsgIcon { None, Question, Information, Exclamation, Critical };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

struct MessageBoxSpec {
    QString text;
    QString title;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    MsgAnswer defaultButton = MsgAnswer::Ok;
};

// The labels and bars of the progress window that a download run writes.
enum class ProgressLabel {
    BytesReceivedTot, SizeTot, TimeElapsedTot, TimeRemainingTot, Speed,
    FileDescr, BytesReceivedFile, SizeFile, TimeElapsedFile, TimeRemainingFile
};
enum class ProgressBar { Tot, File };

// The progress window while a run is going on.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Sets a label's text.
    virtual void setLabel(ProgressLabel label, const QString &text) = 0;
    // Sets the window caption.
    virtual void setCaption(const QString &caption) = 0;
    // Width in twips of the frame that holds a bar.
    virtual int frameWidth(ProgressBar bar) const = 0;
    // Sets a bar's width in twips (clamped to the frame's width less 60).
    virtual void setBarWidth(ProgressBar bar, int twips) = 0;
    // Hourglass (true) or default (false) pointer.
    virtual void setBusyPointer(bool busy) = 0;
    // Blocks until eventFd is readable, user input arrives, or ms pass.
    // Returns 0 when the event was signalled (and consumes it), 1 otherwise.
    virtual int waitForEventOrInput(int eventFd, int ms) = 0;
    // Handles pending user input (stop button, painting) and returns.
    virtual void processMessages() = 0;
};

// What the progress window calls back into.
class ProgressHandler {
public:
    virtual ~ProgressHandler() = default;
    // The window's first activation: performs the run; the window closes when it returns.
    virtual void run(ProgressView &view) = 0;
    // The "Stop !" button (also the close box and Ctrl-C in a terminal).
    virtual void stopClicked() = 0;
};

class Ui {
public:
    virtual ~Ui() = default;
    // Configuration dialog; leaves dialogChoice 0 (OK) or 2 (Annulla).
    virtual void showOptions() = 0;
    // Status-error prompt; leaves 1 (Riprova) or 2 (Abbandona).
    virtual void showStatErr() = 0;
    // Bad-path prompt; leaves 2 (Abbandona) or what the configuration dialog left.
    virtual void showPathErr() = 0;
    // Low-speed prompt; leaves 1 (Si) or 2 (No).
    virtual void showLowSpeed() = 0;
    // Partial-update prompt for aggName; leaves 0, 1 or 2.
    virtual void showPart(const QString &aggName) = 0;
    // Progress window; handler.run() runs on its first activation.
    virtual void showDownload(ProgressHandler &handler) = 0;
    // Folder browser for the configuration dialog (opt 1 status, 2 download);
    // path in: start folder; out: chosen folder, "" on Annulla, unchanged on close box.
    virtual void showPathBrowser(int opt, QString &path) = 0;
    // Status file viewer: 1 = modal, 0 = modeless. Nothing shown when unreadable.
    virtual void showStatFile(const QString &fileName, int showMode) = 0;
    // A message box; returns the button pressed.
    virtual MsgAnswer messageBox(const MessageBoxSpec &box) = 0;
    // The system beep.
    virtual void beep() = 0;
    // Opens a text file for reading in the front end's viewer; failures ignored.
    virtual void showTextFile(const QString &path) = 0;
};

// The front end in use by the control (created on first use from setFrontEnd).
Ui &currentUi();
// Replaces the front end (tests: scripted windows). Passing nullptr restores the default.
void setUi(std::unique_ptr<Ui> ui);
// Builds the Qt or terminal front end; Auto picks Qt when a QApplication with a display exists.
std::unique_ptr<Ui> makeUi(FrontEnd frontEnd);
// The front end chosen by VeltoWebCtrl::setFrontEnd.
FrontEnd chosenFrontEnd();

}  // namespace veltoweb

namespace veltoweb {
// Records the front end for later windows (VeltoWebCtrl::setFrontEnd).
void setChosenFrontEnd(FrontEnd frontEnd);
}  // namespace veltoweb
