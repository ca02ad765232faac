// The veltoweb program: command line, exit statuses, terminal answers on piped input.
#include "Scripted.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <vector>

using veltoweb::test::CoreTest;

namespace {

struct HostRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class HostProgramTest : public CoreTest {
protected:
    // Runs build/bin/veltoweb with args, feeding input on standard input;
    // redirect (e.g. ">/dev/full") is applied by a shell in front. No display
    // unless display names the variables to set.
    HostRun run(const QStringList &args, const QByteArray &input = {}, const QString &redirect = {},
                const QList<QPair<QString, QString>> &display = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const auto &[name, value] : display)
            env.insert(name, value);
        p.setProcessEnvironment(env);
        const QString program = QStringLiteral(VELTOWEB_BUILD_DIR "/bin/veltoweb");
        if (redirect.isEmpty())
            p.start(program, args);
        else
            p.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirect, program} + args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

}  // namespace

TEST_F(HostProgramTest, UsageErrorsAndHelp)
{
    const QStringList bad[] = {{}, {QStringLiteral("frobnicate")}, {QStringLiteral("--ui"), QStringLiteral("web"), QStringLiteral("status")},
                               {QStringLiteral("--stp")}, {QStringLiteral("download"), QStringLiteral("--ulist"), QStringLiteral("x")},
                               {QStringLiteral("serve")}};
    for (const QStringList &args : bad) {
        const HostRun r = run(args);
        EXPECT_EQ(r.exitCode, 64) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("veltoweb: ")) << r.err.toStdString();
    }
    const HostRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"status", "cli", "options", "report", "download", "serve", "demo", "Exit status", "XDG_CONFIG_HOME", "VELTOWEB_CODEPAGE", "QT_LOGGING_RULES", "Ctrl-C"})
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
}

TEST_F(HostProgramTest, StatusAndCliPrintOnlyTheResults)
{
    writeFile(QStringLiteral("st/status.inf"), "[Status]\r\ncc=42\r\nprod=7\r\n");
    const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("--stp"), path("st"),
                       QStringLiteral("--dwp"), dir.path(), QStringLiteral("--ext"), QStringLiteral("E"),
                       QStringLiteral("status"), QStringLiteral("cli")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "cc=42&prod=7&ext=E\n42\n");
    // Nothing was stored by the options.
    EXPECT_FALSE(QFile::exists(configHome.path() + "/Velto.ini"));
}

// A result that cannot be written (a full or closed standard output) is a
// failure: exit status 2 and a message, never 0.
TEST_F(HostProgramTest, UnwritableResultsExitWith2)
{
    writeFile(QStringLiteral("st/status.inf"), "[Status]\r\ncc=42\r\n");
    for (const char *redirect : {">/dev/full", ">&-"}) {
        for (const QString &cmd : {QStringLiteral("status"), QStringLiteral("cli"), QStringLiteral("--help")}) {
            SCOPED_TRACE(std::string(redirect) + " " + cmd.toStdString());
            const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("--stp"), path("st"),
                                   QStringLiteral("--dwp"), dir.path(), cmd},
                                  {}, QLatin1String(redirect));
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltoweb: cannot write to standard output: "))) << r.err.toStdString();
        }
    }
}

// A list file that cannot be read is no usage error (64): the command line was
// right. The session does not start: nothing is written into the download folder.
TEST_F(HostProgramTest, UnreadableListFilesExitWith2)
{
    const QString readable = writeFile(QStringLiteral("lists/ok.txt"), "x");
    const QString missing = path(QStringLiteral("lists/none.txt"));
    const QString folder = path(QStringLiteral("lists"));  // a folder reads as nothing
    const struct {
        const char *option;
        QString ulist, slist;
    } cases[] = {{"--ulist-file", missing, readable}, {"--slist-file", readable, missing}, {"--ulist-file", folder, readable}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ulist.toStdString() + " " + c.slist.toStdString());
        const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("--dwp"), dir.path(),
                               QStringLiteral("download"), QStringLiteral("--ulist-file"), c.ulist,
                               QStringLiteral("--slist-file"), c.slist});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        const QString unread = QString::fromLatin1(c.option) == QLatin1String("--ulist-file") ? c.ulist : c.slist;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltoweb: %1: cannot read %2: ").arg(QLatin1String(c.option), unread)))
            << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("rep.log"))));
}

TEST_F(HostProgramTest, MissingStatusFileAndNoInputGivesAnEmptyLine)
{
    const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("--stp"), QStringLiteral("/nonexistent"),
                       QStringLiteral("--dwp"), QStringLiteral("/tmp"), QStringLiteral("status")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\n");
}

TEST_F(HostProgramTest, OptionsWithPipedAnswersStoresBothKeys)
{
    QDir().mkpath(path("stat"));
    const QByteArray answers = (path("stat") + "\n" + path("down/load") + "\n1\n1\n").toLocal8Bit();
    // status folder, download folder, OK, "Si" to creating the missing download folder
    const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("options")}, answers);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QSettings ini(configHome.path() + "/Velto.ini", QSettings::IniFormat);
    EXPECT_EQ(ini.value("Parametri/StatusFilePath").toString(), path("stat"));
    EXPECT_EQ(ini.value("Parametri/DownloadPath").toString(), path("down/load"));
    EXPECT_TRUE(QFileInfo(path("down/load")).isDir());
}

