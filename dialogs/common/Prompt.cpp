#include "Prompt.h"

namespace veltoweb {

int Prompt::indexOf(const QString &name) const
{
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].name == name)
            return i;
    return -1;
}

void Prompt::addButton(const QString &name, const QString &caption, PromptButton::Action action, int value)
{
    buttons_.append(PromptButton{name, caption, action, value});
}

bool Prompt::press(int i, const std::function<void()> &hide)
{
    if (i < 0 || i >= buttons_.size())
        return false;
    const PromptButton &b = buttons_[i];
    switch (b.action) {
    case PromptButton::Action::Answer:
        s_.dialogChoice = b.value;
        return true;
    case PromptButton::Action::ShowOptions:
        // The configuration dialog answers into dialogChoice meanwhile; the
        // prompt is closed later by a button that overwrites it.
        ui_.showOptions();
        return false;
    case PromptButton::Action::AnswerThenOptions:
        // The caller reads whatever the configuration dialog leaves.
        s_.dialogChoice = b.value;
        if (hide)
            hide();
        ui_.showOptions();
        return true;
    }
    return false;
}

QString PromptText(const QString &crlfText)
{
    QString text = crlfText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace veltoweb
