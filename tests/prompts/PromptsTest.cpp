// The four prompts, as Qt forms clicked offscreen and as terminal forms fed
// through a pipe: the dialogChoice each button leaves and when the
// configuration dialog is shown.
#include "Scripted.h"
#include "Screens.h"
#include "Windows.h"
#include "common/TtyIo.h"
#include "prompts/LowSpeedForm.h"
#include "prompts/PartForm.h"
#include "prompts/PathErrForm.h"
#include "statErr/StatErrForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace veltoweb::test {
namespace {

enum class Window { StatErr, PathErr, LowSpeed, Part };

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

constexpr int kUntouched = 7;  // a value no prompt writes

class PromptsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        state().dialogChoice = kUntouched;
    }

    std::unique_ptr<PromptForm> makeForm(Window w, const QString &aggName = QStringLiteral("AGG01"))
    {
        switch (w) {
        case Window::StatErr: return std::make_unique<StatErrForm>(state(), *ui);
        case Window::PathErr: return std::make_unique<PathErrForm>(state(), *ui);
        case Window::LowSpeed: return std::make_unique<LowSpeedForm>(state(), *ui);
        case Window::Part: return std::make_unique<PartForm>(state(), *ui, aggName);
        }
        return nullptr;
    }

    // Runs the terminal form with answers on its input; returns what it wrote.
    QString runTty(Window w, const QByteArray &answers, const QString &aggName = QStringLiteral("AGG01"))
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_EQ(::write(fds[1], answers.constData(), answers.size()), answers.size());
        ::close(fds[1]);
        const QString outPath = path(QStringLiteral("tty.out"));
        const int out = ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(out, 0);
        tty::Redirect(fds[0], out);
        switch (w) {
        case Window::StatErr: ShowStatErrTty(state(), *ui); break;
        case Window::PathErr: ShowPathErrTty(state(), *ui); break;
        case Window::LowSpeed: ShowLowSpeedTty(state(), *ui); break;
        case Window::Part: ShowPartTty(state(), *ui, aggName); break;
        }
        tty::Redirect(-1, -1);
        ::close(fds[0]);
        ::close(out);
        return QString::fromLocal8Bit(readFile(outPath));
    }

    // Scripts the configuration dialog to leave `leaves` in dialogChoice.
    void configurationLeaves(int leaves)
    {
        ui->onOptions = [leaves](SessionState &s) { s.dialogChoice = leaves; };
    }
};

// Every button of every prompt. ttyAnswer is the button's number in the
// left-to-right order on the window.
struct ButtonCase {
    Window window;
    const char *button;
    const char *ttyAnswer;
    int configurationLeaves;   // what the scripted configuration dialog writes
    int expected;
    int configurationShown;
};

const ButtonCase kButtons[] = {
    {Window::StatErr, "cmdRetry", "2", 0, 1, 0},
    {Window::StatErr, "cmdCancel", "3", 0, 2, 0},
    {Window::PathErr, "cmdCancel", "1", 0, 2, 0},
    {Window::PathErr, "cmdOptions", "2", 0, 0, 1},
    {Window::PathErr, "cmdOptions", "2", 2, 2, 1},
    {Window::LowSpeed, "cmdNo", "1", 0, 2, 0},
    {Window::LowSpeed, "cmdYes", "2", 0, 1, 0},
    {Window::Part, "cmdCancel", "1", 0, 2, 0},
    {Window::Part, "cmdAll", "2", 0, 1, 0},
    {Window::Part, "cmdComplete", "3", 0, 0, 0},
};

