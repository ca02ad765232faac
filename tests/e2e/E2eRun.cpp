/*
 * Runs the veltoweb program of the build folder as a child process with a fixed environment, and
 * sets up the fixture's scratch tree next to the in-process test server. ProgramRun appends
 * standard output to out and standard error to err: waitFor polls both until a text shows up, and
 * finish drains them and sets exitCode. E2eTest::downloadArgs writes the two lists to u.txt and
 * s.txt and builds a download's arguments. session then starts the run, pipes the answers, closes
 * input and waits; start leaves input open for waitForErr, signal and finish. Every run is owned
 * by runs, so the references handed back stay valid until the fixture ends, and the destructor
 * kills any run still going.
 */
#include "E2eRun.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

namespace veltoweb::e2e {

ProgramRun::ProgramRun(const QString &configHome, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELTOWEB_CODEPAGE", "http_proxy",
                             "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_STATE_HOME"), configHome + QStringLiteral("/state"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process_.setProcessEnvironment(env);
    // waitForReadyRead in waitFor wakes for the current read channel: standard error, where the
    // tty prompts appear, wakes it at once, while standard output is seen within the 100 ms poll.
    process_.setReadChannel(QProcess::StandardError);
    process_.start(QStringLiteral(VELTOWEB_BUILD_DIR "/bin/veltoweb"), args);
    // EXPECT, not ASSERT: a constructor cannot return early, and the run's later calls then fail
    // on their own.
    EXPECT_TRUE(process_.waitForStarted(10000)) << process_.errorString().toStdString();
}

// A run still going when the fixture ends is killed and reaped, so no child outlives its test.
ProgramRun::~ProgramRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

// Blocks until the bytes reach the pipe or 10 s pass.
void ProgramRun::write(const QByteArray &input)
{
    process_.write(input);
    process_.waitForBytesWritten(10000);
}

void ProgramRun::closeInput() { process_.closeWriteChannel(); }

// seen refers to out or err, which grow inside the loop, so each check sees the bytes just read.
// Text already present returns true at once, and output printed just before the program ended is
// still found, because the needle is checked before the end of the program.
bool ProgramRun::waitFor(const QByteArray &seen, const QString &text, int timeoutMs)
{
    const QByteArray needle = text.toUtf8();
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        out += process_.readAllStandardOutput();
        err += process_.readAllStandardError();
        if (seen.contains(needle))
            return true;
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return false;
        process_.waitForReadyRead(100);
    }
}

bool ProgramRun::waitForErr(const QString &text, int timeoutMs) { return waitFor(err, text, timeoutMs); }

bool ProgramRun::waitForOut(const QString &text, int timeoutMs) { return waitFor(out, text, timeoutMs); }

// With no process the pid is 0 and the ASSERT stops this helper without sending anything.
void ProgramRun::signal(int sig)
{
    const qint64 pid = process_.processId();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), sig);
}

// exitCode is -1 when the program did not end normally (crashed or killed), otherwise its own
// code.
void ProgramRun::finish()
{
    EXPECT_TRUE(process_.waitForFinished(120000)) << "the program did not end";
    out += process_.readAllStandardOutput();
    err += process_.readAllStandardError();
    exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// Item("A.BIN", 3, 7, "P", "T", "D") gives "A.BIN 3 7 P T D". The multi-argument arg fills %4, %5
// and %6 in one pass.
QString Item(const QString &name, qint64 size, int checksum, const QString &kind, const QString &tag,
             const QString &descr)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(name).arg(size).arg(checksum).arg(kind, tag, descr);
}

// The sum of the unsigned bytes modulo 256: bytes 200 and 100 give 300 & 255 = 44; no bytes give
// 0.
int Checksum(const QByteArray &bytes)
{
    int sum = 0;
    for (char c : bytes)
        sum = (sum + static_cast<unsigned char>(c)) & 255;
    return sum;
}

// The same bytes the test server generates, so a download can be compared with what was served.
QByteArray Pattern(qint64 n, qint64 offset)
{
    const std::string p = veltoweb::test::TestServer::pattern(n, offset);
    return QByteArray(p.data(), static_cast<qsizetype>(p.size()));
}

// The date is taken in UTC to match TZ=UTC set for the child.
QByteArray TodayDMY()
{
    return QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("dd/MM/yy")).toLatin1();
}

