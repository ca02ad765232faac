// The behaviour of the configuration dialog (frmOptions), free of widgets: the
// two folder fields, the state of "Applica", Apply with its folder checks, OK,
// "Annulla" and the two "Sfoglia" buttons. The Qt and terminal forms are thin
// views over it.
#pragma once

#include "SessionState.h"
#include "Ui.h"

#include <QString>
#include <functional>

namespace veltoweb {

class OptionsModel {
public:
    // Field numbers, also the browser's opt values.
    static constexpr int StatusField = 1;    // Text1: the folder of status.inf
    static constexpr int DownloadField = 2;  // Text2: the download folder

    OptionsModel(SessionState &s, Ui &ui);

    // Load: fills both fields from the session, the settings or the defaults
    // and leaves "Applica" disabled.
    void load();

    // The text of a field (1 or 2).
    const QString &text(int field) const;
    // Changes a field's text; a real change enables "Applica" (as every change
    // does, by the user or by the dialog itself).
    void setText(int field, const QString &value);

    bool applyEnabled() const { return applyEnabled_; }
    // True when the last Apply succeeded.
    bool applyOk() const { return applyOk_; }

    // "Applica": normalises both fields, checks them and stores them. On a
    // failed check the field is reported through onSelectField and the beep.
    void apply();
    // OK: Apply, then, when it succeeded, sets the folders and dialogChoice 0.
    // Returns true when the dialog is to be unloaded.
    bool ok();
    // "Annulla": dialogChoice 2; what an earlier Apply stored stays.
    void cancel();
    // "Sfoglia" beside a field: the folder browser from the field's text; a
    // chosen folder replaces the text.
    void browse(int field);
    // "Apri 'status.inf' ...": the status file viewer on Text1's status.inf, modally.
    void openStatusFile();

    // Which field the browser serves (1 or 2) and its folder in and out.
    int opt = 0;
    QString path;

    // Called after a field's text changed (field, new text).
    std::function<void(int, const QString &)> onTextChanged;
    // Called when "Applica" is enabled or disabled.
    std::function<void(bool)> onApplyEnabled;
    // Called when a check failed: select the whole field and give it the focus.
    std::function<void(int)> onSelectField;

private:
    void setApplyEnabled(bool on);
    // Steps of a failed Apply: select and focus the field, beep.
    void failOn(int field);

    SessionState &s_;
    Ui &ui_;
    QString text1_;
    QString text2_;
    bool applyEnabled_ = false;
    bool applyOk_ = false;
};

}  // namespace veltoweb
