#pragma once
// The sound system on the manual null output, whose clock only moves when a test mixes; sound
// files written with libsndfile; entities with a Transform and an AudioSource.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "Audio/AudioClipCache.h"
#include "Audio/AudioSource.h"
#include "Audio/SoundSystem.h"
#include "Scene/Entity.h"
#include "Scene/Handle.h"
#include "Scene/Transform.h"

namespace AudioTest {

using EntityHandle = VeltraObject::Handle<VeltraObject::Entity>;
using VeltraComponent::AudioSource;
using VeltraComponent::Transform;
using VeltraMath::Vector3;

constexpr int kRate = 48000; // the manual output's rate
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// Writes mono samples into a new file (folders made); throws when libsndfile refuses.
void WriteSoundFile(const std::string& path, int format, const std::vector<float>& samples, int rate = kRate);
// A mono 16-bit WAV of `frames` equal samples.
std::string WriteConstantWav(const std::string& path, int frames, float value);

// The sound system on the manual output, started as the game starts it (after the log).
SoundSystem* StartManualSoundSystem();
// "Assets//Sounds/<name>.wav" with `frames` samples of `value`, loaded into the clip cache.
void LoadTestClip(const std::string& name, int frames, float value);
// An entity from the pool with an AudioSource (and a Transform first, unless told otherwise).
EntityHandle MakeSpeaker(const std::string& name = "Speaker", bool withTransform = true);

// A pair as a level element would give it.
void AddPair(AudioSource* source, const std::string& tag, const std::string& clip, bool loop = false,
             bool threeD = false, float volume = 1.0f);

inline float Left(const std::vector<float>& mix, size_t frame) { return mix[2 * frame]; }
inline float Right(const std::vector<float>& mix, size_t frame) { return mix[2 * frame + 1]; }

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Mixes the next frames of the output (interleaved stereo).
    std::vector<float> Mix(unsigned frames);
    // The left sample of the next mixed frame (and advances the clock by one frame).
    float NextLeft();
    // "Assets//Sounds/<name>.wav" with `frames` samples of `value`, loaded into the clip cache.
    void LoadClip(const std::string& name, int frames, float value);
    // The sound system's frame (with the listener reset the loop does after it).
    void SoundFrame();

    SoundSystem* sound = nullptr;
    VeltraAudio::AudioClipCache* cache = nullptr;
};

class AudioSourceTest : public SoundTest {
protected:
    // An entity from the pool with an AudioSource (and a Transform first, unless told otherwise).
    EntityHandle MakeEntity(const std::string& name = "Speaker", bool withTransform = true);
    static AudioSource* SourceOf(const EntityHandle& handle);
    static Transform* TransformOf(const EntityHandle& handle);
};

} // namespace AudioTest
