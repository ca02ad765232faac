// The terminal forms say why in one line where a window silently refuses a
// folder or cannot open a file, and the status file's prompt names the file
// it tried.
#include "Forms.h"
#include "Scripted.h"
#include "Settings.h"
#include "common/TtyIo.h"
#include "prompts/PromptTable.h"
#include "lists/StatusFile.h"
#include "prompts/PromptForm.h"
#include "statViewer/StatViewer.h"

#include <QLabel>
#include <QPushButton>

#include <QDir>
#include <functional>
#include <utility>

namespace veltoweb::test {
namespace {

class SayWhy : public CoreTest {
protected:
    void TearDown() override
    {
        // Clears the check before the base teardown, so a check that one test set to always return
        // true does not carry over into later tests.
        SetTerminalCheck(nullptr);
        CoreTest::TearDown();
    }

};

TEST_F(SayWhy, TheConfigurationDialogSaysWhyAFolderWasRefused)
{
    // Only "st" is created, so "manca" never exists, and the last part of tooLong is 300 'a'
    // characters long.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("st"))));
    const QString st = path(QStringLiteral("st"));
    const QString missing = path(QStringLiteral("manca"));
    const QString tooLong = path(QString(300, QLatin1Char('a')));
    // Each row holds a label for the trace, the text typed for the status and download folders,
    // the answer to the box offering to create a folder, and the reason expected after "Non
    // accettato: ".
    const struct {
        const char *what;
        QString status, download;
        MsgAnswer creation;
        QString reason;
    } cases[] = {
        {"missing status folder", missing, st, MsgAnswer::Yes,
         QStringLiteral("la directory %1 non esiste").arg(missing)},
        {"creation declined", st, missing, MsgAnswer::No,
         QStringLiteral("la directory %1 non esiste e non e' stata creata").arg(missing)},
        {"unexaminable name", tooLong, st, MsgAnswer::Yes,
         QStringLiteral("la directory %1 non si puo' esaminare (permessi o nome non validi)").arg(tooLong)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted box gets only this one answer; in "creation declined" the No refuses to
        // create the missing download folder, which gives the longer reason.
        ui->boxAnswers = {c.creation};
        Choice answer = kUntouched;
        // Types the status folder, the download folder, then the line "1"; no more input follows.
        const QString out = onTerminal((c.status + QLatin1Char('\n') + c.download + QStringLiteral("\n1\n")).toUtf8(),
                                       [&] { answer = ShowOptionsTty(control(), *ui); });
        EXPECT_EQ(answer, Choice::GiveUp);  // end of input after the refusal
        // The reason comes on the line after the "  <--" marker and ends with a full stop, for
        // example "Non accettato: la directory <tmp>/manca non esiste.".
        EXPECT_TRUE(out.contains(QStringLiteral("  <--\nNon accettato: ") + c.reason + QStringLiteral(".\n")))
            << out.toStdString();
    }
}

// Both terminal viewers, the modal status file one and the plain text one, get a file that does
// not exist and a path that is a folder.
TEST_F(SayWhy, TheViewerAndTheReportSayWhyAFileDoesNotOpen)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("cartella"))));
    const QString missing = path(QStringLiteral("status.inf"));
    const QString folder = path(QStringLiteral("cartella"));
    const std::function<void(const QString &)> shows[] = {
        [](const QString &f) { ShowStatFileTty(f, ShowMode::Modal); },
        [](const QString &f) { ShowTextFileTty(f); },
    };
    for (const auto &show : shows) {
        for (const auto &[file, why] : {std::pair{missing, QStringLiteral("il file non esiste")},
                                        std::pair{folder, QStringLiteral("e' una directory")}}) {
            SCOPED_TRACE(file.toStdString());
            const QString path = file;  // a structured binding is not captured before C++20 in every compiler
            const QString out = onTerminal("", [&] { show(path); });
            // An exact match: the whole output is one line, for example "Impossibile aprire
            // <tmp>/cartella: e' una directory.\n".
            EXPECT_EQ(out, QStringLiteral("Impossibile aprire %1: %2.\n").arg(file, why));
        }
    }
}

