// Mixes 32 playing voices on the manual null output, one thread, and reports how many times faster
// than real time that is ("x_realtime").
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Sound/FmodStudio.h"
#include "Platform/Sound/SoundOutput.h"

namespace {

// Also the channel limit passed to the Studio system's initialize, so the voices started by the
// play loops and the channels available stay equal.
constexpr int kVoices = 32;
constexpr unsigned kBlock = 1024; // frames per mix, as the SDL device asks for them

// Writes two seconds of a quiet sine and returns the file's path. The integer division i /
// channels turns a sample index into a frame index, so both sides of a stereo frame get the same
// value: samples 6 and 7 both use frame 3.
std::string WriteTone(const std::string& folder, const char* name, int rate, int channels) {
    const std::string path = folder + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path);
    std::vector<float> samples(static_cast<size_t>(rate) * 2 * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.05f * static_cast<float>(std::sin(0.031 * static_cast<double>(i / channels)));
    // sf_writef_float counts frames, not samples: the 44100 Hz stereo tone has 176400 samples but
    // 88200 frames.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
    return path;
}

struct Scene {
    FMOD::Studio::System* studio = nullptr;
    FMOD::System* system = nullptr;
    std::string folder;

    Scene() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/veltra-sound-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        // The output is chosen before the system is created and initialised; AdvanceManualOutput
        // then drives the mixing block by block.
        VeltraSound::SelectOutput(VeltraSound::OutputChoice::Manual);
        FMOD::Studio::System::create(&studio);
        studio->initialize(kVoices, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr);
        studio->getLowLevelSystem(&system);
        system->set3DSettings(1, 1, 1);
    }
    ~Scene() {
        // The system goes before its files, so nothing it may still hold open is deleted under it.
        // The error_code form of remove_all reports a failure through ec instead of throwing out
        // of the destructor.
        studio->release();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    FMOD::Sound* Load(const std::string& path, FMOD_MODE mode) {
        FMOD::Sound* sound = nullptr;
        if (system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound) != FMOD_OK)
            throw std::runtime_error("cannot load " + path);
        sound->setMode(mode);
        return sound;
    }
};

void Run(benchmark::State& state, Scene& scene) {
    int rate = 0;
    scene.system->getSoftwareFormat(&rate, nullptr, nullptr);
    std::vector<float> mixed;
    for (auto _ : state) {
        VeltraSound::AdvanceManualOutput(scene.system, kBlock, &mixed);
        benchmark::DoNotOptimize(mixed.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["x_realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    // An item is one frame of one voice, so an iteration counts 1024 * 32 = 32768 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock * kVoices);
}

// The plain case: 32 looping 2D mono voices at the output rate.
void BM_Mix32VoicesPlain(benchmark::State& state) {
    Scene scene;
    // Looping keeps the voices busy: the tone is 96000 frames long and would otherwise end after
    // about 94 blocks, leaving silence to be timed.
    FMOD::Sound* sound = scene.Load(WriteTone(scene.folder, "tone48.wav", 48000, 1), FMOD_LOOP_NORMAL | FMOD_2D);
    for (int i = 0; i < kVoices; ++i) scene.system->playSound(sound, nullptr, false, nullptr);
    Run(state, scene);
}

// The hard case: every voice resampled from 44.1 kHz, half of them stereo, half 3D and moving away,
// each in a group, with channel and group fades running all the time.
void BM_Mix32VoicesResampled3DFading(benchmark::State& state) {
    Scene scene;
    FMOD::Sound* mono = scene.Load(WriteTone(scene.folder, "mono.wav", 44100, 1), FMOD_LOOP_NORMAL | FMOD_3D);
    FMOD::Sound* stereo =
        scene.Load(WriteTone(scene.folder, "stereo.wav", 44100, 2), FMOD_LOOP_NORMAL | FMOD_2D);
    std::vector<FMOD::Channel*> channels;
    std::vector<FMOD::ChannelGroup*> groups;
    for (int i = 0; i < kVoices; ++i) {
        FMOD::ChannelGroup* group = nullptr;
        scene.system->createChannelGroup(("AudioSource" + std::to_string(i)).c_str(), &group);
        FMOD::Channel* channel = nullptr;
        // Started paused so that the position is in place before the voice is first mixed. Even
        // voices are mono and 3D, odd ones stereo and 2D.
        scene.system->playSound(i % 2 ? stereo : mono, group, true, &channel);
        FMOD_VECTOR position{static_cast<float>(i) - 16.0f, 0.0f, 5.0f};
        channel->set3DAttributes(&position, nullptr);
        channel->setPaused(false);
        channels.push_back(channel);
        groups.push_back(group);
    }
    int rate = 0;
    scene.system->getSoftwareFormat(&rate, nullptr, nullptr);
    std::vector<float> mixed;
    // Zero makes the first iteration schedule fades at once.
    unsigned long long next = 0;
    for (auto _ : state) {
        unsigned long long clock = 0;
        // The second output is the parent's clock. It is read once from the first group and used
        // for the fade points of all channels and groups.
        groups[0]->getDSPClock(nullptr, &clock);
        if (clock >= next) {
            // A new pair of fade points per second on every channel and group.
            for (int i = 0; i < kVoices; ++i) {
                channels[i]->addFadePoint(clock, 1.0f);
                channels[i]->addFadePoint(clock + rate, 0.5f);
                groups[i]->addFadePoint(clock, 0.75f);
                groups[i]->addFadePoint(clock + rate / 2, 1.0f);
                // The distance runs from 5 to just under 15 and then wraps: clock 48000 gives z =
                // 9.8, clock 100000 gives 5 again.
                FMOD_VECTOR position{static_cast<float>(i) - 16.0f, 0.0f, 5.0f + (clock % 100000) * 1e-4f};
                channels[i]->set3DAttributes(&position, nullptr);
            }
            // Counted from the clock just read, not from the old target. With a clock that moves
            // 1024 per block and a rate of 48000, the next pair comes after 47 blocks, at 48128.
            next = clock + rate;
        }
        VeltraSound::AdvanceManualOutput(scene.system, kBlock, &mixed);
        benchmark::DoNotOptimize(mixed.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["x_realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock * kVoices);
}

BENCHMARK(BM_Mix32VoicesPlain);
BENCHMARK(BM_Mix32VoicesResampled3DFading);

} // namespace

BENCHMARK_MAIN();
