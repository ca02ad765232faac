// Widget-free behaviour shared by the small prompt windows: a caption, some
// texts and a row of buttons, each of which answers through dialogChoice or
// opens the configuration dialog. The Qt form and the terminal form of each
// prompt are thin views over one of these.
#pragma once

#include "SessionState.h"
#include "Ui.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace veltoweb {

struct PromptButton {
    enum class Action {
        Answer,              // writes value, unloads the prompt
        ShowOptions,         // shows the configuration dialog; the prompt stays open
        AnswerThenOptions,   // writes value, hides the prompt, shows the configuration dialog, unloads
    };
    QString name;            // control name, e.g. "cmdRetry"
    QString caption;
    Action action = Action::Answer;
    int value = 0;           // dialogChoice written (Answer, AnswerThenOptions)
};

class Prompt {
public:
    Prompt(SessionState &s, Ui &ui) : s_(s), ui_(ui) {}
    virtual ~Prompt() = default;
    Prompt(const Prompt &) = delete;
    Prompt &operator=(const Prompt &) = delete;

    // Window caption.
    const QString &caption() const { return caption_; }
    // Buttons in their left-to-right order on the window.
    const QList<PromptButton> &buttons() const { return buttons_; }
    // Index of the default (Enter) button.
    int defaultIndex() const { return defaultIndex_; }
    // Index of the button that answers when the user gives no answer at all
    // (end of input in a terminal).
    int giveUpIndex() const { return giveUpIndex_; }
    // Index of the button with this control name, -1 when there is none.
    int indexOf(const QString &name) const;

    // What the prompt does when it is loaded, before it is first shown.
    virtual void load() {}
    // The texts as a terminal shows them, top to bottom.
    virtual QStringList ttyTexts() const = 0;

    // Presses button i (out of range: nothing happens, returns false). hide is
    // called before the configuration dialog by a button that hides the prompt.
    // Returns true when the prompt is to be unloaded.
    bool press(int i, const std::function<void()> &hide = {});

protected:
    void setCaption(const QString &caption) { caption_ = caption; }
    void addButton(const QString &name, const QString &caption, PromptButton::Action action, int value = 0);
    void setDefault(const QString &name) { defaultIndex_ = indexOf(name); }
    void setGiveUp(const QString &name) { giveUpIndex_ = indexOf(name); }
    Ui &ui() { return ui_; }

private:
    SessionState &s_;
    Ui &ui_;
    QString caption_;
    QList<PromptButton> buttons_;
    int defaultIndex_ = 0;
    int giveUpIndex_ = 0;
};

// Text of a multi-line text box as written with CR LF breaks, with plain line feeds.
QString PromptText(const QString &crlfText);

}  // namespace veltoweb