TEST_F(PromptsTest, EveryButtonLeavesItsAnswer)
{
    for (const ButtonCase &c : kButtons) {
        SCOPED_TRACE(std::string(WindowName(c.window)) + " " + c.button);
        configurationLeaves(c.configurationLeaves);

        state().dialogChoice = kUntouched;
        ui->log.clear();
        auto form = makeForm(c.window);
        form->show();
        QPushButton *b = form->button(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(state().dialogChoice, c.expected);
        EXPECT_EQ(ui->count(QStringLiteral("options")), c.configurationShown);
        EXPECT_TRUE(form->unloaded());
        EXPECT_FALSE(form->isVisible());

        state().dialogChoice = kUntouched;
        ui->log.clear();
        runTty(c.window, QByteArray(c.ttyAnswer) + "\n");
        EXPECT_EQ(state().dialogChoice, c.expected) << "terminal";
        EXPECT_EQ(ui->count(QStringLiteral("options")), c.configurationShown) << "terminal";
    }
}

TEST_F(PromptsTest, PathErrHidesItselfAndWritesZeroBeforeTheConfigurationDialog)
{
    auto form = makeForm(Window::PathErr);
    form->show();
    bool visibleMeanwhile = true;
    int choiceMeanwhile = -1;
    ui->onOptions = [&](SessionState &s) {
        visibleMeanwhile = form->isVisible();
        choiceMeanwhile = s.dialogChoice;
        s.dialogChoice = 2;  // "Annulla"
    };
    form->button(QStringLiteral("cmdOptions"))->click();
    EXPECT_FALSE(visibleMeanwhile);
    EXPECT_EQ(choiceMeanwhile, 0);
    EXPECT_EQ(state().dialogChoice, 2);
    EXPECT_TRUE(form->unloaded());
}

TEST_F(PromptsTest, StatErrStaysOpenThroughTheConfigurationDialog)
{
    // "Configurazione", "Annulla" in the configuration dialog, again, then "Riprova".
    configurationLeaves(2);
    auto form = makeForm(Window::StatErr);
    form->show();
    bool visibleMeanwhile = false;
    ui->onOptions = [&](SessionState &s) {
        visibleMeanwhile = form->isVisible();
        s.dialogChoice = 2;
    };
    form->button(QStringLiteral("cmdOptions"))->click();
    form->button(QStringLiteral("cmdOptions"))->click();
    EXPECT_TRUE(visibleMeanwhile);
    EXPECT_FALSE(form->unloaded());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(state().dialogChoice, 2);
    form->button(QStringLiteral("cmdRetry"))->click();
    EXPECT_EQ(state().dialogChoice, 1);
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(ui->count(QStringLiteral("options")), 2);

    ui->log.clear();
    state().dialogChoice = kUntouched;
    const QString out = runTty(Window::StatErr, "1\nconfigurazione\n2\n");
    EXPECT_EQ(state().dialogChoice, 1);
    EXPECT_EQ(ui->count(QStringLiteral("options")), 2);
    EXPECT_EQ(out.count(QStringLiteral("== Errore in status.inf ==")), 3) << "asks again after each";
}

// The modal show: the caller regains control only once a button unloaded the
// prompt, including frmPathErr's hide-then-configure path inside exec().
TEST_F(PromptsTest, ModalShowReturnsAfterTheAnsweringButton)
{
    // Safety net only: a prompt that never closes would hang the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->done(0);
    });
    const auto clickLater = [](const QStringList &names) {
        QTimer::singleShot(0, [names] {
            auto *form = qobject_cast<PromptForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            for (const QString &n : names)
                form->button(n)->click();
        });
    };

    configurationLeaves(2);
    guard.start(30000);
    clickLater({QStringLiteral("cmdOptions")});
    ShowPathErrQt(state(), *ui);
    EXPECT_EQ(state().dialogChoice, 2);
    EXPECT_EQ(ui->count(QStringLiteral("options")), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    guard.start(30000);
    clickLater({QStringLiteral("cmdOptions"), QStringLiteral("cmdRetry")});
    ShowStatErrQt(state(), *ui);
    EXPECT_EQ(state().dialogChoice, 1);
    EXPECT_EQ(ui->count(QStringLiteral("options")), 2);

    guard.start(30000);
    clickLater({QStringLiteral("cmdAll")});
    ShowPartQt(state(), *ui, QStringLiteral("AGG01"));
    EXPECT_EQ(state().dialogChoice, 1);
    EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);
}

// Enter on a freshly shown prompt, and an empty line in the terminal.
struct DefaultCase {
    Window window;
    const char *defaultButton;
    bool unloads;
    int expectedQt;
    int expectedTty;   // statErr: stays open, then end of input gives up
};

const DefaultCase kDefaults[] = {
    {Window::StatErr, "cmdOptions", false, 0, 2},
    {Window::PathErr, "cmdOptions", true, 0, 0},
    {Window::LowSpeed, "cmdYes", true, 1, 1},
    {Window::Part, "cmdComplete", true, 0, 0},
};

