#include "StopOnTerminate.h"

#include <veltoweb/VeltoWebCtrl.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousAction;

void onTerminate(int)
{
    const int saved = errno;
    const char one = 1;
    (void)!::write(pipeFds[1], &one, 1);  // a full pipe already says it
    errno = saved;
}

}  // namespace

StopOnTerminate::StopOnTerminate(VeltoWebCtrl &ctrl) : ctrl_(ctrl)
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;  // SIGTERM keeps its default: the process ends
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { take(); });
    again_ = new QTimer;
    again_->setInterval(200);
    QObject::connect(again_, &QTimer::timeout, [this] {
        ctrl_.CancelUpdate();
        // The stop's closing notice (its one button) is answered, so the session ends by itself.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            box && box->buttons().size() == 1)
            box->buttons().first()->click();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // a prompt's read goes on; the run sees the stop at its next wake-up
    sigaction(SIGTERM, &sa, &previousAction);
}

StopOnTerminate::~StopOnTerminate()
{
    if (pipeFds[0] < 0)
        return;
    sigaction(SIGTERM, &previousAction, nullptr);
    delete again_;
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

bool StopOnTerminate::received() const
{
    if (received_ || pipeFds[0] < 0)
        return received_;
    char byte = 0;
    return ::read(pipeFds[0], &byte, 1) == 1;
}

void StopOnTerminate::take()
{
    char buf[64];
    while (::read(pipeFds[0], buf, sizeof buf) > 0) {
    }
    received_ = true;
    // Standard input now reads as ended: the terminal's later prompts (the
    // stop's notice) take their give-up answers instead of waiting for a user.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    ctrl_.CancelUpdate();
    again_->start();
}
