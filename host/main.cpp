// veltoweb: a host for the control, driven from a shell or a desktop.
#include "DisplayProbe.h"
#include "HostCommands.h"
#include "StandardStreams.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using veltoweb::FrontEnd;

int main(int argc, char **argv)
{
    PrepareStandardStreams();
    HostOptions opts;
    QString usageError;
    if (!ParseHostArguments(argc, argv, opts, usageError)) {
        std::fprintf(stderr, "veltoweb: %s\n%s", usageError.toLocal8Bit().constData(),
                     ShortUsage().toLocal8Bit().constData());
        return kExitUsage;
    }
    if (opts.help) {
        QString error;
        if (WriteStandardOutput(HelpText().toLocal8Bit(), error))
            return kExitOk;
        std::fprintf(stderr, "veltoweb: %s\n", error.toLocal8Bit().constData());
        return kExitFailure;
    }

    // The display is probed before Qt is asked for windows: Qt's platform
    // plugin ends the process when the display does not answer.
    bool gui = false;
    QByteArray platform;
    if (opts.ui != HostOptions::Ui::Tty) {
        const DisplayCheck display = ProbeDisplay();
        if (display.usable) {
            gui = true;
            platform = display.platform;
        } else if (opts.ui == HostOptions::Ui::Gui) {
            std::fprintf(stderr, "veltoweb: --ui gui needs a display: %s\n", display.reason.toLocal8Bit().constData());
            return kExitFailure;
        } else if (display.named) {
            std::fprintf(stderr, "veltoweb: no windows (%s); the prompts use the terminal\n",
                         display.reason.toLocal8Bit().constData());
        }
    }
    // The platform found to answer is the one Qt uses (an argument, so the
    // programs started later see the environment unchanged).
    std::vector<char *> args(argv, argv + argc);
    char platformOption[] = "-platform";
    if (gui && !platform.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        args.push_back(platformOption);
        args.push_back(platform.data());
    }
    args.push_back(nullptr);
    int qtArgc = static_cast<int>(args.size()) - 1;
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QApplication>(qtArgc, args.data());
    else
        app = std::make_unique<QCoreApplication>(qtArgc, args.data());
    VeltoWebCtrl::setFrontEnd(gui ? FrontEnd::Gui : FrontEnd::Tty);
    return RunHostCommands(opts);
}
