/*
 * Runs the sound system on an output that advances by the frames a test asks for, so each
 * expectation can be worked out from sample values. SetUp has to come first, since it fills the
 * sound and cache pointers that the mixing and frame helpers go through. Clips are written to disk
 * as WAV files and then loaded through the clip cache, and entities come from the factory's pool,
 * so tests take the engine's own path. TearDown resets the engine after each test.
 */
#include "AudioTestSupport.h"

#include <filesystem>
#include <stdexcept>

#include "Core/Log.h"
#include "Platform/Sound/SoundOutput.h"
#include "Scene/Factory.h"
#include "Support/Engine/EngineReset.h"

namespace AudioTest {

// A bare name such as "hum.wav" has an empty parent path, so the folder step is skipped for it.
void WriteSoundFile(const std::string& path, int format, const std::vector<float>& samples, int rate) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const sf_count_t written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    // With one channel a frame is one sample, so the two counts compare directly. The file is
    // closed before this throw, which keeps the handle from leaking.
    if (written != static_cast<sf_count_t>(samples.size())) throw std::runtime_error("short write to " + path);
}

std::string WriteConstantWav(const std::string& path, int frames, float value) {
    WriteSoundFile(path, kWav16, std::vector<float>(static_cast<size_t>(frames), value));
    return path;
}

SoundSystem* StartManualSoundSystem() {
    Log::GetInstance(); // first, as in the game
    VeltraSound::SelectOutput(VeltraSound::OutputChoice::Manual);
    return SoundSystem::GetInstance();
}

// A failed ASSERT returns from this helper alone; the calling test carries on with the failure
// recorded.
void LoadTestClip(const std::string& name, int frames, float value) {
    const std::string path = "Assets//Sounds/" + name + ".wav";
    WriteConstantWav(path, frames, value);
    ASSERT_TRUE(VeltraAudio::AudioClipCache::GetInstance()->LoadClip(SoundSystem::GetInstance()->lowLevelSystem, path,
                                                                     "wav"))
        << path;
}

EntityHandle MakeSpeaker(const std::string& name, bool withTransform) {
    VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
    EntityHandle handle = factory->entityPool.GrabEntity();
    handle.object->name = name;
    if (withTransform) factory->AddComponentToEntity(handle, "Transform");
    factory->AddComponentToEntity(handle, "AudioSource");
    return handle;
}

// A fatal failure here keeps the test body from running. The rate is checked because tests turn
// seconds into frames with kRate.
void SoundTest::SetUp() {
    sound = StartManualSoundSystem();
    ASSERT_NE(sound->lowLevelSystem, nullptr);
    ASSERT_EQ(VeltraSound::GetOutputKind(sound->lowLevelSystem), VeltraSound::OutputKind::NullManual);
    ASSERT_EQ(sound->GetSampleRate(), kRate);
    cache = VeltraAudio::AudioClipCache::GetInstance();
}

void SoundTest::TearDown() { VeltraTest::ResetEngine(); }

std::vector<float> SoundTest::Mix(unsigned frames) {
    std::vector<float> mix;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(VeltraSound::AdvanceManualOutput(sound->lowLevelSystem, frames, &mix), FMOD_OK);
    return mix;
}

float SoundTest::NextLeft() { return Left(Mix(1), 0); }

void SoundTest::LoadClip(const std::string& name, int frames, float value) { LoadTestClip(name, frames, value); }

void SoundTest::SoundFrame() {
    sound->Update();
    sound->ResetListener();
}

EntityHandle AudioSourceTest::MakeEntity(const std::string& name, bool withTransform) {
    return MakeSpeaker(name, withTransform);
}

AudioSource* AudioSourceTest::SourceOf(const EntityHandle& handle) {
    return handle.object->GetComponent<AudioSource>();
}

Transform* AudioSourceTest::TransformOf(const EntityHandle& handle) { return handle.object->GetTransform(); }

void AddPair(AudioSource* source, const std::string& tag, const std::string& clip, bool loop, bool threeD,
             float volume) {
    VeltraComponent::AudioPair pair;
    pair.tag = tag;
    pair.clipName = clip;
    pair.loop = loop;
    pair.threeD = threeD;
    pair.volume = volume;
    // emplace keeps the first pair if the tag is already there.
    source->pairs.emplace(tag, pair);
}

} // namespace AudioTest