TEST_F(SayWhy, ModificaSaysWhichEditorDidNotStart)
{
    const QString file = writeFile(QStringLiteral("status.inf"), "[Status]\r\ncc=7\r\n");
    const QByteArray visual = qgetenv("VISUAL");
    const QByteArray editor = qgetenv("EDITOR");
    // The command includes an argument, and the message quotes the whole command string, not just
    // the program.
    qputenv("VISUAL", "/nonexistent/editor --wait");
    // Makes the terminal check return true for the rest of the test; TearDown clears it.
    SetTerminalCheck([] { return true; });
    // The input "2" picks the viewer entry whose failed editor start the assertion below expects.
    const QString out = onTerminal("2\n", [&] { ShowStatFileTty(file, ShowMode::Modal); });
    // The variables are restored before the check, so a failing expectation still leaves the
    // environment as it was.
    for (const auto &[name, value] : {std::pair{"VISUAL", visual}, std::pair{"EDITOR", editor}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    EXPECT_TRUE(out.contains(
        QStringLiteral("Impossibile avviare l'editor: il comando '/nonexistent/editor --wait' di $VISUAL non si avvia.\n")))
        << out.toStdString();
}

TEST_F(SayWhy, TheStatusFilePromptNamesTheFileItTried)
{
    // "exp" is never created, so the status file cannot be opened and the prompt is shown.
    control().statusFilePath = path(QStringLiteral("exp"));
    // "Configurazione" moves the folder; the prompt asked again names the new file.
    ui->onOptions = [this](Folders &s) {
        s.statusFilePath = path(QStringLiteral("altrove"));
        return Choice::GoAhead;
    };
    Choice answer = kUntouched;
    // "1" chooses the options, after which the prompt is asked again, then "3" ends it with
    // GiveUp.
    const QString out = onTerminal("1\n3\n", [&] { answer = ShowPromptTty(StatErrPrompt(), *ui, &control(), QString()); });
    EXPECT_EQ(answer, Choice::GiveUp);
    // The tried file is the status folder plus "status.inf", so the first prompt names
    // exp/status.inf and the repeated one names altrove/status.inf.
    const qsizetype first = out.indexOf(QStringLiteral("File cercato: %1\n").arg(path(QStringLiteral("exp/status.inf"))));
    const qsizetype second = out.indexOf(QStringLiteral("File cercato: %1\n").arg(path(QStringLiteral("altrove/status.inf"))));
    EXPECT_GE(first, 0) << out.toStdString();
    EXPECT_GT(second, first) << out.toStdString();
    // The file line comes after the prompt's main message.
    EXPECT_GT(first, out.indexOf(QStringLiteral("Non e' possibile aprire il file 'status.inf' !")));
}

TEST_F(SayWhy, TheStatusFileWindowNamesTheFileItTried)
{
    control().statusFilePath = path(QStringLiteral("exp"));
    ui->onOptions = [this](Folders &s) {
        s.statusFilePath = path(QStringLiteral("altrove"));
        return Choice::GoAhead;
    };
    PromptForm form(StatErrPrompt(), *ui, &control(), QString());
    form.show();
    // The window's text is the terminal line without its newline.
    EXPECT_EQ(form.triedFileText(), QStringLiteral("File cercato: %1").arg(path(QStringLiteral("exp/status.inf"))));
    // The line takes a row of its own: the buttons stay inside the window, below it.
    auto *line = form.findChild<QLabel *>(QStringLiteral("lblFile"));
    ASSERT_NE(line, nullptr);
    // Each button must start at or below the label's bottom edge and end within the form's height.
    for (const char *name : {"cmdOptions", "cmdRetry", "cmdCancel"}) {
        const QRect b = form.button(QLatin1String(name))->geometry();
        EXPECT_GE(b.top(), line->geometry().bottom()) << name;
        EXPECT_LE(b.bottom(), form.height()) << name;
    }
    form.button(QStringLiteral("cmdOptions"))->click();  // "Configurazione" moves the folder
    EXPECT_EQ(form.triedFileText(), QStringLiteral("File cercato: %1").arg(path(QStringLiteral("altrove/status.inf"))));
    // A path too long for the line keeps its end, and the whole of it is the tip.
    ui->onOptions = [this](Folders &s) {
        // The new path is 40 'x', a slash and 40 'y', too long for the label.
        s.statusFilePath = path(QString(40, QLatin1Char('x')) + QStringLiteral("/") + QString(40, QLatin1Char('y')));
        return Choice::GoAhead;
    };
    form.button(QStringLiteral("cmdOptions"))->click();
    EXPECT_TRUE(form.triedFileText().endsWith(QStringLiteral("/status.inf")));
    EXPECT_TRUE(form.triedFileText().contains(QChar(0x2026)));
    // The tooltip holds the full file name, while the label shows the shortened text.
    EXPECT_EQ(line->toolTip(), StatusFileName(control().statusFilePath));

    // The other prompts have no such line.
    PromptForm other(PathErrPrompt(), *ui, &control(), QString());
    // A prompt other than the status file one leaves the text empty.
    EXPECT_EQ(other.triedFileText(), QString());
}

}  // namespace
}  // namespace veltoweb::test
