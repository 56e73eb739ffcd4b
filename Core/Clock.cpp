/*
 * Routes every reading of the time through one replaceable function pointer, which starts at the
 * steady clock; the manual clock swaps in a function that returns a stored number.
 */
#include "Core/Clock.h"

#include <chrono>

namespace Veltra {
namespace {
TimePoint SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
TimePoint (*g_source)() = &SteadyNow;
TimePoint g_manual = 0;
TimePoint ManualNow() { return g_manual; }
}

TimePoint Now() { return g_source(); }
void SetClockForTests(TimePoint (*source)()) { g_source = source ? source : &SteadyNow; }

void ManualClock::Use(TimePoint start) {
    g_manual = start;
    SetClockForTests(&ManualNow);
}
void ManualClock::Set(TimePoint t) { g_manual = t; }
void ManualClock::AdvanceNs(TimePoint ns) { g_manual += ns; }
// Adding 0.5 rounds a non-negative step to the nearest nanosecond.
void ManualClock::AdvanceMs(double ms) { g_manual += static_cast<TimePoint>(ms * 1'000'000.0 + 0.5); }

} // namespace Veltra
