// The four prompts, as the one Qt form clicked offscreen and the one terminal
// runner fed through a pipe: the answer each button gives, when the
// configuration dialog is shown, and that no prompt writes the session's answer.
#include "Forms.h"
#include "FrontEnds.h"
#include "Scripted.h"
#include "Screens.h"
#include "common/TtyIo.h"
#include "prompts/PromptForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace veltoweb::test {
namespace {

// The four prompts under test; WindowName maps each to its form's object name and TableOf to the
// prompt table that both front ends are built from.
enum class Window { StatErr, PathErr, LowSpeed, Part };

// Gives the object name used in scoped traces, in parameterized test names and as the screen file
// name; "?" is reached only by a value outside the enum.
const char *WindowName(Window w)
{
    switch (w) {
    case Window::StatErr: return "frmStatErr";
    case Window::PathErr: return "frmPathErr";
    case Window::LowSpeed: return "frmLowSpeed";
    case Window::Part: return "frmPart";
    }
    return "?";
}

// Returns the same table for the Qt form and for the terminal runner, so the two halves of a case
// exercise one definition; the final return only keeps every path returning a reference.
const PromptTable &TableOf(Window w)
{
    switch (w) {
    case Window::StatErr: return StatErrPrompt();
    case Window::PathErr: return PathErrPrompt();
    case Window::LowSpeed: return LowSpeedPrompt();
    case Window::Part: return PartPrompt();
    }
    return StatErrPrompt();
}

// Fixture over CoreTest: ui is the scripted front end whose log records calls such as "options"
// and "beep", counted with ui->count, and control() is the session state handed to every prompt.
class PromptsTest : public CoreTest {
protected:
    std::unique_ptr<PromptForm> makeForm(Window w, const QString &aggName = QStringLiteral("AGG01"))
    {
        // Builds the form without showing it; each test calls show() itself where visibility
        // matters, and aggName only reaches the frmPart label.
        return std::make_unique<PromptForm>(TableOf(w), *ui, &control(), aggName);
    }

    // Runs the terminal runner with answers on its input; returns what it wrote
    // and leaves the prompt's answer in ttyAnswer.
    QString runTty(Window w, const QByteArray &answers, const QString &aggName = QStringLiteral("AGG01"))
    {
        // onTerminal feeds `answers` as the runner's input and returns the captured output; the
        // lambda stores the runner's answer in ttyAnswer by reference.
        return onTerminal(answers, [&] { ttyAnswer = ShowPromptTty(TableOf(w), *ui, &control(), aggName); });
    }

    // Scripts the configuration dialog to answer `answers`.
    void configurationAnswers(Choice answers)
    {
        // Captures the answer by value so the script outlives this call; each call replaces the
        // previous script for every later dialog.
        ui->onOptions = [answers](Folders &) { return answers; };
    }