TEST_F(PromptsTest, EnterActsAsTheDefaultButton)
{
    configurationLeaves(0);
    for (const DefaultCase &c : kDefaults) {
        SCOPED_TRACE(WindowName(c.window));
        const bool opensConfiguration = QByteArray(c.defaultButton) == "cmdOptions";

        state().dialogChoice = kUntouched;
        ui->log.clear();
        auto form = makeForm(c.window);
        form->show();
        QPushButton *def = form->button(QString::fromLatin1(c.defaultButton));
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(def->isDefault());
        EXPECT_EQ(form->focusWidget(), def);
        QTest::keyClick(form.get(), Qt::Key_Return);
        EXPECT_EQ(form->unloaded(), c.unloads);
        EXPECT_EQ(state().dialogChoice, c.expectedQt);
        EXPECT_EQ(ui->count(QStringLiteral("options")), opensConfiguration ? 1 : 0);

        state().dialogChoice = kUntouched;
        ui->log.clear();
        runTty(c.window, "\n");
        EXPECT_EQ(state().dialogChoice, c.expectedTty) << "terminal";
        EXPECT_EQ(ui->count(QStringLiteral("options")), opensConfiguration ? 1 : 0) << "terminal";
    }
}

TEST_F(PromptsTest, EscapeAndCloseRequestsCloseNone)
{
    for (Window w : {Window::StatErr, Window::PathErr, Window::LowSpeed, Window::Part}) {
        SCOPED_TRACE(WindowName(w));
        state().dialogChoice = kUntouched;
        auto form = makeForm(w);
        form->show();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        if (QWidget *focus = form->focusWidget())
            QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->unloaded());
        EXPECT_EQ(state().dialogChoice, kUntouched);
        const Qt::WindowFlags flags = form->windowFlags();
        EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    }
}

TEST_F(PromptsTest, EndOfInputTakesTheGiveUpAnswer)
{
    for (Window w : {Window::StatErr, Window::PathErr, Window::LowSpeed, Window::Part}) {
        SCOPED_TRACE(WindowName(w));
        state().dialogChoice = kUntouched;
        ui->log.clear();
        runTty(w, "");
        EXPECT_EQ(state().dialogChoice, 2);
        EXPECT_EQ(ui->count(QStringLiteral("options")), 0);
    }
    // An answer that names no button asks again; end of input then gives up.
    runTty(Window::LowSpeed, "forse\n9\n");
    EXPECT_EQ(state().dialogChoice, 2);
}

TEST_F(PromptsTest, PartShowsTheNameAndBeepsOnceEvenWhenEmpty)
{
    for (const QString &name : {QStringLiteral("AGG 2024/03"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        ui->log.clear();
        auto form = makeForm(Window::Part, name);
        auto *agg = form->findChild<QLabel *>(QStringLiteral("lblAgg"));
        ASSERT_NE(agg, nullptr);
        EXPECT_EQ(agg->text(), name);
        EXPECT_NE(agg->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);
        form->button(QStringLiteral("cmdAll"))->click();
        EXPECT_EQ(ui->count(QStringLiteral("beep")), 1);

        ui->log.clear();
        const QString out = runTty(Window::Part, "3\n", name);
        EXPECT_EQ(ui->count(QStringLiteral("beep")), 1) << "terminal";
        EXPECT_TRUE(out.contains(QStringLiteral("[%1]").arg(name))) << out.toStdString();
    }
}

TEST_F(PromptsTest, TerminalShowsCaptionTextsAndButtonsInWindowOrder)
{
    const QString out = runTty(Window::PathErr, "1\n");
    const qsizetype caption = out.indexOf(QStringLiteral("Errore path name"));
    const qsizetype text = out.indexOf(QStringLiteral("Il path name di scaricamento  non e' valido !\n"
                                                      "Premere 'Configurazione'"));
    const qsizetype first = out.indexOf(QStringLiteral("1) Abbandona"));
    const qsizetype second = out.indexOf(QStringLiteral("2) Configurazione"));
    EXPECT_GE(caption, 0);
    EXPECT_GT(text, caption);
    EXPECT_GT(first, text);
    EXPECT_GT(second, first);
}

// Offscreen pictures of the four windows under build/screens/, and a check
// that every control lies inside the window.
class Screens : public PromptsTest {
protected:
    void render(Window w)
    {
        auto form = makeForm(w);
        for (QWidget *child : form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(form->rect().contains(child->geometry()))
                << child->objectName().toStdString();
        EXPECT_FALSE(SaveScreen(*form, QString::fromLatin1(WindowName(w))).isEmpty());
    }
};

TEST_F(Screens, frmStatErr) { render(Window::StatErr); }
TEST_F(Screens, frmPathErr) { render(Window::PathErr); }
TEST_F(Screens, frmLowSpeed) { render(Window::LowSpeed); }
TEST_F(Screens, frmPart) { render(Window::Part); }

}  // namespace
}  // namespace veltoweb::test
