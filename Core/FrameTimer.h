#pragma once
// The engine clock: whole-millisecond frame time, frames per second over windows of 101
// frames, and a stack of time points with which the main loop times each frame phase.
#include <cstdint>
#include <deque>

#include "Core/Clock.h"
#include "Core/Singleton.h"

class FrameTimer {
    VELTRA_SINGLETON(FrameTimer)
public:
    // Before the first frame: the window and the previous frame start now.
    void BeginFirstFrame();
    // At the start of every frame: computes dt and fps.
    void StartFrame();

    // Pushes the current time point.
    void PushSample();
    // Pops the last pushed time point and writes the elapsed milliseconds (whole microseconds) to *slot.
    void EndSample(float* slot);
    // Time since construction, in whole milliseconds.
    float GetTimeSinceStartMs() const;
    // `fps` rounded to the nearest integer (value + 0.5, truncated).
    int GetRoundedFPS() const { return static_cast<int>(fps + 0.5f); }

    float* dtPointer;
    Veltra::TimePoint start;
    Veltra::TimePoint last;
    Veltra::TimePoint now;
    Veltra::TimePoint fpsWindowStart;
    float dt;
    float fps;
    uint32_t frameCount;
    std::deque<Veltra::TimePoint> samples;

private:
    FrameTimer();
    ~FrameTimer() = default;
};
