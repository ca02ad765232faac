// The configuration dialog: Apply and its folder checks, Load, OK, "Annulla",
// the browser and viewer buttons, the Qt form clicked offscreen and the
// terminal form answered through a pipe.
#include "files/FolderLookup.h"
#include "Scripted.h"
#include "Screens.h"

#include "Settings.h"
#include "Forms.h"
#include "common/TtyIo.h"
#include "options/FolderCheck.h"
#include "options/OptionsForm.h"
#include "options/OptionsModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace veltoweb {
namespace {

using test::CoreTest;

// Fixture over CoreTest whose helpers work on folders under the scratch area that path() names; a
// failed mkpath in makeDir fails the test but returns only from the helper, so the caller goes on.
class OptionsTest : public CoreTest {
protected:
    bool isDir(const QString &name) const { return QFileInfo(path(name)).isDir(); }
    void makeDir(const QString &name) const { ASSERT_TRUE(QDir().mkpath(path(name))); }
};

// One Apply over two field texts ("@" stands for the scratch folder).
struct ApplyCase {
    const char *what;
    const char *text1;
    const char *text2;
    // Answers the scripted UI gives to the message boxes, taken one per box in order.
    std::vector<MsgAnswer> answers;
    bool wantOk;
    const char *wantText1;
    const char *wantText2;
    // Number of message boxes Apply is expected to show, counted from ui->boxes.
    int wantBoxes;
    int wantSelected;              // field reported after a failure (1 Text1, 2 Text2), 0 none
    std::vector<const char *> wantDirs;  // folders that exist afterwards
};

// Each case starts with the folders st and dl, a plain file plain and a folder dl/status.inf. The
// cases fix the rules: only one trailing separator goes ("@/dl//" becomes "@/dl/"), and
// backslashes become slashes. A trailing status.inf in any case is dropped unless that path is
// itself a folder. Two texts equal except for case are checked once, with the creation offer. A
// missing status folder or an empty field fails with no box, and a failed creation after Yes still
// counts as success.
TEST_F(OptionsTest, ApplyChecksNormalisesAndCreates)
{
    const std::vector<ApplyCase> cases = {
        {"both exist, one trailing separator goes", "@/st/", "@/dl//", {}, true, "@/st", "@/dl/", 0, 0, {}},
        {"backslashes become slashes", "@\\st\\", "@\\dl", {}, true, "@/st", "@/dl", 0, 0, {}},
        {"missing levels created after Yes", "@/st", "@/new/a/b", {MsgAnswer::Yes}, true, "@/st", "@/new/a/b", 1, 0,
         {"new", "new/a", "new/a/b"}},
        {"No to the question", "@/st", "@/new/x", {MsgAnswer::No}, false, "@/st", "@/new/x", 1, 2, {}},
        {"same folder without case: one check with the offer", "@/SAME", "@/same", {MsgAnswer::Yes}, true, "@/SAME",
         "@/same", 1, 0, {"same"}},
        {"missing status folder: no question", "@/nost", "@/dl", {}, false, "@/nost", "@/dl", 0, 1, {}},
        {"empty download field fails silently", "@/st", "", {}, false, "@/st", "", 0, 2, {}},
        {"empty status field fails silently", "", "@/dl", {}, false, "", "@/dl", 0, 1, {}},
        {"a creation that fails still counts after Yes", "@/st", "@/plain/sub", {MsgAnswer::Yes}, true, "@/st",
         "@/plain/sub", 1, 0, {}},
        {"the status file's own path names its folder", "@/st/status.inf", "@/dl", {}, true, "@/st", "@/dl", 0, 0, {}},
        {"in any letter case", "@\\st\\STATUS.INF", "@/dl", {}, true, "@/st", "@/dl", 0, 0, {}},
        {"a folder named status.inf stays a folder", "@/dl/status.inf", "@/dl", {}, true, "@/dl/status.inf", "@/dl", 0,
         0, {}},
    };
    // Counter that gives each case its own folder case1, case2 and so on, so no case sees
    // another's folders.
    int n = 0;
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a folder of its own, with fresh settings and windows.
        TearDown();
        SetUp();
        // Without a settings file, ReadSetting returns an empty string unless this case's Apply
        // stored a value.
        QFile::remove(SettingsFilePath());
        const QString base = QStringLiteral("case%1").arg(++n);
        makeDir(base + QStringLiteral("/st"));
        makeDir(base + QStringLiteral("/dl"));
        // A file named plain, so creating "@/plain/sub" must fail; that case checks that Apply
        // still succeeds after Yes.
        writeFile(base + QStringLiteral("/plain"), "x");
        makeDir(base + QStringLiteral("/dl/status.inf"));
        // Replaces every "@" in a case's text with the case's own folder, so "@/st/" becomes
        // path("case1")/st/ in the first case.
        const auto at = [&](const char *t) { return QString::fromUtf8(t).replace(QStringLiteral("@"), path(base)); };
        ui->boxAnswers.assign(c.answers.begin(), c.answers.end());

        OptionsModel m(control(), *ui);
        int selected = 0;
        // The cast yields 1 for the status field and 2 for the download field, matching the
        // wantSelected values.
        m.onSelectField = [&](FolderField f) { selected = static_cast<int>(f); };
        m.setText(FolderField::Status, at(c.text1));
        m.setText(FolderField::Download, at(c.text2));
        m.apply();

        EXPECT_EQ(m.applyOk(), c.wantOk);
        EXPECT_EQ(m.text(FolderField::Status), at(c.wantText1));
        EXPECT_EQ(m.text(FolderField::Download), at(c.wantText2));
        EXPECT_EQ(static_cast<int>(ui->boxes.size()), c.wantBoxes);
        EXPECT_EQ(selected, c.wantSelected);
        // A failed Apply beeps exactly once and a successful one never beeps.
        EXPECT_EQ(ui->count(QStringLiteral("beep")), c.wantOk ? 0 : 1);
        for (const char *d : c.wantDirs)
            EXPECT_TRUE(isDir(base + QLatin1Char('/') + QString::fromUtf8(d))) << d;
        // After a failure nothing is written, so the settings file and the control state keep the
        // empty values the fresh SetUp gave them. After a success, both carry the normalised
        // texts.
        EXPECT_EQ(ReadSetting(SettingKey::DownloadPath), c.wantOk ? at(c.wantText2) : QString());
        EXPECT_EQ(control().downloadPath, c.wantOk ? at(c.wantText2) : QString());
        EXPECT_EQ(control().statusFilePath, c.wantOk ? at(c.wantText1) : QString());
    }
}

