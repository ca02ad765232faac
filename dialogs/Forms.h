// How a front end shows each window: the entry points of every window, once
// as a Qt form and once as a terminal form, called by QtUi and TtyUi
// (FrontEnds.h). Every show is modal unless said otherwise and returns the
// window's answer; no window keeps an answer anywhere else.
#pragma once

#include "ControlState.h"
#include "Ui.h"
#include "prompts/PromptTable.h"

#include <QString>

class QUrl;

namespace veltoweb {

// Configuration dialog (frmOptions) over the folders f; the folder browser,
// the viewer, the boxes and the beep go through ui. GoAhead (OK) or GiveUp (Annulla).
Choice ShowOptionsQt(Folders &f, Ui &ui);
Choice ShowOptionsTty(Folders &f, Ui &ui);
// A prompt window shown from its table (see Prompt for the arguments): its answer.
Choice ShowPromptQt(const PromptTable &table, Ui &ui, Folders *f, const QString &aggName);
Choice ShowPromptTty(const PromptTable &table, Ui &ui, Folders *f, const QString &aggName);
// Progress window (frmDownload): opens it, performs task in it, closes it;
// throws again what the task threw.
void ShowProgressQt(ProgressTask &task);
void ShowProgressTty(ProgressTask &task);
// Folder browser (frmPath) for a field, opened on start: the folder chosen,
// "" for "Annulla", start for the close box (or end of input in a terminal: "").
QString ShowPathBrowserQt(Ui &ui, FolderField field, const QString &start);
QString ShowPathBrowserTty(Ui &ui, FolderField field, const QString &start);
// Status file viewer (frmStat) on fileName; nothing shown when it cannot be read.
void ShowStatFileQt(const QString &fileName, ShowMode mode);
void ShowStatFileTty(const QString &fileName, ShowMode mode);
// A message box; returns the button pressed (a terminal: end of input answers No).
MsgAnswer MessageBoxQt(const MessageBoxSpec &box);
MsgAnswer MessageBoxTty(const MessageBoxSpec &box);
// The system beep (a terminal: the bell character).
void BeepQt();
void BeepTty();
// A text file in the desktop's viewer, or in $PAGER on a terminal (else
// printed to standard output). A file that cannot be read or shown is said:
// "Impossibile aprire FILE: why." in a box (Qt) or a line on the terminal.
void ShowTextFileQt(const QString &path);
// The URL the Qt viewer hands the desktop for a file: always an absolute file:// URL.
QUrl TextFileUrl(const QString &path);
void ShowTextFileTty(const QString &path);

}  // namespace veltoweb