// A port in use is refused, not shared: the second serve on it ends with 1
// and says why, while the first one goes on serving.
TEST_F(HostProgramTest, ServeRefusesAPortInUse)
{
    QDir().mkpath(path("site"));
    QProcess first;
    first.start(QStringLiteral(VELTOWEB_BUILD_DIR "/bin/veltoweb"), {QStringLiteral("serve"), path("site")});
    ASSERT_TRUE(first.waitForReadyRead(20000));
    const QString url = QString::fromLocal8Bit(first.readLine()).trimmed();  // http://127.0.0.1:PORT/
    const QString port = url.section(QLatin1Char(':'), 2).section(QLatin1Char('/'), 0, 0);
    ASSERT_GT(port.toInt(), 0) << url.toStdString();

    const HostRun second = run({QStringLiteral("serve"), path("site"), QStringLiteral("--port"), port});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, QStringLiteral("veltoweb: cannot listen on 127.0.0.1:%1: the port is in use by another program\n").arg(port));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

// An X display nobody serves: a Unix socket that is not there, or a TCP
// listener that never answers (a black hole behind a stale ssh DISPLAY).
class DeadDisplays {
public:
    DeadDisplays()
    {
        for (int n = 4321; n < 4400 && absent.isEmpty(); ++n)
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                absent = QStringLiteral(":%1").arg(n);
        // A listener whose connections are never accepted: the X handshake gets no answer.
        for (int n = 60; n < 200 && silentFd < 0; ++n) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0) {
                silentFd = fd;
                silent = QStringLiteral("127.0.0.1:%1").arg(n);
            } else {
                ::close(fd);
            }
        }
    }
    ~DeadDisplays()
    {
        if (silentFd >= 0)
            ::close(silentFd);
    }
    QString absent;
    QString silent;

private:
    int silentFd = -1;
};

// With a display that does not answer, the program neither aborts nor hangs:
// the terminal front end takes over with one line saying why, for a status
// query and for a whole session alike.
TEST_F(HostProgramTest, DeadDisplayFallsBackToTheTerminal)
{
    const DeadDisplays dead;
    ASSERT_FALSE(dead.absent.isEmpty());
    ASSERT_FALSE(dead.silent.isEmpty());
    writeFile(QStringLiteral("st/status.inf"), "[Status]\r\ncc=42\r\n");
    QDir().mkpath(path("down"));
    const QList<QPair<QString, QString>> displays[] = {
        {{QStringLiteral("DISPLAY"), dead.absent}},
        {{QStringLiteral("DISPLAY"), dead.silent}},
        {{QStringLiteral("WAYLAND_DISPLAY"), path("no-compositor")}},
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("DISPLAY"), dead.absent}},
    };
    for (const auto &display : displays) {
        SCOPED_TRACE(display.last().first.toStdString() + "=" + display.last().second.toStdString());
        const HostRun r = run({QStringLiteral("--stp"), path("st"), QStringLiteral("--dwp"), path("down"),
                               QStringLiteral("status"), QStringLiteral("download"), QStringLiteral("--ulist"),
                               QStringLiteral("UPDAGG01#agg#0#Info#@"), QStringLiteral("--slist"),
                               QStringLiteral("SITI#@&main=http://127.0.0.1:9&")},
                              {}, {}, display);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("cc=42\nSESSIONE@"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltoweb: no windows ("))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("veltoweb:")), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Scaricamento di AGG01"))) << r.err.toStdString();
    }
}

// The Qt windows asked for with no usable display: exit 2 with the reason, nothing run.
TEST_F(HostProgramTest, GuiWithoutADisplayExitsWith2)
{
    const DeadDisplays dead;
    writeFile(QStringLiteral("st/status.inf"), "[Status]\r\ncc=42\r\n");
    const struct { QList<QPair<QString, QString>> env; const char *reason; } cases[] = {
        {{}, "no display is set"},
        {{{QStringLiteral("DISPLAY"), dead.absent}}, "does not answer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("gui"), QStringLiteral("--stp"), path("st"),
                               QStringLiteral("--dwp"), dir.path(), QStringLiteral("status")},
                              {}, {}, c.env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, QString());
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltoweb: --ui gui needs a display: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
    }
}