    // Starts as kUntouched so a runner that never assigns an answer cannot pass as one that did.
    Choice ttyAnswer = kUntouched;
};

// Every button of every prompt. ttyAnswer is the button's number in the
// left-to-right order on the window.
struct ButtonCase {
    Window window;
    const char *button;
    const char *ttyAnswer;
    // Matters only for frmPathErr's cmdOptions, whose result is the dialog's own answer.
    Choice configurationAnswers;   // what the scripted configuration dialog answers
    Choice expected;
    // Number of "options" entries the button must leave in the log, the same in the Qt form and in
    // the terminal.
    int configurationShown;
};

using C = Choice;
// frmPathErr's cmdOptions appears twice so both dialog answers are seen to pass through unchanged;
// frmStatErr's cmdOptions is absent because it keeps that prompt open, and its terminal numbers
// start at 2 because number 1 is that button.
const ButtonCase kButtons[] = {
    {Window::StatErr, "cmdRetry", "2", C::GoAhead, C::Again, 0},
    {Window::StatErr, "cmdCancel", "3", C::GoAhead, C::GiveUp, 0},
    {Window::PathErr, "cmdCancel", "1", C::GoAhead, C::GiveUp, 0},
    {Window::PathErr, "cmdOptions", "2", C::GoAhead, C::GoAhead, 1},
    {Window::PathErr, "cmdOptions", "2", C::GiveUp, C::GiveUp, 1},
    {Window::LowSpeed, "cmdNo", "1", C::GoAhead, C::GiveUp, 0},
    {Window::LowSpeed, "cmdYes", "2", C::GoAhead, C::Again, 0},
    {Window::Part, "cmdCancel", "1", C::GoAhead, C::GiveUp, 0},
    {Window::Part, "cmdAll", "2", C::GoAhead, C::Again, 0},
    {Window::Part, "cmdComplete", "3", C::GoAhead, C::GoAhead, 0},
};

TEST_F(PromptsTest, EveryButtonGivesItsAnswer)
{
    // Each case runs the Qt form and then the terminal, clearing the log before each half so the
    // counts belong to that half alone.
    for (const ButtonCase &c : kButtons) {
        SCOPED_TRACE(std::string(WindowName(c.window)) + " " + c.button);
        // Scripted before both halves, since either half may open the configuration dialog.
        configurationAnswers(c.configurationAnswers);

        ui->log.clear();
        auto form = makeForm(c.window);
        form->show();
        QPushButton *b = form->button(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        // A real mouse press and release rather than click(), so the form answers the same events
        // a user would send.
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(form->prompt().result(), c.expected);
        EXPECT_EQ(ui->count(QStringLiteral("options")), c.configurationShown);
        // Every button listed closes its prompt: the form reports itself unloaded and is hidden.
        EXPECT_TRUE(form->unloaded());
        EXPECT_FALSE(form->isVisible());

        ui->log.clear();
        // One line with the button's number answers the runner.
        runTty(c.window, QByteArray(c.ttyAnswer) + "\n");
        EXPECT_EQ(ttyAnswer, c.expected) << "terminal";
        EXPECT_EQ(ui->count(QStringLiteral("options")), c.configurationShown) << "terminal";
    }
}

// The front end shows each prompt from its table in its forms
// and returns the answer; the session's answer is the core's to store.
TEST_F(PromptsTest, TheFrontEndShowsThePromptsFromTheirTables)
{
    // Goes through TtyUi's show methods rather than ShowPromptTty, so each case checks that the
    // front end picks the right table and returns the prompt's answer.
    TtyUi front;
    const struct {
        const char *answers;
        Choice (*show)(TtyUi &, Folders &);
        Choice expected;
        const char *caption;
    } cases[] = {
        {"2\n", [](TtyUi &f, Folders &s) { return f.showStatErr(s); }, C::Again, "== Errore in status.inf =="},
        {"1\n", [](TtyUi &f, Folders &s) { return f.showPathErr(s); }, C::GiveUp, "== Errore path name =="},
        {"2\n", [](TtyUi &f, Folders &) { return f.showLowSpeed(); }, C::Again,
         "== Velocita' di scaricamento ! =="},
        {"3\n", [](TtyUi &f, Folders &) { return f.showPart(QStringLiteral("AGG9")); }, C::GoAhead,
         "[AGG9]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        int fds[2];
        // All answers are written and the write end closed before the prompt runs, so the reader
        // gets them and then end of input, never a blocking read.
        ASSERT_EQ(::pipe(fds), 0);
        // A short write would leave the prompt without its answer, so the whole length is
        // asserted.
        ASSERT_EQ(::write(fds[1], c.answers, std::strlen(c.answers)), static_cast<ssize_t>(std::strlen(c.answers)));
        ::close(fds[1]);
        const QString outPath = path(QStringLiteral("front.out"));
        // Truncated for each case so the caption check only sees this prompt's output.
        const int out = ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Points the terminal input at the pipe and the output at the file; Redirect(-1, -1) below
        // undoes this before the descriptors are closed.
        tty::Redirect(fds[0], out);
        const Choice answer = c.show(front, control());
        tty::Redirect(-1, -1);
        ::close(fds[0]);
        ::close(out);
        EXPECT_EQ(answer, c.expected);
        // The caption proves which table was shown; for frmPart the bracketed name stands in for a
        // caption.
        EXPECT_TRUE(readFile(outPath).contains(c.caption));
    }
}

// frmPathErr must hide itself and hold GoAhead as its answer while the configuration dialog runs;
// the dialog's answer then becomes the result.
TEST_F(PromptsTest, PathErrHidesItselfAndAnswersZeroBeforeTheConfigurationDialog)
{
    auto form = makeForm(Window::PathErr);
    form->show();
    // Starts true and the optional starts empty, so both checks fail if the dialog callback never
    // runs.
    bool visibleMeanwhile = true;
    std::optional<Choice> answerMeanwhile;
    ui->onOptions = [&](Folders &) {
        visibleMeanwhile = form->isVisible();
        answerMeanwhile = form->prompt().answer();
        return Choice::GiveUp;  // "Annulla"
    };
    // click() emits clicked synchronously, so the callback has already run by the next line.
    form->button(QStringLiteral("cmdOptions"))->click();
    EXPECT_FALSE(visibleMeanwhile);
    EXPECT_EQ(answerMeanwhile, Choice::GoAhead);
    // The dialog's GiveUp replaces the GoAhead held while it was open.
    EXPECT_EQ(form->prompt().result(), Choice::GiveUp);
    EXPECT_TRUE(form->unloaded());
}

TEST_F(PromptsTest, StatErrStaysOpenThroughTheConfigurationDialog)
{
    // "Configurazione", "Annulla" in the configuration dialog, again, then "Riprova".
    auto form = makeForm(Window::StatErr);
    form->show();
    // Starts false so the check passes only if the callback ran while the form was still shown.
    bool visibleMeanwhile = false;
    ui->onOptions = [&](Folders &) {
        visibleMeanwhile = form->isVisible();
        return Choice::GiveUp;
    };
    // Two rounds through the dialog; after each, the prompt stays open and shown.
    form->button(QStringLiteral("cmdOptions"))->click();
    form->button(QStringLiteral("cmdOptions"))->click();
    EXPECT_TRUE(visibleMeanwhile);
    EXPECT_FALSE(form->unloaded());
    EXPECT_TRUE(form->isVisible());
    // While the prompt is open, answer() holds the last dialog answer, yet the form is not
    // unloaded.
    EXPECT_EQ(form->prompt().answer(), Choice::GiveUp);
    form->button(QStringLiteral("cmdRetry"))->click();
    EXPECT_EQ(form->prompt().result(), Choice::Again);
    EXPECT_TRUE(form->unloaded());
    // One "options" entry per cmdOptions click; cmdRetry adds none.
    EXPECT_EQ(ui->count(QStringLiteral("options")), 2);

    ui->log.clear();
    // In the terminal, "1" and the word "configurazione" both open the dialog, and "2" retries;
    // the caption is printed three times, once at first and again after each dialog.
    const QString out = runTty(Window::StatErr, "1\nconfigurazione\n2\n");
    EXPECT_EQ(ttyAnswer, Choice::Again);
    EXPECT_EQ(ui->count(QStringLiteral("options")), 2);
    EXPECT_EQ(out.count(QStringLiteral("== Errore in status.inf ==")), 3) << "asks again after each";
}

// The modal show: the caller regains control only once a button unloaded the
// prompt, including frmPathErr's hide-then-configure path inside exec().
TEST_F(PromptsTest, ModalShowReturnsAfterTheAnsweringButton)
{
    // Safety net only: a prompt that never closes would hang the test.
    QTimer guard;
    // Single-shot: if a prompt never closes, after 30 s the guard ends the active modal dialog
    // with done(0) so exec() returns and the test fails instead of hanging.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->done(0);
    });
    // ShowPromptQt blocks in exec(), so the clicks are queued on a zero-delay timer that fires
    // once the modal event loop runs.
    const auto clickLater = [](const QStringList &names) {
        QTimer::singleShot(0, [names] {
            // The modal widget must be the prompt; the ASSERT returns only from this lambda.
            auto *form = qobject_cast<PromptForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            for (const QString &n : names)
                form->button(n)->click();
        });
    };

    configurationAnswers(Choice::GiveUp);
    // Restarted before each modal show; start() on a running timer restarts its interval.
    guard.start(30000);
    clickLater({QStringLiteral("cmdOptions")});
    EXPECT_EQ(ShowPromptQt(PathErrPrompt(), *ui, &control(), QString()), Choice::GiveUp);
    EXPECT_EQ(ui->count(QStringLiteral("options")), 1);
    // No modal widget remains, so the prompt was closed and not merely hidden.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    guard.start(30000);
    clickLater({QStringLiteral("cmdOptions"), QStringLiteral("cmdRetry")});
    // One queued callback clicks both buttons: cmdOptions leaves frmStatErr open, and cmdRetry
    // closes it with Again.
    EXPECT_EQ(ShowPromptQt(StatErrPrompt(), *ui, &control(), QString()), Choice::Again);
    // The log is not cleared between shows: one entry from frmPathErr plus one from frmStatErr.
    EXPECT_EQ(ui->count(QStringLiteral("options")), 2);

    guard.start(30000);
    clickLater({QStringLiteral("cmdAll")});
    // frmPart runs with no control; the log covers all three shows, so the single beep is
    // frmPart's.
    EXPECT_EQ(ShowPromptQt(PartPrompt(), *ui, nullptr, QStringLiteral("AGG01")), Choice::Again);
    EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);
}