// CheckFolder with the offer turned on asks a Yes/No question about a missing folder; answering No
// leaves the folder uncreated and makes the check fail.
TEST_F(OptionsTest, CreationQuestionText)
{
    const QString folder = path(QStringLiteral("q"));
    ui->boxAnswers = {MsgAnswer::No};
    EXPECT_FALSE(CheckFolder(*ui, folder, true));
    ASSERT_EQ(ui->boxes.size(), 1u);
    const MessageBoxSpec &b = ui->boxes[0];
    EXPECT_EQ(b.text, QStringLiteral("La directory ") + folder + QStringLiteral(" non esiste.\r\nVuoi crearla ora ?"));
    EXPECT_EQ(b.title, QStringLiteral("Creazione directory"));
    EXPECT_EQ(b.icon, MsgIcon::Question);
    EXPECT_EQ(b.buttons, MsgButtons::YesNo);
    EXPECT_FALSE(isDir(QStringLiteral("q")));
    // Without the offer a missing folder just fails.
    EXPECT_FALSE(CheckFolder(*ui, folder, false));
    // Still one box: the second call showed none.
    EXPECT_EQ(ui->boxes.size(), 1u);
}

// LookUpFolder sorts paths into Error, Nothing or Name. A 300-character name and an empty path are
// Error, a missing path and a path below a plain file are Nothing, and a plain file is Name.
TEST_F(OptionsTest, PathThatCannotBeExaminedIsNotOffered)
{
    const QString tooLong = path(QString(300, QLatin1Char('n')));
    EXPECT_EQ(LookUpFolder(tooLong), LookupKind::Error);
    EXPECT_EQ(LookUpFolder(QString()), LookupKind::Error);
    EXPECT_EQ(LookUpFolder(path(QStringLiteral("none"))), LookupKind::Nothing);
    writeFile(QStringLiteral("f"), "x");
    EXPECT_EQ(LookUpFolder(path(QStringLiteral("f"))), LookupKind::Name);
    EXPECT_EQ(LookUpFolder(path(QStringLiteral("f/below"))), LookupKind::Nothing);

    // The queued Yes is never used: a path whose lookup gives Error gets no creation question at
    // all.
    ui->boxAnswers = {MsgAnswer::Yes};
    EXPECT_FALSE(CheckFolder(*ui, tooLong, true));
    EXPECT_TRUE(ui->boxes.empty());
}

