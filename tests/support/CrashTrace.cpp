// Linked into every test program: a crash prints the stack of the failing
// thread on standard error before the process dies, so a crash seen only on
// another machine (CI) still tells where it happened.
#include <csignal>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

namespace {

void printTrace(int sig)
{
    static const char head[] = "\n*** test program crashed; stack of the crashing thread:\n";
    (void)!::write(STDERR_FILENO, head, sizeof head - 1);
    void *frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    std::signal(sig, SIG_DFL);  // die of the same signal, as CTest expects
    std::raise(sig);
}

#ifndef __SANITIZE_ADDRESS__  // the sanitizer prints a better report of its own
const bool installed = [] {
    void *warm[1];
    ::backtrace(warm, 1);  // loads libgcc now, not inside the handler
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(sig, printTrace);
    return true;
}();
#endif

}  // namespace
