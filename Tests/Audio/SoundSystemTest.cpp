// The sound system: result checks, groups by name and their release, the per-frame work (focus,
// listener, master volume and its keys, the pause fade, mute) and the exit-time teardown, checked
// on the samples the manual output mixes.
#include <SDL2/SDL.h>

#include <cmath>
#include <limits>

#include "AudioTestSupport.h"
#include "Core/Input.h"
#include "Core/Log.h"
#include "Platform/Sound/SoundOutput.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/TempFolder.h"

namespace AudioTest {
namespace {

constexpr float kClip = 0.5f;     // the level of the test clips
constexpr float kMaster = 0.75f;  // the default master volume

// Gives each test a looping 2D tone of constant level, so a mixed sample is simply the sum of the
// gains on it: two channels in groups at 0.75 read 2 * 0.5 * 0.75 = 0.75, whatever the playback
// position.
class SoundSystemTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        WriteConstantWav("hum.wav", kRate, kClip);
        ASSERT_EQ(sound->lowLevelSystem->createSound("hum.wav", FMOD_DEFAULT, nullptr, &hum), FMOD_OK);
        // A sound's mode is taken up by channels when they start, so it has to be set before the
        // first PlayInto.
        ASSERT_EQ(hum->setMode(FMOD_LOOP_NORMAL | FMOD_2D), FMOD_OK);
    }

    // Plays hum when no sound is given. The channel starts unpaused, so it is heard from the next
    // mixed frame, at the group's present volume; that is 1 until a sound system frame sets the
    // master volume.
    FMOD::Channel* PlayInto(FMOD::ChannelGroup* group, FMOD::Sound* what = nullptr) {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(sound->lowLevelSystem->playSound(what ? what : hum, group, false, &channel), FMOD_OK);
        return channel;
    }

    FMOD::Sound* hum = nullptr;
};

TEST_F(SoundSystemTest, StartsWithItsDefaultsAndALiveLowLevelSystem) {
    EXPECT_NE(sound->studioSystem, nullptr);
    EXPECT_EQ(sound->masterVolume, 0.75f);
    EXPECT_FALSE(sound->focused);
    EXPECT_FALSE(sound->pauseFaded);
    EXPECT_FALSE(sound->mute);
    EXPECT_EQ(sound->window, nullptr);
    EXPECT_TRUE(sound->channelGroups.empty());
    EXPECT_EQ(sound->listenerPosition, Vector3(0, 0, 0));
    EXPECT_EQ(sound->listenerForward, Vector3(0, 0, 0));
}

