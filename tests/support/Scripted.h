// Scripted stand-ins for the core's windows and clock, and a fixture that
// installs them with a fresh session state and a private settings folder.
#pragma once

#include "Clock.h"
#include "QtPrint.h"
#include "SessionState.h"
#include "Ui.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace veltoweb::test {

// Windows whose answers a test scripts. Every show is logged by name
// ("options", "statErr", "pathErr", "lowSpeed", "part:<name>", "download",
// "pathBrowser", "statFile:<file>", "box:<title>", "beep", "textFile:<path>").
// A handler left empty answers like the give-up button.
class ScriptedUi : public Ui {
public:
    std::function<void(SessionState &)> onOptions;
    std::function<void(SessionState &)> onStatErr;
    std::function<void(SessionState &)> onPathErr;
    std::function<void(SessionState &)> onLowSpeed;
    std::function<void(SessionState &, const QString &)> onPart;
    std::function<void(ProgressHandler &)> onDownload;
    std::function<void(int, QString &)> onPathBrowser;
    // Answers for message boxes, taken in order; when empty the default button answers.
    std::deque<MsgAnswer> boxAnswers;

    QStringList log;                        // every show, in order
    std::vector<MessageBoxSpec> boxes;      // every message box shown

    void showOptions() override;
    void showStatErr() override;
    void showPathErr() override;
    void showLowSpeed() override;
    void showPart(const QString &aggName) override;
    void showDownload(ProgressHandler &handler) override;
    void showPathBrowser(int opt, QString &path) override;
    void showStatFile(const QString &fileName, int showMode) override;
    MsgAnswer messageBox(const MessageBoxSpec &box) override;
    void beep() override;
    void showTextFile(const QString &path) override;

    // Number of log entries equal to name.
    int count(const QString &name) const { return static_cast<int>(log.count(name)); }
};

// A clock the test moves by hand.
class FakeClock : public Clock {
public:
    DateTime t = 46000.5;  // some day at noon
    DateTime now() override { return t; }
    void advanceSeconds(double secs) { t += secs / 86400.0; }
};

// Fixture: fresh sessionState(), ScriptedUi and FakeClock installed,
// XDG_CONFIG_HOME pointing into a temporary folder, a scratch folder `dir`.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SessionState &state() { return sessionState(); }
    // Path of a file or folder inside the scratch folder.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Writes bytes into a file of the scratch folder (folders created); returns its path.
    QString writeFile(const QString &name, const QByteArray &bytes) const;
    // The bytes of a file ("" when missing).
    static QByteArray readFile(const QString &path);

    QTemporaryDir dir;
    QTemporaryDir configHome;
    ScriptedUi *ui = nullptr;     // owned by the core while installed
    FakeClock *clock = nullptr;   // owned by the core while installed

private:
    QByteArray oldConfigHome_;
    bool hadConfigHome_ = false;
};

}  // namespace veltoweb::test
