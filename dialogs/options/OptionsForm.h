// The Qt form of the configuration dialog (frmOptions) over OptionsModel.
#pragma once

#include "options/OptionsModel.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace veltoweb {

class OptionsForm : public QDialog {
public:
    OptionsForm(Folders &folders, Ui &ui, QWidget *parent = nullptr);

    OptionsModel &model() { return model_; }

    // Esc, and a close forced by the window manager, act as "Annulla".
    void reject() override;

private:
    QLineEdit *field(FolderField f) const { return f == FolderField::Status ? text1_ : text2_; }

    OptionsModel model_;
    QLineEdit *text1_ = nullptr;
    QLineEdit *text2_ = nullptr;
    QPushButton *apply_ = nullptr;
};

}  // namespace veltoweb
