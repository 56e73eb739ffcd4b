#pragma once
// The fade points one owner has added to a channel or a group. Fade points form one envelope per
// channel or group, so a new fade that starts while an older one runs would be bent by the older
// fade's points still ahead of the clock (a fade-out could end back at full volume). A new fade
// therefore first moves every point still ahead onto its own line.
#include <vector>

#include "Platform/Sound/Fmod.h"

namespace VeltraAudio {

// The output samples of a fade of `seconds` (rate x seconds, truncated); 0 for a duration that is
// not positive.
unsigned long long FadeLength(int sampleRate, float seconds);

class FadeSchedule {
public:
    // Adds to each control a fade from `from` at `clock` to `to` at `clock + length`.
    void Fade(const std::vector<FMOD::ChannelControl*>& controls, unsigned long long clock, unsigned long long length,
              float from, float to);
    // The envelope's level at a clock not before the last fade's start (1 when no fade was added).
    float LevelAt(unsigned long long clock) const;

private:
    struct Line {
        unsigned long long start = 0, end = 0;
        float from = 1.0f, to = 1.0f;
        float At(unsigned long long clock) const;
    };
    bool any_ = false;
    Line last_;
    std::vector<unsigned long long> ahead_; // clocks of points added that may still lie ahead
};

} // namespace VeltraAudio
