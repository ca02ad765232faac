/*
 * Turns the program's command line into global options and an ordered list of commands, then runs
 * those commands against one VeltoWebCtrl. ParseHostArguments walks the words once. Global options
 * take the next word as their value. Each command word collects its leading non-option words (up
 * to positionalCount) and its own value-taking options (from commandOptions), and stores the
 * non-option words first in args. checkCommand then validates that command. The lookup helpers
 * positionalsGiven, optionValue and hasOption depend on that layout. RunHostCommands stops at the
 * first nonzero status or VeltoWebError, and reports the latter as exit status 2.
 */
#include "HostCommands.h"

#include <veltoweb/VeltoWebCtrl.h>

#include "Demo.h"
#include "ListCommand.h"
#include "Serve.h"
#include "SignCommands.h"
#include "StandardStreams.h"
#include "StopOnTerminate.h"

#include <QFile>
#include <cstdio>

namespace {

// Any word outside this set that is not a global option is refused as an unknown command. The same
// word may appear several times and then runs several times.
const QStringList kCommands = {QStringLiteral("status"), QStringLiteral("cli"), QStringLiteral("options"),
                               QStringLiteral("report"), QStringLiteral("download"), QStringLiteral("serve"),
                               QStringLiteral("demo"), QStringLiteral("list"), QStringLiteral("keygen"),
                               QStringLiteral("verify")};

// The options each command takes, all of them with a value.
QStringList commandOptions(const QString &cmd)
{
    // Each option listed here is stored with exactly one following word as its value. status, cli,
    // options, report and keygen have none, so a "--" word after them ends the command. The outer
    // loop then reads that word as a global option such as --stp, or refuses it.
    if (cmd == QLatin1String("download"))
        return {QStringLiteral("--ulist"), QStringLiteral("--ulist-file"), QStringLiteral("--slist"),
                QStringLiteral("--slist-file")};
    if (cmd == QLatin1String("serve"))
        return {QStringLiteral("--bind"), QStringLiteral("--port"), QStringLiteral("--rate")};
    if (cmd == QLatin1String("demo"))
        return {QStringLiteral("--dir")};
    if (cmd == QLatin1String("list"))
        return {QStringLiteral("--sign"), QStringLiteral("--serial"), QStringLiteral("--expires")};
    if (cmd == QLatin1String("verify"))
        return {QStringLiteral("--keys")};
    return {};
}

// How many words a command takes that are no option: serve's folder, list's
// description file and folder, keygen's key file, verify's list file.
int positionalCount(const QString &cmd)
{
    // Only an upper bound while parsing: a further bare word ends the command and is read as the
    // next command. The exact count required (list 2, keygen and verify 1, serve a first word) is
    // enforced by checkCommand.
    if (cmd == QLatin1String("list"))
        return 2;
    if (cmd == QLatin1String("serve") || cmd == QLatin1String("keygen") || cmd == QLatin1String("verify"))
        return 1;
    return 0;
}

// The words given that are no option (they come first in args).
qsizetype positionalsGiven(const HostCommand &cmd)
{
    // Stops at the first word beginning with "--", which after parsing is the first option, e.g.
    // ["d.txt","out","--sign","k"] gives 2. Option values come after that point, so they are never
    // counted.
    qsizetype n = 0;
    while (n < cmd.args.size() && !cmd.args[n].startsWith(QLatin1String("--")))
        ++n;
    return n;
}

// One result line on standard output; false (with the message on standard
// error) when it could not be written: the caller must not exit with 0.
bool printResult(const QString &text)
{
    // The text is converted with the local 8-bit encoding and a newline is appended, so each
    // result is exactly one line.
    QString error;
    if (WriteStandardOutput(text.toLocal8Bit() + '\n', error))
        return true;
    std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
    return false;
}

// Returns the word after the first match in args, or an empty QString when the option is absent or
// nothing follows it.
QString optionValue(const HostCommand &cmd, const QString &name)
{
    const qsizetype i = cmd.args.indexOf(name);
    return i >= 0 && i + 1 < cmd.args.size() ? cmd.args[i + 1] : QString();
}

// Matches any word of args, option values included, not only option positions.
bool hasOption(const HostCommand &cmd, const QString &name) { return cmd.args.contains(name); }

// A list given as text or as a file (read as UTF-8); false with a message when the file cannot be read.
bool listArgument(const HostCommand &cmd, const QString &textOpt, const QString &fileOpt, QString &out, QString &error)
{
    // The text option wins when present. checkCommand has already required exactly one of the
    // pair, so otherwise the file option was given. fromUtf8 replaces invalid sequences rather
    // than refusing them.
    if (hasOption(cmd, textOpt)) {
        out = optionValue(cmd, textOpt);
        return true;
    }
    // The message names the option, the file and Qt's error text, e.g. "--ulist-file: cannot read
    // lista.txt: ...".
    QFile f(optionValue(cmd, fileOpt));
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot read %2: %3").arg(fileOpt, f.fileName(), f.errorString());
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
        // u == uf is true both when neither option of a pair is given and when both are, so one
        // test refuses both cases.
        if (u == uf || l == lf) {
            error = QStringLiteral("download needs exactly one of --ulist/--ulist-file and one of --slist/--slist-file");
            return false;
        }
    } else if (cmd.name == QLatin1String("list")) {
        // Exactly two: a missing folder and a third bare word both end here. The third word can
        // only come from a later position, since parsing takes at most two.
        if (positionalsGiven(cmd) != 2) {
            error = QStringLiteral("list needs a description file and a folder");
            return false;
        }
        const bool sign = hasOption(cmd, QStringLiteral("--sign")), serial = hasOption(cmd, QStringLiteral("--serial")),
                   expires = hasOption(cmd, QStringLiteral("--expires"));
        // All three options or none: --sign alone, or --serial or --expires without --sign, is
        // refused.
        if ((sign || serial || expires) && !(sign && serial && expires)) {
            error = QStringLiteral("list --sign needs --serial and --expires, and they need --sign");
            return false;
        }
        if (sign) {
            // Both checkers return an empty string on success. The second runs only when the first
            // passed, so the first message found is the one reported.
            error = CheckSerialWord(optionValue(cmd, QStringLiteral("--serial")));
            if (error.isEmpty())
                error = CheckDaysWord(optionValue(cmd, QStringLiteral("--expires")));
            if (!error.isEmpty())
                return false;
        }
    } else if (cmd.name == QLatin1String("keygen") || cmd.name == QLatin1String("verify")) {
        if (positionalsGiven(cmd) != 1) {
            error = cmd.name == QLatin1String("keygen") ? QStringLiteral("keygen needs a key file")
                                                        : QStringLiteral("verify needs a list file");
            return false;
        }
    } else if (cmd.name == QLatin1String("serve")) {
        // positionalCount caps serve at one leading word, so args.first() is the folder whenever
        // it does not begin with "--". The value of --bind is not checked here.
        if (cmd.args.isEmpty() || cmd.args.first().startsWith(QLatin1String("--"))) {
            error = QStringLiteral("serve needs a folder");
            return false;
        }
        // Port and rate must parse as whole numbers of at least 0, and the port at most 65535. 0
        // is accepted: an absent or zero port is later passed as 0, for which the server binds any
        // free port.
        for (const QString &opt : {QStringLiteral("--port"), QStringLiteral("--rate")}) {
            if (!hasOption(cmd, opt))
                continue;
            bool ok = false;
            const qlonglong v = optionValue(cmd, opt).toLongLong(&ok);
            if (!ok || v < 0 || (opt == QLatin1String("--port") && v > 65535)) {
                // Repeats the offending value as it was typed, e.g. "--port takes a whole number,
                // not '80x'".
                error = QStringLiteral("%1 takes a whole number, not '%2'").arg(opt, optionValue(cmd, opt));
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Names the same ten command words that kCommands accepts.
QString ShortUsage()
{
    return QStringLiteral("usage: veltoweb [--stp DIR] [--dwp DIR] [--ext TEXT] [--ui gui|tty] COMMAND...\n"
                          "       (COMMAND: status, cli, options, report, download, serve, demo, list, keygen, verify)\n"
                          "       veltoweb --help\n");
}

// The exit statuses described here correspond to kExitOk, kExitFailure and kExitUsage. The status
// 1 for serve comes from RunServeCommand.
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
        "  list [--sign KEYFILE --serial N --expires DAYS] DESCRIPTION FOLDER\n"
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
        "            --sign appends a signature trailer made with the private key in KEYFILE:\n"
        "            serial N (a whole number that grows with every list) and an expiry DAYS\n"
        "            days from now (1 to 36500)\n"
        "  keygen KEYFILE\n"
        "            write a new Ed25519 private key to KEYFILE (created with mode 0600; an\n"
        "            existing file is never overwritten) and print its public key, the value\n"
        "            for Parametri/ListKeys\n"
        "  verify [--keys KEY1,KEY2] LISTFILE\n"
        "            check the signature of the update list in LISTFILE with the public keys\n"
        "            given (default: Parametri/ListKeys): exit 0 and print its key, serial and\n"
        "            expiry, or exit 2 saying why (no signature, unknown key, bad signature,\n"
        "            expired)\n"
        "\n"
        "The update list (--ulist): three characters not read (UPD), then entries ended by @:\n"
        "  name#folder#good-speed#info#FILE#FILE#...@   where each FILE item is\n"
        "  file-name size checksum kind tag description   (checksum: 8-bit sum, -1 for none;\n"
        "  kind: one character, P program, T table; tag: at most six characters), e.g.\n"
        "    UPDAGG01#agg01#5000#versione 4.2#PROGRAMMA.EXE 700000 17 P PRG001 Programma#@\n"
        "  A file's URL is a site's URL, /, the update's folder, /, the file's name.\n"
        "The site list (--slist): everything before #@& is skipped, then items ended by &:\n"
        "  name=URL adds a site (tried in order, after PredefSite of the settings);\n"
        "  param=delay,min,percent tunes the low-speed rule (defaults 60,500,65): after delay\n"
        "  seconds on a file slower than the update's good speed, when it is slower than min\n"
        "  bytes per second or less than percent per cent of the file's size has arrived,\n"
        "  the next site is tried, e.g.\n"
        "    SITI#@&principale=http://updates.example.com/agg&param=30,1000,50&\n"
        "  A site list without a usable http:// or https:// site is refused (error 5).\n"
        "\n"
        "Standard output carries each command's result, one line each, and nothing else;\n"
        "prompts and progress of the terminal front end go to standard error.\n"
        "In the terminal front end Ctrl-C during a download is the \"Stop !\" button; an empty\n"
        "answer takes the default button, Ctrl-D gives up that one question, the end of piped\n"
        "input gives up every later one.\n"
        "SIGTERM during a download stops it as the \"Stop !\" button answered \"Si\" would: partial\n"
        "copies are kept, the report and the result are written, and the later commands are not run.\n"
        "\n"
        "Exit status: 0 when every member returned, 2 when a member failed (standard error:\n"
        "\"veltoweb: error N: text\"; 70: the download folder is in use by another session),\n"
        "a result could not be written to standard output, a list file could not be read,\n"
        "list or keygen met a fault or verify refused the list; 1 when serve or demo cannot\n"
        "start, 64 for a usage error.\n"
        "\n"
        "Environment:\n"
        "  XDG_CONFIG_HOME    settings file $XDG_CONFIG_HOME/Velto.ini (default ~/.config/Velto.ini);\n"
        "                     Parametri/RequireDigest=true refuses update lists without sha256= digests;\n"
        "                     Parametri/Resume=false fetches every file whole (no continuing);\n"
        "                     Parametri/MaxRate=N caps the session's receive rate at N bytes/s;\n"
        "                     Parametri/Parallel=N keeps N small files in flight (default 8, 1 one at a time);\n"
        "                     Parametri/ListKeys=KEY1,KEY2 the public keys that may sign update lists;\n"
        "                     Parametri/RequireSignature=true refuses update lists without a valid signature\n"
        "  XDG_STATE_HOME     the highest serial of the signed lists accepted under each key:\n"
        "                     $XDG_STATE_HOME/veltoweb/list-serials (default ~/.local/state)\n"
        "  XDG_CACHE_HOME     demo folder $XDG_CACHE_HOME/veltoweb-demo (default ~/.cache); records\n"
        "                     of partial copies where the file system has no extended attributes\n"
        "  VELTOWEB_CODEPAGE  8-bit code page of the files (default WINDOWS-1252)\n"
        "  PAGER              viewer of the report in a terminal (default less)\n"
        "  VISUAL, EDITOR     editor of status.inf from the status file viewer\n"
        "  http_proxy, https_proxy, ALL_PROXY, no_proxy   proxies of the downloads\n"
        "  CURL_CA_BUNDLE or SSL_CERT_FILE, SSL_CERT_DIR   certificate authorities trusted instead of\n"
        "                     the system's (certificates are always verified)\n"
        "  QT_LOGGING_RULES   diagnostics on standard error, off by default: what a step skipped and\n"
        "                     why; 'veltoweb.*=true' for all, or e.g. 'veltoweb.files=true'\n"
        "\n"
        "Files: status.inf in the status folder; part.log, rep.log, velto.ok, ELENCO.VRT and\n"
        "LISTA in the download folder.\n");
}

// argv[0] is skipped and every word is decoded with the local 8-bit encoding. The index i is
// shared with needValue, which moves it past the value it consumes.
bool ParseHostArguments(int argc, char **argv, HostOptions &opts, QString &error)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    int i = 0;
    // Takes the next word whatever it is, so "--stp --dwp" sets stp to "--dwp". Only a missing
    // word is an error.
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
        // Parsing goes on after --help, so a later bad word still returns an error.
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
            // A repeated --ui, like a repeated --stp, --dwp or --ext, keeps the last value given.
            if (v == QLatin1String("gui")) opts.ui = HostOptions::Ui::Gui;
            else if (v == QLatin1String("tty")) opts.ui = HostOptions::Ui::Tty;
            else {
                error = QStringLiteral("--ui takes gui or tty, not '%1'").arg(v);
                return false;
            }
        } else if (kCommands.contains(w)) {
            // One HostCommand per occurrence, pushed in command-line order, which is the order
            // RunHostCommands runs them in.
            HostCommand cmd{w, {}};
            const QStringList own = commandOptions(w);
            // The words that are no option and the command's own options, in
            // any order; args keeps the first ones first.
            const int leading = positionalCount(w);
            QStringList options;
            // Example: "list --sign k.pem desc.txt out --serial 3 --expires 30 status" collects
            // options [--sign k.pem --serial 3 --expires 30] and leading words [desc.txt out]. The
            // loop stops before "status", and args becomes [desc.txt out --sign k.pem --serial 3
            // --expires 30].
            while (i + 1 < words.size()) {
                if (own.contains(words[i + 1])) {
                    const QString opt = words[++i];
                    if (i + 1 >= words.size()) {
                        error = QStringLiteral("option %1 needs a value").arg(opt);
                        return false;
                    }
                    options << opt << words[++i];
                } else if (cmd.args.size() < leading && !words[i + 1].startsWith(QLatin1String("--"))) {
                    cmd.args << words[++i];
                } else {
                    break;
                }
            }
            // Options go after the leading words. This is the layout that positionalsGiven,
            // args.first() and args.at(0) rely on.
            cmd.args += options;
            // The first invalid command makes the whole parse fail, so no command runs at all.
            if (!checkCommand(cmd, error))
                return false;
            opts.commands.push_back(cmd);
        } else {
            error = w.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option '%1'").arg(w)
                                                   : QStringLiteral("unknown command '%1'").arg(w);
            return false;
        }
    }
    // --help alone needs no command; without --help at least one command is required.
    if (!opts.help && opts.commands.empty()) {
        error = QStringLiteral("no command given");
        return false;
    }
    return true;
}

