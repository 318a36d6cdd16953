#include "cli/stop_signals.h"

#include "cli/cli_exit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

int pipeFds[2] = {-1, -1};
volatile std::sig_atomic_t received = 0;
std::function<void(const char *)> stopHandler;

const char *nameOf(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return nullptr;
    }
}

// Only async-signal-safe work here: note it, one byte to the pipe.
extern "C" void onSignal(int signal)
{
    if (received == 0)
        received = signal;
    const char byte = char(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

void installStopSignals()
{
    if (pipeFds[0] >= 0)
        return;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char bytes[16];
        while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
        }
        const char *name = pendingStopSignal();
        if (!name)
            return;
        notifier->setEnabled(false);
        if (stopHandler)
            stopHandler(name);
        std::fflush(stdout);
        std::fflush(stderr);
        // The record is written and the store closed by the handler; the
        // operation in progress is not continued.
        ::_exit(kExitNotDone);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read of the terminal returns at once.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void setStopHandler(std::function<void(const char *signalName)> handler)
{
    stopHandler = std::move(handler);
}

const char *pendingStopSignal()
{
    return nameOf(received);
}

} // namespace cli
