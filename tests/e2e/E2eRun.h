// Whole sessions through the real program: build/bin/veltoweb --ui tty, answers
// piped on standard input, files of the download folder read back as bytes,
// against the in-process test server.
#pragma once

#include "TestServer.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace veltoweb::e2e {

// One running veltoweb process. Standard output and standard error are kept
// apart; the environment is fixed (en_US, UTC, no display, no proxy, the
// default code page, settings in a folder of the test).
class ProgramRun {
public:
    ProgramRun(const QString &configHome, const QStringList &args);
    ~ProgramRun();

    // Sends text to standard input.
    void write(const QByteArray &input);
    // Closes standard input: later prompts get end of input.
    void closeInput();
    // Waits until standard error holds text; false after timeoutMs or when the program ended first.
    bool waitForErr(const QString &text, int timeoutMs = 30000);
    // The same for standard output (text then in out).
    bool waitForOut(const QString &text, int timeoutMs = 30000);
    // Sends a signal to the program.
    void signal(int sig);
    // Waits for the end (a generous safety net); then exitCode, out and err hold the results.
    void finish();

    int exitCode = -1;
    QByteArray out;
    QByteArray err;

private:
    // Reads both streams until seen (out or err) holds text.
    bool waitFor(const QByteArray &seen, const QString &text, int timeoutMs);

    QProcess process_;
};

// A file item of the update list: "name size checksum kind tag descr".
QString Item(const QString &name, qint64 size, int checksum, const QString &kind, const QString &tag,
             const QString &descr);
// The 8-bit additive checksum of bytes.
int Checksum(const QByteArray &bytes);
// n bytes of the test server's pattern starting at offset, as a QByteArray.
QByteArray Pattern(qint64 n, qint64 offset = 0);
// Today's date in the program's time zone (UTC) as dd/mm/yy.
QByteArray TodayDMY();

// Matches actual against a template whose literal text must appear exactly and
// whose fields stand for texts that depend on the clock:
//   {DUR}  a duration text ("< 1 sec", "7 sec", "1 min 3 sec", "2 ore 0 min 1 sec")
//   {TIME} a long time ("10:18:25 AM")
//   {DATE} a date mm/dd/yyyy     {HM} a time hh:mm
::testing::AssertionResult Like(const QString &actual, const QString &templ);

// The session start text of a result ("" when the result holds none).
QString SessionStart(const QString &result);

// Fixture: a scratch folder with the download folder down/, a status folder
// st/ (status.inf with cc=C42, prod=P7), the settings folder cfg/, and a test server.
class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;

    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;
    // Writes both lists to files and returns the arguments of a download
    // (prefixed by "status" when withStatus, so the history carries the codes).
    QStringList downloadArgs(const QString &uList, const QString &sList, bool withStatus = false);
    // A whole session with answers piped up front (input then closed).
    ProgramRun &session(const QString &uList, const QString &sList, const QByteArray &answers = {},
                        bool withStatus = false);
    // Starts a session and leaves standard input open.
    ProgramRun &start(const QString &uList, const QString &sList);

    // The bytes of a file of the download folder ("" when missing).
    QByteArray down(const QString &name) const;
    bool downExists(const QString &name) const;
    // Names in the download folder.
    QStringList downEntries() const;
    // Sessions fetch one file at a time (Parametri/Parallel=1): the server then
    // sees the requests in list order, and none for a file the run never reached.
    void oneFileAtATime();
    // Targets of the GET requests the server saw from request number `from` on.
    std::vector<std::string> getsSince(size_t from = 0) const;

    QTemporaryDir tmp;
    QString downPath;
    QString statusPath;
    QString configPath;
    veltoweb::test::TestServer server;
    std::vector<std::unique_ptr<ProgramRun>> runs;
};

}  // namespace veltoweb::e2e
