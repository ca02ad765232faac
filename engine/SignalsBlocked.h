// The engine's threads take no process signals (Ctrl-C and the like belong
// to the host's threads): each is started while this guard blocks every
// blockable signal on the starting thread, and so begins with them blocked.
#pragma once

#include <csignal>
#include <pthread.h>

namespace veltowebeng {

class SignalsBlocked {
public:
    // Blocks every blockable signal on the calling thread until the guard goes.
    SignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t previous_{};
};

}  // namespace veltowebeng
