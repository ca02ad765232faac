#include "HostCommands.h"

#include <veltoweb/VeltoWebCtrl.h>

#include "Demo.h"
#include "ListCommand.h"
#include "Serve.h"
#include "StandardStreams.h"
#include "StopOnTerminate.h"

#include <QFile>
#include <cstdio>

namespace {

const QStringList kCommands = {QStringLiteral("status"), QStringLiteral("cli"), QStringLiteral("options"),
                               QStringLiteral("report"), QStringLiteral("download"), QStringLiteral("serve"),
                               QStringLiteral("demo"), QStringLiteral("list")};

// The options each command takes, all of them with a value.
QStringList commandOptions(const QString &cmd)
{
    if (cmd == QLatin1String("download"))
        return {QStringLiteral("--ulist"), QStringLiteral("--ulist-file"), QStringLiteral("--slist"),
                QStringLiteral("--slist-file")};
    if (cmd == QLatin1String("serve"))
        return {QStringLiteral("--bind"), QStringLiteral("--port"), QStringLiteral("--rate")};
    if (cmd == QLatin1String("demo"))
        return {QStringLiteral("--dir")};
    return {};
}

// One result line on standard output; false (with the message on standard
// error) when it could not be written: the caller must not exit with 0.
bool printResult(const QString &text)
{
    QString error;
    if (WriteStandardOutput(text.toLocal8Bit() + '\n', error))
        return true;
    std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
    return false;
}

QString optionValue(const HostCommand &cmd, const QString &name)
{
    const qsizetype i = cmd.args.indexOf(name);
    return i >= 0 && i + 1 < cmd.args.size() ? cmd.args[i + 1] : QString();
}

bool hasOption(const HostCommand &cmd, const QString &name) { return cmd.args.contains(name); }

// A list given as text or as a file (read as UTF-8); false with a message when the file cannot be read.
bool listArgument(const HostCommand &cmd, const QString &textOpt, const QString &fileOpt, QString &out, QString &error)
{
    if (hasOption(cmd, textOpt)) {
        out = optionValue(cmd, textOpt);
        return true;
    }
    QFile f(optionValue(cmd, fileOpt));
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    out = QString::fromUtf8(f.readAll());
    return true;
}

// Checks one command's own words; false with a message.
bool checkCommand(HostCommand &cmd, QString &error)
{
    if (cmd.name == QLatin1String("download")) {
        const bool u = hasOption(cmd, QStringLiteral("--ulist")), uf = hasOption(cmd, QStringLiteral("--ulist-file"));
        const bool l = hasOption(cmd, QStringLiteral("--slist")), lf = hasOption(cmd, QStringLiteral("--slist-file"));
        if (u == uf || l == lf) {
            error = QStringLiteral("download needs exactly one of --ulist/--ulist-file and one of --slist/--slist-file");
            return false;
        }
    } else if (cmd.name == QLatin1String("list")) {
        if (cmd.args.size() != 2) {
            error = QStringLiteral("list needs a description file and a folder");
            return false;
        }
    } else if (cmd.name == QLatin1String("serve")) {
        if (cmd.args.isEmpty() || cmd.args.first().startsWith(QLatin1String("--"))) {
            error = QStringLiteral("serve needs a folder");
            return false;
        }
        for (const QString &opt : {QStringLiteral("--port"), QStringLiteral("--rate")}) {
            if (!hasOption(cmd, opt))
                continue;
            bool ok = false;
            const qlonglong v = optionValue(cmd, opt).toLongLong(&ok);
            if (!ok || v < 0 || (opt == QLatin1String("--port") && v > 65535)) {
                error = QStringLiteral("%1 takes a whole number, not '%2'").arg(opt, optionValue(cmd, opt));
                return false;
            }
        }
    }
    return true;
}

}  // namespace

QString ShortUsage()
{
    return QStringLiteral("usage: veltoweb [--stp DIR] [--dwp DIR] [--ext TEXT] [--ui gui|tty] COMMAND...\n"
                          "       (COMMAND: status, cli, options, report, download, serve, demo, list)\n"
                          "       veltoweb --help\n");
}