// The result is 1 for each of the failures tried, not the FMOD code itself, so callers can use it
// as a flag but cannot tell errors apart by it.
TEST_F(SoundSystemTest, CheckFmodResultIsZeroOnlyForOkAndLogsEachFailure) {
    struct Case {
        FMOD_RESULT result;
        int expected;
        const char* text;
    };
    const Case cases[] = {
        {FMOD_OK, 0, nullptr},
        {FMOD_ERR_FILE_BAD, 1, "FMOD Error: FMOD_ERR_FILE_BAD "},
        {FMOD_ERR_INVALID_HANDLE, 1, "FMOD Error: FMOD_ERR_INVALID_HANDLE "},
        {FMOD_ERR_TOOMANYSAMPLES, 1, "FMOD Error: FMOD_ERR_TOOMANYSAMPLES "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(SoundSystem::CheckFmodResult(c.result), c.expected);
        if (c.text) {
            const std::string text = SoundSystem::FmodErrorText(c.result);
            // rfind with position 0 can match at the start only, which makes this a prefix test.
            EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
            EXPECT_GT(text.size(), std::string(c.text).size()); // a description follows the name
        }
    }
    const std::string log = VeltraTest::ReadTextFile(Log::GetInstance()->Path());
    // The whole file is compared, so this also shows that FMOD_OK wrote nothing and that each
    // failure gave one line, in call order.
    EXPECT_EQ(log, SoundSystem::FmodErrorText(FMOD_ERR_FILE_BAD) + "\n" +
                       SoundSystem::FmodErrorText(FMOD_ERR_INVALID_HANDLE) + "\n" +
                       SoundSystem::FmodErrorText(FMOD_ERR_TOOMANYSAMPLES) + "\n");
}

TEST_F(SoundSystemTest, GroupsAreKeptByNameUntilReleasedWhichStopsTheirChannels) {
    FMOD::ChannelGroup* a = sound->GetChannelGroup("AudioSource3");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(sound->GetChannelGroup("AudioSource3"), a);
    FMOD::ChannelGroup* b = sound->GetChannelGroup("AudioSource4");
    EXPECT_NE(b, a);
    EXPECT_EQ(sound->channelGroups.size(), 2u);

    FMOD::Channel* channel = PlayInto(a);
    EXPECT_NEAR(NextLeft(), kClip, 1e-4f);
    sound->ReleaseChannelGroups();
    EXPECT_TRUE(sound->channelGroups.empty());
    EXPECT_EQ(NextLeft(), 0.0f);
    FMOD::Sound* current = nullptr;
    // Releasing a group stops its channels as well, so a channel pointer kept by a caller no
    // longer names a playing sound.
    EXPECT_NE(channel->getCurrentSound(&current), FMOD_OK);
    // The old handles are dead but safe to call; the name now gives a new group.
    EXPECT_EQ(a->stop(), FMOD_ERR_INVALID_HANDLE);
    FMOD::ChannelGroup* again = sound->GetChannelGroup("AudioSource3");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
    // A release that succeeds prints nothing; the next test shows the line a failing one prints.
    EXPECT_TRUE(VeltraTest::ConsoleLines().empty());
}

// One dead handle must not end the release loop: "Fine" is still stopped and released, and both
// names leave the map, so a later request for "Doomed" would not hand back the dead pointer.
TEST_F(SoundSystemTest, AGroupThatCannotBeStoppedIsReportedAndForgotten) {
    FMOD::ChannelGroup* doomed = sound->GetChannelGroup("Doomed");
    FMOD::ChannelGroup* fine = sound->GetChannelGroup("Fine");
    PlayInto(fine);
    ASSERT_EQ(doomed->release(), FMOD_OK); // behind the sound system's back
    sound->ReleaseChannelGroups();
    EXPECT_EQ(VeltraTest::ConsoleLines(), (std::vector<std::string>{"Channel Group : Doomed release failed!"}));
    EXPECT_TRUE(sound->channelGroups.empty());
    EXPECT_EQ(fine->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(NextLeft(), 0.0f);
}

TEST_F(SoundSystemTest, WithoutALowLevelSystemNoGroupIsMadeAndUpdateDoesNothing) {
    FMOD::System* system = sound->lowLevelSystem;
    FMOD::ChannelGroup* group = sound->GetChannelGroup("Kept");
    PlayInto(group);
    // Nulled by hand to stand for a system that did not start. The real pointer has to be put back
    // before NextLeft, because Mix advances the output through this same member.
    sound->lowLevelSystem = nullptr;
    EXPECT_EQ(sound->GetChannelGroup("New"), nullptr);
    // The failed request leaves no null entry under the name, so a later request can still create
    // the group.
    EXPECT_EQ(sound->channelGroups.count("New"), 0u);
    sound->Update();
    sound->lowLevelSystem = system;
    EXPECT_FALSE(sound->focused);             // the focus step did not run
    EXPECT_NEAR(NextLeft(), kClip, 1e-4f);    // nor did the master volume
}

TEST_F(SoundSystemTest, EveryFrameSetsTheMasterVolumeOnEveryGroup) {
    PlayInto(sound->GetChannelGroup("A"));
    PlayInto(sound->GetChannelGroup("B"));
    // No sound system frame has run yet, so both groups are at full volume: 2 * 0.5 = 1. After the
    // frame the same mix reads 1 * 0.75, and 0.2 after the volume is changed and another frame has
    // run.
    EXPECT_NEAR(NextLeft(), 2 * kClip, 1e-4f);
    SoundFrame();
    EXPECT_NEAR(NextLeft(), 2 * kClip * kMaster, 1e-4f);
    sound->SetMasterVolume(0.2f);
    SoundFrame();
    EXPECT_NEAR(NextLeft(), 2 * kClip * 0.2f, 1e-4f);
}

TEST_F(SoundSystemTest, VolumeKeysStepByATenthClampedAndReachTheGroupsNextFrame) {
    struct Case {
        float start;
        bool up, down;
        float expected;
    };
    const Case cases[] = {
        {0.95f, true, false, 1.0f}, {0.05f, false, true, 0.0f}, {0.5f, true, true, 0.5f},
        {1.0f, true, true, 1.0f},   {0.0f, true, true, 0.1f},   {0.5f, false, false, 0.5f},
        {0.5f, false, true, 0.4f},
    };
    Input* input = Input::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " up " << c.up << " down " << c.down);
        sound->masterVolume = c.start;
        input->pressed[Platform::VK_UP] = c.up;
        input->pressed[Platform::VK_DOWN] = c.down;
        SoundFrame();
        EXPECT_NEAR(sound->masterVolume, c.expected, 1e-6f);
    }
    // Cleared so that the frames below do not keep stepping the volume.
    input->pressed[Platform::VK_UP] = false;
    input->pressed[Platform::VK_DOWN] = false;

    sound->masterVolume = 0.5f;
    PlayInto(sound->GetChannelGroup("G"));
    SoundFrame();
    input->pressed[Platform::VK_UP] = true;
    // The groups get their volume before the keys are read within a frame. This frame therefore
    // sets 0.5 on the group and then raises the master volume to 0.6, which the following frame
    // passes on: 0.5 * 0.5 = 0.25 is heard first, then 0.5 * 0.6 = 0.3.
    SoundFrame();
    input->pressed[Platform::VK_UP] = false;
    EXPECT_NEAR(NextLeft(), kClip * 0.5f, 1e-4f); // still the volume set before the key
    SoundFrame();
    EXPECT_NEAR(NextLeft(), kClip * 0.6f, 1e-4f);
}

