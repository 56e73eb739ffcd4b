#pragma once
// Shared scalar helpers of the math library and the hook through which it reports failed
// preconditions.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace VeltraMath {

// True when a and b differ by less than FLT_EPSILON (an absolute tolerance).
inline bool VMEqualsf(float a, float b) { return std::fabs(a - b) < FLT_EPSILON; }

// Assertion hook. The library has no link-time dependency on the engine, so the engine installs a
// hook that writes the assertion report (expression, function signature, line, file, comment) to
// its Log and throws. The arguments are the report's literal texts. When no hook is set, or when
// the hook returns instead of throwing, the failing operation throws std::runtime_error whose
// message is `comment`. Install the hook at start-up, before other threads use the library.
using AssertHook = void (*)(const char* expression, const char* signature, int line, const char* file,
                            const char* comment);

namespace Detail {
inline std::atomic<AssertHook> assertHook{nullptr};
} // namespace Detail

// Installs `hook`; nullptr removes it.
inline void SetAssertHook(AssertHook hook) { Detail::assertHook.store(hook); }
inline AssertHook GetAssertHook() { return Detail::assertHook.load(); }

namespace Detail {
[[noreturn]] inline void ReportFailure(const char* expression, const char* signature, int line,
                                       const char* file, const char* comment) {
    if (AssertHook hook = assertHook.load()) hook(expression, signature, line, file, comment);
    throw std::runtime_error(comment);
}
} // namespace Detail

} // namespace VeltraMath
