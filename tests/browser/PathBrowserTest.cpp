// The folder browser: its behaviour through the Qt form and the widget-free class.
#include "QtPrint.h"
#include "Scripted.h"
#include "common/TtyIo.h"
#include "pathBrowser/PathBrowser.h"
#include "pathBrowser/PathBrowserForm.h"
#include "Forms.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

namespace veltoweb::test {
namespace {

// CoreTest supplies the temporary dir, path() and writeFile(). Its ui records each message box in
// boxes and answers them from boxAnswers.
class PathBrowserTest : public CoreTest {
protected:
    // Creates the folder and any missing parents under the test folder, then returns its path;
    // calling it again for an existing folder is harmless.
    QString folder(const QString &name) const
    {
        QDir().mkpath(path(name));
        return path(name);
    }
    // The full path is kept in Qt::UserRole + 2 of each list item. A null item gives an empty
    // string, so a comparison fails instead of crashing.
    static QString itemPath(QListWidgetItem *item) { return item ? item->data(Qt::UserRole + 2).toString() : QString(); }
};

TEST_F(PathBrowserTest, TypingAnExistingFolderMovesTheListsAndPutsTheCaretAtTheEnd)
{
    const QString target = folder(QStringLiteral("ab"));
    writeFile(QStringLiteral("ab/one.txt"), "1");
    folder(QStringLiteral("ab/inner"));
    QString start = dir.path();
    FrmPath form(*ui, FolderField::Download, start);
    ASSERT_EQ(form.txtPath->text(), dir.path());

    // The box holds a missing folder ".../b"; an "a" typed before the "b" names ".../ab".
    form.txtPath->setFocus();
    form.txtPath->selectAll();
    // The selection is replaced by the path of "b", which does not exist, so Crea becomes enabled.
    QTest::keyClicks(form.txtPath, path(QStringLiteral("b")));
    EXPECT_TRUE(form.cmdCreate->isEnabled());
    // The caret goes just before the final "b", so the typed "a" turns ".../b" into ".../ab".
    form.txtPath->setCursorPosition(static_cast<int>(form.txtPath->text().size()) - 1);
    QTest::keyClick(form.txtPath, Qt::Key_A);

    EXPECT_EQ(form.txtPath->text(), target);
    // After the move the caret sits at the end of the text, not just after the inserted "a".
    EXPECT_EQ(form.txtPath->cursorPosition(), target.size());
    EXPECT_FALSE(form.cmdCreate->isEnabled());
    EXPECT_EQ(form.browser().dirs().path(), target);
    EXPECT_EQ(itemPath(form.Dir1->currentItem()), target);
    EXPECT_EQ(form.browser().dirs().indexOf(target + QStringLiteral("/inner")) >= 0, true);
    // Only the moved-to folder's plain file is listed; the subfolder "inner" appears in the folder
    // list, not here.
    ASSERT_EQ(form.File1->count(), 1);
    EXPECT_EQ(form.File1->item(0)->text(), QStringLiteral("one.txt"));
    // The drive combo mirrors the widget-free drive list.
    EXPECT_EQ(form.Drive1->currentIndex(), form.browser().drives().currentIndex());
    EXPECT_GE(form.Drive1->currentIndex(), 0);
}

TEST_F(PathBrowserTest, AClickInTheFolderListFillsThePathBoxAndMovesTheList)
{
    const QString sub = folder(QStringLiteral("sub"));
    folder(QStringLiteral("sub/deeper"));
    QString start = dir.path();
    FrmPath form(*ui, FolderField::Download, start);
    form.show();
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < form.Dir1->count(); ++i)
        if (itemPath(form.Dir1->item(i)) == sub)
            item = form.Dir1->item(i);
    ASSERT_NE(item, nullptr);
    // Scrolling first makes sure the item's rectangle is on screen before the click lands on its
    // centre.
    form.Dir1->scrollToItem(item);
    QTest::mouseClick(form.Dir1->viewport(), Qt::LeftButton, {}, form.Dir1->visualItemRect(item).center());
    // Lets any queued handling of the click finish before the checks.
    QApplication::processEvents();

