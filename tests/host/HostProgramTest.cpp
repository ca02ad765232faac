// The veltoweb program: command line, exit statuses, terminal answers on piped input.
#include "Scripted.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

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
    // redirect (e.g. ">/dev/full") is applied by a shell in front.
    HostRun run(const QStringList &args, const QByteArray &input = {}, const QString &redirect = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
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
    for (const char *word : {"status", "cli", "options", "report", "download", "serve", "demo", "Exit status", "XDG_CONFIG_HOME", "VELTOWEB_CODEPAGE"})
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
