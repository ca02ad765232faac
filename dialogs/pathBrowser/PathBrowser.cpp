#include "PathBrowser.h"

#include "files/FolderLookup.h"
#include "text/Formats.h"

#include <QDir>
#include <cstring>

namespace veltoweb {

namespace {

// "Errore <n> in creazione directory" CR LF "(<description>)" for errno n.
QString CreateFolderErrorText(int err)
{
    return QStringLiteral("Errore ") + QString::number(err) + QStringLiteral(" in creazione directory\r\n(")
           + QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(")");
}

}  // namespace

PathBrowser::PathBrowser(Ui &ui, FolderField field, const QString &start, const QStringList &driveRoots)
    : ui_(ui), field_(field), path_(start), drives_(driveRoots)
{
    // The lists start on the working folder, like the platform's own controls.
    const QString cwd = QDir::currentPath();
    setDirPath(cwd);
    files_.setPath(cwd);
}

void PathBrowser::load()
{
    createVisible_ = field_ != FolderField::Status;
    const QString start = path_;
    setText(start);
    // Selecting another drive moves the folder list to that drive's current
    // folder and writes it into the path box; the start folder is put back,
    // so that the box shows the folder the browser was opened on.
    setDriveFrom(start);
    if (!start.isEmpty() && text_ != start)
        setText(start);
    setDirPath(start);
}

void PathBrowser::userSelectDrive(int index)
{
    if (drives_.selectIndex(index))
        onDriveChange();
}

void PathBrowser::userClickDir(int index)
{
    if (index < 0 || index >= dirs_.entries().size())
        return;
    dirs_.select(index);
    setText(dirs_.selectedPath());
}

void PathBrowser::userEditText(const QString &text, int caret)
{
    selStart_ = qBound(0, caret, static_cast<int>(text.size()));
    if (text == text_)
        return;
    text_ = text;
    onTextChange();
}

void PathBrowser::create()
{
    const int err = CreateFolderLevel(text_);
    if (err != 0) {
        MessageBoxSpec box;
        box.text = CreateFolderErrorText(err);
        box.title = QStringLiteral("Errore !");
        box.icon = MsgIcon::Critical;
        box.buttons = MsgButtons::Ok;
        ui_.messageBox(box);
        return;
    }
    onTextChange();
}

void PathBrowser::ok()
{
    if (field_ == FolderField::Status && LookUpPlainFile(JoinPath(text_, QStringLiteral("status.inf"))) != LookupKind::Name) {
        MessageBoxSpec box;
        box.text = QStringLiteral("Il file 'status.inf' non e' presente nella\r\ndirectory '") + text_
                   + QStringLiteral("'.\r\n\r\nConfermi ugualmente ?");
        box.title = QStringLiteral("Attenzione !");
        box.icon = MsgIcon::Exclamation;
        box.buttons = MsgButtons::YesNo;
        box.defaultButton = MsgAnswer::Yes;
        if (ui_.messageBox(box) != MsgAnswer::Yes)
            return;
    }
    path_ = text_;
    unloaded_ = true;
}

void PathBrowser::cancel()
{
    path_.clear();
    unloaded_ = true;
}

void PathBrowser::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    selStart_ = 0;  // a text set by the program puts the caret at its start
    onTextChange();
}

void PathBrowser::setDriveFrom(const QString &path)
{
    if (drives_.selectFor(path))
        onDriveChange();
}

bool PathBrowser::setDirPath(const QString &folder)
{
    if (!dirs_.setPath(folder, drives_.driveOf(folder)))
        return false;
    drives_.remember(dirs_.path());
    return true;
}

void PathBrowser::onTextChange()
{
    if (text_.isEmpty()) {
        createEnabled_ = false;
        return;
    }
    const QString typed = text_;
    const LookupKind found = LookUpFolder(typed);
    if (found == LookupKind::Error)
        return;
    if (found == LookupKind::Nothing) {
        createEnabled_ = true;
        return;
    }
    setDriveFrom(typed);
    if (text_ != typed) {
        // The drive change wrote that drive's current folder into the box;
        // what was typed wins, and its own handling moves the lists there.
        setText(typed);
        return;
    }
    setDirPath(typed);
    files_.setPath(typed);
    selStart_ = static_cast<int>(text_.size());
    createEnabled_ = false;
}

void PathBrowser::onDriveChange()
{
    const QString drive = drives_.current();
    setDirPath(drives_.currentFolderOf(drive));
    if (!drive.isEmpty())
        setText(dirs_.selectedPath());
}

}  // namespace veltoweb
