// The host program's command line and its commands.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;   // a member failed towards the host
constexpr int kExitUsage = 64;

struct HostCommand {
    QString name;        // status, cli, options, report, download, serve, demo
    QStringList args;    // the command's own options, as given
};

struct HostOptions {
    enum class Ui { Auto, Gui, Tty };
    bool help = false;
    bool haveStp = false, haveDwp = false, haveExt = false;
    QString stp, dwp, ext;
    Ui ui = Ui::Auto;
    std::vector<HostCommand> commands;
};

// Parses the whole command line; false with a message on a usage error.
bool ParseHostArguments(int argc, char **argv, HostOptions &opts, QString &error);
// Runs the commands in order; returns the exit status.
int RunHostCommands(const HostOptions &opts);
// The full --help text and the short usage line.
QString HelpText();
QString ShortUsage();