// Enter on a freshly shown prompt, and an empty line in the terminal.
struct DefaultCase {
    Window window;
    const char *defaultButton;
    // Whether Enter, acting through the default button, closes the prompt.
    bool unloads;
    Choice expectedQt;    // statErr: the configuration dialog's answer, the prompt still open
    Choice expectedTty;   // statErr: stays open, then end of input gives up
};

// frmStatErr's default is cmdOptions, which keeps it open with the dialog's GoAhead; in the
// terminal an empty line opens the dialog, the prompt asks again, and end of input then gives
// GiveUp.
const DefaultCase kDefaults[] = {
    {Window::StatErr, "cmdOptions", false, C::GoAhead, C::GiveUp},
    {Window::PathErr, "cmdOptions", true, C::GoAhead, C::GoAhead},
    {Window::LowSpeed, "cmdYes", true, C::Again, C::Again},
    {Window::Part, "cmdComplete", true, C::GoAhead, C::GoAhead},
};

TEST_F(PromptsTest, EnterActsAsTheDefaultButton)
{
    configurationAnswers(Choice::GoAhead);
    for (const DefaultCase &c : kDefaults) {
        SCOPED_TRACE(WindowName(c.window));
        // Only prompts whose default is cmdOptions must log one "options" entry.
        const bool opensConfiguration = QByteArray(c.defaultButton) == "cmdOptions";

        ui->log.clear();
        auto form = makeForm(c.window);
        form->show();
        QPushButton *def = form->button(QString::fromLatin1(c.defaultButton));
        ASSERT_NE(def, nullptr);
        // The default flag and the initial focus both rest on the same button, so Return reaches
        // it either way.
        EXPECT_TRUE(def->isDefault());
        EXPECT_EQ(form->focusWidget(), def);
        QTest::keyClick(form.get(), Qt::Key_Return);
        EXPECT_EQ(form->unloaded(), c.unloads);
        EXPECT_EQ(form->prompt().answer(), c.expectedQt);
        EXPECT_EQ(ui->count(QStringLiteral("options")), opensConfiguration ? 1 : 0);

        ui->log.clear();
        // An empty line takes the default button, and end of input follows.
        runTty(c.window, "\n");
        EXPECT_EQ(ttyAnswer, c.expectedTty) << "terminal";
        EXPECT_EQ(ui->count(QStringLiteral("options")), opensConfiguration ? 1 : 0) << "terminal";
    }
}

