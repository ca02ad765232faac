// The windows as the session core sees them. Every show is modal: it returns
// once the window has been unloaded, with the window's answer, which the
// caller acts on. A window touches no record but the one it is handed: the
// configuration windows the control's two folders, nothing else.
//
// The core knows no window: the front end (dialogs/) implements Ui and
// registers a factory with SetUiFactory when the library is loaded; tests
// install scripted windows with setUi.
#pragma once

#include "ControlState.h"
#include "Records.h"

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

// Which field of the configuration dialog the folder browser serves.
enum class FolderField { Status = 1, Download = 2 };

// How the status file viewer is shown: the call returns at once (Modeless) or
// when the viewer is closed (Modal).
enum class ShowMode { Modeless = 0, Modal = 1 };

// What ended a wait of the progress window.
enum class WaitResult {
    Signalled = 0,       // the completion event was signalled (and consumed)
    InputOrTimeout = 1,  // user input, an interrupt or the time-out
};

// The labels and bars of the progress window that a download run writes.
enum class ProgressLabel {
    BytesReceivedTot, SizeTot, TimeElapsedTot, TimeRemainingTot, Speed,
    FileDescr, BytesReceivedFile, SizeFile, TimeElapsedFile, TimeRemainingFile
};
enum class ProgressBar { Tot, File };

// The progress window while a task is performed in it.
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
    // Blocks until eventFd (a non-blocking eventfd; -1 none) is readable, user
    // input arrives, or ms pass. A signal already there is taken at once.
    WaitResult waitForEventOrInput(int eventFd, int ms) { return waitForEvents(eventFd, -1, ms); }
    // The same, also ended by wakeFd (another such eventfd; -1 none): its
    // signal is taken and the wait ends with InputOrTimeout. eventFd's signal
    // goes first when both are there.
    virtual WaitResult waitForEvents(int eventFd, int wakeFd, int ms) = 0;
    // Handles pending user input (stop button, painting) and returns.
    virtual void processMessages() = 0;
};

// A task performed inside the progress window: the download run of one update.
class ProgressTask {
public:
    virtual ~ProgressTask() = default;
    // The whole task, drawing into view; the window closes when it returns.
    virtual void perform(ProgressView &view) = 0;
    // The "Stop !" button (also the close box, and Ctrl-C in a terminal).
    virtual void stopPressed() = 0;
};

class Ui {
public:
    virtual ~Ui() = default;
    // Configuration dialog over the folders f (OK stores them in f and in
    // the settings): GoAhead for OK, GiveUp for "Annulla".
    virtual Choice showOptions(Folders &f) = 0;
    // Status-error prompt: Again ("Riprova") or GiveUp ("Abbandona"). Its
    // "Configurazione" shows showOptions(f) and leaves the prompt open.
    virtual Choice showStatErr(Folders &f) = 0;
    // Bad-path prompt: GiveUp ("Abbandona"), or, after "Configurazione", what
    // showOptions(f) answered.
    virtual Choice showPathErr(Folders &f) = 0;
    // Low-speed prompt: Again ("Si") or GiveUp ("No").
    virtual Choice showLowSpeed() = 0;
    // Partial-update prompt for the update aggName (beeps once): GoAhead
    // ("Completarlo"), Again ("Riscaricarlo tutto") or GiveUp ("Non scaricarlo").
    virtual Choice showPart(const QString &aggName) = 0;
    // Opens the progress window, performs task in it and closes it when the
    // task returns; what the task threw is thrown again from here.
    virtual void runInProgressWindow(ProgressTask &task) = 0;
    // Folder browser for a field of the configuration dialog, opened on start:
    // the folder chosen ("Ok"), "" ("Annulla"), or start (close box).
    virtual QString showPathBrowser(FolderField field, const QString &start) = 0;
    // Status file viewer on fileName; nothing is shown when it cannot be read.
    virtual void showStatFile(const QString &fileName, ShowMode mode) = 0;
    // A message box; returns the button pressed.
    virtual MsgAnswer messageBox(const MessageBoxSpec &box) = 0;
    // The system beep.
    virtual void beep() = 0;
    // Opens a text file for reading in the front end's viewer; failures ignored.
    virtual void showTextFile(const QString &path) = 0;
};

// Builds the front end's Ui for a choice of VeltoWebCtrl::setFrontEnd.
using UiFactory = std::unique_ptr<Ui> (*)(FrontEnd frontEnd);

// Registers the builder of the front end (the front end does so when the
// library is loaded); nullptr unregisters it. Never throws.
void SetUiFactory(UiFactory factory);
// The front end in use, built on first use by the registered factory for the
// chosen FrontEnd. Throws VeltoWebError 51 when no front end is registered.
Ui &currentUi();
// Replaces the front end (tests: scripted windows); nullptr drops it, so the
// next currentUi() builds the registered one again.
void setUi(std::unique_ptr<Ui> ui);
// Records the front end for later windows and drops the one in use.
void setChosenFrontEnd(FrontEnd frontEnd);

}  // namespace veltoweb
