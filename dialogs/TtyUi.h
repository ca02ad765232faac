// The terminal front end: every window as a prompt on standard error,
// answered on standard input.
#pragma once

#include "Ui.h"

namespace veltoweb {

class TtyUi : public Ui {
public:
    void showOptions() override;
    void showStatErr() override;
    void showPathErr() override;
    void showLowSpeed() override;
    void showPart(const QString &aggName) override;
    void showDownload(ProgressHandler &handler) override;
    void showPathBrowser(int opt, QString &path) override;
    void showStatFile(const QString &fileName, int showMode) override;
    MsgAnswer messageBox(const MessageBoxSpec &box) override;
    void beep() override;
    void showTextFile(const QString &path) override;
};

}  // namespace veltoweb