::testing::AssertionResult Like(const QString &actual, const QString &templ)
{
    // Builds one regex anchored at both ends: the literal pieces escaped and each field turned
    // into its pattern. "Fine {HM}" matches "Fine 09:41" but not "Fine 9:41" or a longer text.
    static const QRegularExpression field(QStringLiteral("\\{(DUR|TIME|DATE|HM)\\}"));
    QString pattern = QStringLiteral("\\A");
    qsizetype at = 0;
    for (auto it = field.globalMatch(templ); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(templ.mid(at, m.capturedStart() - at));
        const QString name = m.captured(1);
        if (name == QLatin1String("DUR"))
            pattern += QStringLiteral("(?:< 1 sec|(?:\\d+ or[ae] )?(?:\\d+ min )?\\d+ sec)");
        else if (name == QLatin1String("TIME"))
            pattern += QStringLiteral("\\d{1,2}:\\d{2}:\\d{2} [AP]M");
        else if (name == QLatin1String("DATE"))
            pattern += QStringLiteral("\\d{2}/\\d{2}/\\d{4}");
        else
            pattern += QStringLiteral("\\d{2}:\\d{2}");
        // The next literal piece starts after this field.
        at = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(templ.mid(at)) + QStringLiteral("\\z");
    if (QRegularExpression(pattern).match(actual).hasMatch())
        return ::testing::AssertionSuccess();
    // CR is shown as \r, and LF as \n followed by a real line break, so the failure message shows
    // line ends.
    auto shown = [](QString t) {
        return t.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n\n"));
    };
    return ::testing::AssertionFailure() << "\n--- actual:\n"
                                         << shown(actual).toStdString() << "\n--- template:\n"
                                         << shown(templ).toStdString();
}

// Returns the text between "SESSIONE@" and the next "@"; with no match, captured gives an empty
// string.
QString SessionStart(const QString &result)
{
    static const QRegularExpression re(QStringLiteral("SESSIONE@([^@]*)@"));
    return re.match(result).captured(1);
}

// The fixture's folders live in the temporary folder, which is removed with everything in it when
// the fixture ends.
void E2eTest::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    downPath = tmp.filePath(QStringLiteral("down"));
    statusPath = tmp.filePath(QStringLiteral("st"));
    configPath = tmp.filePath(QStringLiteral("cfg"));
    ASSERT_TRUE(QDir().mkpath(downPath));
    ASSERT_TRUE(QDir().mkpath(statusPath));
    ASSERT_TRUE(QDir().mkpath(configPath));
    QFile status(statusPath + QStringLiteral("/status.inf"));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    // status.inf with CRLF line ends.
    status.write("[Status]\r\ncc=C42\r\nprod=P7\r\n");
}

QString E2eTest::url(const QString &path) const
{
    return QString::fromStdString(server.url(path.toStdString()));
}

QStringList E2eTest::downloadArgs(const QString &uList, const QString &sList, bool withStatus)
{
    const QString u = tmp.filePath(QStringLiteral("u.txt")), s = tmp.filePath(QStringLiteral("s.txt"));
    // Both list files are overwritten for every run, so a run reads only the lists it was given.
    for (const auto &[file, text] : {std::pair{u, uList}, std::pair{s, sList}}) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // Global options come before the optional "status" and the "download" command.
    QStringList args = {QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("--stp"), statusPath,
                        QStringLiteral("--dwp"), downPath};
    if (withStatus)
        args << QStringLiteral("status");
    args << QStringLiteral("download") << QStringLiteral("--ulist-file") << u << QStringLiteral("--slist-file") << s;
    return args;
}

ProgramRun &E2eTest::start(const QString &uList, const QString &sList)
{
    runs.push_back(std::make_unique<ProgramRun>(configPath, downloadArgs(uList, sList)));
    return *runs.back();
}

// All answers are sent at once and input is then closed: prompts after the last answer get end of
// input.
ProgramRun &E2eTest::session(const QString &uList, const QString &sList, const QByteArray &answers,
                                 bool withStatus)
{
    runs.push_back(std::make_unique<ProgramRun>(configPath, downloadArgs(uList, sList, withStatus)));
    ProgramRun &r = *runs.back();
    r.write(answers);
    r.closeInput();
    r.finish();
    return r;
}

// Empty for a missing file and for an empty one alike; downExists tells them apart.
QByteArray E2eTest::down(const QString &name) const
{
    QFile f(downPath + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool E2eTest::downExists(const QString &name) const { return QFile::exists(downPath + QLatin1Char('/') + name); }

// Hidden and system entries are included, so a leftover file cannot escape the comparisons; the
// order is QDir's default name order.
QStringList E2eTest::downEntries() const
{
    return QDir(downPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Overwrites Velto.ini entirely, which drops RequireDigest or any other setting written earlier.
void E2eTest::oneFileAtATime()
{
    QFile f(configPath + QStringLiteral("/Velto.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Parametri]\nParallel=1\n");
}

// from is an index into the server's request log, such as a size taken before a run; only GET
// targets are kept.
std::vector<std::string> E2eTest::getsSince(size_t from) const
{
    std::vector<std::string> out;
    const auto seen = server.requests();
    for (size_t i = from; i < seen.size(); ++i)
        if (seen[i].method == "GET")
            out.push_back(seen[i].target);
    return out;
}

}  // namespace veltoweb::e2e
