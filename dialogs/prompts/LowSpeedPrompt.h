// frmLowSpeed: the download is too slow. "Si" leaves 1, "No" 2.
#pragma once

#include "common/Prompt.h"

namespace veltoweb {

class LowSpeedPrompt : public Prompt {
public:
    LowSpeedPrompt(SessionState &s, Ui &ui);

    static const QString kTitle;   // Label1
    static const QString kText1;

    QStringList ttyTexts() const override;
};

}  // namespace veltoweb
