/*
 * Builds the fixed-border Qt window for LowSpeedPrompt, with a warning picture, the title, the
 * message and the No and Si buttons at set places. It then loads the prompt, and ShowLowSpeedQt
 * runs the window modally.
 */
#include "LowSpeedForm.h"
#include "Windows.h"
#include "common/Icons.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace veltoweb {

LowSpeedForm::LowSpeedForm(SessionState &s, Ui &ui, QWidget *parent)
    : PromptForm(prompt_, 4545, 1800, Border::Fixed, parent), prompt_(s, ui)
{
    setWindowTitle(prompt_.caption());
    addPicture(WarningIcon(), 180, 180, 480, 480)->setObjectName(QStringLiteral("Image1"));
    addTitle(LowSpeedPrompt::kTitle, 900, 300, 1755, 255)->setObjectName(QStringLiteral("Label1"));
    addText(LowSpeedPrompt::kText1, 900, 600, 3495, 555)->setObjectName(QStringLiteral("Text1"));
    // Only a name and a place are given here, so the names must be the ones LowSpeedPrompt
    // registered.
    addButton(QStringLiteral("cmdNo"), 1260, 1260, 1395, 375);
    addButton(QStringLiteral("cmdYes"), 2940, 1260, 1395, 375);
    prompt_.load();
}

void ShowLowSpeedQt(SessionState &s, Ui &ui)
{
    LowSpeedForm form(s, ui);
    form.exec();
}

}  // namespace veltoweb
