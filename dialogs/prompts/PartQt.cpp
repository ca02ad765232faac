/*
 * Builds the resizable Qt window for PartPrompt. It holds a warning picture, the title, the
 * "L'aggiornamento:" label, a boxed label for the update's name, the message and three buttons.
 * The name is filled in last and the prompt is then loaded, which beeps; ShowPartQt runs the
 * window modally.
 */
#include "PartForm.h"
#include "Windows.h"
#include "common/Icons.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace veltoweb {

PartForm::PartForm(SessionState &s, Ui &ui, const QString &aggName, QWidget *parent)
    : PromptForm(prompt_, 6885, 2475, Border::Sizable, parent), prompt_(s, ui, aggName)
{
    setWindowTitle(prompt_.caption());
    addPicture(WarningIcon(), 120, 120, 480, 480)->setObjectName(QStringLiteral("Image2"));
    addTitle(PartPrompt::kTitle, 840, 240, 1755, 255)->setObjectName(QStringLiteral("Label1"));
    addLabel(PartPrompt::kLabel2, 840, 600, 1215, 195, true)->setObjectName(QStringLiteral("Label2"));
    // lblAgg starts empty and gets the name once every control is placed; a plain one-pixel box, a
    // 2-pixel indent and left, vertically centred text make the bordered name box.
    QLabel *agg = addLabel(QString(), 840, 840, 5895, 315);
    agg->setObjectName(QStringLiteral("lblAgg"));
    agg->setFrameStyle(QFrame::Box | QFrame::Plain);
    agg->setLineWidth(1);
    agg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    agg->setIndent(2);
    addText(PartPrompt::kText1, 840, 1200, 4635, 735)->setObjectName(QStringLiteral("Text1"));
    // Only a name and a place are given, so the names must match the buttons PartPrompt
    // registered.
    addButton(QStringLiteral("cmdCancel"), 840, 1920, 1575, 375);
    addButton(QStringLiteral("cmdAll"), 2970, 1920, 1575, 375);
    addButton(QStringLiteral("cmdComplete"), 5100, 1920, 1575, 375);
    agg->setText(prompt_.aggName());
    prompt_.load();
}

void ShowPartQt(SessionState &s, Ui &ui, const QString &aggName)
{
    PartForm form(s, ui, aggName);
    form.exec();
}

}  // namespace veltoweb
