// Audio in the engine's frame: the audio-source pool, sources read from a level, the listener fed
// from the "MainCamera" entity, and the channel groups across level changes and restarts.
#include <cmath>
#include <functional>

#include "AudioTestSupport.h"
#include "Core/Application.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/WorkFolder.h"

namespace AudioTest {
namespace {

constexpr float kDt = 0.016f;

const char* kRadioLevel = R"(<Scene Name="Main">
  <Entity Name="MainCamera" Status="1">
    <Component Name="Transform"><localPosition_ x="0" y="0" z="10"/></Component>
  </Entity>
  <Entity Name="Radio" Status="1">
    <Component Name="Transform"><localPosition_ x="4" y="0" z="10"/></Component>
    <Component Name="AudioSource">
      <AudioPair0 AudioTag="song" AudioClipName="hum" Loop="1" Stream="1" ThreeD="1" Volume="1"/>
      <AudioPair1 AudioTag="beep" AudioClipName="beep" Loop="0" Stream="0" ThreeD="0" Volume="0.5"/>
      <MapCount val="2"/>
    </Component>
  </Entity>
</Scene>)";

const char* kQuietLevel = R"(<Scene Name="Quiet">
  <Entity Name="Speaker" Status="1">
    <Component Name="Transform"/>
    <Component Name="AudioSource"><AudioPair0 AudioTag="beep" AudioClipName="beep"/><MapCount val="1"/></Component>
  </Entity>
</Scene>)";

class AudioWiringTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        LoadClip("hum", kRate, 0.5f);
        LoadClip("beep", 4800, 0.5f);
        VeltraTest::WriteLevel("Radio", kRadioLevel);
        VeltraTest::WriteLevel("Quiet", kQuietLevel);
        scenes = SceneManager::GetInstance();
        scenes->windowActive = true;
        // These levels' "MainCamera" carries no camera component (its view needs a GL context):
        // without the camera look-up the listener follows the entity's own transform.
        scenes->hooks.findCamera = nullptr;
        // What a level's scripts do during the frame's updates.
        VeltraObject::Factory::GetInstance()->hooks.collectScriptGarbage = [this] {
            if (script) {
                auto run = std::move(script);
                script = nullptr;
                run();
            }
        };
    }
    // The frame's scene update, then the audio phase as the loop runs it.
    void Frame() {
        scenes->Update(kDt);
        sound->Update();
        sound->ResetListener();
    }
    static AudioSource* Find(const char* name) {
        const EntityHandle h = SceneManager::GetInstance()->FindEntityByName(name);
        return h.IsNull() ? nullptr : h.object->GetComponent<AudioSource>();
    }
    float Balance() {
        const std::vector<float> mix = Mix(1);
        return Right(mix, 0) - Left(mix, 0);
    }

    SceneManager* scenes = nullptr;
    std::function<void()> script;
};

// The loop's audio phase as the application wires it: the sound system's frame, then the
// listener the loop leaves between frames.
TEST_F(AudioWiringTest, TheLoopsAudioPhaseRunsTheSoundUpdateAndThenResetsTheListener) {
    const Application::Systems& systems = Application::GetSystems();
    ASSERT_TRUE(systems.updateSound);
    FMOD::Sound* hum = cache->GetClip("hum")->sound;
    ASSERT_EQ(hum->setMode(FMOD_LOOP_NORMAL | FMOD_2D), FMOD_OK);
    ASSERT_EQ(sound->lowLevelSystem->playSound(hum, sound->GetChannelGroup("Music"), false, nullptr), FMOD_OK);
    sound->SetMasterVolume(0.4f);
    sound->SetListenerFromCamera(Vector3(5, 6, 7), Vector3(1, 0, 0), Vector3(0, 1, 0));
    systems.updateSound();
    EXPECT_NEAR(Mix(1)[0], 0.5f * 0.4f, 1e-4f);
    EXPECT_EQ(sound->listenerPosition, Vector3(1, 0, 0));
    EXPECT_EQ(sound->listenerUp, Vector3(0, 1, 0));
    EXPECT_EQ(sound->listenerForward, Vector3(0, 0, -1));
    EXPECT_EQ(sound->listenerVelocity, Vector3(0, 0, 0));
}

TEST_F(AudioWiringTest, TheFactoryKeepsAManuallyUpdatedAudioSourcePoolOfHundredSlotChunks) {
    BasePool* pool = VeltraObject::Factory::GetInstance()->GetPool("AudioSource");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetChunkCapacity(), 100u);
    EXPECT_TRUE(pool->manuallyUpdated);
}