// NaN fails every ordered comparison, so a plain clamp could let it through to the groups; it has
// to be stored as 0.
TEST_F(SoundSystemTest, SetMasterVolumeClampsToZeroToOne) {
    const std::pair<float, float> cases[] = {
        {1.5f, 1.0f}, {-2.0f, 0.0f}, {0.3f, 0.3f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [given, stored] : cases) {
        sound->SetMasterVolume(given);
        EXPECT_EQ(sound->GetMasterVolume(), stored) << given;
    }
}

TEST_F(SoundSystemTest, MuteSilencesEveryGroupAndAGroupMadeLaterFromTheNextFrame) {
    PlayInto(sound->GetChannelGroup("Old"));
    sound->SetMute(true);
    EXPECT_TRUE(sound->GetMute());
    // Muting reaches the existing groups at once, without waiting for a frame.
    EXPECT_EQ(NextLeft(), 0.0f);

    PlayInto(sound->GetChannelGroup("New"));
    EXPECT_NEAR(NextLeft(), kClip, 1e-4f); // the new group is not muted yet
    SoundFrame();
    EXPECT_EQ(NextLeft(), 0.0f);

    sound->SetMute(false);
    // Unmuting is immediate as well. Both groups are already at the master volume, since the frame
    // above set it while they were muted: 2 * 0.5 * 0.75 = 0.75.
    EXPECT_NEAR(NextLeft(), 2 * kClip * kMaster, 1e-4f);
    SoundFrame();
    EXPECT_NEAR(NextLeft(), 2 * kClip * kMaster, 1e-4f);
}

// Pausing fades every group to 0.3 of the master volume over 1.5 s; resuming fades back to the
// master volume itself, not to its square.
TEST_F(SoundSystemTest, PauseFadesDownOnceAndResumeFadesBackToTheMasterVolume) {
    PlayInto(sound->GetChannelGroup("Music"));
    SoundFrame();
    const float heard = kClip * kMaster;
    EXPECT_NEAR(NextLeft(), heard, 1e-4f);

    SceneManager::GetInstance()->paused = true;
    SoundFrame();
    EXPECT_TRUE(sound->pauseFaded);
    // 1.5 s at 48000 frames a second is 72000 frames; the extra 100 allow a reading after the
    // fade's end. With heard at 0.375, the samples run from 0.375 through 0.375 * 0.65 = 0.24375
    // halfway to 0.1125.
    std::vector<float> mix = Mix(72000 + 100);
    EXPECT_NEAR(Left(mix, 0), heard, 1e-4f); // no step at the start of the fade
    EXPECT_NEAR(Left(mix, 36000), heard * (1.0f + 0.3f) / 2.0f, 1e-4f);
    EXPECT_NEAR(Left(mix, 72050), heard * 0.3f, 1e-4f);
    // A pause of several frames starts one fade only.
    for (int i = 0; i < 3; ++i) SoundFrame();
    EXPECT_NEAR(NextLeft(), heard * 0.3f, 1e-4f);

    SceneManager::GetInstance()->paused = false;
    SoundFrame();
    EXPECT_FALSE(sound->pauseFaded);
    mix = Mix(72000 + 100);
    // The resume fade starts from silence, not from the 0.3 the pause had reached, so the level
    // drops to 0 before it rises.
    EXPECT_NEAR(Left(mix, 0), 0.0f, 1e-4f);
    EXPECT_NEAR(Left(mix, 36000), heard * 0.5f, 1e-4f);
    EXPECT_NEAR(Left(mix, 72050), heard, 1e-4f);
    SoundFrame();
    EXPECT_NEAR(NextLeft(), heard, 1e-4f);
    // Fade levels multiply the group's volume, so the resume fade has to end at 1. Ending at the
    // master volume would apply it twice, 0.5 * 0.75 * 0.75 = 0.28125, against the 0.375 expected
    // here.
    EXPECT_GT(NextLeft(), kClip * kMaster * kMaster + 0.05f);
}

TEST_F(SoundSystemTest, APauseDuringTheResumeFadeStartsFromTheLevelReached) {
    PlayInto(sound->GetChannelGroup("Music"));
    SceneManager* scenes = SceneManager::GetInstance();
    scenes->paused = true;
    SoundFrame();
    Mix(72000);
    scenes->paused = false;
    SoundFrame();
    Mix(36000); // halfway back: 0.5 of the master volume
    scenes->paused = true;
    SoundFrame();
    // The new fade has to start at the 0.5 reached, or the level would jump. With heard at 0.375
    // it goes from 0.1875 through 0.375 * 0.4 = 0.15 to 0.1125.
    std::vector<float> mix = Mix(72000 + 10);
    const float heard = kClip * kMaster;
    EXPECT_NEAR(Left(mix, 0), heard * 0.5f, 1e-4f);
    EXPECT_NEAR(Left(mix, 36000), heard * (0.5f + 0.3f) / 2.0f, 1e-4f);
    EXPECT_NEAR(Left(mix, 72005), heard * 0.3f, 1e-4f);
}

TEST_F(SoundSystemTest, FadeAllRunsFromTheGivenStartToTheTargetOverTheSeconds) {
    PlayInto(sound->GetChannelGroup("A"));
    // No frame has set the master volume, so the fade levels apply to the clip alone: 0.5 * 0.2 =
    // 0.1 at the start, 0.5 * 0.5 = 0.25 after half a second and 0.5 * 0.8 = 0.4 at the end.
    sound->FadeAll(1.0f, 0.2f, 0.8f, false);
    std::vector<float> mix = Mix(kRate + 10);
    EXPECT_NEAR(Left(mix, 0), kClip * 0.2f, 1e-4f);
    EXPECT_NEAR(Left(mix, kRate / 2), kClip * 0.5f, 1e-4f);
    EXPECT_NEAR(Left(mix, kRate + 5), kClip * 0.8f, 1e-4f);
}

// A 3D hum two units to the world's +x.
class ListenerTest : public SoundSystemTest {
protected:
    void SetUp() override {
        SoundSystemTest::SetUp();
        // Switched to 3D before PlayInto, because the channel takes the mode when it starts and
        // FMOD refuses 3D attributes on a 2D channel.
        ASSERT_EQ(hum->setMode(FMOD_LOOP_NORMAL | FMOD_3D), FMOD_OK);
        FMOD::Channel* channel = PlayInto(sound->GetChannelGroup("Speaker"));
        const FMOD_VECTOR at{2.0f, 0.0f, 0.0f};
        ASSERT_EQ(channel->set3DAttributes(&at, nullptr), FMOD_OK);
    }
    // Right minus left of the next frame.
    float Balance() {
        const std::vector<float> mix = Mix(1);
        return Right(mix, 0) - Left(mix, 0);
    }
};

TEST_F(ListenerTest, UpdateHandsTheStoredListenerToTheMixer) {
    // A camera at the origin looking down -z: +x is on its right.
    sound->SetListenerFromCamera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    // The camera's look direction is stored negated. In FMOD's default left-handed axes a listener
    // facing +z with +y up has +x on its right, which matches what a camera looking down -z sees.
    EXPECT_EQ(sound->listenerForward, Vector3(0, 0, 1));
    EXPECT_EQ(sound->listenerUp, Vector3(0, 1, 0));
    EXPECT_EQ(sound->listenerVelocity, Vector3(0, 0, 0));
    // The setter just stores the values; the mixer hears from the new place after Update has
    // passed them on.
    sound->Update();
    EXPECT_GT(Balance(), 0.05f);
    // Turned round, the sound is on its left.
    sound->SetListenerFromCamera(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    sound->Update();
    EXPECT_LT(Balance(), -0.05f);
}

TEST_F(ListenerTest, TheLoopsResetListenerSitsAtPlusXLookingDownMinusZ) {
    sound->ResetListener();
    EXPECT_EQ(sound->listenerPosition, Vector3(1, 0, 0));
    EXPECT_EQ(sound->listenerUp, Vector3(0, 1, 0));
    EXPECT_EQ(sound->listenerForward, Vector3(0, 0, -1));
    EXPECT_EQ(sound->listenerVelocity, Vector3(0, 0, 0));
    // The listener at x = 1 is still on the near side of the sound at x = 2, so the side it is
    // heard on depends on the facing alone.
    sound->Update();
    // Forward -z handed over as it is: +x lies on the listener's left.
    EXPECT_LT(Balance(), -0.05f);
}

// Focus: a real window of the platform layer on SDL's offscreen driver.
class FocusTest : public SoundSystemTest {
protected:
    static Platform::LRESULT Procedure(Platform::HWND, Platform::UINT, Platform::WPARAM, Platform::LPARAM) { return 0; }
    void SetUp() override {
        SoundSystemTest::SetUp();
        // SDL picks its video driver when video is initialised, so the hint has to be set before
        // that.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_TRUE(Platform::InitialiseVideo()) << Platform::LastError();
        Platform::WindowClass cls;
        cls.procedure = &Procedure;
        cls.className = L"SOUNDTEST";
        ASSERT_TRUE(Platform::RegisterClass(cls)) << Platform::LastError();
        window = Platform::CreateWindow(L"SOUNDTEST", L"Game", Platform::WS_OVERLAPPEDWINDOW, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr) << Platform::LastError();
        // From here on the focus step has a real window to look for; the tests without one still
        // hear their groups after a frame.
        sound->SetWindow(window);
    }
    void TearDown() override {
        Platform::Testing::Reset();
        SoundSystemTest::TearDown();
    }
    Platform::HWND window = nullptr;
};

// The pause is applied on every unfocused frame, but it is lifted only on the change from
// unfocused to focused. That difference lets a pause set by other code survive while the game has
// focus.
TEST_F(FocusTest, UnfocusedFramesPauseEveryGroupAndTheFirstFocusedFrameUnpauses) {
    FMOD::ChannelGroup* group = sound->GetChannelGroup("Music");
    PlayInto(group);
    Platform::Testing::ForceFocus(window);
    SoundFrame();
    EXPECT_TRUE(sound->focused);
    EXPECT_NEAR(NextLeft(), kClip * kMaster, 1e-4f);

    Platform::Testing::ForceFocus(nullptr); // the hidden window has no real focus
    SoundFrame();
    EXPECT_FALSE(sound->focused);
    EXPECT_EQ(NextLeft(), 0.0f);
    // Unpausing from elsewhere lasts only until the next unfocused frame.
    group->setPaused(false);
    SoundFrame();
    EXPECT_EQ(NextLeft(), 0.0f);

    Platform::Testing::ForceFocus(window);
    SoundFrame();
    EXPECT_TRUE(sound->focused);
    EXPECT_NEAR(NextLeft(), kClip * kMaster, 1e-4f);
    // Once focused, the system leaves the groups' pause alone.
    group->setPaused(true);
    SoundFrame();
    EXPECT_EQ(NextLeft(), 0.0f);
}

TEST_F(SoundSystemTest, TheExitTeardownReleasesTheGroupsAndTheSystem) {
    FMOD::ChannelGroup* group = sound->GetChannelGroup("Music");
    // Both pointers are copied out first, since the sound object must not be read after
    // DestroyInstance.
    FMOD::System* system = sound->lowLevelSystem;
    SoundSystem::DestroyInstance();
    EXPECT_EQ(group->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(VeltraSound::GetOutputKind(system), VeltraSound::OutputKind::None);
    // Failed FMOD results are written to the log, so an empty file is what shows that the teardown
    // calls went through.
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()), ""); // unloadAll and release succeeded
}

} // namespace
} // namespace AudioTest
