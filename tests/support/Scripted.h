// Scripted stand-ins for the core's windows and clock, and a fixture that
// installs them (and an engine of the test's) with a fresh control state, a
// session of the test's own and a private settings folder.
#pragma once

#include "Clock.h"
#include "ControlState.h"
#include "Engine.h"
#include "QtPrint.h"
#include "SessionState.h"
#include "Ui.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace veltoweb {

// Prints a Choice in a failure message as its name and value.
void PrintTo(Choice c, std::ostream *os);

}  // namespace veltoweb

namespace veltoweb::test {

// Windows whose answers a test scripts. Every show is logged by name
// ("options", "statErr", "pathErr", "lowSpeed", "part:<name>", "download",
// "pathBrowser", "statFile:<file>", "box:<title>", "beep", "textFile:<path>").
// A handler left empty answers like the give-up button (the browser: "Annulla").
class ScriptedUi : public Ui {
public:
    std::function<Choice(Folders &)> onOptions;
    std::function<Choice(Folders &)> onStatErr;
    std::function<Choice(Folders &)> onPathErr;
    std::function<Choice()> onLowSpeed;
    std::function<Choice(const QString &)> onPart;
    std::function<void(ProgressTask &)> onDownload;
    std::function<QString(FolderField, const QString &)> onPathBrowser;
    // Answers for message boxes, taken in order; when empty the default button answers.
    std::deque<MsgAnswer> boxAnswers;

    QStringList log;                        // every show, in order
    std::vector<MessageBoxSpec> boxes;      // every message box shown

    Choice showOptions(Folders &f) override;
    Choice showStatErr(Folders &f) override;
    Choice showPathErr(Folders &f) override;
    Choice showLowSpeed() override;
    Choice showPart(const QString &aggName) override;
    void runInProgressWindow(ProgressTask &task) override;
    QString showPathBrowser(FolderField field, const QString &start) override;
    void showStatFile(const QString &fileName, ShowMode mode) override;
    MsgAnswer messageBox(const MessageBoxSpec &box) override;
    void beep() override;
    void showTextFile(const QString &path) override;

    // Number of log entries equal to name.
    int count(const QString &name) const { return static_cast<int>(log.count(name)); }
};

// A Choice no window answers: an answer a test sets to it before a window is
// shown must keep it unless the window's answer is taken.
inline constexpr Choice kUntouched = static_cast<Choice>(7);

// A clock the test moves by hand. Time passing moves both readings; a step
// of the wall clock (stepWall, or setting t) moves only the wall time.
class FakeClock : public Clock {
public:
    DateTime t = 46000.5;  // wall time: some day at noon
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1000)};  // steady time
    DateTime now() override { return t; }
    std::chrono::steady_clock::time_point steadyNow() override { return steady; }
    // Lets secs seconds pass (to the nanosecond).
    void advanceSeconds(double secs)
    {
        t += secs / 86400.0;
        steady += std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(secs));
    }
    // Steps the wall clock by secs seconds (negative: back) while no time passes.
    void stepWall(double secs) { t += secs / 86400.0; }
};

// Fixture: fresh controlState(), a new session, ScriptedUi and FakeClock installed,
// XDG_CONFIG_HOME (and XDG_STATE_HOME below it) pointing into a temporary
// folder, a scratch folder `dir`.
// An engine a test installs with installEngine is removed again at the end.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs a new E as the engine the core uses and returns it (owned by the core).
    template <typename E>
    E *installEngine()
    {
        auto e = std::make_unique<E>();
        E *installed = e.get();
        setEngine(std::move(e));
        return installed;
    }

    // The session the test works on (the core's functions take it as an argument).
    SessionState &state() { return session_; }
    // The control's state, as the members reach it.
    ControlState &control() { return controlState(); }
    // Path of a file or folder inside the scratch folder.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Writes bytes into a file of the scratch folder (folders created); returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    // The bytes of a file ("" when missing).
    static QByteArray readFile(const QString &path);
    // Runs fn with the terminal forms reading answers (then end of input) and
    // writing into a file of the scratch folder; returns what they wrote.
    QString onTerminal(const QByteArray &answers, const std::function<void()> &fn);

    QTemporaryDir dir;
    QTemporaryDir configHome;
    ScriptedUi *ui = nullptr;     // owned by the core while installed
    FakeClock *clock = nullptr;   // owned by the core while installed

private:
    SessionState session_;
    QByteArray oldConfigHome_, oldStateHome_;
    bool hadConfigHome_ = false, hadStateHome_ = false;
};

}  // namespace veltoweb::test
