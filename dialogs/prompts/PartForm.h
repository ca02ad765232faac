// Qt form of frmPart.
#pragma once

#include "PartPrompt.h"
#include "common/PromptForm.h"

namespace veltoweb {

class PartForm : public PromptForm {
    Q_OBJECT
public:
    // Loading the form shows aggName and beeps once.
    PartForm(SessionState &s, Ui &ui, const QString &aggName, QWidget *parent = nullptr);

private:
    PartPrompt prompt_;
};

}  // namespace veltoweb
