#include "StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool stdoutWasClosed = false;

// SIGPIPE caught and ignored: the write that met a closed pipe fails with
// EPIPE. A handler (not SIG_IGN) so programs started later (pager, editor)
// get the default disposition back at exec.
void onBrokenPipe(int) {}

}  // namespace

void PrepareStandardStreams()
{
    struct sigaction sa {};
    sa.sa_handler = onBrokenPipe;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &sa, nullptr);

    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            stdoutWasClosed = true;
        // The lowest free number: this one, as the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool WriteStandardOutput(const QByteArray &bytes, QString &error)
{
    int err = 0;
    errno = 0;
    if (stdoutWasClosed)
        err = EBADF;
    else if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
                 static_cast<size_t>(bytes.size()) ||
             std::fflush(stdout) != 0 || std::ferror(stdout))
        err = errno != 0 ? errno : EIO;
    if (err == 0)
        return true;
    error = QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(err)));
    return false;
}
