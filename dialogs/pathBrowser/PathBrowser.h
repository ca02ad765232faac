// The folder browser (frmPath) without widgets: the path box, "Crea", the
// three lists and the folder that "Ok", "Annulla" and the close box leave.
// The Qt form and the terminal form are views over it: they pass the user's
// actions in and redraw from its state afterwards.
#pragma once

#include "FolderLists.h"
#include "Ui.h"

#include <QString>
#include <QStringList>

namespace veltoweb {

class PathBrowser {
public:
    // field Status: the status folder ("Crea" hidden, "Ok" checks for
    // status.inf); Download: the download folder. start: the folder to start
    // from. driveRoots: the drives to offer (empty: the mounted file systems).
    // Messages go through ui.
    PathBrowser(Ui &ui, FolderField field, const QString &start, const QStringList &driveRoots = QStringList());

    // Fills the window from the start folder.
    void load();

    // The user picked drive number index in the drive list.
    void userSelectDrive(int index);
    // The user clicked entry index of the folder list.
    void userClickDir(int index);
    // The user changed the path box to text, leaving the caret at caret.
    void userEditText(const QString &text, int caret);
    // "Crea": creates the folder named by the path box (one level).
    void create();
    // "Ok": takes the path box (status folder: asks when status.inf is missing).
    void ok();
    // "Annulla": the result is "".
    void cancel();
    // The close box: the result stays the start folder.
    void closeBox() { unloaded_ = true; }
    // The folder the browser leaves: the start folder until "Ok" or "Annulla".
    const QString &path() const { return path_; }

    const QString &text() const { return text_; }
    int selStart() const { return selStart_; }
    bool createVisible() const { return createVisible_; }
    bool createEnabled() const { return createEnabled_; }
    bool unloaded() const { return unloaded_; }
    FolderField field() const { return field_; }
    const DriveList &drives() const { return drives_; }
    const DirList &dirs() const { return dirs_; }
    const FileList &files() const { return files_; }

private:
    // Program changes of the path box and the current drive raise the same
    // handling as the user's, also while another handler runs.
    void setText(const QString &text);
    void setDriveFrom(const QString &path);
    bool setDirPath(const QString &folder);
    void onTextChange();
    void onDriveChange();

    Ui &ui_;
    FolderField field_;
    QString path_;
    DriveList drives_;
    DirList dirs_;
    FileList files_;
    QString text_;
    int selStart_ = 0;
    bool createVisible_ = true;
    bool createEnabled_ = false;
    bool unloaded_ = false;
};

}  // namespace veltoweb
