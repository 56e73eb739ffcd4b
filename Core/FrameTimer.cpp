/*
 * Derives frame time and frame rate from successive clock readings, and times phases with a stack
 * of them. BeginFirstFrame must run before the first StartFrame, since the constructor leaves the
 * rate window at 0.
 */
#include "Core/FrameTimer.h"

FrameTimer::FrameTimer()
    : dtPointer(&dt), start(Veltra::Now()), last(start), now(start), fpsWindowStart(0), dt(0.0f), fps(0.0f),
      frameCount(0) {}

void FrameTimer::BeginFirstFrame() {
    last = Veltra::Now();
    fpsWindowStart = last;
    frameCount = 0;
}

void FrameTimer::StartFrame() {
    now = Veltra::Now();
    // Integer division drops the fraction: a frame of 16.9 ms gives a dt of 0.016.
    int64_t elapsedMs = (now - last) / 1'000'000;
    ++frameCount;
    last = now;
    dt = static_cast<float>(elapsedMs) / 1000.0f;
    int64_t windowMs = (now - fpsWindowStart) / 1'000'000;
    // A window under a millisecond old has no meaningful rate yet: report 0, not infinity.
    fps = windowMs > 0 ? static_cast<float>(frameCount) / (static_cast<float>(windowMs) / 1000.0f) : 0.0f;
    if (frameCount > 100) {
        fpsWindowStart = Veltra::Now();
        frameCount = 0;
    }
}

void FrameTimer::PushSample() { samples.push_back(Veltra::Now()); }

void FrameTimer::EndSample(float* slot) {
    if (samples.empty()) return; // never ends a sample it did not push
    // Pairs nest, so an inner phase has to end before the phase around it.
    Veltra::TimePoint t = samples.back();
    samples.pop_back();
    int64_t elapsedUs = (Veltra::Now() - t) / 1000;
    *slot = static_cast<float>(elapsedUs) / 1000.0f;
}

float FrameTimer::GetTimeSinceStartMs() const {
    return static_cast<float>((Veltra::Now() - start) / 1'000'000);
}