int RunHostCommands(const HostOptions &opts)
{
    // Every command of the list runs against this one control, with the properties set just below.
    VeltoWebCtrl ctrl;
    // Only the options that were given are set; for the rest the control keeps its own values.
    if (opts.haveStp) ctrl.setStp(opts.stp);
    if (opts.haveDwp) ctrl.setDwp(opts.dwp);
    if (opts.haveExt) ctrl.setExt(opts.ext);
    // A VeltoWebError from any member ends the run. Results already printed stay, and the commands
    // after it are not run.
    try {
        for (const HostCommand &cmd : opts.commands) {
            if (cmd.name == QLatin1String("status")) {
                // A result that cannot be written gives exit status 2 even though the member
                // itself succeeded.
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
                // The || skips the site list when the update list fails, so error holds the first
                // failure.
                if (!listArgument(cmd, QStringLiteral("--ulist"), QStringLiteral("--ulist-file"), uList, error)
                    || !listArgument(cmd, QStringLiteral("--slist"), QStringLiteral("--slist-file"), sList, error)) {
                    // The command line was right; the file is not there to be read.
                    std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
                    return kExitFailure;
                }
                // Lives only for this block, so it covers DownloadUpdates and the printing of its
                // result. It is queried right after that printing.
                const StopOnTerminate terminate(ctrl);
                if (!printResult(ctrl.DownloadUpdates(uList, sList)))
                    return kExitFailure;
                // The result is printed first; the run then ends with 0 and skips the later
                // commands.
                if (terminate.received())
                    return kExitOk;  // as after a stop; the commands after it are not run
            } else if (cmd.name == QLatin1String("serve")) {
                ServeOptions so;
                // Guaranteed by checkCommand, which refused a serve whose first word was missing
                // or an option.
                so.dir = cmd.args.first();
                if (hasOption(cmd, QStringLiteral("--bind")))
                    so.bind = optionValue(cmd, QStringLiteral("--bind"));
                // Absent options give empty strings, which convert to 0: port 0 and rate 0. Both
                // values were checked during parsing, so the port fits in an int.
                so.port = optionValue(cmd, QStringLiteral("--port")).toInt();
                so.rate = optionValue(cmd, QStringLiteral("--rate")).toLongLong();
                // RunServeCommand waits for SIGINT or SIGTERM before it returns, so commands after
                // serve run only once it has stopped.
                const int rc = RunServeCommand(so);
                if (rc != 0)
                    return rc;
            } else if (cmd.name == QLatin1String("list")) {
                // Filled only with --sign. Parsing has already required --serial and --expires
                // with it and checked their words.
                ListSigningOptions sign;
                const bool signing = hasOption(cmd, QStringLiteral("--sign"));
                if (signing) {
                    sign.keyFile = optionValue(cmd, QStringLiteral("--sign"));
                    sign.serial = optionValue(cmd, QStringLiteral("--serial")).toULongLong();
                    sign.days = optionValue(cmd, QStringLiteral("--expires")).toInt();
                }
                // args.at(0) and args.at(1) are the description file and the folder:
                // positionalsGiven was exactly 2.
                const int rc = RunListCommand(cmd.args.at(0), cmd.args.at(1), signing ? &sign : nullptr);
                if (rc != 0)
                    return rc;
            } else if (cmd.name == QLatin1String("keygen")) {
                const int rc = RunKeygenCommand(cmd.args.at(0));
                if (rc != 0)
                    return rc;
            } else if (cmd.name == QLatin1String("verify")) {
                // Both the value and whether --keys was given are passed, so an absent --keys can
                // be told apart from one with an empty value.
                const int rc = RunVerifyCommand(cmd.args.at(0), optionValue(cmd, QStringLiteral("--keys")),
                                                hasOption(cmd, QStringLiteral("--keys")));
                if (rc != 0)
                    return rc;
            } else if (cmd.name == QLatin1String("demo")) {
                DemoOptions d;
                // Empty when --dir is absent; RunDemoCommand receives it as it is.
                d.dir = optionValue(cmd, QStringLiteral("--dir"));
                const int rc = RunDemoCommand(d);
                if (rc != 0)
                    return rc;
            }
        }
    } catch (const veltoweb::VeltoWebError &e) {
        // Prints "veltoweb: error N: text" with the member's own number and text.
        std::fprintf(stderr, "veltoweb: error %d: %s\n", e.number(), e.text().toLocal8Bit().constData());
        return kExitFailure;
    }
    return kExitOk;
}
