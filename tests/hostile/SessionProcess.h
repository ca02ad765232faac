// A whole veltoweb session in a child process against the in-process test
// server: `veltoweb --ui tty --stp S --dwp D download --ulist U --slist L`,
// prompts answered through standard input, Ctrl-C sent as SIGINT.
#pragma once

#include "Scripted.h"
#include "TestServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <map>
#include <memory>
#include <string>

namespace veltoweb::test {

// The folders of one session: status folder, download folder and the child's
// working folder, side by side under one root that nothing else writes to.
struct SessionFolders {
    QString root, status, download, work;
    explicit SessionFolders(const QString &rootPath);
    // Every file and folder under root except those in the download folder, with its size.
    QStringList outsideDownload() const;
    // Names in the download folder.
    QStringList downloadNames() const;
    // Every file of the download folder (links, FIFOs and folders left out) with its bytes.
    std::map<QString, QByteArray> downloadFiles() const;
};

class SessionProcess {
public:
    // Starts the session; prefix (e.g. {"prlimit", "--fsize=N", "--"}) runs in front of the program.
    SessionProcess(const SessionFolders &folders, const QString &configHome, const QString &uList,
                   const QString &sList, const QStringList &prefix = {});
    ~SessionProcess();

    // Writes answer lines to the session's standard input.
    void answer(const QByteArray &lines);
    // Ends standard input: every later prompt takes its give-up answer.
    void closeInput();
    // Sends SIGINT (the stop button); the clock for stopLatencyMs() starts.
    void interrupt();
    // Sends SIGKILL.
    void kill();
    // Waits for the end (ms); false when it did not end (the process is then killed).
    bool wait(int ms = 120000);
    // Waits until predicate holds (polled every 20 ms) or ms passed.
    template <typename P>
    static bool waitFor(P predicate, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!predicate()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    bool running() const;
    int exitCode() const { return exitCode_; }
    bool crashed() const { return crashed_; }
    QString out() const { return out_; }
    QString err() const { return err_; }
    // From interrupt() to the process's end.
    qint64 stopLatencyMs() const { return stopLatency_; }

private:
    std::unique_ptr<QProcess> p_;
    QElapsedTimer sinceInterrupt_;
    qint64 stopLatency_ = -1;
    int exitCode_ = -1;
    bool crashed_ = false;
    QString out_, err_;
};

// Sessions with this settings folder fetch one file at a time
// (Parametri/Parallel=1): files are asked for and created in list order only.
void OneFileAtATime(const QString &configHome);

// "000" + one update AGG01 in folder upd with the given files ("NAME SIZE CHECKSUM P TAGTAG descr").
QString UpdateList(const QStringList &fileItems, int goodSpeed = 0);
// One site at the server's root, plus the optional low-speed item.
QString SiteList(const TestServer &server, const QString &param = {});

// "000" + AGG01 in folder upd: F0.BIN (P) and F1.BIN (T), 1000 bytes each, a
// clean run that writes ELENCO.VRT (two records), LISTA, velto.ok and rep.log.
QString CleanUpdateList();
// "000" + AGG02 in folder upd: G0.BIN (1000 bytes) and G1.BIN (3000 bytes, a
// wrong checksum), a partial run that adds "AGG02#G0.BIN" to part.log.
QString PartialUpdateList();
// Serves the files of both lists at /upd/ on server.
void ServeListedFiles(TestServer &server);

// Fixture: session folders in the scratch folder and a server with the files
// of both lists.
class ListedFilesTest : public CoreTest {
protected:
    void SetUp() override;
    // Path of a name in the download folder.
    QString down(const QString &name) const { return folders->download + '/' + name; }

    TestServer server;
    std::unique_ptr<SessionFolders> folders;
};

}  // namespace veltoweb::test
