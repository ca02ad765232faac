// The one dispatcher from the core's Ui to a front end's forms: each show
// calls the entry of a Forms table (QtForms or TtyForms); the four prompts are
// one entry over their tables. Windows opened from a window go through the
// same dispatcher, so they show in the same front end.
#pragma once

#include "Forms.h"
#include "Ui.h"

namespace veltoweb {

class FormsUi : public Ui {
public:
    // Shows every window with forms (which outlives this object).
    explicit FormsUi(const Forms &forms) : forms_(forms) {}

    // The table the windows are shown with.
    const Forms &forms() const { return forms_; }

    Choice showOptions(SessionState &s) override;
    Choice showStatErr(SessionState &s) override;
    Choice showPathErr(SessionState &s) override;
    Choice showLowSpeed() override;
    Choice showPart(const QString &aggName) override;
    void runInProgressWindow(ProgressTask &task) override;
    QString showPathBrowser(FolderField field, const QString &start) override;
    void showStatFile(const QString &fileName, ShowMode mode) override;
    MsgAnswer messageBox(const MessageBoxSpec &box) override;
    void beep() override;
    void showTextFile(const QString &path) override;

private:
    const Forms &forms_;
};

// The front end for a choice of VeltoWebCtrl::setFrontEnd: the Qt forms for
// Gui, and for Auto when a QApplication exists; the terminal forms otherwise.
// Throws VeltoWebError 429 for Gui when the program runs no QApplication.
std::unique_ptr<Ui> MakeFrontEndUi(FrontEnd frontEnd);

}  // namespace veltoweb
