/*
 * Scripted windows log each call by name and answer from the test's handler, or give up when none
 * is set. Message boxes answer from a queue, then from their default button. CoreTest points the
 * settings and state folders into a temporary folder, installs fresh UI and clock objects, and
 * puts everything back in TearDown.
 */
#include "Scripted.h"

#include "common/TtyIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace veltoweb {

void PrintTo(Choice c, std::ostream *os)
{
    // Indexed by the Choice's value; anything outside 0 to 3, such as kUntouched (7), prints as "?
    // (7)".
    static const char *const names[] = {"GoAhead", "Again", "GiveUp", "NextSite"};
    const int v = static_cast<int>(c);
    *os << (v >= 0 && v < 4 ? names[v] : "?") << " (" << v << ")";
}

}  // namespace veltoweb

namespace veltoweb::test {

Choice ScriptedUi::showOptions(Folders &f)
{
    log << QStringLiteral("options");
    return onOptions ? onOptions(f) : Choice::GiveUp;
}

Choice ScriptedUi::showStatErr(Folders &f)
{
    log << QStringLiteral("statErr");
    return onStatErr ? onStatErr(f) : Choice::GiveUp;
}

Choice ScriptedUi::showPathErr(Folders &f)
{
    log << QStringLiteral("pathErr");
    return onPathErr ? onPathErr(f) : Choice::GiveUp;
}

Choice ScriptedUi::showLowSpeed()
{
    log << QStringLiteral("lowSpeed");
    return onLowSpeed ? onLowSpeed() : Choice::GiveUp;
}

Choice ScriptedUi::showPart(const QString &aggName)
{
    log << QStringLiteral("part:") + aggName;
    return onPart ? onPart(aggName) : Choice::GiveUp;
}

void ScriptedUi::runInProgressWindow(ProgressTask &task)
{
    log << QStringLiteral("download");
    // Without a handler the task is only logged, never run.
    if (onDownload)
        onDownload(task);
}

QString ScriptedUi::showPathBrowser(FolderField field, const QString &start)
{
    log << QStringLiteral("pathBrowser");
    return onPathBrowser ? onPathBrowser(field, start) : QString();
}

void ScriptedUi::showStatFile(const QString &fileName, ShowMode)
{
    log << QStringLiteral("statFile:") + fileName;
}

MsgAnswer ScriptedUi::messageBox(const MessageBoxSpec &box)
{
    log << QStringLiteral("box:") + box.title;
    boxes.push_back(box);
    // Queued answers are used first, one per box; once the queue is empty, a YesNo box answers its
    // default (Yes only if that is Yes, otherwise No), and any other box answers Ok.
    if (!boxAnswers.empty()) {
        const MsgAnswer a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
    }
    if (box.buttons == MsgButtons::YesNo)
        return box.defaultButton == MsgAnswer::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

void ScriptedUi::beep() { log << QStringLiteral("beep"); }

void ScriptedUi::showTextFile(const QString &path) { log << QStringLiteral("textFile:") + path; }

void CoreTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(configHome.isValid());
    // Whether the variable was set is kept apart from its value, so TearDown can unset it rather
    // than leave it set to an empty value.
    hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // The state folder (serials of signed lists) lies beside the settings.
    hadStateHome_ = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    oldStateHome_ = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", (configHome.path() + QStringLiteral("/state")).toLocal8Bit());
    // The control state is a single shared object, so each test starts it afresh here and resets
    // it again in TearDown.
    controlState() = ControlState{};
    session_ = SessionState{};
    auto u = std::make_unique<ScriptedUi>();
    // The raw pointer is taken before ownership moves to the core.
    ui = u.get();
    setUi(std::move(u));
    auto c = std::make_unique<FakeClock>();
    clock = c.get();
    setClock(std::move(c));
}

void CoreTest::TearDown()
{
    // The core owns these objects, so they are released through it before the fixture's pointers
    // are cleared.
    setEngine(nullptr);
    setUi(nullptr);
    setClock(nullptr);
    ui = nullptr;
    clock = nullptr;
    controlState() = ControlState{};
    session_ = SessionState{};
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (hadStateHome_)
        qputenv("XDG_STATE_HOME", oldStateHome_);
    else
        qunsetenv("XDG_STATE_HOME");
}

QString CoreTest::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString p = path(name);
    // mkpath lets names like "exp/status.inf" create their folders; a file that fails to open is
    // silently left unwritten.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

QByteArray CoreTest::readFile(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString CoreTest::onTerminal(const QByteArray &answers, const std::function<void()> &fn)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], answers.constData(), answers.size()), answers.size());
    ::close(fds[1]);
    const QString outPath = path(QStringLiteral("tty.out"));
    const int out = ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(out, 0);
    tty::Redirect(fds[0], out);
    fn();
    // The redirection is undone before both descriptors are closed.
    tty::Redirect(-1, -1);
    ::close(fds[0]);
    ::close(out);
    return QString::fromLocal8Bit(readFile(outPath));
}

}  // namespace veltoweb::test
