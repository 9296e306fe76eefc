/*
 * Carries a signal from its handler into the event loop through a socket pair: onSignal() writes
 * the signal number as one byte, and drain() reads it and emits quitRequested().
 */
#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// [0] is read on the main thread, [1] written by the handler; -1 while not installed.
int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // write() may change errno under the code that was interrupted, so it is put back.
    const int saved = errno;
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // A second instance, or a failed socketpair(), leaves notifier_ null, and the destructor then
    // touches nothing.
    if (pipeEnds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        return;
    }
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK); // a flood of signals must never block the handler
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (!notifier_) {
        return;
    }
    // The handlers go first, so that none can write to a closed descriptor.
    for (const int number : kSignals) {
        std::signal(number, SIG_DFL);
    }
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::drain() {
    unsigned char byte = 0;
    // Takes one byte per activation; the notifier fires again while more are waiting.
    if (::read(pipeEnds[0], &byte, 1) == 1) {
        Q_EMIT quitRequested(byte);
    }
}
