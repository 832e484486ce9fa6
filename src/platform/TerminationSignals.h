#pragma once
// The signals that ask a program to end (SIGTERM, SIGHUP, SIGINT where a tool wants
// it), turned into a Qt signal on the event loop of the thread that made the object,
// so that cleaning up runs as ordinary code, never inside a signal handler.
//
// The handler only writes the signal's number into a socket pair; a QSocketNotifier
// reads it and emits received(). A second signal, after the first has arrived, ends
// the process at once by the signal's default action.
//
// One object at a time per process; the previous handlers come back when it goes.
#include <QObject>

#include <csignal>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::initializer_list<int> which = {SIGTERM, SIGHUP}, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the handlers could not be installed: the signals keep their action.
    bool active() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct Saved {
        int signalNumber;
        struct sigaction action;
    };
    std::vector<Saved> saved_;
};