// Applica turns on only when a field's text differs from the text it held before.
TEST_F(OptionsTest, TextChangesEnableApplica)
{
    makeDir(QStringLiteral("st"));
    makeDir(QStringLiteral("dl"));
    OptionsModel m(control(), *ui);
    control().statusFilePath = path(QStringLiteral("st"));
    control().downloadPath = path(QStringLiteral("dl"));
    m.load();
    EXPECT_FALSE(m.applyEnabled());
    m.setText(FolderField::Download, path(QStringLiteral("dl")));  // same text: no change
    EXPECT_FALSE(m.applyEnabled());
    m.setText(FolderField::Download, path(QStringLiteral("dl/")));
    EXPECT_TRUE(m.applyEnabled());
    // Apply strips the trailing "/" and writes the field back, which enables Applica again. A
    // second Apply leaves the text unchanged, so Applica goes off.
    m.apply();
    // Apply rewrote the field, which is a change like any other.
    EXPECT_TRUE(m.applyOk());
    EXPECT_TRUE(m.applyEnabled());
    m.apply();
    EXPECT_FALSE(m.applyEnabled());
}

// Each block builds a fresh model, so every load() shows one layer of precedence. Built-in
// defaults under the home folder come first, then stored settings. A session value overrides its
// setting per field: here only the download path.
TEST_F(OptionsTest, LoadTakesSessionThenSettingsThenDefaults)
{
    {
        OptionsModel m(control(), *ui);
        m.load();
        EXPECT_EQ(m.text(FolderField::Status), QDir::homePath() + QStringLiteral("/exp"));
        EXPECT_EQ(m.text(FolderField::Download), QDir::homePath() + QStringLiteral("/vrt/dati"));
        EXPECT_FALSE(m.applyEnabled());
    }
    WriteSetting(SettingKey::StatusFilePath, QStringLiteral("/set/st"));
    WriteSetting(SettingKey::DownloadPath, QStringLiteral("/set/dl"));
    {
        OptionsModel m(control(), *ui);
        m.load();
        EXPECT_EQ(m.text(FolderField::Status), QStringLiteral("/set/st"));
        EXPECT_EQ(m.text(FolderField::Download), QStringLiteral("/set/dl"));
    }
    control().downloadPath = QStringLiteral("/ses/dl");
    {
        OptionsModel m(control(), *ui);
        m.load();
        EXPECT_EQ(m.text(FolderField::Status), QStringLiteral("/set/st"));
        EXPECT_EQ(m.text(FolderField::Download), QStringLiteral("/ses/dl"));
    }
}

TEST_F(OptionsTest, OkAndAnnulla)
{
    makeDir(QStringLiteral("st"));
    makeDir(QStringLiteral("dl"));
    OptionsModel m(control(), *ui);
    m.setText(FolderField::Status, path(QStringLiteral("missing")));
    m.setText(FolderField::Download, path(QStringLiteral("dl")));
    // ok() fails on the missing status folder, so answer() stays at its value that converts to
    // false, and one beep sounds.
    EXPECT_FALSE(m.ok());
    EXPECT_FALSE(m.answer());
    EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);

    // Applica, then "Annulla": what was applied stays stored and set.
    m.setText(FolderField::Status, path(QStringLiteral("st")));
    m.apply();
    ASSERT_TRUE(m.applyOk());
    // Cancelling after a successful Apply does not undo it: the control state and both stored
    // settings keep the applied folders.
    m.cancel();
    EXPECT_EQ(m.answer(), Choice::GiveUp);
    EXPECT_EQ(control().statusFilePath, path(QStringLiteral("st")));
    EXPECT_EQ(ReadSetting(SettingKey::StatusFilePath), path(QStringLiteral("st")));
    EXPECT_EQ(ReadSetting(SettingKey::DownloadPath), path(QStringLiteral("dl")));

    // The same model can still accept after a cancel; with both folders valid, ok() succeeds and
    // the answer becomes GoAhead.
    EXPECT_TRUE(m.ok());
    EXPECT_EQ(m.answer(), Choice::GoAhead);
}

