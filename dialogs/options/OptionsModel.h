// The behaviour of the configuration dialog (frmOptions), free of widgets: the
// two folder fields, the state of "Applica", Apply with its folder checks, OK,
// "Annulla" and the two "Sfoglia" buttons. The Qt and terminal forms are thin
// views over it.
#pragma once

#include "ControlState.h"
#include "Ui.h"

#include <QString>
#include <functional>
#include <optional>

namespace veltoweb {

class OptionsModel {
public:
    // The dialog over the folders f; the browser, the viewer, the boxes and
    // the beep go through ui.
    OptionsModel(Folders &f, Ui &ui);

    // Load: fills both fields from the session, the settings or the defaults
    // and leaves "Applica" disabled.
    void load();

    // The text of a field: Text1 (Status) or Text2 (Download).
    const QString &text(FolderField field) const;
    // Changes a field's text; a real change enables "Applica" (as every change
    // does, by the user or by the dialog itself).
    void setText(FolderField field, const QString &value);

    bool applyEnabled() const { return applyEnabled_; }
    // True when the last Apply succeeded.
    bool applyOk() const { return applyOk_; }
    // Why the last Apply refused its field (one phrase); empty after a success.
    const QString &failReason() const { return failReason_; }

    // "Applica": normalises both fields (a status path ending in status.inf
    // becomes its folder), checks them and stores them in the settings and
    // the session. On a failed check the field is reported
    // through onSelectField and the beep.
    void apply();
    // OK: Apply, then, when it succeeded, sets the folders and answers GoAhead.
    // Returns true when the dialog is to be unloaded.
    bool ok();
    // "Annulla": answers GiveUp; what an earlier Apply stored stays.
    void cancel();
    // The answer: none until OK succeeded or "Annulla" was pressed.
    std::optional<Choice> answer() const { return answer_; }
    // "Sfoglia" beside a field: the folder browser from the field's text; a
    // chosen folder replaces the text.
    void browse(FolderField field);
    // "Apri 'status.inf' ...": the status file viewer on Text1's status.inf, modally.
    void openStatusFile();

    // Which field the browser serves and its folder in and out.
    FolderField opt = FolderField::Status;
    QString path;

    // Called after a field's text changed (field, new text).
    std::function<void(FolderField, const QString &)> onTextChanged;
    // Called when "Applica" is enabled or disabled.
    std::function<void(bool)> onApplyEnabled;
    // Called when a check failed: select the whole field and give it the focus.
    std::function<void(FolderField)> onSelectField;

private:
    void setApplyEnabled(bool on);
    // A failed Apply: the field is selected and focused, the beep sounds.
    void failOn(FolderField field);

    Folders &folders_;
    Ui &ui_;
    QString text1_;
    QString text2_;
    bool applyEnabled_ = false;
    bool applyOk_ = false;
    QString failReason_;
    std::optional<Choice> answer_;
};

}  // namespace veltoweb
