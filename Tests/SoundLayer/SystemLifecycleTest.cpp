// Creating, initialising and releasing the Studio system, and handles that outlive it.
#include "SoundTestSupport.h"

namespace {

using namespace SoundTest;

// Each test makes its own systems in its body, so the fixture only has to select the Manual output
// beforehand and keeps no handle to give back.
class SoundSystemLifecycle : public ::testing::Test {
protected:
    void SetUp() override { VeltraSound::SelectOutput(VeltraSound::OutputChoice::Manual); }
};

// The rejected calls come first and the valid one last, so the test also shows that a refused
// create does not stop a later one from succeeding.
TEST_F(SoundSystemLifecycle, CreateChecksTheHeaderVersion) {
    // A non-null start value is needed here: with nullptr the check after the refused call could
    // not tell a cleared pointer from an untouched one.
    FMOD::Studio::System* studio = reinterpret_cast<FMOD::Studio::System*>(0x1);
    EXPECT_EQ(FMOD::Studio::System::create(&studio, 0x10907), FMOD_ERR_HEADER_MISMATCH);
    EXPECT_EQ(studio, nullptr);
    EXPECT_EQ(FMOD::Studio::System::create(nullptr, FMOD_VERSION), FMOD_ERR_INVALID_PARAM);
    // ASSERT ends the test on failure, because the lines after it call through studio.
    ASSERT_EQ(FMOD::Studio::System::create(&studio, FMOD_VERSION), FMOD_OK);
    ASSERT_NE(studio, nullptr);
    EXPECT_EQ(studio->release(), FMOD_OK);
}

// The low-level system can be fetched straight after create, but until initialize succeeds the
// calls that make objects must fail and leave their out pointers null. The same group is asked for
// again after initialisation to show that only the missing initialisation stood in the way.
TEST_F(SoundSystemLifecycle, LowLevelCallsNeedAnInitialisedSystem) {
    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    FMOD::System* system = nullptr;
    ASSERT_EQ(studio->getLowLevelSystem(&system), FMOD_OK);
    ASSERT_NE(system, nullptr);

    FMOD::ChannelGroup* group = nullptr;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createChannelGroup("g", &group), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(group, nullptr);
    // The sound file is written first, so that the failure expected next comes from the
    // uninitialised system and not from a missing file.
    WriteConstantWav("a.wav", 100, 0.5f);
    EXPECT_EQ(system->createSound("a.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(sound, nullptr);
    // The Studio layer has an error code of its own for this state, different from the low-level
    // FMOD_ERR_UNINITIALIZED above.
    EXPECT_EQ(studio->update(), FMOD_ERR_STUDIO_UNINITIALIZED);
    EXPECT_EQ(VeltraSound::GetOutputKind(system), VeltraSound::OutputKind::None);
    // Settings may be given before initialisation.
    EXPECT_EQ(system->set3DSettings(1, 1, 1), FMOD_OK);

    // Each refused call carries one bad argument: 0 channels, then 4096 channels, then the Studio
    // flags 0x8000. The valid call that follows on the same object requires that a refusal leaves
    // the system ready to be initialised.
    EXPECT_EQ(studio->initialize(0, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(studio->initialize(4096, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(studio->initialize(32, 0x8000, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(studio->initialize(32, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr), FMOD_OK);
    // A repeated initialize must be refused even with the same arguments, and the update after it
    // shows that the running system is not disturbed.
    EXPECT_EQ(studio->initialize(32, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr),
              FMOD_ERR_INITIALIZED);
    EXPECT_EQ(studio->update(), FMOD_OK);
    EXPECT_EQ(system->createChannelGroup("g", &group), FMOD_OK);
    EXPECT_NE(group, nullptr);

    // The start values differ from the expected ones, so 48000, stereo and 2 can only come from
    // the call.
    int rate = 0;
    FMOD_SPEAKERMODE speakers = FMOD_SPEAKERMODE_DEFAULT;
    int raw = 0;
    EXPECT_EQ(system->getSoftwareFormat(&rate, &speakers, &raw), FMOD_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(speakers, FMOD_SPEAKERMODE_STEREO);
    EXPECT_EQ(raw, 2);
    // Callers may pass null for the values they do not want.
    EXPECT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr), FMOD_OK);

    EXPECT_EQ(studio->unloadAll(), FMOD_OK);
    EXPECT_EQ(studio->release(), FMOD_OK);
}

// Releases the Studio system while a group, a sound and a started channel still exist, then calls
// through the old studio, system, group and sound pointers. Each of these calls must answer
// FMOD_ERR_INVALID_HANDLE, a second release included.
TEST_F(SoundSystemLifecycle, EveryHandleIsSafeAndDeadAfterRelease) {
    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    ASSERT_EQ(studio->initialize(32, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr), FMOD_OK);
    FMOD::System* system = nullptr;
    ASSERT_EQ(studio->getLowLevelSystem(&system), FMOD_OK);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("g", &group), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(WriteConstantWav("a.wav", 1000, 0.5f).c_str(), FMOD_DEFAULT, nullptr, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, group, false, &channel), FMOD_OK);

    ASSERT_EQ(studio->release(), FMOD_OK);

    EXPECT_EQ(studio->release(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(studio->update(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(studio->unloadAll(), FMOD_ERR_INVALID_HANDLE);
    FMOD::System* again = nullptr;
    EXPECT_EQ(studio->getLowLevelSystem(&again), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(system->set3DSettings(1, 1, 1), FMOD_ERR_INVALID_HANDLE);
    // The variable still holds the channel from the successful playSound, so the null check after
    // this call proves that a failed playSound clears its out pointer.
    EXPECT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channel, nullptr);
    EXPECT_EQ(VeltraSound::AdvanceManualOutput(system, 16, nullptr), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->release(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(sound->setMode(FMOD_LOOP_NORMAL), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(sound->release(), FMOD_ERR_INVALID_HANDLE);
}

// Both systems are alive at once and load the same file, so the owner is what decides whether a
// sound is accepted.
TEST_F(SoundSystemLifecycle, HandlesOfOneSystemDoNotWorkOnAnother) {
    FMOD::Studio::System* studios[2] = {};
    FMOD::System* systems[2] = {};
    FMOD::Sound* sounds[2] = {};
    WriteConstantWav("a.wav", 1000, 0.5f);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(FMOD::Studio::System::create(&studios[i]), FMOD_OK);
        ASSERT_EQ(studios[i]->initialize(32, 0, 0, nullptr), FMOD_OK);
        ASSERT_EQ(studios[i]->getLowLevelSystem(&systems[i]), FMOD_OK);
        ASSERT_EQ(systems[i]->createSound("a.wav", FMOD_DEFAULT, nullptr, &sounds[i]), FMOD_OK);
    }
    EXPECT_NE(sounds[0], sounds[1]);
    FMOD::Channel* channel = nullptr;
    // The foreign sound is tried before the system's own one, which shows that the refusal does
    // not keep the system from playing afterwards.
    EXPECT_EQ(systems[0]->playSound(sounds[1], nullptr, false, &channel), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(systems[0]->playSound(sounds[0], nullptr, false, &channel), FMOD_OK);
    // The sounds and the channel are not released one by one; release of the system must succeed
    // while they exist.
    for (auto* studio : studios) EXPECT_EQ(studio->release(), FMOD_OK);
}

} // namespace
