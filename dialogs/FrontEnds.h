// The two front ends as the core's Ui: QtUi shows every window as a Qt
// Widgets form, TtyUi as a terminal form. Each show calls the window's entry
// point (Forms.h) directly; the four prompts go to one entry with their
// tables. Windows opened from a window go through the same Ui, so they show in
// the same front end.
#pragma once

#include "Ui.h"

#include <memory>

namespace veltoweb {

// The Qt Widgets front end (it needs a QApplication).
class QtUi final : public Ui {
public:
    Choice showOptions(Folders &f) override;
    Choice showStatErr(Folders &f) override;
    Choice showPathErr(Folders &f) override;
    Choice showLowSpeed() override;
    Choice showPart(const QString &aggName) override;
    void runInProgressWindow(ProgressTask &task) override;
    QString showPathBrowser(FolderField field, const QString &start) override;
    void showStatFile(const QString &fileName, ShowMode mode) override;
    MsgAnswer messageBox(const MessageBoxSpec &box) override;
    void beep() override;
    void showTextFile(const QString &path) override;
};

// The terminal front end: prompts and figures on standard error, answers on standard input.
class TtyUi final : public Ui {
public:
    Choice showOptions(Folders &f) override;
    Choice showStatErr(Folders &f) override;
    Choice showPathErr(Folders &f) override;
    Choice showLowSpeed() override;
    Choice showPart(const QString &aggName) override;
    void runInProgressWindow(ProgressTask &task) override;
    QString showPathBrowser(FolderField field, const QString &start) override;
    void showStatFile(const QString &fileName, ShowMode mode) override;
    MsgAnswer messageBox(const MessageBoxSpec &box) override;
    void beep() override;
    void showTextFile(const QString &path) override;
};

// The front end for a choice of VeltoWebCtrl::setFrontEnd: the Qt forms for
// Gui, and for Auto when a QApplication exists; the terminal forms otherwise.
// Throws VeltoWebError 429 for Gui when the program runs no QApplication.
std::unique_ptr<Ui> MakeFrontEndUi(FrontEnd frontEnd);

}  // namespace veltoweb
