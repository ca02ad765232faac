// The veltoweb program: command line, exit statuses, terminal answers on piped input.
#include "Scripted.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    for (const char *word : {"status", "cli", "options", "report", "download", "serve", "demo", "Exit status", "XDG_CONFIG_HOME", "VELTOWEB_CODEPAGE", "Ctrl-C"})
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
