#pragma once

#include "platform/pdf/engine/EngineGate.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vmk::test {

// Keeps the main thread off the engine as a save's writing does, until end() or for at most `limitMs`:
// a main-thread engine use meanwhile waits at the gate (EngineGate::mainThreadWaits() counts it) and the
// limit ends such a test instead of hanging it.
struct WritingUnderWay {
    std::atomic<bool> open{false};
    std::thread watchdog;
    explicit WritingUnderWay(int limitMs)
    {
        pdf::detail::EngineGate::close();
        watchdog = std::thread([this, limitMs] {
            for (int waited = 0; waited < limitMs && !open.load(); waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            end();
        });
    }
    void end()
    {
        if (!open.exchange(true))
            pdf::detail::EngineGate::open();
    }
    ~WritingUnderWay()
    {
        end();
        watchdog.join();
    }
    WritingUnderWay(const WritingUnderWay&) = delete;
    WritingUnderWay& operator=(const WritingUnderWay&) = delete;
};

// While it lives, a writer that has closed the gate is held there, before it writes, until `released`
// (asked on the writer's thread: it must be safe there) holds, or for at most `limitMs`: the limit ends a
// test whose window never did its part while the writer waited, instead of hanging it. What the test
// wants the window to do during a write is then seen however loaded the machine is.
class HeldWriters {
public:
    HeldWriters(std::function<bool()> released, int limitMs)
    {
        pdf::detail::EngineGate::setWriterHold([this, released = std::move(released), limitMs] {
            ++m_held;
            for (int waited = 0; waited < limitMs && !released(); waited += 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    ~HeldWriters() { pdf::detail::EngineGate::setWriterHold({}); }
    HeldWriters(const HeldWriters&) = delete;
    HeldWriters& operator=(const HeldWriters&) = delete;
    // How many writers were held.
    int held() const { return m_held.load(); }

private:
    std::atomic<int> m_held{0};
};

} // namespace vmk::test
