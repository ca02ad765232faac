// The Qt form of the progress window (frmDownload) over DownloadModel. It is
// the view the task (a download run) writes through: performModally() opens
// the window, performs the task once the window is shown or activated, and
// closes the window when the task returns.
#pragma once

#include "download/DownloadModel.h"

#include <QDialog>
#include <array>
#include <exception>

class QLabel;
class QPushButton;

namespace veltoweb {

class DownloadForm : public QDialog, public ProgressView {
public:
    // The window for performing task.
    explicit DownloadForm(ProgressTask &task, QWidget *parent = nullptr);

    DownloadModel &model() { return model_; }
    // Shows the window and performs the task in it; returns when the window
    // has closed, with what the task threw (nullptr when it returned). The
    // window blocks no other one: only the calls wait for it.
    std::exception_ptr performModally();

    // ProgressView
    void setLabel(ProgressLabel label, const QString &text) override;
    void setCaption(const QString &caption) override;
    int frameWidth(ProgressBar bar) const override;
    void setBarWidth(ProgressBar bar, int twips) override;
    void setBusyPointer(bool busy) override;
    WaitResult waitForEvents(int eventFd, int wakeFd, int ms) override;
    void processMessages() override;

    // Esc does nothing while the run goes on.
    void reject() override;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // Shows the model's text of a label in its widget.
    void showLabel(ProgressLabel label);
    // The first activation (or the first show, should the window manager not
    // activate the window) queues the task once.
    void activated();
    void performNow();
    void placeBar(ProgressBar bar);
    void fitFont();
    // Widens the window for its whole caption, the controls centred in it.
    void fitTitle();

    DownloadModel model_;
    std::array<QLabel *, DownloadModel::LabelCount> labels_{};
    QWidget *body_ = nullptr;  // the controls, at the window's original size
    std::array<QWidget *, 2> bars_{};
    QPushButton *stop_ = nullptr;
    std::exception_ptr failure_;
};

}  // namespace veltoweb
