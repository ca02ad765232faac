// Entry points of every window, once as a Qt form and once as a terminal form.
// Each shows its window modally (unless said otherwise) and returns when it is
// unloaded; answers go into dialogChoice. QtUi and TtyUi dispatch to these.
#pragma once

#include "SessionState.h"
#include "Ui.h"

#include <QString>

namespace veltoweb {

// Configuration dialog (frmOptions).
void ShowOptionsQt(SessionState &s, Ui &ui);
void ShowOptionsTty(SessionState &s, Ui &ui);
// Status-error prompt (frmStatErr).
void ShowStatErrQt(SessionState &s, Ui &ui);
void ShowStatErrTty(SessionState &s, Ui &ui);
// Bad-path prompt (frmPathErr).
void ShowPathErrQt(SessionState &s, Ui &ui);
void ShowPathErrTty(SessionState &s, Ui &ui);
// Low-speed prompt (frmLowSpeed).
void ShowLowSpeedQt(SessionState &s, Ui &ui);
void ShowLowSpeedTty(SessionState &s, Ui &ui);
// Partial-update prompt (frmPart) for the update aggName.
void ShowPartQt(SessionState &s, Ui &ui, const QString &aggName);
void ShowPartTty(SessionState &s, Ui &ui, const QString &aggName);
// Progress window (frmDownload).
void ShowDownloadQt(ProgressHandler &handler);
void ShowDownloadTty(ProgressHandler &handler);
// Folder browser (frmPath): opt 1 status folder, 2 download folder; path in/out.
void ShowPathBrowserQt(Ui &ui, int opt, QString &path);
void ShowPathBrowserTty(Ui &ui, int opt, QString &path);
// Status file viewer (frmStat): showMode 1 modal, 0 modeless.
void ShowStatFileQt(Ui &ui, const QString &fileName, int showMode);
void ShowStatFileTty(Ui &ui, const QString &fileName, int showMode);

}  // namespace veltoweb