TEST_F(OptionsTest, BrowseAndOpenStatusFile)
{
    OptionsModel m(control(), *ui);
    m.setText(FolderField::Status, QStringLiteral("/s"));
    m.setText(FolderField::Download, QStringLiteral("/d"));
    FolderField seenOpt = FolderField::Status;
    QString seenPath;
    // The browser callback receives the field and that field's current text; returning an empty
    // string stands for "Annulla" and leaves the field unchanged.
    ui->onPathBrowser = [&](FolderField opt, const QString &start) {
        seenOpt = opt;
        seenPath = start;
        return QString();  // "Annulla" in the browser
    };
    m.browse(FolderField::Download);
    EXPECT_EQ(seenOpt, FolderField::Download);
    EXPECT_EQ(seenPath, QStringLiteral("/d"));
    EXPECT_EQ(m.text(FolderField::Download), QStringLiteral("/d"));

    ui->onPathBrowser = [&](FolderField opt, const QString &) {
        seenOpt = opt;
        return QStringLiteral("/chosen");
    };
    m.apply();  // leaves Applica disabled
    m.browse(FolderField::Status);
    EXPECT_EQ(seenOpt, FolderField::Status);
    EXPECT_EQ(m.text(FolderField::Status), QStringLiteral("/chosen"));
    // A folder picked in the browser counts as a text change, so Applica comes back on.
    EXPECT_TRUE(m.applyEnabled());

    m.openStatusFile();
    // openStatusFile hands the UI the status.inf file inside the status field's current folder.
    EXPECT_EQ(ui->log.last(), QStringLiteral("statFile:/chosen/status.inf"));
}

// Looks up a named child widget and records a non-fatal failure when it is missing. It returns
// nullptr in that case, so callers must still assert before using the result.
template <typename T>
T *Child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Here st exists but dl does not, so the first OK fails on the download folder.
TEST_F(OptionsTest, QtFormClickedOffscreen)
{
    makeDir(QStringLiteral("st"));
    control().statusFilePath = path(QStringLiteral("st"));
    control().downloadPath = path(QStringLiteral("dl"));
    OptionsForm form(control(), *ui);
    form.show();
    auto *text1 = Child<QLineEdit>(form, "Text1");
    auto *text2 = Child<QLineEdit>(form, "Text2");
    auto *apply = Child<QPushButton>(form, "cmdApply");
    auto *okButton = Child<QPushButton>(form, "cmdOK");
    ASSERT_TRUE(text1 && text2 && apply && okButton);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Configurazione"));
    EXPECT_EQ(text1->text(), path(QStringLiteral("st")));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(okButton->isDefault());
    for (const char *b : {"cmdBrowseStat", "cmdBrowseDown", "cmdOpen", "cmdCancel"}) {
        auto *button = Child<QPushButton>(form, b);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled()) << b;
    }

    // Typing "/" appends to Text1, which is a change and enables Applica.
    QTest::keyClick(text1, Qt::Key_Slash);
    EXPECT_TRUE(apply->isEnabled());

    // The download folder is missing and the user says No: the dialog stays open.
    ui->boxAnswers = {MsgAnswer::No};
    QTest::mouseClick(okButton, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.model().answer());
    EXPECT_EQ(text1->text(), path(QStringLiteral("st")));  // trailing "/" removed
    // After a failure the offending field, here Text2, has all of its text selected.
    EXPECT_EQ(text2->selectedText(), text2->text());
    EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);

    // Sfoglia with a folder chosen in the browser.
    ui->onPathBrowser = [&](FolderField, const QString &) { return path(QStringLiteral("dl2")); };
    QTest::mouseClick(Child<QPushButton>(form, "cmdBrowseDown"), Qt::LeftButton);
    EXPECT_EQ(text2->text(), path(QStringLiteral("dl2")));

    // Yes this time: created, stored, closed with 0.
    ui->boxAnswers = {MsgAnswer::Yes};
    QTest::keyClick(text2, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.model().answer(), Choice::GoAhead);
    EXPECT_TRUE(isDir(QStringLiteral("dl2")));
    EXPECT_EQ(ReadSetting(SettingKey::DownloadPath), path(QStringLiteral("dl2")));

    // Esc acts as "Annulla".
    OptionsForm again(control(), *ui);
    again.show();
    QTest::mouseClick(Child<QPushButton>(again, "cmdOpen"), Qt::LeftButton);
    EXPECT_EQ(ui->log.last(), QStringLiteral("statFile:") + path(QStringLiteral("st/status.inf")));
    // Escape closes the second form the way "Annulla" does and sets its answer to GiveUp.
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.model().answer(), Choice::GiveUp);
}

