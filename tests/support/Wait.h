#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace vmk::test {

// Runs the event loop until `condition` holds or the time is up, and says which. Qt's QTRY_ macros only
// return from the function on failure, which a gtest case takes for a pass; wrap this in ASSERT_TRUE.
[[nodiscard]] inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Delivers what is already queued for this thread (calls a finished worker posted, deferred deletes), and
// what that queues in turn: for a check that something does not happen once the work behind it is over,
// where waiting a guessed time would only make the check slower.
inline void runPendingEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Whether no animation under `root` is running: its motions have come to rest.
inline bool motionsAtRest(const QObject* root)
{
    for (const QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            return false;
    return true;
}

// Runs the event loop while `running` holds (at most `timeoutMs`) and answers how many times it came round.
// A window held by a blocking wait comes round once for the whole of it; one that goes on answering comes
// round hundreds of times a second, however loaded the machine is.
inline int turnsWhile(const std::function<bool()>& running, int timeoutMs)
{
    int turns = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start();
    QDeadlineTimer deadline(timeoutMs);
    while (running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return turns;
}

} // namespace vmk::test
