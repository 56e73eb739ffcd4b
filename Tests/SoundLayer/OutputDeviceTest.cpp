// The outputs that mix on their own threads: an SDL device (SDL's disk driver records what it
// plays) and the timed null device used when no device opens.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "SoundTestSupport.h"

namespace {

using namespace SoundTest;
using namespace std::chrono_literals;

// Runs the system with the output chosen automatically instead of moved by the test. Each test
// sets the SDL driver in the environment and then calls Start, since the output is picked while
// the system initialises. Time passes by itself here, so tests wait for channels to end instead of
// mixing frames.
class SoundOutputDevices : public ::testing::Test {
protected:
    // The choice is made before any system exists and outlives the test, so it must be set again
    // here in case a manual fixture ran earlier in the same process.
    void SetUp() override { VeltraSound::SelectOutput(VeltraSound::OutputChoice::Automatic); }
    // Skips the release when Start never made a system or the test released it itself. The driver
    // variable is cleared so that it cannot leak into the next test.
    void TearDown() override {
        if (studio) {
            EXPECT_EQ(studio->release(), FMOD_OK);
        }
        unsetenv("SDL_AUDIODRIVER");
    }
    void Start() {
        ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
        ASSERT_EQ(studio->initialize(32, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr),
                  FMOD_OK);
        ASSERT_EQ(studio->getLowLevelSystem(&system), FMOD_OK);
    }
    // Waits (in real time) until the channel ends.
    static bool WaitForEnd(FMOD::Channel* channel, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        FMOD::Sound* sound = nullptr;
        while (channel->getCurrentSound(&sound) == FMOD_OK) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    FMOD::Studio::System* studio = nullptr;
    FMOD::System* system = nullptr;
};

TEST_F(SoundOutputDevices, SdlDevicePlaysTheMix) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    Start();
    ASSERT_EQ(VeltraSound::GetOutputKind(system), VeltraSound::OutputKind::Sdl);
    int rate = 0;
    ASSERT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 48000);
    // Frames cannot be pulled by hand from an output that runs on its own thread.
    EXPECT_EQ(VeltraSound::AdvanceManualOutput(system, 16, nullptr), FMOD_ERR_BADCOMMAND);

    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(WriteConstantWav("tone.wav", 4800, 0.5f).c_str(), FMOD_DEFAULT, nullptr, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setVolume(0.5f), FMOD_OK);
    // The sound lasts 4800 / 48000 = 0.1 s; the limit of five seconds only guards against a hang
    // on a slow machine.
    ASSERT_TRUE(WaitForEnd(channel, 5000ms));
    ASSERT_EQ(studio->release(), FMOD_OK); // closes the device, which flushes its file
    // Keeps TearDown from releasing the system a second time.
    studio = nullptr;

    std::ifstream in("played.raw", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The recording is raw floats without a header. The division drops an incomplete trailing
    // sample, and copying the bytes avoids reading floats through a char pointer.
    std::vector<float> played(bytes.size() / sizeof(float));
    std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    size_t quarter = 0;
    for (float s : played) {
        // The sound's 0.5 at volume 0.5 gives exactly 0.25. The device may record silence before
        // and after it, but any other level fails the test.
        if (s == 0.25f) ++quarter;
        else ASSERT_EQ(s, 0.0f);
    }
    EXPECT_EQ(quarter, 2u * 4800u); // every frame of the sound, on both sides, at its volume
}

TEST_F(SoundOutputDevices, WithoutADeviceATimedNullOutputRunsTheClock) {
    // SDL knows no driver of this name, so no device opens and the system has to fall back.
    setenv("SDL_AUDIODRIVER", "veltra-no-such-driver", 1);
    Start();
    ASSERT_EQ(VeltraSound::GetOutputKind(system), VeltraSound::OutputKind::NullTimed);
    EXPECT_EQ(VeltraSound::AdvanceManualOutput(system, 16, nullptr), FMOD_ERR_BADCOMMAND);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(WriteConstantWav("tone.wav", 2400, 0.5f).c_str(), FMOD_DEFAULT, nullptr, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_OK);
    // Nothing in the test moves the clock, so the channel can end only if the null output mixes on
    // its own.
    EXPECT_TRUE(WaitForEnd(channel, 5000ms));
    unsigned long long clock = 0;
    FMOD::ChannelGroup* group = nullptr;
    // This group is made after the sound ended, yet its clock must already cover those 2400
    // frames: clocks count from the start of the output, not of the group. The output keeps
    // running, hence a lower bound and not an exact value.
    ASSERT_EQ(system->createChannelGroup("g", &group), FMOD_OK);
    ASSERT_EQ(group->getDSPClock(nullptr, &clock), FMOD_OK);
    EXPECT_GE(clock, 2400u);
}

// The main thread works on channels and groups while the output thread mixes them.
TEST_F(SoundOutputDevices, CallsFromTheMainThreadAreSafeWhileTheOutputMixes) {
    setenv("SDL_AUDIODRIVER", "veltra-no-such-driver", 1);
    Start();
    FMOD::Sound* sound = nullptr;
    // At 240 frames the sound lasts only 5 ms, so channels end on the output thread while this
    // loop is still calling them.
    ASSERT_EQ(system->createSound(WriteConstantWav("tone.wav", 240, 0.1f).c_str(), FMOD_DEFAULT, nullptr, &sound),
              FMOD_OK);
    ASSERT_EQ(sound->setMode(FMOD_3D | FMOD_LOOP_OFF), FMOD_OK);
    std::vector<FMOD::Channel*> channels;
    FMOD::ChannelGroup* group = nullptr;
    for (int round = 0; round < 400; ++round) {
        // Every 50 rounds the group is released, possibly with channels still playing in it, and
        // replaced: eight groups over the 400 rounds.
        if (round % 50 == 0) {
            if (group) {
                ASSERT_EQ(group->release(), FMOD_OK);
            }
            ASSERT_EQ(system->createChannelGroup("g", &group), FMOD_OK);
        }
        FMOD::Channel* channel = nullptr;
        // Starting paused lets the position be set before the output thread mixes the first frame.
        ASSERT_EQ(system->playSound(sound, group, true, &channel), FMOD_OK);
        FMOD_VECTOR position{static_cast<float>(round % 7), 0, 1};
        channel->set3DAttributes(&position, nullptr);
        channel->setPaused(false);
        unsigned long long clock = 0;
        channel->getDSPClock(nullptr, &clock);
        // Fades from full level to silence over 100 frames, counted from the clock just read. The
        // results of these calls are not checked, because the channel may end or be stolen between
        // any two of them.
        channel->addFadePoint(clock, 1.0f);
        channel->addFadePoint(clock + 100, 0.0f);
        group->setVolume(0.5f);
        channels.push_back(channel);
        for (FMOD::Channel* old : channels) {
            FMOD::Sound* current = nullptr;
            old->getCurrentSound(&current); // ended or not, always safe
        }
        // Keeps the 64 newest handles, twice the number of voices, so that once the list has
        // filled up it always holds some whose channels are gone.
        if (channels.size() > 64) channels.erase(channels.begin());
        std::this_thread::sleep_for(100us);
    }
    // Still whole: a new channel plays to its end.
    FMOD::Channel* last = nullptr;
    ASSERT_EQ(system->playSound(sound, nullptr, false, &last), FMOD_OK);
    EXPECT_TRUE(WaitForEnd(last, 5000ms));
}

} // namespace
