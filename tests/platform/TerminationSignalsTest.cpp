/*
 * Raises real signals in the test process and checks that TerminationSignals reports them through
 * the event loop, allows one active listener per signal, and lets a second signal kill the
 * process.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// Connects before raising so the report is not missed, then runs a local loop until the first
// report quits it. An empty result means the timeout ended the wait.
std::vector<int> deliver(TerminationSignals& ending, int signalNumber)
{
    std::vector<int> got;
    QEventLoop loop;
    QObject::connect(&ending, &TerminationSignals::received, &loop, [&](int s) {
        got.push_back(s);
        loop.quit();
    });
    ::raise(signalNumber);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);   // only if the signal never comes
    loop.exec();
    return got;
}

TEST(TerminationSignals, ArriveOnTheEventLoop)
{
    for (const int s : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(s);
        TerminationSignals ending;
        ASSERT_TRUE(ending.active());
        EXPECT_EQ(deliver(ending, s), std::vector<int>{s});
    }
}

TEST(TerminationSignals, OnlyOneListenerAndTheOldHandlerComesBack)
{
    {
        TerminationSignals first({SIGUSR1});
        TerminationSignals second({SIGUSR1});
        EXPECT_TRUE(first.active());
        EXPECT_FALSE(second.active());
    }
    // Passing null as the new action only reads the current one; the block above has ended, so
    // both listeners are already destroyed.
    struct sigaction now {};
    ::sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(TerminationSignalsDeathTest, ASecondSignalEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No event loop runs here, so the first signal stays unreported when the second arrives.
    // Reaching _Exit would end with a code instead of a signal and fail the expectation.
    EXPECT_EXIT(
        {
            TerminationSignals ending;
            ::raise(SIGTERM);   // taken: the program would save and end
            ::raise(SIGTERM);   // not waited for
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
