#pragma once
// The engine's monotonic clock in signed 64-bit nanoseconds; tests can drive it.
#include <cstdint>

namespace Veltra {

using TimePoint = int64_t;

TimePoint Now();
// Test seam: a replacement source (null restores the steady clock).
void SetClockForTests(TimePoint (*source)());

// A clock that tests move by hand: install it with UseManualClock().
struct ManualClock {
    static void Use(TimePoint start = 1'000'000'000);
    static void Set(TimePoint t);
    static void AdvanceNs(TimePoint ns);
    static void AdvanceMs(double ms);
};

} // namespace Veltra
