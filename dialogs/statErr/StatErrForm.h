// Qt form of frmStatErr.
#pragma once

#include "StatErrPrompt.h"
#include "common/PromptForm.h"

namespace veltoweb {

class StatErrForm : public PromptForm {
    Q_OBJECT
public:
    StatErrForm(SessionState &s, Ui &ui, QWidget *parent = nullptr);

private:
    StatErrPrompt prompt_;
};

}  // namespace veltoweb
