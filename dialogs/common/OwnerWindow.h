// The window that the boxes and prompts shown now belong to. While a download
// run is performed in the progress window, its questions are modal to that
// window only, so the host's own windows stay live (their handlers may call
// CancelUpdate); outside a run they are modal to the whole application.
#pragma once

class QDialog;
class QWidget;

namespace veltoweb {

// The progress window of the run being performed, nullptr when none is.
QWidget *OwnerWindow();

// Makes window the owner while this object lives (the previous one is restored).
class OwnerWindowScope {
public:
    explicit OwnerWindowScope(QWidget *window);
    ~OwnerWindowScope();
    OwnerWindowScope(const OwnerWindowScope &) = delete;
    OwnerWindowScope &operator=(const OwnerWindowScope &) = delete;

private:
    QWidget *previous_;
};

// Modality of a dialog about to be shown with exec(): modal to its parent
// window alone when it has one (the owner it was made with), else to the
// application.
void SetModality(QDialog &dialog);

}  // namespace veltoweb
