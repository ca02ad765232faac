/*
 * Runs one veltoweb download session as a child process with its own folders, settings and cache,
 * for tests that drive it from outside. SessionFolders creates the status, download and working
 * folders under one root and lists what ended up where. SessionProcess starts the child on
 * construction and feeds its standard input or signals it. wait() collects the exit code and
 * output, so exitCode(), out() and err() only hold results after it returns. The free functions
 * build the update-list and site-list strings the child gets and serve the listed files.
 */
#include "SessionProcess.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

namespace veltoweb::test {

SessionFolders::SessionFolders(const QString &rootPath)
    : root(rootPath), status(rootPath + "/status"), download(rootPath + "/down"), work(rootPath + "/cwd")
{
    // mkpath also creates root and any missing parents.
    for (const QString &d : {status, download, work})
        QDir().mkpath(d);
}

QStringList SessionFolders::outsideDownload() const
{
    QStringList seen;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The '/' keeps a sibling such as "down2" in the listing; only the download folder and
        // what lies inside it are skipped.
        if (path == download || path.startsWith(download + '/'))
            continue;
        // Each entry reads like "status/x.log:12", a path relative to root plus its size; sorting
        // makes the list independent of iteration order.
        seen << QDir(root).relativeFilePath(path) + ':' + QString::number(it.fileInfo().size());
    }
    seen.sort();
    return seen;
}

QStringList SessionFolders::downloadNames() const
{
    return QDir(download).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

std::map<QString, QByteArray> SessionFolders::downloadFiles() const
{
    std::map<QString, QByteArray> out;
    for (const QString &n : QDir(download).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        QFile f(download + '/' + n);
        // A file that cannot be opened is recorded with the bytes "?".
        out[n] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    }
    return out;
}

SessionProcess::SessionProcess(const SessionFolders &folders, const QString &configHome, const QString &uList,
                               const QString &sList, const QStringList &prefix)
    : p_(std::make_unique<QProcess>())
{
    // Settings and cache go under configHome, loopback bypasses any proxy, and the display
    // variables are removed so the child gets no display from the environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), configHome + QStringLiteral("/cache"));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p_->setProcessEnvironment(env);
    p_->setWorkingDirectory(folders.work);
    const QString program = QStringLiteral(VELTOWEB_BUILD_DIR "/bin/veltoweb");
    QStringList args = {QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("--stp"), folders.status,
                        QStringLiteral("--dwp"), folders.download, QStringLiteral("download"),
                        QStringLiteral("--ulist"), uList, QStringLiteral("--slist"), sList};
    if (prefix.isEmpty()) {
        p_->start(program, args);
    } else {
        // The prefix's first item becomes the program and the rest its arguments; for example
        // {"prlimit","--fsize=N","--"} starts prlimit with "--fsize=N", "--", the veltoweb path,
        // then the session arguments.
        QStringList all = prefix.mid(1);
        all << program << args;
        p_->start(prefix.first(), all);
    }
    // EXPECT rather than ASSERT, because a constructor cannot return early from a test.
    EXPECT_TRUE(p_->waitForStarted(10000));
}

SessionProcess::~SessionProcess()
{
    if (running()) {
        p_->kill();
        p_->waitForFinished(10000);
    }
}

void SessionProcess::answer(const QByteArray &lines)
{
    p_->write(lines);
    // Without an event loop the write is only flushed by waiting for it here.
    p_->waitForBytesWritten(1000);
}

void SessionProcess::closeInput() { p_->closeWriteChannel(); }

void SessionProcess::interrupt()
{
    // The clock starts before the signal, so the latency includes signal delivery.
    sinceInterrupt_.start();
    ::kill(static_cast<pid_t>(p_->processId()), SIGINT);
}

void SessionProcess::kill() { p_->kill(); }

bool SessionProcess::running() const
{
    // The state follows the child only when QProcess gets to look: no event loop runs here.
    if (p_->state() != QProcess::NotRunning)
        p_->waitForFinished(0);
    return p_->state() != QProcess::NotRunning;
}

bool SessionProcess::wait(int ms)
{
    // A session that outlives ms is killed, and its exit code and status are then read from the
    // killed process.
    const bool ended = p_->waitForFinished(ms);
    if (!ended) {
        p_->kill();
        p_->waitForFinished(10000);
    }
    // Stays -1 when interrupt() was never called.
    if (sinceInterrupt_.isValid())
        stopLatency_ = sinceInterrupt_.elapsed();
    exitCode_ = p_->exitCode();
    crashed_ = p_->exitStatus() == QProcess::CrashExit;
    // Output is read only here, so out() and err() stay empty until wait() runs.
    out_ += QString::fromLocal8Bit(p_->readAllStandardOutput());
    err_ += QString::fromLocal8Bit(p_->readAllStandardError());
    return ended;
}

QString UpdateList(const QStringList &fileItems, int goodSpeed)
{
    // For example, UpdateList({"A 1 -1 P TAGTAG d"}, 5) gives "000AGG01#upd#5#info#A 1 -1 P TAGTAG
    // d#@".
    QString list = QStringLiteral("000AGG01#upd#%1#info#").arg(goodSpeed);
    for (const QString &item : fileItems)
        list += item + '#';
    return list + '@';
}

QString SiteList(const TestServer &server, const QString &param)
{
    QString list = QStringLiteral("#@&S1=") + QString::fromStdString(server.url("")) + '&';
    // With param "X" the result is "#@&S1=<server url>&param=X&".
    if (!param.isEmpty())
        list += QStringLiteral("param=") + param + '&';
    return list;
}

QString CleanUpdateList()
{
    return QStringLiteral("000AGG01#upd#0#i#F0.BIN 1000 -1 P TAGTAG a#F1.BIN 1000 -1 T TAGTAG b#@");
}

QString PartialUpdateList()
{
    return QStringLiteral("000AGG02#upd#0#i#G0.BIN 1000 -1 P TAGTAG a#G1.BIN 3000 7 P TAGTAG b#@");
}

void ServeListedFiles(TestServer &server)
{
    for (const char *f : {"/upd/F0.BIN", "/upd/F1.BIN", "/upd/G0.BIN"})
        server.serve(f, Reply::generated(1000));
    server.serve("/upd/G1.BIN", Reply::generated(3000));
}

void ListedFilesTest::SetUp()
{
    CoreTest::SetUp();
    folders = std::make_unique<SessionFolders>(dir.path());
    ServeListedFiles(server);
}

void OneFileAtATime(const QString &configHome)
{
    QFile f(configHome + QStringLiteral("/Velto.ini"));
    // Truncate replaces any earlier Velto.ini, so only Parallel=1 is set.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("[Parametri]\nParallel=1\n");
}

}  // namespace veltoweb::test
