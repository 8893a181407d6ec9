#include "output/signals.hpp"

#include "output/temporary_files.hpp"

#include <csignal>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace wpgtool {

namespace {

// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP also end the process,
// but they mean the process itself is broken: they keep their default action
// (and a core), as nothing can be trusted to clean up after them.
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// Those the caller did not ignore: a signal ignored at exec (as nohup does
// for SIGHUP) stays ignored. Blocked, it would be kept pending instead, and
// taken.
sigset_t terminatingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kTerminatingSignals) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&signals, signal);
    }
    return signals;
}

} // namespace

void handleTerminatingSignals() {
    const sigset_t signals = terminatingSignals();
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw std::runtime_error("cannot block the terminating signals");
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    std::thread([signals] {
        int signal = 0;
        while (::sigwait(&signals, &signal) != 0) {
        }
        removeTemporaryFilesAndExit(128 + signal);
    }).detach();
}

} // namespace wpgtool