    EXPECT_EQ(form.txtPath->text(), sub);
    EXPECT_EQ(form.browser().dirs().path(), sub);
    EXPECT_EQ(itemPath(form.Dir1->currentItem()), sub);  // right after the move: the folder itself
    EXPECT_GE(form.browser().dirs().indexOf(sub + QStringLiteral("/deeper")), 0);
    // The chain above it starts at the drive's root.
    EXPECT_EQ(form.browser().dirs().entries().first().fullPath, form.browser().drives().current());
}

TEST_F(PathBrowserTest, CreaIsEnabledExactlyWhileThePathNamesNothing)
{
    folder(QStringLiteral("here"));
    const QString file = writeFile(QStringLiteral("plain.txt"), "x");
    QString start = dir.path();
    PathBrowser b(*ui, FolderField::Download, start);
    b.load();
    const QString listed = b.dirs().path();
    struct Case { QString text; bool enabled; };
    // A missing folder, even one under a missing parent, enables Crea. Empty text, an existing
    // folder and an existing plain file all disable it.
    const Case cases[] = {
        {path(QStringLiteral("missing")), true},
        {QString(), false},
        {path(QStringLiteral("here")), false},
        {path(QStringLiteral("missing/deeper")), true},
        {file, false},  // a plain file counts as existing
    };
    for (const Case &c : cases) {
        // Each text is entered with the caret at its end.
        b.userEditText(c.text, static_cast<int>(c.text.size()));
        EXPECT_EQ(b.createEnabled(), c.enabled) << c.text.toStdString();
    }
    // The plain file could not become the lists' folder: they stayed on "here".
    EXPECT_EQ(b.dirs().path(), path(QStringLiteral("here")));
    EXPECT_NE(listed, QString());

    QString statusStart = dir.path();
    PathBrowser status(*ui, FolderField::Status, statusStart);
    status.load();
    // In Status mode the Crea button is hidden altogether.
    EXPECT_FALSE(status.createVisible());
    EXPECT_TRUE(b.createVisible());
}

TEST_F(PathBrowserTest, CreaMakesOneLevelOrReportsTheError)
{
    QString start = dir.path();
    PathBrowser b(*ui, FolderField::Download, start);
    b.load();

    const QString fresh = path(QStringLiteral("fresh"));
    // The caret starts at 0; after a successful create it is expected at the end of the text.
    b.userEditText(fresh, 0);
    b.create();
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_FALSE(b.createEnabled());
    EXPECT_EQ(b.dirs().path(), fresh);
    EXPECT_EQ(b.selStart(), fresh.size());
    // A successful create shows no message box.
    EXPECT_TRUE(ui->boxes.empty());

    const QString orphan = path(QStringLiteral("nowhere/child"));
    b.userEditText(orphan, 0);
    // Only one level is made: with "nowhere" missing, creation fails with ENOENT (error 2), and
    // "nowhere" is not created either.
    b.create();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere"))));
    ASSERT_EQ(ui->boxes.size(), 1u);
    const MessageBoxSpec &box = ui->boxes[0];
    EXPECT_EQ(box.text, QStringLiteral("Errore 2 in creazione directory\r\n(") + QString::fromLocal8Bit(strerror(ENOENT))
                            + QStringLiteral(")"));
    EXPECT_EQ(box.title, QStringLiteral("Errore !"));
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    // After the failure the browser stays open, Crea stays enabled and the text is unchanged.
    EXPECT_TRUE(b.createEnabled());
    EXPECT_FALSE(b.unloaded());
    EXPECT_EQ(b.text(), orphan);
}

TEST_F(PathBrowserTest, OkInStatusModeAsksWhenStatusInfIsMissing)
{
    const QString bare = folder(QStringLiteral("bare"));
    PathBrowser b(*ui, FolderField::Status, bare);
    b.load();
    // Answers are used in order: No for the first ok(), Yes for the second.
    ui->boxAnswers = {MsgAnswer::No, MsgAnswer::Yes};
    b.ok();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Il file 'status.inf' non e' presente nella\r\ndirectory '") + bare
                                     + QStringLiteral("'.\r\n\r\nConfermi ugualmente ?"));
    EXPECT_EQ(ui->boxes[0].title, QStringLiteral("Attenzione !"));
    EXPECT_EQ(ui->boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui->boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_FALSE(b.unloaded());  // No keeps the browser open
    EXPECT_EQ(b.path(), bare);
    b.ok();
    EXPECT_TRUE(b.unloaded());
    EXPECT_EQ(b.path(), bare);

    // A folder holding status.inf is taken without a question; a folder named
    // status.inf is not a status file.
    writeFile(QStringLiteral("good/status.inf"), "[Status]\r\n");
    // A folder named status.inf does not count as the status file, so the question is still asked.
    folder(QStringLiteral("odd/status.inf"));
    ui->boxes.clear();
    QString good = path(QStringLiteral("good"));
    PathBrowser g(*ui, FolderField::Status, good);
    g.load();
    g.ok();
    EXPECT_TRUE(g.unloaded());
    EXPECT_TRUE(ui->boxes.empty());
    QString odd = path(QStringLiteral("odd"));
    PathBrowser o(*ui, FolderField::Status, odd);
    o.load();
    // Answering No keeps this browser open.
    ui->boxAnswers = {MsgAnswer::No};
    o.ok();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_FALSE(o.unloaded());

    // The download folder takes any text, also a folder that does not exist.
    QString down = path(QStringLiteral("not/yet"));
    PathBrowser d(*ui, FolderField::Download, down);
    d.load();
    d.ok();
    EXPECT_TRUE(d.unloaded());
    EXPECT_EQ(d.path(), path(QStringLiteral("not/yet")));
    // The count is still the one box from "odd": Download mode asks no question, even for a
    // missing folder.
    EXPECT_EQ(ui->boxes.size(), 1u);
}

TEST_F(PathBrowserTest, AnnullaWritesEmptyAndTheCloseBoxLeavesThePath)
{
    const QString start = folder(QStringLiteral("start"));
    {
        FrmPath form(*ui, FolderField::Download, start);
        form.show();
        // Escape acts as Annulla and leaves an empty path.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(form.browser().path(), QString());
        EXPECT_FALSE(form.isVisible());
    }
    {
        FrmPath form(*ui, FolderField::Download, start);
        form.show();
        form.txtPath->setText(path(QStringLiteral("elsewhere")));
        // The close box keeps the start folder, even though the text was edited.
        form.close();
        EXPECT_EQ(form.browser().path(), start);
        EXPECT_FALSE(form.isVisible());
    }
    {
        FrmPath form(*ui, FolderField::Download, start);
        form.show();
        QTest::keyClick(form.txtPath, Qt::Key_Return);  // Ok is the default button
        EXPECT_EQ(form.browser().path(), start);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(PathBrowserTest, StartFolderOnAnotherDriveStaysInThePathBox)
{
    // Two drives: "/" and a mount at <dir>/vol; the working folder is on "/".
    const QString vol = folder(QStringLiteral("vol"));
    const QString start = folder(QStringLiteral("vol/a/b"));
    // The drives are given explicitly. The current drive starts as "/" because the working folder
    // is there; load() then moves to the drive holding the start folder.
    PathBrowser b(*ui, FolderField::Download, start, {QStringLiteral("/"), vol});
    ASSERT_EQ(b.drives().current(), QStringLiteral("/"));
    b.load();
    EXPECT_EQ(b.text(), start);
    EXPECT_EQ(b.drives().current(), vol);
    EXPECT_EQ(b.dirs().path(), start);
    EXPECT_EQ(b.dirs().entries().first().fullPath, vol);
    // The three entries are vol, vol/a and vol/a/b.
    EXPECT_EQ(b.dirs().entries().size(), 3);

    // Picking "/" moves to that drive's current folder and writes it into the box;
    // back on the other drive the list returns to where it was.
    b.userSelectDrive(0);
    EXPECT_EQ(b.drives().current(), QStringLiteral("/"));
    // The "/" drive's current folder is the process's working folder.
    EXPECT_EQ(b.text(), QDir::currentPath());
    b.userSelectDrive(1);
    EXPECT_EQ(b.text(), start);
    EXPECT_EQ(b.dirs().path(), start);
}

TEST_F(PathBrowserTest, EmptyStartFolderLeavesTheBoxEmpty)
{
    PathBrowser b(*ui, FolderField::Download, QString());
    b.load();
    EXPECT_EQ(b.text(), QString());
    EXPECT_FALSE(b.createEnabled());
    // The folder list still shows the working folder while the box stays empty.
    EXPECT_EQ(b.dirs().path(), QDir::currentPath());
    b.ok();
    EXPECT_EQ(b.path(), QString());
}

TEST_F(PathBrowserTest, TerminalFormCreatesTheTypedFolderAndEndOfInputCancels)
{
    const QString fresh = path(QStringLiteral("made"));
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const QByteArray script = fresh.toLocal8Bit() + "\n2\n\n1\n";  // path, Crea, keep path, Ok
    // The whole script is written and the write end closed, so the second call reads end of input.
    ASSERT_EQ(write(in[1], script.constData(), script.size()), script.size());
    ::close(in[1]);
    const QString outName = path(QStringLiteral("tty.out"));
    QFile out(outName);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The terminal form reads the pipe and writes its screens to tty.out.
    tty::Redirect(in[0], out.handle());
    EXPECT_EQ(ShowPathBrowserTty(*ui, FolderField::Download, dir.path()), fresh);
    EXPECT_TRUE(QFileInfo(fresh).isDir());

    // Input exhausted now: end of input is "Annulla".
    EXPECT_EQ(ShowPathBrowserTty(*ui, FolderField::Download, dir.path()), QString());
    tty::Redirect(-1, -1);
    ::close(in[0]);
    out.close();
    // The transcript shows that the Crea choice was offered.
    EXPECT_TRUE(readFile(outName).contains("Crea"));
}

}  // namespace
}  // namespace veltoweb::test
