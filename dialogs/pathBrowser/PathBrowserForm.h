// The Qt form of the folder browser (frmPath), a view over PathBrowser.
#pragma once

#include "PathBrowser.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace veltoweb {

class FrmPath : public QDialog {
    Q_OBJECT
public:
    // Builds and loads the window (see PathBrowser for the arguments).
    FrmPath(Ui &ui, FolderField field, const QString &start, const QStringList &driveRoots = QStringList(),
            QWidget *parent = nullptr);

    PathBrowser &browser() { return browser_; }

    QComboBox *Drive1 = nullptr;
    QListWidget *Dir1 = nullptr;
    QListWidget *File1 = nullptr;
    QLineEdit *txtPath = nullptr;
    QPushButton *cmdCreate = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Runs a user action on the browser, then redraws and closes when unloaded.
    template <typename F> void act(F &&action);
    void refresh();
    void clickDirEntry(const QString &fullPath);

    PathBrowser browser_;
    bool refreshing_ = false;
};

// The window icon: a yellow folder with a magnifying glass.
QIcon PathBrowserIcon();

}  // namespace veltoweb
