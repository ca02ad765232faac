// frmPathErr: the download folder does not exist. "Configurazione" writes 0,
// hides the prompt and shows the configuration dialog, whose answer the caller
// reads; "Abbandona" leaves 2.
#pragma once

#include "common/Prompt.h"

namespace veltoweb {

class PathErrPrompt : public Prompt {
public:
    PathErrPrompt(SessionState &s, Ui &ui);

    static const QString kTitle;   // Label1
    static const QString kText1;

    QStringList ttyTexts() const override;
};

}  // namespace veltoweb
