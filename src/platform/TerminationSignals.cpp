/*
 * Carries termination signals from a handler into Qt code through a socket pair and a notifier.
 * The handler has no object to work with, so it uses the file-wide writeEnd and arrived. The
 * constructor sets both before it installs handlers; the destructor puts the old handlers back
 * before it clears writeEnd and closes the sockets.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler's one place to write to; only the object that holds it sets it.
std::atomic<int> writeEnd{-1};
std::atomic<bool> arrived{false};

void onSignal(int number)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    // The signal is blocked while its handler runs, so the raised one takes effect when the
    // handler returns.
    if (arrived.exchange(true)) {
        // Asked again: the clean-up is not wanted any more.
        ::signal(number, SIG_DFL);
        ::raise(number);
    }
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::initializer_list<int> which, QObject* parent) : QObject(parent)
{
    // An object made while another is active, or without sockets, stays inactive.
    if (writeEnd.load() >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0)
        return;
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    arrived = false;
    writeEnd = fds_[1];
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    for (int number : which) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        Saved old{number, {}};
        if (::sigaction(number, &action, &old.action) == 0)
            saved_.push_back(old);
    }
}

TerminationSignals::~TerminationSignals()
{
    for (const Saved& s : saved_)
        ::sigaction(s.signalNumber, &s.action, nullptr);
    if (notifier_) {
        writeEnd = -1;
        delete notifier_;
    }
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    // The socket is non-blocking, so an empty one ends the loop instead of stalling the event
    // loop.
    while (::read(fds_[0], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}
