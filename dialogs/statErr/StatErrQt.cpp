/*
 * Builds the status-error prompt as a fixed-border Qt form that wraps a StatErrPrompt. The
 * constructor places the stop-sign picture, title, two texts, a note label and three buttons at
 * fixed coordinates, then loads the prompt. ShowStatErrQt runs the form modally until it closes.
 */
#include "StatErrForm.h"
#include "Windows.h"
#include "common/Icons.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace veltoweb {

StatErrForm::StatErrForm(SessionState &s, Ui &ui, QWidget *parent)
    : PromptForm(prompt_, 5520, 4815, Border::Fixed, parent), prompt_(s, ui)
{
    setWindowTitle(prompt_.caption());
    addPicture(StopSignIcon(), 300, 300, 480, 480)->setObjectName(QStringLiteral("Image1"));
    addTitle(StatErrPrompt::kTitle, 1080, 240, 4035, 315)->setObjectName(QStringLiteral("Label1"));
    addText(StatErrPrompt::kText1, 1080, 600, 4335, 2565)->setObjectName(QStringLiteral("Text1"));
    addLabel(StatErrPrompt::kNote, 720, 3210, 375, 255)->setObjectName(QStringLiteral("Label2"));
    addText(StatErrPrompt::kText2, 1080, 3210, 4155, 915)->setObjectName(QStringLiteral("Text2"));
    addButton(QStringLiteral("cmdOptions"), 173, 4290, 1455, 375);
    addButton(QStringLiteral("cmdRetry"), 2273, 4290, 1455, 375);
    addButton(QStringLiteral("cmdCancel"), 3893, 4290, 1455, 375);
    // Runs only after every control has been added.
    prompt_.load();
}

// The form lives on the stack, so it is destroyed as soon as exec returns.
void ShowStatErrQt(SessionState &s, Ui &ui)
{
    StatErrForm form(s, ui);
    form.exec();
}

}  // namespace veltoweb
