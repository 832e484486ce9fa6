/*
 * Merges the change signals of the console, its gate and the command queue into one comparison of
 * states. Each trigger posts at most one check(), which reads the queue's state and reports it
 * only if more than the time differs from last_. The queue is held by reference and must outlive
 * the pending checks.
 */
#include "console/ConsoleStateWatch.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "console/ConsoleCommandQueue.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"

ConsoleStateWatch::ConsoleStateWatch(frmCtl& console, ConsoleCommandQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue), last_(queue.state())
{
    connect(&console, &frmCtl::stopShown, this, &ConsoleStateWatch::checkLater);
    connect(&console.gate(), &InputGate::closedChanged, this, &ConsoleStateWatch::checkLater);
    connect(&queue, &ConsoleCommandQueue::pendingChanged, this, &ConsoleStateWatch::checkLater);
    for (QRadioButton* b : console.Option4)
        connect(b, &QRadioButton::toggled, this, &ConsoleStateWatch::checkLater);
    connect(console.Check1, &QPushButton::toggled, this, &ConsoleStateWatch::checkLater);
    connect(console.Check2, &QCheckBox::toggled, this, &ConsoleStateWatch::checkLater);
}

void ConsoleStateWatch::checkLater()
{
    if (posted_)
        return;
    posted_ = true;
    QMetaObject::invokeMethod(this, &ConsoleStateWatch::check, Qt::QueuedConnection);
}

void ConsoleStateWatch::check()
{
    // Cleared before the state is read, so a trigger raised by a `changed` handler posts a fresh
    // check.
    posted_ = false;
    ConsoleState now = queue_.state();
    if (now.sameAs(last_))
        return;
    // Stored before the signal, so a handler that calls last() or check() already finds the new
    // state.
    last_ = now;
    Q_EMIT changed(last_);
}
