// veltoweb: a host for the control, driven from a shell or a desktop.
#include "HostCommands.h"
#include "StandardStreams.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>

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

    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                             || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
    const bool gui = opts.ui == HostOptions::Ui::Gui || (opts.ui == HostOptions::Ui::Auto && haveDisplay);
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    VeltoWebCtrl::setFrontEnd(gui ? FrontEnd::Gui : FrontEnd::Tty);
    return RunHostCommands(opts);
}