TEST_F(PromptsTest, EscapeAndCloseRequestsCloseNone)
{
    for (Window w : {Window::StatErr, Window::PathErr, Window::LowSpeed, Window::Part}) {
        SCOPED_TRACE(WindowName(w));
        auto form = makeForm(w);
        form->show();
        // Escape goes to the form and to its focused child, so neither the dialog's nor a button's
        // handling may close the prompt.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        if (QWidget *focus = form->focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
        // close() returns false when the close request is refused.
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->unloaded());
        // An empty optional: no answer was recorded.
        EXPECT_FALSE(form->prompt().answer());
        const Qt::WindowFlags flags = form->windowFlags();
        // No system menu, close, minimize or maximize hints, so the window frame offers no way to
        // close the prompt.
        EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    }
}

// With no input at all, every prompt returns GiveUp without opening the configuration dialog.
TEST_F(PromptsTest, EndOfInputTakesTheGiveUpAnswer)
{
    for (Window w : {Window::StatErr, Window::PathErr, Window::LowSpeed, Window::Part}) {
        SCOPED_TRACE(WindowName(w));
        ui->log.clear();
        runTty(w, "");
        EXPECT_EQ(ttyAnswer, Choice::GiveUp);
        EXPECT_EQ(ui->count(QStringLiteral("options")), 0);
    }
    // An answer that names no button asks again; end of input then gives up.
    runTty(Window::LowSpeed, "forse\n9\n");
    EXPECT_EQ(ttyAnswer, Choice::GiveUp);
}

