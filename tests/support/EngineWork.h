#pragma once

#include "platform/pdf/document/OpeningBudgets.h"
#include "platform/pdf/engine/EngineWork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace vmk::test {

// Engine work done on the calling thread, counted in the engine's allocations rather than timed: the same
// work counts the same however loaded the machine is. On the main thread it tells whether heavy work (a
// page interpreted, its text read, thousands of objects parsed) ran there or on a worker.
class EngineWorkHere {
public:
    EngineWorkHere() { restart(); }
    // Blocks the engine asked for.
    std::uint64_t count() const { return vmk::pdf::detail::engineAllocationsOnThisThread() - m_start; }
    // Bytes it asked for: what moving a large stream's bytes shows, which takes few blocks.
    std::uint64_t bytes() const { return vmk::pdf::detail::engineBytesOnThisThread() - m_startBytes; }
    // Blocks it gave back: what letting go of a large document shows.
    std::uint64_t frees() const { return vmk::pdf::detail::engineFreesOnThisThread() - m_startFrees; }
    void restart()
    {
        m_start = vmk::pdf::detail::engineAllocationsOnThisThread();
        m_startBytes = vmk::pdf::detail::engineBytesOnThisThread();
        m_startFrees = vmk::pdf::detail::engineFreesOnThisThread();
    }

private:
    std::uint64_t m_start = 0;
    std::uint64_t m_startBytes = 0;
    std::uint64_t m_startFrees = 0;
};

// What `work` costs the engine when the calling thread does it itself, in blocks.
template <typename Work>
std::uint64_t engineWorkOf(Work&& work)
{
    const EngineWorkHere here;
    std::forward<Work>(work)();
    return here.count();
}

// The same in bytes.
template <typename Work>
std::uint64_t engineBytesOf(Work&& work)
{
    const EngineWorkHere here;
    std::forward<Work>(work)();
    return here.bytes();
}

// Runs the event loop until `done` holds (at most `timeoutMs`, a ceiling for a machine however loaded) and
// answers the most engine work, in blocks, this thread did between two turns of the loop: work the window
// does in slices shows as the largest slice, work it does at once as all of it. `finished`, when given,
// says whether `done` came.
inline std::uint64_t mostEngineWorkInOneTurn(const std::function<bool()>& done, int timeoutMs, bool* finished = nullptr)
{
    EngineWorkHere turn;
    std::uint64_t most = 0;
    auto look = [&] {
        most = std::max(most, turn.count());
        turn.restart();
    };
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, look);
    tick.start();
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    look();
    if (finished)
        *finished = done();
    return most;
}

// While it lives, opening reads ahead for `ms` at most (kNoLimit: until it is done; kNone: not at all), so
// that a test of where that work runs finds it where it expects however loaded the machine is.
class OpeningReadsAhead {
public:
    static constexpr int kNoLimit = 24 * 3600 * 1000;
    static constexpr int kNone = -1;
    explicit OpeningReadsAhead(int ms) : m_before(vmk::pdf::detail::openingBudgets()) { vmk::pdf::detail::setOpeningBudgets({ms, ms}); }
    ~OpeningReadsAhead() { vmk::pdf::detail::setOpeningBudgets(m_before); }
    OpeningReadsAhead(const OpeningReadsAhead&) = delete;
    OpeningReadsAhead& operator=(const OpeningReadsAhead&) = delete;

private:
    vmk::pdf::detail::OpeningBudgets m_before;
};

} // namespace vmk::test
