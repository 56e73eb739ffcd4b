// Frame time in whole milliseconds, the frames-per-second window and nested phase samples.
#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "Core/FrameTimer.h"

using Veltra::ManualClock;

namespace {
// Puts FrameTimer on a hand-driven clock and restarts its first frame, so that the tests below can
// work out exact results. They advance ManualClock, call StartFrame or EndSample, and compare the
// frame time, the frame rate or the phase times. The clock must be moved before StartFrame, which
// measures the time since the previous frame.
FrameTimer* FreshTimer() {
    ManualClock::Use(5'000'000'000);
    FrameTimer* t = FrameTimer::GetInstance();
    t->BeginFirstFrame();
    return t;
}
}

TEST(FrameTimer, FrameTimeIsTruncatedToWholeMilliseconds) {
    FrameTimer* t = FreshTimer();
    struct Case { double ms; float dt; };
    // The fraction of a millisecond is cut, not rounded: 16.9 ms gives 0.016 s and 0.4 ms gives 0.
    for (Case c : {Case{16.9, 0.016f}, Case{0.4, 0.0f}, Case{1.0, 0.001f}, Case{33.999, 0.033f}, Case{250.0, 0.25f}}) {
        ManualClock::AdvanceMs(c.ms);
        t->StartFrame();
        EXPECT_EQ(t->dt, c.dt) << c.ms << " ms";
        EXPECT_EQ(*t->dtPointer, c.dt);
    }
}

TEST(FrameTimer, WindowSpans101FramesThenRestarts) {
    FrameTimer* t = FreshTimer();
    for (int i = 1; i <= 100; ++i) {
        ManualClock::AdvanceMs(10);
        t->StartFrame();
        EXPECT_EQ(t->frameCount, static_cast<uint32_t>(i));
    }
    EXPECT_FLOAT_EQ(t->fps, 100.0f); // 100 frames over 1000 ms
    ManualClock::AdvanceMs(10);
    t->StartFrame();                 // frame 101: computed from 101 frames, then the window restarts
    // The count restarts only after the rate is worked out: 101 frames over 1010 ms is still 100
    // per second.
    EXPECT_FLOAT_EQ(t->fps, 101.0f / 1.01f);
    EXPECT_EQ(t->frameCount, 0u);
    ManualClock::AdvanceMs(10);
    t->StartFrame();
    EXPECT_EQ(t->frameCount, 1u);
    EXPECT_FLOAT_EQ(t->fps, 100.0f); // one frame over 10 ms
}

TEST(FrameTimer, WindowYoungerThanAMillisecondGivesZeroNotInfinity) {
    FrameTimer* t = FreshTimer();
    // 0.3 ms truncates to 0 whole milliseconds, which would be the divisor of the rate.
    ManualClock::AdvanceNs(300'000);
    t->StartFrame();
    EXPECT_EQ(t->fps, 0.0f);
    EXPECT_EQ(t->GetRoundedFPS(), 0);
}

TEST(FrameTimer, RoundedFpsRoundsHalfUp) {
    FrameTimer* t = FreshTimer();
    struct Case { float fps; int rounded; };
    for (Case c : {Case{59.5f, 60}, Case{59.49f, 59}, Case{0.0f, 0}, Case{144.99f, 145}}) {
        t->fps = c.fps;
        EXPECT_EQ(t->GetRoundedFPS(), c.rounded) << c.fps;
    }
}

TEST(FrameTimer, NestedSamplesEndInReverseOrderWithMicrosecondResolution) {
    FrameTimer* t = FreshTimer();
    float a = -1, b = -1;
    t->PushSample();             // A
    ManualClock::AdvanceNs(2'000'700);
    t->PushSample();             // B
    ManualClock::AdvanceNs(1'234'999);
    // Samples form a stack, so the first EndSample closes B: 1,234,999 ns is cut to 1234
    // microseconds, or 1.234 ms. A also spans B: 2,000,700 + 1,234,999 = 3,235,699 ns, cut to
    // 3.235 ms.
    t->EndSample(&b);
    t->EndSample(&a);
    EXPECT_FLOAT_EQ(b, 1.234f);
    EXPECT_FLOAT_EQ(a, 3.235f);
    EXPECT_TRUE(t->samples.empty());
    float untouched = 7.0f;
    t->EndSample(&untouched);    // nothing pushed: the slot keeps its value
    EXPECT_EQ(untouched, 7.0f);
}

TEST(FrameTimer, TimeSinceStartIsWholeMilliseconds) {
    FrameTimer* t = FreshTimer();
    ManualClock::AdvanceNs(1'999'999);
    EXPECT_EQ(t->GetTimeSinceStartMs(), 1.0f);
}
