#pragma once
// Helpers for the sound layer tests: sound files written with libsndfile, and a system on the manual
// null output whose clock the test moves.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "Platform/Sound/FmodStudio.h"
#include "Platform/Sound/SoundOutput.h"

namespace SoundTest {

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// Writes interleaved samples (channels per frame) into a new file; throws when libsndfile refuses.
void WriteSoundFile(const std::string& path, int format, int rate, int channels,
                    const std::vector<float>& samples);
// A mono 16-bit WAV of `frames` equal samples.
std::string WriteConstantWav(const std::string& path, int frames, float value, int rate = 48000);
// A mono 16-bit WAV whose sample k is k * step / 32768 (exact in 16 bits): its value names its frame.
std::string WriteRampWav(const std::string& path, int frames, int step = 1, int rate = 48000);
std::vector<float> Sine(int frames, int rate, double frequency, float amplitude);

// Left or right sample of frame i of an interleaved stereo mix.
inline float Left(const std::vector<float>& mix, size_t frame) { return mix[2 * frame]; }
inline float Right(const std::vector<float>& mix, size_t frame) { return mix[2 * frame + 1]; }

// A Studio system initialised as the engine does it, on the manual null output.
class ManualSystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FMOD::Sound* Load(const std::string& path, FMOD_MODE mode = FMOD_DEFAULT);
    FMOD::Channel* Play(FMOD::Sound* sound, FMOD::ChannelGroup* group = nullptr, bool paused = false);
    FMOD::ChannelGroup* Group(const char* name);
    // Mixes the next frames and returns them (interleaved stereo).
    std::vector<float> Mix(unsigned frames);
    unsigned long long Clock(FMOD::ChannelControl* control);
    static bool Ended(FMOD::Channel* channel);

    virtual int Voices() const { return 32; }

    FMOD::Studio::System* studio = nullptr;
    FMOD::System* system = nullptr;
};

} // namespace SoundTest
