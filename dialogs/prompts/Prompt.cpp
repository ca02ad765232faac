/*
 * Keeps a shown prompt's state apart from any widget. Captions and button indexes are read from
 * its table, and button lookups go by control name, so defaultIndex and giveUpIndex are -1 when
 * the table names no matching button. ttyTexts flattens the table's items into terminal lines.
 * press turns a button's action into an answer, possibly through the configuration dialog, and
 * result falls back to the give-up button's answer when none came.
 */
#include "prompts/Prompt.h"

#include "text/Text.h"

#include <stdexcept>

namespace veltoweb {

Prompt::Prompt(const PromptTable &table, Ui &ui, Folders *f, const QString &aggName)
    : table_(table), ui_(ui), folders_(f), aggName_(aggName)
{
}

QString Prompt::caption() const { return QString::fromUtf8(table_.caption); }

QString Prompt::buttonCaption(int i) const
{
    return i >= 0 && i < buttonCount() ? QString::fromUtf8(table_.buttons[static_cast<size_t>(i)].caption) : QString();
}

int Prompt::indexOf(const QString &name) const
{
    for (int i = 0; i < buttonCount(); ++i)
        if (name == QLatin1String(table_.buttons[static_cast<size_t>(i)].name))
            return i;
    return -1;
}

int Prompt::defaultIndex() const { return indexOf(QString::fromLatin1(table_.defaultButton)); }

int Prompt::giveUpIndex() const { return indexOf(QString::fromLatin1(table_.giveUpButton)); }

void Prompt::load()
{
    if (table_.beepOnLoad)
        ui_.beep();
}

QStringList Prompt::ttyTexts() const
{
    QStringList texts;
    QString prefix;
    for (const PromptItem &item : table_.items) {
        // The bordered name box of the window becomes a bracketed line.
        const QString text = item.kind == PromptItem::Kind::NameBox ? QStringLiteral("[%1]").arg(aggName_)
                                                                     : CrLfToLf(QString::fromUtf8(item.text));
        // Example from the status-file table: "NB:" is a Prefix, so the next text comes out as one
        // entry "NB: se il sistema...".
        if (item.tty == PromptItem::Tty::Prefix) {
            prefix += text + QLatin1Char(' ');
            continue;
        }
        texts << prefix + text;
        prefix.clear();
        // As after the status-file title, this adds an empty entry that a terminal shows as a
        // blank line.
        if (item.tty == PromptItem::Tty::LineAndBlank)
            texts << QString();
    }
    return texts;
}

bool Prompt::press(int i, const std::function<void()> &hide)
{
    if (i < 0 || i >= buttonCount())
        return false;
    const PromptButton &b = table_.buttons[static_cast<size_t>(i)];
    // The check comes before the switch, so a missing folders pointer throws before answer_
    // changes.
    if (b.action != ButtonAction::Answer && !folders_)
        throw std::logic_error("a prompt that opens the configuration dialog needs the folders");
    switch (b.action) {
    case ButtonAction::Answer:
        answer_ = b.answer;
        return true;
    case ButtonAction::OpenOptions:
        // The configuration dialog's answer stands until a button that closes
        // the prompt overwrites it.
        answer_ = ui_.showOptions(*folders_);
        return false;
    case ButtonAction::AnswerWithOptions:
        // The prompt answers whatever the configuration dialog answers.
        answer_ = b.answer;
        if (hide)
            hide();
        // The button's answer is replaced by the dialog's, and if showOptions throws, the button's
        // own answer stays set.
        answer_ = ui_.showOptions(*folders_);
        return true;
    }
    return false;
}

Choice Prompt::result() const
{
    if (answer_)
        return *answer_;
    const int giveUp = giveUpIndex();
    // With no answer given and no give-up button named, the result is GiveUp.
    return giveUp >= 0 ? table_.buttons[static_cast<size_t>(giveUp)].answer : Choice::GiveUp;
}

}  // namespace veltoweb
