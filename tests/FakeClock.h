// FakeClock.h: a clock for the board storage that moves only when the storage pauses, so that
// a wait bounded in seconds runs its whole course at once; and the guard that puts the
// platform's own primitives back after a test that swapped any of them.
#pragma once

#include <atomic>
#include <chrono>

#include "sim/Os.h"

namespace tarvik_test {

// Puts the platform's own primitives back into the table when it goes, or sooner with
// Restore(), however the test ends: a failed assertion or a throw never leaves a failing
// primitive or a fake clock in place for the next test. A test holds one before it swaps any.
class TableGuard {
public:
    TableGuard() = default;
    ~TableGuard() { Restore(); }
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;

    void Restore() { zonbrel_sim::os::System() = zonbrel_sim::os::Native(); }
};

// Puts a fake clock and pause into the table: each pause moves the clock on by its length
// and returns at once. Until the table is set back, the storage never really waits. Writers on
// several threads share the one clock.
inline void UseFakeClock(zonbrel_sim::os::TSystem& system) {
    static std::atomic<std::chrono::nanoseconds::rep> now{0};
    system.now = [] { return std::chrono::nanoseconds(now.load()); };
    system.sleep = [](std::chrono::microseconds pause) {
        now += std::chrono::nanoseconds(pause).count();
    };
}

}  // namespace tarvik_test
