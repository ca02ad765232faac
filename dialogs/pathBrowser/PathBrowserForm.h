// The Qt form of the folder browser (frmPath), a view over PathBrowser.
#pragma once

#include "PathBrowser.h"

#include <QDialog>
#include <QRect>
#include <vector>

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
    // The lists take the room a larger window gives; the path, "Crea" and the
    // buttons keep their distance to its right and lower edges.
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs a user action on the browser, then redraws and closes when unloaded.
    template <typename F> void act(F &&action);
    void refresh();
    void clickDirEntry(const QString &fullPath);

    // How a control follows a resize: the fractions of the added width and
    // height by which it moves (x, y) and grows (w, h).
    struct Follow {
        QWidget *widget;
        QRect base;
        double x, y, w, h;
    };
    void follow(QWidget *widget, double x, double y, double w, double h);

    PathBrowser browser_;
    bool refreshing_ = false;
    QSize baseSize_;
    std::vector<Follow> follows_;
};

// The window icon: a yellow folder with a magnifying glass.
QIcon PathBrowserIcon();

}  // namespace veltoweb
