// How the Qt forms behave as windows: fixed ones cannot be resized and show no
// minimise or maximise box, every title fits its window, resizable ones keep
// their controls usable, and a successful "Applica" leaves no field selected.
#include "Scripted.h"
#include "common/Placement.h"
#include "download/DownloadForm.h"
#include "options/OptionsForm.h"
#include "pathBrowser/PathBrowserForm.h"
#include "prompts/PromptForm.h"
#include "prompts/PromptTable.h"
#include "statViewer/StatViewerForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace veltoweb::test {
namespace {

using WindowManners = CoreTest;

struct Idle : ProgressTask {
    void perform(ProgressView &) override {}
    void stopPressed() override {}
};

// A fixed window: one size only, no minimise or maximise box, room for its title.
void ExpectFixedWithTitle(const QWidget &w)
{
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_GE(w.width(), TitleWidth(w.windowTitle())) << w.windowTitle().toStdString();
}

TEST_F(WindowManners, FixedWindowsAreFixedAndWideEnoughForTheirTitles)
{
    OptionsForm options(control(), *ui);
    {
        SCOPED_TRACE("frmOptions");
        ExpectFixedWithTitle(options);
    }
    for (const PromptTable *table : {&StatErrPrompt(), &PathErrPrompt(), &LowSpeedPrompt()}) {
        SCOPED_TRACE(table->caption);
        PromptForm form(*table, *ui, &control(), QStringLiteral("AGG01"));
        ExpectFixedWithTitle(form);
    }
    // The progress window grows for a long caption, its controls centred.
    Idle task;
    DownloadForm download(task);
    const QSize original = download.size();
    const QPushButton *stop = download.findChild<QPushButton *>(QStringLiteral("stopCmd"));
    ASSERT_NE(stop, nullptr);
    const int stopCentre = stop->mapTo(&download, stop->rect().center()).x();
    download.setCaption(QStringLiteral("Scaricamento di AGGIORNAMENTO-CUMULATIVO-VELTO-2024-03  (Completamento)"));
    {
        SCOPED_TRACE("frmDownload");
        ExpectFixedWithTitle(download);
        EXPECT_GT(download.width(), original.width());
        EXPECT_EQ(download.height(), original.height());
        const int grown = download.width() - original.width();
        const int half = grown / 2;  // whole pixels, as the layout places it
        EXPECT_NEAR(stop->mapTo(&download, stop->rect().center()).x(), stopCentre + half, 1);
    }
    // A short caption leaves it at its own size.
    download.setCaption(QStringLiteral("Scaricamento di A"));
    EXPECT_EQ(download.size(), original);
}

TEST_F(WindowManners, ResizableWindowsKeepTheirControlsUsable)
{
    // The partial prompt and the folder browser cannot be made smaller than their controls need.
    PromptForm part(PartPrompt(), *ui, &control(), QStringLiteral("AGG01"));
    EXPECT_EQ(part.minimumSize(), part.size());
    EXPECT_GT(part.maximumWidth(), part.width());
    FrmPath browser(*ui, FolderField::Download, dir.path());
    EXPECT_EQ(browser.minimumSize(), browser.size());

    // The viewer's text follows the window's size, below the menu.
    FrmStat *viewer = FrmStat::load();
    viewer->append(path(QStringLiteral("status.inf")), QStringLiteral("[Status]\r\ncc=1\r\n"));
    viewer->show();
    for (const QSize size : {QSize(600, 450), QSize(250, 200)}) {
        viewer->resize(size);
        QApplication::processEvents();
        const QRect text = viewer->txtStat->geometry();
        EXPECT_EQ(text.top(), viewer->menuBar->height());
        EXPECT_EQ(text.width(), size.width());
        EXPECT_EQ(text.bottom(), size.height() - 1);
    }
    viewer->unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WindowManners, ASuccessfulApplicaLeavesNoFieldSelected)
{
    QDir().mkpath(path(QStringLiteral("st")));
    QDir().mkpath(path(QStringLiteral("dl")));
    control().statusFilePath = path(QStringLiteral("st"));
    control().downloadPath = path(QStringLiteral("dl"));
    OptionsForm form(control(), *ui);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *text1 = form.findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *apply = form.findChild<QPushButton *>(QStringLiteral("cmdApply"));
    auto *okButton = form.findChild<QPushButton *>(QStringLiteral("cmdOK"));
    ASSERT_TRUE(text1 && apply && okButton);
    text1->setFocus();
    // A change that Apply's normalising leaves alone (it would enable "Applica" again).
    QTest::keyClick(text1, Qt::Key_X);
    QTest::keyClick(text1, Qt::Key_Backspace);
    ASSERT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_FALSE(apply->isEnabled());  // the check passed
    EXPECT_EQ(form.focusWidget(), okButton);
    for (const QLineEdit *field : form.findChildren<QLineEdit *>())
        EXPECT_FALSE(field->hasSelectedText()) << field->objectName().toStdString();
}

}  // namespace
}  // namespace veltoweb::test
