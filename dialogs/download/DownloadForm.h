// The Qt form of the progress window (frmDownload) over DownloadModel. It is
// the view the download run writes through; the run starts on the window's
// first activation and the window closes when the run returns.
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
    explicit DownloadForm(ProgressHandler &handler, QWidget *parent = nullptr);

    DownloadModel &model() { return model_; }
    // A failure thrown by the run, kept so it can travel on after the window closed.
    std::exception_ptr runFailure() const { return failure_; }

    // ProgressView
    void setLabel(ProgressLabel label, const QString &text) override;
    void setCaption(const QString &caption) override;
    int frameWidth(ProgressBar bar) const override;
    void setBarWidth(ProgressBar bar, int twips) override;
    void setBusyPointer(bool busy) override;
    int waitForEventOrInput(int eventFd, int ms) override;
    void processMessages() override;

    // Esc does nothing while the run goes on.
    void reject() override;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The first activation (or the first show, should the window manager not
    // activate the window) queues the run once.
    void activated();
    void runNow();
    void placeBar(ProgressBar bar);
    void fitFont();

    DownloadModel model_;
    std::array<QLabel *, DownloadModel::LabelCount> labels_{};
    std::array<QWidget *, 2> bars_{};
    QPushButton *stop_ = nullptr;
    std::exception_ptr failure_;
};

}  // namespace veltoweb