// Runs the terminal form with answers written into a pipe.
class OptionsTtyTest : public OptionsTest {
protected:
    // Gives the terminal form its answers through a pipe and sends its output to /dev/null.
    // Closing the write end first means the form sees end of input right after the last answer.
    // Redirect(-1, -1) restores the terminal before the descriptors are closed.
    Choice run(const QByteArray &answers)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], answers.constData(), static_cast<size_t>(answers.size())), answers.size());
        close(fds[1]);
        const int out = open("/dev/null", O_WRONLY);
        tty::Redirect(fds[0], out);
        const Choice answer = ShowOptionsTty(control(), *ui);
        tty::Redirect(-1, -1);
        close(fds[0]);
        close(out);
        return answer;
    }
};

TEST_F(OptionsTtyTest, AnswersStoreBothFolders)
{
    makeDir(QStringLiteral("st"));
    const QByteArray st = path(QStringLiteral("st")).toUtf8();
    const QByteArray dl = path(QStringLiteral("dl")).toUtf8();
    // A missing status folder first: beep, asked again; then the download
    // folder is created after Yes and OK (empty line) closes.
    ui->boxAnswers = {MsgAnswer::Yes};
    // Only one box appears because the missing status folder is refused without a question. The
    // stored status path has lost the "/" typed after st.
    EXPECT_EQ(run("/nonexistent/st\n" + dl + "\n1\n" + st + "/\n\n\n"), Choice::GoAhead);
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);
    EXPECT_EQ(ReadSetting(SettingKey::StatusFilePath), QString::fromUtf8(st));
    EXPECT_EQ(ReadSetting(SettingKey::DownloadPath), QString::fromUtf8(dl));
    EXPECT_TRUE(isDir(QStringLiteral("dl")));
}

TEST_F(OptionsTtyTest, AnnullaAndEndOfInput)
{
    // Typing "annulla" gives GiveUp and stores nothing.
    EXPECT_EQ(run("/a\n/b\nannulla\n"), Choice::GiveUp);
    EXPECT_EQ(ReadSetting(SettingKey::DownloadPath), QString());

    // Input that ends before the form is done also gives GiveUp.
    EXPECT_EQ(run("/a\n"), Choice::GiveUp);
}

}  // namespace
}  // namespace veltoweb

// The offscreen picture of the dialog, for review under build/screens/.
TEST(Screens, frmOptions)
{
    // Builds the dialog over a bare control state and a scripted UI. The test passes only when
    // SaveScreen gives a non-empty result.
    veltoweb::test::ScriptedUi ui;
    veltoweb::ControlState s;
    s.statusFilePath = QStringLiteral("/home/utente/exp");
    s.downloadPath = QStringLiteral("/home/utente/vrt/dati");
    veltoweb::OptionsForm form(s, ui);
    EXPECT_FALSE(veltoweb::test::SaveScreen(form, QStringLiteral("frmOptions")).isEmpty());
}