QString HelpText()
{
    return QStringLiteral(
        "usage: veltoweb [--stp DIR] [--dwp DIR] [--ext TEXT] [--ui gui|tty] COMMAND...\n"
        "\n"
        "Drives the VeltoWeb update control from a shell or a desktop.\n"
        "\n"
        "Options (they set the control's properties before the commands run; nothing is stored):\n"
        "  --stp DIR      folder that holds status.inf (property stp)\n"
        "  --dwp DIR      download folder (property dwp)\n"
        "  --ext TEXT     extra parameter of the status query (property ext)\n"
        "  --ui gui|tty   windows or terminal prompts (default: gui when a display is available)\n"
        "  -h, --help     this text\n"
        "\n"
        "Commands (several may follow one another; they run in order in one process):\n"
        "  status    print the result of GetStatusInf\n"
        "  cli       print the result of GetCli\n"
        "  options   run GetSetOptions (the configuration dialog)\n"
        "  report    run ShowReport (rep.log of the download folder)\n"
        "  download (--ulist TEXT | --ulist-file FILE) (--slist TEXT | --slist-file FILE)\n"
        "            run DownloadUpdates with the update list and the site list; print its result\n"
        "  serve DIR [--bind ADDR] [--port N] [--rate BYTES_PER_SECOND]\n"
        "            serve DIR read-only over HTTP (GET, HEAD) on ADDR (default 127.0.0.1),\n"
        "            port N (default: a free one), optionally throttled; prints the base URL\n"
        "  demo [--dir DIR]\n"
        "            a whole session against a local throttled server, in a demo folder\n"
        "            (default $XDG_CACHE_HOME/veltoweb-demo); the user's settings are not written.\n"
        "            It writes DIR/.veltoweb-demo (the folders it made), DIR/status/status.inf,\n"
        "            four files in DIR/site/agg01 and the session's files in DIR/download; on a\n"
        "            later run it removes only those. A sub-folder it did not make that holds\n"
        "            anything, or a symbolic link in a sub-folder's place, is refused (exit 2)\n"
        "  list DESCRIPTION FOLDER\n"
        "            print the update list of the files under FOLDER that the description file\n"
        "            names, with every size, 8-bit checksum and SHA-256 digest read from the files.\n"
        "            DESCRIPTION is UTF-8 text, one statement a line (blank lines and lines that\n"
        "            begin with # are skipped; words are separated by blanks):\n"
        "              UPDATE name folder good-speed [info ...]\n"
        "                an update whose files lie in FOLDER/folder (\"-\": in FOLDER itself)\n"
        "              FILE name kind tag [description ...]\n"
        "                a file of the update above: FOLDER/folder/name, its kind (one character),\n"
        "                its tag (at most six characters) and its description (the rest of the line)\n"
        "            A fault (a missing file, an unsafe name, a tag too long, #, @, $!$ or a control\n"
        "            character in a field) prints nothing, names the line and exits with 2.\n"
        "\n"
        "Standard output carries each command's result, one line each, and nothing else;\n"
        "prompts and progress of the terminal front end go to standard error.\n"
        "In the terminal front end Ctrl-C during a download is the \"Stop !\" button.\n"
        "SIGTERM during a download stops it as the \"Stop !\" button answered \"Si\" would: partial\n"
        "copies are kept, the report and the result are written, and the later commands are not run.\n"
        "\n"
        "Exit status: 0 when every member returned, 2 when a member failed (standard error:\n"
        "\"veltoweb: error N: text\"; 70: the download folder is in use by another session),\n"
        "a result could not be written to standard output or list met a fault, 1 when serve\n"
        "or demo cannot start, 64 for a usage error.\n"
        "\n"
        "Environment:\n"
        "  XDG_CONFIG_HOME    settings file $XDG_CONFIG_HOME/Velto.ini (default ~/.config/Velto.ini);\n"
        "                     Parametri/RequireDigest=true refuses update lists without sha256= digests;\n"
        "                     Parametri/Resume=false fetches every file whole (no continuing)\n"
        "  XDG_CACHE_HOME     demo folder $XDG_CACHE_HOME/veltoweb-demo (default ~/.cache); records\n"
        "                     of partial copies where the file system has no extended attributes\n"
        "  VELTOWEB_CODEPAGE  8-bit code page of the files (default WINDOWS-1252)\n"
        "  PAGER              viewer of the report in a terminal (default less)\n"
        "  VISUAL, EDITOR     editor of status.inf from the status file viewer\n"
        "  http_proxy, https_proxy, ALL_PROXY, no_proxy   proxies of the downloads\n"
        "  CURL_CA_BUNDLE or SSL_CERT_FILE, SSL_CERT_DIR   certificate authorities trusted instead of\n"
        "                     the system's (certificates are always verified)\n"
        "\n"
        "Files: status.inf in the status folder; part.log, rep.log, velto.ok, ELENCO.VRT and\n"
        "LISTA in the download folder.\n");
}

