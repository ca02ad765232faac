// The Qt form of the status file viewer (frmStat). At most one viewer is
// loaded at a time; showing a file while it is loaded appends to its text.
#pragma once

#include "StatViewer.h"
#include "common/ItalianQt.h"

#include <QDialog>

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;

namespace veltoweb {

class FrmStat : public QDialog {
    Q_OBJECT
public:
    // The loaded viewer, nullptr when none is loaded.
    static FrmStat *loaded();
    // The loaded viewer, loading one (hidden) when there is none.
    static FrmStat *load();

    // Shows a file's lines (each ended by CR LF) below the text so far; fileName becomes statName.
    void append(const QString &fileName, const QString &lines);
    const StatViewer &viewer() const { return viewer_; }
    const QString &text() const { return viewer_.text(); }
    const QString &statName() const { return viewer_.statName(); }
    // Closes and frees the viewer.
    void unload();

    // The menu items' actions.
    void printText();
    void editFile();

    QMenuBar *menuBar = nullptr;
    QMenu *mnuArchivio = nullptr;
    QAction *mnuPrint = nullptr;
    QAction *mnuEdit = nullptr;
    QAction *mnuSep = nullptr;
    QAction *mnuClose = nullptr;
    QPlainTextEdit *txtStat = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FrmStat();
    // The menu bar across the top, the text filling the rest.
    void layOut();

    ItalianQtTexts italian_;  // the print dialog and the text's context menu, while the viewer is loaded
    StatViewer viewer_;
};

// The window icon: a small stack of written pages.
QIcon StatViewerIcon();

}  // namespace veltoweb