// The demo removes or overwrites only what it made: a download folder it did
// not make that holds a user's file, or a symbolic link in its place, is
// refused (exit 2) with everything left as it was.
TEST_F(HostProgramTest, DemoRefusesFoldersItDidNotMake)
{
    writeFile(QStringLiteral("other/keep.txt"), "keep");
    QDir().mkpath(path("other/sub"));
    const struct {
        const char *name;
        std::function<void(const QString &)> plant;
    } cases[] = {
        {"user file", [this](const QString &demo) { writeFile(demo.mid(dir.path().size() + 1) + "/download/mine.txt", "mine"); }},
        {"link to another folder", [this](const QString &demo) {
             QDir().mkpath(demo);
             ASSERT_TRUE(QFile::link(path("other"), demo + "/download"));
         }},
        {"link in the site folder's place", [this](const QString &demo) {
             QDir().mkpath(demo);
             ASSERT_TRUE(QFile::link(path("other"), demo + "/site"));
         }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString demo = path(QStringLiteral("demo%1").arg(++n));
        c.plant(demo);
        const HostRun r = run({QStringLiteral("--ui"), QStringLiteral("tty"), QStringLiteral("demo"), QStringLiteral("--dir"), demo});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("veltoweb: demo: ") + demo)) << r.err.toStdString();
        EXPECT_EQ(readFile(path("other/keep.txt")), "keep");
        EXPECT_TRUE(QFileInfo(path("other/sub")).isDir());
        EXPECT_EQ(QDir(path("other")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    }
    EXPECT_EQ(readFile(path("demo1/download/mine.txt")), "mine");
    const HostRun help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("DIR/.veltoweb-demo")));
}

namespace {

// One exchange with a server on 127.0.0.1:port: sends request, reads until
// the peer closes (or only the head of the answer) or 10 s pass (a bound that
// only catches a hang).
QByteArray exchange(int port, const QByteArray &request, bool headOnly = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    QByteArray out;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buf[65536];
        ssize_t n;
        while ((!headOnly || !out.contains("\r\n\r\n")) && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            out.append(buf, n);
    }
    ::close(fd);
    return out;
}

QByteArray headerOf(const QByteArray &answer, const QByteArray &name)
{
    for (const QByteArray &line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

QByteArray get(const QByteArray &target, const QByteArray &headers = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n";
}

}  // namespace

// serve answers with strong validators and a Date, continues a range only
// for the copy If-Range names, paces a throttled range from its own first
// byte, and serves a new client while many idle connections are open.
TEST_F(HostProgramTest, ServeIsFitForResumeAndManyClients)
{
    QByteArray body(200000, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + i / 251);
    writeFile(QStringLiteral("site/F.BIN"), body);
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    {
        QFile f(path("site/F.BIN"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QProcess serve;
    serve.start(QStringLiteral(VELTOWEB_BUILD_DIR "/bin/veltoweb"),
                {QStringLiteral("serve"), path("site"), QStringLiteral("--rate"), QStringLiteral("50000")});
    ASSERT_TRUE(serve.waitForReadyRead(20000));
    const int port = QString::fromLocal8Bit(serve.readLine()).trimmed().section(':', 2).section('/', 0, 0).toInt();
    ASSERT_GT(port, 0);

    const QByteArray head = exchange(port, "HEAD /F.BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const QByteArray etag = headerOf(head, "ETag"), modified = headerOf(head, "Last-Modified");
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.toStdString();
    EXPECT_TRUE(etag.startsWith('"') && etag.endsWith('"') && etag.size() > 2) << etag.toStdString();
    EXPECT_EQ(modified, old.toString(QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1());
    EXPECT_FALSE(headerOf(head, "Date").isEmpty());
    EXPECT_FALSE(headerOf(exchange(port, get("/NONE")), "Date").isEmpty());

    // The last 10000 bytes at 50000 bytes a second come in about 0.2 s, not
    // after the 3.8 s the bytes before them would take.
    QElapsedTimer t;
    t.start();
    const struct {
        QByteArray ifRange;
        const char *status;
        QByteArray body;
    } cases[] = {
        {etag, "HTTP/1.1 206", body.right(10000)},
        {modified, "HTTP/1.1 206", body.right(10000)},
        {"\"another\"", "HTTP/1.1 200", body},
        {"W/" + etag, "HTTP/1.1 200", body},
        {"Mon, 01 Jan 2024 00:00:00 GMT", "HTTP/1.1 200", body},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ifRange.toStdString());
        t.restart();
        const bool whole = c.body.size() == body.size();  // only its head is read
        const QByteArray answer = exchange(port, get("/F.BIN", "Range: bytes=190000-\r\nIf-Range: " + c.ifRange + "\r\n"), whole);
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(200).toStdString();
        EXPECT_EQ(headerOf(answer, "Content-Length").toInt(), c.body.size());
        if (!whole) {
            EXPECT_EQ(answer.mid(answer.indexOf("\r\n\r\n") + 4), c.body);
            EXPECT_LT(t.elapsed(), 2000);
        }
    }

    // Idle keep-alive connections (and connections that never send a request) do not hold up a new client.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        if (i % 2 == 0) {
            const QByteArray req = "HEAD /F.BIN HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            ASSERT_EQ(::send(fd, req.constData(), static_cast<size_t>(req.size()), MSG_NOSIGNAL), req.size());
            char buf[4096];
            ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0);
        }
        idle.push_back(fd);
    }
    t.restart();
    EXPECT_TRUE(exchange(port, "HEAD /F.BIN HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 200"));
    EXPECT_LT(t.elapsed(), 3000);
    for (int fd : idle)
        ::close(fd);
    serve.terminate();
    EXPECT_TRUE(serve.waitForFinished(20000));
}
