// frmStatErr: the status file cannot be read. "Riprova" leaves 1, "Abbandona"
// 2; "Configurazione" shows the configuration dialog and keeps the prompt open.
#pragma once

#include "common/Prompt.h"

namespace veltoweb {

class StatErrPrompt : public Prompt {
public:
    StatErrPrompt(SessionState &s, Ui &ui);

    static const QString kTitle;   // Label1
    static const QString kText1;
    static const QString kNote;    // Label2
    static const QString kText2;

    QStringList ttyTexts() const override;
};

}  // namespace veltoweb
