#include "HostCommands.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <cstdio>

namespace {

// Commands and the number of their own option words they may take.
bool isCommand(const QString &word)
{
    static const QStringList names = {QStringLiteral("status"), QStringLiteral("cli"), QStringLiteral("options"),
                                      QStringLiteral("report")};
    return names.contains(word);
}

void printResult(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

QString ShortUsage()
{
    return QStringLiteral("usage: veltoweb [--stp DIR] [--dwp DIR] [--ext TEXT] [--ui gui|tty] COMMAND...\n"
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
        "  --help         this text\n"
        "\n"
        "Commands (several may follow one another; they run in order in one process):\n"
        "  status    print the result of GetStatusInf\n"
        "  cli       print the result of GetCli\n"
        "  options   run GetSetOptions (the configuration dialog)\n"
        "  report    run ShowReport (rep.log of the download folder)\n"
        "\n"
        "Standard output carries each command's result, one line each, and nothing else;\n"
        "prompts and progress of the terminal front end go to standard error.\n"
        "\n"
        "Exit status: 0 when every member returned, 2 when a member failed (standard error:\n"
        "\"veltoweb: error N: text\"), 64 for a usage error.\n"
        "\n"
        "Environment: XDG_CONFIG_HOME (settings file $XDG_CONFIG_HOME/Velto.ini, default\n"
        "~/.config/Velto.ini), VELTOWEB_CODEPAGE (8-bit code page of the files, default\n"
        "WINDOWS-1252), PAGER (viewer of the report in a terminal).\n");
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
        } else if (isCommand(w)) {
            opts.commands.push_back({w, {}});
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
            if (cmd.name == QLatin1String("status"))
                printResult(ctrl.GetStatusInf());
            else if (cmd.name == QLatin1String("cli"))
                printResult(ctrl.GetCli());
            else if (cmd.name == QLatin1String("options"))
                ctrl.GetSetOptions();
            else if (cmd.name == QLatin1String("report"))
                ctrl.ShowReport();
        }
    } catch (const veltoweb::VeltoWebError &e) {
        std::fprintf(stderr, "veltoweb: error %d: %s\n", e.number(), e.text().toLocal8Bit().constData());
        return kExitFailure;
    }
    return kExitOk;
}
