// Qt form of frmPathErr.
#pragma once

#include "PathErrPrompt.h"
#include "common/PromptForm.h"

namespace veltoweb {

class PathErrForm : public PromptForm {
    Q_OBJECT
public:
    PathErrForm(SessionState &s, Ui &ui, QWidget *parent = nullptr);

private:
    PathErrPrompt prompt_;
};

}  // namespace veltoweb
