// FakeClock.h: a clock for the board storage that moves only when the storage pauses, so that
// a wait bounded in seconds runs its whole course at once.
#pragma once

#include <atomic>
#include <chrono>

#include "sim/Os.h"

namespace tarvik_test {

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
