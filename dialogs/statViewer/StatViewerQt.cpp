/*
 * Provides the Qt window of the status viewer, with at most one instance tracked. load reuses the
 * loaded form or creates a new one. ShowStatFileQt reads the file, appends its lines and shows the
 * form modally or modeless. Every menu action and the close box mark the StatViewer unloaded, so
 * loaded() stops returning the form before Qt deletes it (WA_DeleteOnClose). Because nothing is
 * laid out automatically, layOut runs on construction and on every resize.
 */
#include "StatViewerForm.h"

#include "Forms.h"
#include "common/Twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QResizeEvent>
#include <algorithm>

namespace veltoweb {

namespace {

// A QPointer becomes null by itself once the form is deleted after closing.
QPointer<FrmStat> &Instance()
{
    static QPointer<FrmStat> instance;
    return instance;
}

}  // namespace

QIcon StatViewerIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Three sheets, each a little lower and to the right; the top one written on.
    for (int i = 0; i < 3; ++i) {
        const QRectF sheet(3 + i * 4, 2 + i * 3, 18, 23);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(i == 2 ? QColor(255, 255, 255) : QColor(225, 225, 225));
        p.drawRect(sheet);
    }
    p.setPen(QPen(QColor(30, 60, 160), 1.2));
    // These are the top sheet's left edge (3 + 2×4) inset by 3 px on each side, giving 14 and 26.
    const qreal left = 3 + 8 + 3, right = 3 + 8 + 18 - 3;
    for (int line = 0; line < 6; ++line) {
        const qreal y = 2 + 6 + 5 + line * 3;
        p.drawLine(QPointF(left, y), QPointF(line % 3 == 2 ? right - 5 : right, y));
    }
    p.end();
    return QIcon(pm);
}

FrmStat *FrmStat::loaded()
{
    FrmStat *w = Instance().data();
    // A form that has closed but not yet been deleted is already treated as not loaded.
    return w && !w->viewer_.unloaded() ? w : nullptr;
}

FrmStat *FrmStat::load()
{
    if (FrmStat *w = loaded())
        return w;
    auto *w = new FrmStat;
    Instance() = w;
    return w;
}

FrmStat::FrmStat()
{
    setObjectName(QStringLiteral("frmStat"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Status.inf"));
    setWindowIcon(StatViewerIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    move(Px(4440), Px(2745));
    resize(Px(4725), Px(4305));

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    mnuArchivio = menuBar->addMenu(QStringLiteral("&Archivio"));
    mnuArchivio->setObjectName(QStringLiteral("mnuArchivio"));
    mnuPrint = mnuArchivio->addAction(QStringLiteral("&Stampa"));
    mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
    mnuEdit = mnuArchivio->addAction(QStringLiteral("&Modifica"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuSep = mnuArchivio->addSeparator();
    mnuSep->setObjectName(QStringLiteral("mnuSep"));
    mnuClose = mnuArchivio->addAction(QStringLiteral("&Chiudi"));
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    connect(mnuPrint, &QAction::triggered, this, &FrmStat::printText);
    connect(mnuEdit, &QAction::triggered, this, &FrmStat::editFile);
    connect(mnuClose, &QAction::triggered, this, &FrmStat::unload);

    txtStat = new QPlainTextEdit(this);
    txtStat->setObjectName(QStringLiteral("txtStat"));
    txtStat->setReadOnly(true);
    txtStat->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtStat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtStat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier"));
    fixed.setStyleHint(QFont::TypeWriter);
    txtStat->setFont(fixed);

    // The box fills the inner area below the menu, on load and whenever the
    // window's size changes.
    layOut();
}

void FrmStat::layOut()
{
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);
    // Clamping the height at 0 avoids a negative height when the window is shorter than the menu
    // bar.
    txtStat->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void FrmStat::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void FrmStat::append(const QString &fileName, const QString &lines)
{
    viewer_.append(fileName, lines);
    // The whole text is set again each time, so the box shows every file appended since the form
    // was loaded.
    txtStat->setPlainText(viewer_.boxText());
}

void FrmStat::unload()
{
    // The viewer is marked first so that loaded() returns null even before deletion.
    viewer_.close();
    close();
}

void FrmStat::closeEvent(QCloseEvent *event)
{
    // This also covers the close box and any other path that closes the window.
    viewer_.close();
    QDialog::closeEvent(event);
}

void FrmStat::keyPressEvent(QKeyEvent *event)
{
    // The viewer has no cancel button: Esc does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmStat::printText()
{
    // With a default printer, printing goes straight to it without a dialog; the result of print
    // is not checked.
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (!defaultPrinter.isNull()) {
        QPrinter printer(defaultPrinter);
        viewer_.print(printer);
        return;
    }
    // No printer installed: the standard dialog, which can print to a PDF file.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        viewer_.print(printer);
}

void FrmStat::editFile()
{
    if (!viewer_.edit(false)) {
        MessageBoxSpec box;
        box.text = QStringLiteral("Impossibile avviare l'editor: %1.").arg(WhyNoEditor(RunsInTerminal()));
        box.icon = MsgIcon::Exclamation;
        MessageBoxQt(box);
    }
    // The window closes whether or not the editor started, after any error message.
    close();
}

// When the file cannot be read, nothing is shown and any loaded viewer is left untouched.
void ShowStatFileQt(const QString &fileName, ShowMode mode)
{
    QString lines;
    if (!ReadStatLines(fileName, lines))
        return;
    FrmStat *w = FrmStat::load();
    // The form is hidden first so that one already shown modeless is shown again in the mode
    // requested.
    w->hide();
    w->append(fileName, lines);
    if (mode == ShowMode::Modal)
        w->exec();
    else
        w->show();
}

}  // namespace veltoweb