TEST_F(AudioWiringTest, ALevelsSourcesStartInTheirGroupsAndTheMainCameraIsTheListener) {
    scenes->LoadLevel("Radio");
    scenes->Update(kDt);
    AudioSource* radio = Find("Radio");
    ASSERT_NE(radio, nullptr);
    ASSERT_EQ(radio->pairs.size(), 2u);
    EXPECT_TRUE(radio->pairs["song"].loop && radio->pairs["song"].threeD && radio->pairs["song"].stream);
    const EntityHandle radioHandle = scenes->FindEntityByName("Radio");
    EXPECT_EQ(radio->channelGroup, sound->channelGroups["AudioSource" + std::to_string(radioHandle.index)]);
    ASSERT_NE(radio->channelGroup, nullptr);

    // The camera entity's world transform: its position, its up axis and its negated front (+z).
    EXPECT_EQ(sound->listenerPosition, Vector3(0, 0, 10));
    EXPECT_EQ(sound->listenerUp, Vector3(0, 1, 0));
    EXPECT_EQ(sound->listenerForward, Vector3(0, 0, 1));
    sound->Update();
    sound->ResetListener();

    radio->PlayClip("song");
    EXPECT_GT(Balance(), 0.05f); // the radio is on the camera's right
    // The camera turns round; the next frame hears the radio on its left.
    EntityHandle camera = scenes->FindEntityByName("MainCamera");
    camera.object->GetTransform()->SetRotationDeg(0, 180, 0);
    Frame();
    EXPECT_LT(Balance(), -0.05f);
    // Between frames the listener is the loop's reset one.
    EXPECT_EQ(sound->listenerPosition, Vector3(1, 0, 0));
}

TEST_F(AudioWiringTest, TheListenerIsLeftAloneWhileTheWindowIsInactive) {
    scenes->LoadLevel("Radio");
    scenes->Update(kDt);
    sound->ResetListener();
    scenes->windowActive = false;
    scenes->Update(kDt);
    EXPECT_EQ(sound->listenerPosition, Vector3(1, 0, 0));
}

TEST_F(AudioWiringTest, SourcesUpdateWhileTheGameIsPaused) {
    scenes->LoadLevel("Radio");
    Frame();
    AudioSource* radio = Find("Radio");
    radio->PlayClip("beep");
    EXPECT_FALSE(radio->GetClipFinished("beep"));
    scenes->paused = true;
    Mix(4800 + 10);
    Frame();
    EXPECT_TRUE(radio->GetClipFinished("beep"));
}

TEST_F(AudioWiringTest, ALevelChangeReleasesTheGroupsAndTheNewLevelsSourcesGetFreshOnes) {
    scenes->LoadLevel("Radio");
    Frame();
    AudioSource* radio = Find("Radio");
    radio->PlayClip("song");
    FMOD::ChannelGroup* old = radio->channelGroup;
    EXPECT_GT(std::abs(Mix(1)[0]), 0.0f);

    // A script asks for the change and then plays on in the same frame.
    script = [this] {
        scenes->ChangeLevel("Quiet");
        AudioSource* stillHere = Find("Radio");
        ASSERT_NE(stillHere, nullptr);
        stillHere->PlayClip("beep"); // into the released group: nothing plays, nothing is kept
        EXPECT_TRUE(stillHere->GetClipFinished("beep"));
        stillHere->Update(kDt);
    };
    Frame();
    EXPECT_TRUE(scenes->scenes.empty()); // unloaded at the end of that frame
    EXPECT_EQ(Mix(1)[0], 0.0f);
    EXPECT_EQ(old->stop(), FMOD_ERR_INVALID_HANDLE);

    Frame(); // the new level
    AudioSource* speaker = Find("Speaker");
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(speaker->channelGroup, nullptr);
    EXPECT_EQ(speaker->channelGroup->stop(), FMOD_OK);
    speaker->PlayClip("beep");
    EXPECT_NEAR(Mix(1)[0], 0.5f * sound->masterVolume, 1e-4f);
}

// A restart of the same level returns its entities; the looping sounds of the sources that go
// with them stop too.
TEST_F(AudioWiringTest, ARestartStopsTheLoopsOfTheSourcesItReturns) {
    scenes->LoadLevel("Radio");
    Frame();
    Find("Radio")->PlayClip("song");
    Find("Radio")->PlayClip("beep");
    Mix(100);
    EXPECT_GT(std::abs(Mix(1)[0]), 0.0f);
    EXPECT_TRUE(scenes->ChangeLevel("Radio"));
    Frame();
    Frame(); // emptied and read again
    ASSERT_NE(Find("Radio"), nullptr);
    EXPECT_TRUE(Find("Radio")->GetClipFinished("song"));
    Mix(4800); // nothing of the old level plays on
    EXPECT_EQ(Mix(1)[0], 0.0f);
    Find("Radio")->PlayClip("song");
    EXPECT_GT(std::abs(Mix(1)[0]), 0.0f);
}

// What a source did to its group before a restart (here: paused it all) does not carry over to the
// restarted level's sources, which get fresh groups.
TEST_F(AudioWiringTest, ARestartGivesTheRestartedSourcesFreshGroups) {
    scenes->LoadLevel("Radio");
    Frame();
    AudioSource* radio = Find("Radio");
    FMOD::ChannelGroup* old = radio->channelGroup;
    radio->PauseAllClip(true);
    EXPECT_TRUE(scenes->ChangeLevel("Radio"));
    Frame();
    Frame();
    radio = Find("Radio");
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->channelGroup, nullptr);
    EXPECT_NE(radio->channelGroup, old);
    EXPECT_EQ(old->stop(), FMOD_ERR_INVALID_HANDLE);
    radio->PlayClip("beep");
    EXPECT_NEAR(Mix(1)[0], 0.5f * 0.5f * sound->masterVolume, 1e-4f);
}

} // namespace
} // namespace AudioTest
