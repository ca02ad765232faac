// Qt base of the prompt windows: a modal dialog without a control box that
// Esc does not close, laid out in twips, whose buttons press the prompt's
// widget-free model.
#pragma once

#include "Prompt.h"

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace veltoweb {

class PromptForm : public QDialog {
    Q_OBJECT
public:
    enum class Border { Fixed, Sizable };

    // widthTw x heightTw: the window's size in twips (see the .cpp for how it is
    // applied). prompt is only stored here, so it may be a member of the derived form.
    PromptForm(Prompt &prompt, int widthTw, int heightTw, Border border, QWidget *parent = nullptr);

    // The button with this control name (nullptr when there is none).
    QPushButton *button(const QString &name) const;
    // True once a button has unloaded the prompt.
    bool unloaded() const { return unloaded_; }

    // Esc and the window manager's close request do nothing: only the buttons answer.
    void reject() override {}

protected:
    // Controls at twips positions relative to the inner area.
    QLabel *addPicture(const QPixmap &picture, int left, int top, int width, int height);
    // Bold title label ("MS Sans Serif" 8.25 where available).
    QLabel *addTitle(const QString &text, int left, int top, int width, int height, bool sizeToText = false);
    QLabel *addLabel(const QString &text, int left, int top, int width, int height, bool sizeToText = false);
    // Read-only borderless multi-line text that reads like a label; text with CR LF breaks.
    QPlainTextEdit *addText(const QString &crlfText, int left, int top, int width, int height);
    // The prompt's button with this control name.
    QPushButton *addButton(const QString &name, int left, int top, int width, int height);

    // The font of the texts and the bold titles.
    static QFont dialogFont(bool bold);

    void showEvent(QShowEvent *event) override;

private:
    void pressed(int index);

    Prompt &prompt_;
    bool unloaded_ = false;
};

}  // namespace veltoweb
