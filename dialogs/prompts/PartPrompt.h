// frmPart: an update was partly downloaded before. "Completarlo" leaves 0,
// "Riscaricarlo tutto" 1, "Non scaricarlo" 2. Beeps once when loaded.
#pragma once

#include "common/Prompt.h"

namespace veltoweb {

class PartPrompt : public Prompt {
public:
    PartPrompt(SessionState &s, Ui &ui, const QString &aggName);

    static const QString kTitle;   // Label1
    static const QString kLabel2;
    static const QString kText1;

    // The update's name, shown in lblAgg.
    const QString &aggName() const { return aggName_; }
    // Sounds the beep once.
    void load() override;
    QStringList ttyTexts() const override;

private:
    QString aggName_;
};

}  // namespace veltoweb
