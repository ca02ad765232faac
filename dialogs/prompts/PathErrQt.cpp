/*
 * Lays out the download-folder error prompt as a Qt form of 5130 by 1920 units with a fixed
 * border, and places the stop sign, the title, the text and the two buttons at the same
 * coordinates as the prompt's table. ShowPathErrQt builds the form and runs it modally.
 */
#include "PathErrForm.h"
#include "Windows.h"
#include "common/Icons.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace veltoweb {

PathErrForm::PathErrForm(SessionState &s, Ui &ui, QWidget *parent)
    : PromptForm(prompt_, 5130, 1920, Border::Fixed, parent), prompt_(s, ui)
{
    setWindowTitle(prompt_.caption());
    addPicture(StopSignIcon(), 180, 240, 480, 480)->setObjectName(QStringLiteral("Image1"));
    addTitle(PathErrPrompt::kTitle, 1020, 240, 1035, 195, true)->setObjectName(QStringLiteral("Label1"));
    addText(PathErrPrompt::kText1, 1020, 540, 4095, 735)->setObjectName(QStringLiteral("Text1"));
    addButton(QStringLiteral("cmdCancel"), 1620, 1380, 1395, 375);
    addButton(QStringLiteral("cmdOptions"), 3300, 1380, 1515, 375);
    // Loading comes after every control is placed.
    prompt_.load();
}

void ShowPathErrQt(SessionState &s, Ui &ui)
{
    PathErrForm form(s, ui);
    // exec blocks until the dialog is done, and the form and its prompt are destroyed when the
    // function returns.
    form.exec();
}

}  // namespace veltoweb
