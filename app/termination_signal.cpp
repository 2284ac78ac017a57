// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/termination_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace {

// Written from the signal handler and read on the GUI thread; both ends stay -1, and no handler is
// installed, if the pipe cannot be made.
int signalPipe[2] = {-1, -1};

// Writes one byte and nothing else, since write is async-signal-safe while Qt calls are not.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void HandleTerminationSignals(std::function<void()> onTermination) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onTermination] {
        char drained[16];
        // Drains every byte, so several signals before the notifier fires give one call.
        while (::read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        onTermination();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}
