// The one Qt form of the prompt windows: a modal dialog without a control box
// that Esc does not close, built from a prompt's table (controls placed in
// twips), whose buttons press the widget-free Prompt it owns.
#pragma once

#include "prompts/Prompt.h"

#include <QDialog>

class QPushButton;

namespace veltoweb {

class PromptForm : public QDialog {
    Q_OBJECT
public:
    // Builds and loads the prompt described by table (see Prompt for the arguments).
    PromptForm(const PromptTable &table, Ui &ui, SessionState *s = nullptr, const QString &aggName = QString(),
               QWidget *parent = nullptr);

    const Prompt &prompt() const { return prompt_; }
    // The button with this control name (nullptr when there is none).
    QPushButton *button(const QString &name) const;
    // True once a button has unloaded the prompt.
    bool unloaded() const { return unloaded_; }

    // Esc and the window manager's close request do nothing: only the buttons answer.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addPicture(PromptIcon icon, const char *name, const TwipsRect &place);
    void addItem(const PromptItem &item);
    void addButton(int index);
    void pressed(int index);

    Prompt prompt_;
    bool unloaded_ = false;
};

}  // namespace veltoweb
