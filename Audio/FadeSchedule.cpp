/*
 * Turns fades into FMOD fade points on the output clock and remembers the last fade as a straight
 * line, from which LevelAt reads the current level.
 */
#include "Audio/FadeSchedule.h"

#include <algorithm>

namespace VeltraAudio {

unsigned long long FadeLength(int sampleRate, float seconds) {
    const float samples = static_cast<float>(sampleRate) * seconds;
    // Written as a negation so that a value that is not a number also gives 0.
    if (!(samples > 0.0f)) return 0;
    // Keeps the cast below within the range of the 64-bit result.
    if (samples >= 1.8e19f) return 18000000000000000000ull;
    return static_cast<unsigned long long>(samples);
}

float FadeSchedule::Line::At(unsigned long long clock) const {
    // These two tests also cover a fade of length 0, which would otherwise divide by zero.
    if (clock <= start) return from;
    if (clock >= end) return to;
    const double t = static_cast<double>(clock - start) / static_cast<double>(end - start);
    return static_cast<float>(from + (to - from) * t);
}

float FadeSchedule::LevelAt(unsigned long long clock) const { return any_ ? last_.At(clock) : 1.0f; }

void FadeSchedule::Fade(const std::vector<FMOD::ChannelControl*>& controls, unsigned long long clock,
                        unsigned long long length, float from, float to) {
    const Line line{clock, clock + length, from, to};
    // If an older fade ends at 1000 and a new one runs from 1 at 400 to 0 at 1600, the point at
    // 1000 is rewritten to 0.5.
    std::erase_if(ahead_, [clock](unsigned long long c) { return c <= clock; });
    for (FMOD::ChannelControl* control : controls) {
        if (!control) continue;
        control->addFadePoint(line.start, line.from);
        for (unsigned long long c : ahead_) control->addFadePoint(c, line.At(c));
        control->addFadePoint(line.end, line.to);
    }
    ahead_.push_back(line.end);
    last_ = line;
    any_ = true;
}

} // namespace VeltraAudio
