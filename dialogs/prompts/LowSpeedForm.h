// Qt form of frmLowSpeed.
#pragma once

#include "LowSpeedPrompt.h"
#include "common/PromptForm.h"

namespace veltoweb {

class LowSpeedForm : public PromptForm {
    Q_OBJECT
public:
    LowSpeedForm(SessionState &s, Ui &ui, QWidget *parent = nullptr);

private:
    LowSpeedPrompt prompt_;
};

}  // namespace veltoweb
