#include "Scripted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltoweb::test {

void ScriptedUi::showOptions()
{
    log << QStringLiteral("options");
    if (onOptions) onOptions(sessionState()); else sessionState().dialogChoice = 2;
}

void ScriptedUi::showStatErr()
{
    log << QStringLiteral("statErr");
    if (onStatErr) onStatErr(sessionState()); else sessionState().dialogChoice = 2;
}

void ScriptedUi::showPathErr()
{
    log << QStringLiteral("pathErr");
    if (onPathErr) onPathErr(sessionState()); else sessionState().dialogChoice = 2;
}

void ScriptedUi::showLowSpeed()
{
    log << QStringLiteral("lowSpeed");
    if (onLowSpeed) onLowSpeed(sessionState()); else sessionState().dialogChoice = 2;
}

void ScriptedUi::showPart(const QString &aggName)
{
    log << QStringLiteral("part:") + aggName;
    if (onPart) onPart(sessionState(), aggName); else sessionState().dialogChoice = 2;
}

void ScriptedUi::showDownload(ProgressHandler &handler)
{
    log << QStringLiteral("download");
    if (onDownload) onDownload(handler);
}

void ScriptedUi::showPathBrowser(int opt, QString &path)
{
    log << QStringLiteral("pathBrowser");
    if (onPathBrowser) onPathBrowser(opt, path); else path.clear();
}

void ScriptedUi::showStatFile(const QString &fileName, int)
{
    log << QStringLiteral("statFile:") + fileName;
}

MsgAnswer ScriptedUi::messageBox(const MessageBoxSpec &box)
{
    log << QStringLiteral("box:") + box.title;
    boxes.push_back(box);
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
    hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    sessionState() = SessionState{};
    auto u = std::make_unique<ScriptedUi>();
    ui = u.get();
    setUi(std::move(u));
    auto c = std::make_unique<FakeClock>();
    clock = c.get();
    setClock(std::move(c));
}

void CoreTest::TearDown()
{
    setUi(nullptr);
    setClock(nullptr);
    ui = nullptr;
    clock = nullptr;
    sessionState() = SessionState{};
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString CoreTest::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString p = path(name);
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

}  // namespace veltoweb::test
