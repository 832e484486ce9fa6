#include "console/ConsoleCommandQueue.h"

#include <chrono>
#include <QPushButton>

#include "console/InputGate.h"
#include "console/frmCtl.h"

ConsoleCommandQueue::ConsoleCommandQueue(frmCtl& console, std::function<qint64()> clock, QObject* parent)
    : QObject(parent), console_(console), actions_(console), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] {
            // CLOCK_MONOTONIC: the same time base for every process on the machine.
            using namespace std::chrono;
            return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    connect(&console.gate(), &InputGate::closedChanged, this, [this](bool closed) {
        // After the handler that opened the gate has finished its step (the stop it shows).
        if (!closed)
            settleLater();
    });
    // The driver's "■" clears what remote callers left waiting.
    connect(console.cmdTapeStop, &QPushButton::clicked, this, [this] {
        if (!performing_)
            cancel();
    });
}

QString ConsoleCommandQueue::cancelledReason()
{
    return QStringLiteral("cancelled");
}

QString ConsoleCommandQueue::busyReason()
{
    return QStringLiteral("busy: %1 commands are waiting already (待っている操作が多すぎます)").arg(kLimit);
}

int ConsoleCommandQueue::pending() const
{
    return int(waiting_.size()) + (running_ ? 1 : 0);
}

ConsoleState ConsoleCommandQueue::state() const
{
    ConsoleState s = ConsoleState::of(console_);
    s.pending = pending();
    s.timeMs = clock_();
    return s;
}

bool ConsoleCommandQueue::consoleFree() const
{
    const InputGate& gate = console_.gate();
    return !gate.isClosed() && gate.queuedCount() == 0;
}

ConsoleCommandQueue::Submitted ConsoleCommandQueue::submit(const ConsoleCommand& command)
{
    Submitted s;
    if (pending() >= kLimit) {
        s.busy = true;
        s.reason = busyReason();
        return s;
    }
    if (command.kind == ConsoleCommand::Kind::Position) {
        // A fix is no press of a button: taken now, never held behind the line (a step
        // it makes goes through the console's gate as a click does).
        const ActionResult r = actions_.perform(command);
        if (r.refused()) {
            s.reason = r.reason;
            return s;
        }
        s.accepted = true;
        s.id = ++lastId_;
        QMetaObject::invokeMethod(this, [this, id = s.id] { Q_EMIT commandDone(id, true, {}); }, Qt::QueuedConnection);
        return s;
    }
    const bool nothingAhead = pending() == 0;
    // The console's own lamp test takes no input, as it takes no click.
    if (nothingAhead && console_.gate().isRefusing()) {
        s.reason = ConsoleActions::lampTestReason();
        return s;
    }
    if (nothingAhead && consoleFree()) {
        // Run now, so that what the console refuses at once is the answer itself.
        performing_ = true;
        const ActionResult r = actions_.perform(command);
        performing_ = false;
        if (r.refused()) {
            s.reason = r.reason;
            return s;
        }
        s.accepted = true;
        s.id = ++lastId_;
        running_ = s.id;
        Q_EMIT pendingChanged(pending());
        settleLater();
        return s;
    }
    s.accepted = true;
    s.id = ++lastId_;
    s.place = pending();
    waiting_.push_back({s.id, command});
    Q_EMIT pendingChanged(pending());
    settleLater();
    return s;
}

int ConsoleCommandQueue::cancel()
{
    std::deque<Waiting> dropped;
    dropped.swap(waiting_);
    if (dropped.empty())
        return 0;
    Q_EMIT pendingChanged(pending());
    for (const Waiting& w : dropped)
        Q_EMIT commandDone(w.id, false, cancelledReason());
    return int(dropped.size());
}

void ConsoleCommandQueue::settleLater()
{
    if (settlePosted_)
        return;
    settlePosted_ = true;
    QMetaObject::invokeMethod(this, &ConsoleCommandQueue::settle, Qt::QueuedConnection);
}

void ConsoleCommandQueue::settle()
{
    settlePosted_ = false;
    // A closed gate opens again later and brings us back; input it holds replays first.
    if (!consoleFree()) {
        if (!console_.gate().isClosed())
            settleLater();
        return;
    }
    if (running_) {
        const quint32 id = *running_;
        running_.reset();
        finish(id, true, {});
    }
    runNext();
}

void ConsoleCommandQueue::runNext()
{
    while (!running_ && !waiting_.empty() && consoleFree()) {
        const Waiting w = waiting_.front();
        waiting_.pop_front();
        performing_ = true;
        const ActionResult r = actions_.perform(w.command);
        performing_ = false;
        if (r.refused()) {
            finish(w.id, false, r.reason);
            continue;
        }
        // Done once the console is free again: at once, or when its sequence ends.
        running_ = w.id;
        settleLater();
    }
}

void ConsoleCommandQueue::finish(quint32 id, bool ok, const QString& reason)
{
    Q_EMIT pendingChanged(pending());
    Q_EMIT commandDone(id, ok, reason);
}
