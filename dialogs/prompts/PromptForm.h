// The one Qt form of the prompt windows: a modal dialog without a control box
// that Esc does not close, built from a prompt's table (controls placed in
// twips), whose buttons press the widget-free Prompt it owns.
#pragma once

#include "prompts/Prompt.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace veltoweb {

class PromptForm : public QDialog {
    Q_OBJECT
public:
    // Builds and loads the prompt described by table (see Prompt for the arguments).
    PromptForm(const PromptTable &table, Ui &ui, Folders *f = nullptr, const QString &aggName = QString(),
               QWidget *parent = nullptr);

    const Prompt &prompt() const { return prompt_; }
    // The button with this control name (nullptr when there is none).
    QPushButton *button(const QString &name) const;
    // True once a button has unloaded the prompt.
    bool unloaded() const { return unloaded_; }

    // The status file's prompt: the line naming the file it tried, as shown
    // ("File cercato: ..."; a long path elided in its middle); "" on other prompts.
    QString triedFileText() const;

    // Esc and the window manager's close request do nothing: only the buttons answer.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addPicture(PromptIcon icon, const char *name, const TwipsRect &place);
    void addItem(const PromptItem &item);
    void addButton(int index, int shift);
    void addTriedFile(const PromptTable &table);
    void showTriedFile();
    void pressed(int index);

    static constexpr int kTriedFileRow = 360;  // twips the tried file's line adds above the buttons

    Prompt prompt_;
    bool unloaded_ = false;
    std::function<QString()> triedFile_;
    QLabel *triedLabel_ = nullptr;
};

}  // namespace veltoweb