bool ParseHostArguments(int argc, char **argv, HostOptions &opts, QString &error)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    int i = 0;
    auto needValue = [&](const QString &opt, QString &out) {
        if (i + 1 >= words.size()) {
            error = QStringLiteral("option %1 needs a value").arg(opt);
            return false;
        }
        out = words[++i];
        return true;
    };
    for (; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--help") || w == QLatin1String("-h")) {
            opts.help = true;
        } else if (w == QLatin1String("--stp")) {
            if (!needValue(w, opts.stp)) return false;
            opts.haveStp = true;
        } else if (w == QLatin1String("--dwp")) {
            if (!needValue(w, opts.dwp)) return false;
            opts.haveDwp = true;
        } else if (w == QLatin1String("--ext")) {
            if (!needValue(w, opts.ext)) return false;
            opts.haveExt = true;
        } else if (w == QLatin1String("--ui")) {
            QString v;
            if (!needValue(w, v)) return false;
            if (v == QLatin1String("gui")) opts.ui = HostOptions::Ui::Gui;
            else if (v == QLatin1String("tty")) opts.ui = HostOptions::Ui::Tty;
            else {
                error = QStringLiteral("--ui takes gui or tty, not '%1'").arg(v);
                return false;
            }
        } else if (kCommands.contains(w)) {
            HostCommand cmd{w, {}};
            const QStringList own = commandOptions(w);
            // serve's folder, list's description file and folder come first.
            const int leading = w == QLatin1String("serve") ? 1 : w == QLatin1String("list") ? 2 : 0;
            for (int k = 0; k < leading && i + 1 < words.size() && !words[i + 1].startsWith(QLatin1String("--")); ++k)
                cmd.args << words[++i];
            while (i + 1 < words.size() && own.contains(words[i + 1])) {
                const QString opt = words[++i];
                if (i + 1 >= words.size()) {
                    error = QStringLiteral("option %1 needs a value").arg(opt);
                    return false;
                }
                cmd.args << opt << words[++i];
            }
            if (!checkCommand(cmd, error))
                return false;
            opts.commands.push_back(cmd);
        } else {
            error = w.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option '%1'").arg(w)
                                                   : QStringLiteral("unknown command '%1'").arg(w);
            return false;
        }
    }
    if (!opts.help && opts.commands.empty()) {
        error = QStringLiteral("no command given");
        return false;
    }
    return true;
}

int RunHostCommands(const HostOptions &opts)
{
    VeltoWebCtrl ctrl;
    if (opts.haveStp) ctrl.setStp(opts.stp);
    if (opts.haveDwp) ctrl.setDwp(opts.dwp);
    if (opts.haveExt) ctrl.setExt(opts.ext);
    try {
        for (const HostCommand &cmd : opts.commands) {
            if (cmd.name == QLatin1String("status")) {
                if (!printResult(ctrl.GetStatusInf()))
                    return kExitFailure;
            } else if (cmd.name == QLatin1String("cli")) {
                if (!printResult(ctrl.GetCli()))
                    return kExitFailure;
            } else if (cmd.name == QLatin1String("options"))
                ctrl.GetSetOptions();
            else if (cmd.name == QLatin1String("report"))
                ctrl.ShowReport();
            else if (cmd.name == QLatin1String("download")) {
                QString uList, sList, error;
                if (!listArgument(cmd, QStringLiteral("--ulist"), QStringLiteral("--ulist-file"), uList, error)
                    || !listArgument(cmd, QStringLiteral("--slist"), QStringLiteral("--slist-file"), sList, error)) {
                    std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
                    return kExitUsage;
                }
                const StopOnTerminate terminate(ctrl);
                if (!printResult(ctrl.DownloadUpdates(uList, sList)))
                    return kExitFailure;
                if (terminate.received())
                    return kExitOk;  // as after a stop; the commands after it are not run
            } else if (cmd.name == QLatin1String("serve")) {
                ServeOptions so;
                so.dir = cmd.args.first();
                if (hasOption(cmd, QStringLiteral("--bind")))
                    so.bind = optionValue(cmd, QStringLiteral("--bind"));
                so.port = optionValue(cmd, QStringLiteral("--port")).toInt();
                so.rate = optionValue(cmd, QStringLiteral("--rate")).toLongLong();
                const int rc = RunServeCommand(so);
                if (rc != 0)
                    return rc;
            } else if (cmd.name == QLatin1String("list")) {
                const int rc = RunListCommand(cmd.args.at(0), cmd.args.at(1));
                if (rc != 0)
                    return rc;
            } else if (cmd.name == QLatin1String("demo")) {
                DemoOptions d;
                d.dir = optionValue(cmd, QStringLiteral("--dir"));
                const int rc = RunDemoCommand(d);
                if (rc != 0)
                    return rc;
            }
        }
    } catch (const veltoweb::VeltoWebError &e) {
        std::fprintf(stderr, "veltoweb: error %d: %s\n", e.number(), e.text().toLocal8Bit().constData());
        return kExitFailure;
    }
    return kExitOk;
}