TEST_F(PromptsTest, PartShowsTheNameAndBeepsOnceEvenWhenEmpty)
{
    // A name with a space and a slash, then an empty one; both go onto the label unchanged.
    for (const QString &name : {QStringLiteral("AGG 2024/03"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        ui->log.clear();
        auto form = makeForm(Window::Part, name);
        auto *agg = form->findChild<QLabel *>(QStringLiteral("lblAgg"));
        ASSERT_NE(agg, nullptr);
        EXPECT_EQ(agg->text(), name);
        EXPECT_NE(agg->frameShape(), QFrame::NoFrame);
        // The form is never shown here, so the beep comes from building it; the click afterwards
        // adds none.
        EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);
        form->button(QStringLiteral("cmdAll"))->click();
        EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);

        ui->log.clear();
        // "3" is cmdComplete; an empty name still prints "[]".
        const QString out = runTty(Window::Part, "3\n", name);
        EXPECT_EQ(ui->count(QStringLiteral("beep")), 1) << "terminal";
        EXPECT_TRUE(out.contains(QStringLiteral("[%1]").arg(name))) << out.toStdString();
    }
}

TEST_F(PromptsTest, TerminalShowsCaptionTextsAndButtonsInWindowOrder)
{
    const QString out = runTty(Window::PathErr, "1\n");
    const qsizetype caption = out.indexOf(QStringLiteral("Errore path name"));
    // The text's two lines are joined by a newline and must appear whole, double space included.
    const qsizetype text = out.indexOf(QStringLiteral("Il path name di scaricamento  non e' valido !\n"
                                                      "Premere 'Configurazione'"));
    const qsizetype first = out.indexOf(QStringLiteral("1) Abbandona"));
    const qsizetype second = out.indexOf(QStringLiteral("2) Configurazione"));
    EXPECT_GE(caption, 0);
    EXPECT_GT(text, caption);
    // Buttons are numbered after the text, in the window's left-to-right order.
    EXPECT_GT(first, text);
    EXPECT_GT(second, first);
}

// Offscreen pictures of the four windows under build/screens/, and a check
// that every control lies inside the window.
void PrintTo(Window w, std::ostream *os) { *os << WindowName(w); }

// Parameterized over the four windows; PrintTo and the name generator below use the object names.
class Screens : public PromptsTest, public ::testing::WithParamInterface<Window> {};

TEST_P(Screens, EveryControlLiesInsideAndThePictureIsSaved)
{
    auto form = makeForm(GetParam());
    // Only direct children are checked, because their geometry is in the form's own coordinates,
    // the same as rect().
    for (QWidget *child : form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(form->rect().contains(child->geometry())) << child->objectName().toStdString();
    // SaveScreen must return a non-empty string for the window's picture.
    EXPECT_FALSE(SaveScreen(*form, QString::fromLatin1(WindowName(GetParam()))).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Prompts, Screens,
                         ::testing::Values(Window::StatErr, Window::PathErr, Window::LowSpeed, Window::Part),
                         [](const auto &info) { return std::string(WindowName(info.param)); });

}  // namespace
}  // namespace veltoweb::test
