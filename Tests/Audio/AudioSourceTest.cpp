// Audio sources: tagged clips played into the entity's group in 2D and 3D, pauses, stops and fades
// with stop-at-end, the per-frame upkeep, and what happens to their channels when they go.
#include <cmath>

#include "AudioTestSupport.h"
#include "Scene/Factory.h"

namespace AudioTest {
namespace {

constexpr float kLevel = 0.5f; // every test clip's sample value
constexpr int kBeepFrames = 4800; // 0.1 s
constexpr float kPan = 0.70710677f; // each side, straight ahead or behind

class SourceTest : public AudioSourceTest {
protected:
    void SetUp() override {
        AudioSourceTest::SetUp();
        LoadClip("hum", kRate, kLevel);   // 1 s
        LoadClip("beep", kBeepFrames, kLevel);
        speaker = MakeEntity();
        source = SourceOf(speaker);
        ASSERT_NE(source, nullptr);
    }
    // One frame of the component's upkeep after `seconds` of output.
    void Frame(float seconds) {
        Mix(static_cast<unsigned>(seconds * kRate));
        source->Update(seconds);
    }
    size_t Recorded(const std::string& tag) const {
        auto it = source->channelSets.find(tag);
        return it == source->channelSets.end() ? 0 : it->second.channels.size();
    }
    // Right minus left of the next frame.
    float Balance() {
        const std::vector<float> mix = Mix(1);
        return Right(mix, 0) - Left(mix, 0);
    }
    EntityHandle speaker;
    AudioSource* source = nullptr;
};

TEST_F(SourceTest, StartUsesTheGroupNamedAfterTheEntitysPoolIndex) {
    const std::string name = "AudioSource" + std::to_string(speaker.index);
    ASSERT_EQ(sound->channelGroups.count(name), 1u);
    EXPECT_EQ(source->channelGroup, sound->channelGroups[name]);
    source->Start();
    EXPECT_EQ(source->channelGroup, sound->channelGroups[name]);
    EXPECT_EQ(sound->channelGroups.size(), 1u);

    AudioSource* other = SourceOf(MakeEntity("Other"));
    EXPECT_NE(other->channelGroup, source->channelGroup);
    EXPECT_EQ(speaker.object->GetComponent<AudioSource>(), source);
}

TEST_F(SourceTest, PlayClipPlays2DIntoTheGroupAtThePairsVolumeAndRecordsTheChannel) {
    AddPair(source, "bark", "beep", false, false, 0.8f);
    source->PlayClip("bark");
    ASSERT_EQ(Recorded("bark"), 1u);
    EXPECT_EQ(source->pairs["bark"].channel, source->channelSets["bark"].channels[0]);
    EXPECT_FALSE(source->GetClipFinished("bark"));
    EXPECT_NEAR(NextLeft(), kLevel * 0.8f, 1e-4f);
    SoundFrame(); // the group takes the master volume
    std::vector<float> mix = Mix(kBeepFrames);
    EXPECT_NEAR(Left(mix, 0), kLevel * 0.8f * 0.75f, 1e-4f);
    EXPECT_NEAR(Right(mix, 0), kLevel * 0.8f * 0.75f, 1e-4f);
    // A one-shot ends by itself; the next upkeep forgets it.
    EXPECT_EQ(NextLeft(), 0.0f);
    EXPECT_FALSE(source->GetClipFinished("bark"));
    source->Update(0.1f);
    EXPECT_TRUE(source->GetClipFinished("bark"));
    EXPECT_EQ(Recorded("bark"), 0u);
}

TEST_F(SourceTest, ATagPlayedTwiceIsFinishedOnlyWhenBothChannelsHaveEnded) {
    AddPair(source, "bark", "beep");
    source->PlayClip("bark");
    Frame(0.05f);
    source->PlayClip("bark");
    EXPECT_EQ(Recorded("bark"), 2u);
    EXPECT_NEAR(NextLeft(), 2 * kLevel, 1e-4f);
    Frame(0.06f); // the first has ended
    EXPECT_EQ(Recorded("bark"), 1u);
    EXPECT_FALSE(source->GetClipFinished("bark"));
    Frame(0.05f);
    EXPECT_TRUE(source->GetClipFinished("bark"));
}

TEST_F(SourceTest, LoopingTagsPlayOnPastTheClipsEnd) {
    AddPair(source, "engine", "beep", true);
    source->PlayClip("engine");
    Frame(0.5f); // five times the clip
    EXPECT_EQ(Recorded("engine"), 1u);
    EXPECT_NEAR(NextLeft(), kLevel, 1e-4f);
}

TEST_F(SourceTest, UnknownTagsAndMissingClipsPlayNothing) {
    AddPair(source, "ghost", "nosuchclip");
    source->PlayClip("nothere");
    source->PlayClip("ghost");
    source->PlayClipMinMax("ghost", 1, 2);
    EXPECT_TRUE(source->channelSets.empty());
    EXPECT_EQ(source->pairs["ghost"].channel, nullptr);
    EXPECT_EQ(NextLeft(), 0.0f);
    EXPECT_TRUE(source->GetClipFinished("nothere"));
    // The other operations ignore them too.
    source->PauseClip("nothere", true);
    source->StopClip("nothere");
    source->FadeClip("nothere", 1, 1, 0, true);
    source->Update(0.1f);
    EXPECT_TRUE(source->channelSets.empty());
}

TEST_F(SourceTest, AnUnloadedClipPlaysNothing) {
    AddPair(source, "bark", "beep");
    cache->UnloadClip("Assets//Sounds/beep.wav");
    source->PlayClip("bark");
    EXPECT_TRUE(source->GetClipFinished("bark"));
    EXPECT_EQ(NextLeft(), 0.0f);
}

TEST_F(SourceTest, WithoutATransformTheChannelStaysPausedAndUnrecorded) {
    EntityHandle bare = MakeEntity("Bare", false);
    AudioSource* s = SourceOf(bare);
    AddPair(s, "bark", "beep");
    s->PlayClip("bark");
    EXPECT_NE(s->pairs["bark"].channel, nullptr);
    EXPECT_TRUE(s->channelSets.empty());
    EXPECT_EQ(NextLeft(), 0.0f);
}

// A play that fails (here into a group released under the source) leaves no channel behind.
TEST_F(SourceTest, AFailedPlayRecordsNothingAndTheNextStartPlaysAgain) {
    AddPair(source, "bark", "beep", false, false, 0.8f);
    sound->ReleaseChannelGroups();
    source->PlayClip("bark");
    EXPECT_EQ(source->pairs["bark"].channel, nullptr);
    EXPECT_TRUE(source->channelSets.empty());
    EXPECT_TRUE(source->GetClipFinished("bark"));
    source->Update(0.1f);
    EXPECT_EQ(NextLeft(), 0.0f);

    source->Start();
    source->PlayClip("bark");
    EXPECT_EQ(Recorded("bark"), 1u);
    EXPECT_NEAR(NextLeft(), kLevel * 0.8f, 1e-4f);
}

TEST_F(SourceTest, ThreeDSoundsStartAtAndFollowTheEntitysWorldPosition) {
    sound->SetListenerFromCamera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    sound->Update();
    AddPair(source, "hum", "hum", true, true);
    TransformOf(speaker)->SetPositionF(3, 0, 0); // on the camera's right
    source->PlayClip("hum");
    EXPECT_GT(Balance(), 0.05f);
    TransformOf(speaker)->SetPositionF(-3, 0, 0);
    EXPECT_GT(Balance(), 0.05f); // not moved until the upkeep
    source->Update(0.016f);
    EXPECT_LT(Balance(), -0.05f);
}

TEST_F(SourceTest, PlayClipMinMaxPlaysOnly3DTagsWithLinearRollOffAtTheChannelsOwnVolume) {
    AddPair(source, "flat", "hum", true, false, 0.2f);
    source->PlayClipMinMax("flat", 1, 5);
    EXPECT_EQ(source->pairs["flat"].channel, nullptr);
    EXPECT_TRUE(source->channelSets.empty());

    sound->SetListenerFromCamera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    sound->Update();
    AddPair(source, "near", "hum", true, true, 0.2f);
    TransformOf(speaker)->SetPositionF(0, 0, -3); // in front, halfway between 1 and 5
    source->PlayClipMinMax("near", 1, 5);
    ASSERT_EQ(Recorded("near"), 1u);
    const std::vector<float> mix = Mix(1);
    const float master = sound->masterVolume; // the group's volume since the update
    EXPECT_NEAR(Left(mix, 0), kLevel * master * 0.5f * kPan, 1e-4f);
    EXPECT_NEAR(Right(mix, 0), kLevel * master * 0.5f * kPan, 1e-4f);
}

TEST_F(SourceTest, PauseAndStopActOnATagsChannels) {
    AddPair(source, "a", "hum", true);
    AddPair(source, "b", "hum", true, false, 0.5f);
    source->PlayClip("a");
    source->PlayClip("b");
    EXPECT_NEAR(NextLeft(), kLevel * 1.5f, 1e-4f);
    source->PauseClip("a", true);
    EXPECT_NEAR(NextLeft(), kLevel * 0.5f, 1e-4f);
    source->PauseClip("a", false);
    EXPECT_NEAR(NextLeft(), kLevel * 1.5f, 1e-4f);
    source->StopClip("a");
    EXPECT_EQ(source->channelSets.count("a"), 0u);
    EXPECT_TRUE(source->GetClipFinished("a"));
    EXPECT_NEAR(NextLeft(), kLevel * 0.5f, 1e-4f);
}

TEST_F(SourceTest, PauseAllAndStopAllActOnTheGroupAndTheUpkeepDropsTheStoppedChannels) {
    AddPair(source, "a", "hum", true);
    AddPair(source, "b", "hum", true);
    source->PlayClip("a");
    source->PlayClip("b");
    source->PauseAllClip(true);
    EXPECT_EQ(NextLeft(), 0.0f);
    source->PauseAllClip(false);
    EXPECT_NEAR(NextLeft(), 2 * kLevel, 1e-4f);
    source->StopAllClip();
    EXPECT_EQ(NextLeft(), 0.0f);
    EXPECT_EQ(Recorded("a"), 1u); // the sets stay until the upkeep
    source->Update(0.016f);
    EXPECT_TRUE(source->GetClipFinished("a"));
    EXPECT_TRUE(source->GetClipFinished("b"));
}

TEST_F(SourceTest, AStoppingFadeRampsTheChannelsAndStopsThemWhenItsTimeIsUp) {
    AddPair(source, "hum", "hum", true);
    source->PlayClip("hum");
    source->FadeClip("hum", 2, 1, 0, true);
    std::vector<float> mix = Mix(kRate);
    EXPECT_NEAR(Left(mix, 0), kLevel, 1e-4f);
    EXPECT_NEAR(Left(mix, kRate / 2), kLevel * 0.75f, 1e-4f);
    source->Update(0.5f);
    source->Update(0.5f);
    Frame(0.5f); // 1.5 s
    EXPECT_EQ(Recorded("hum"), 1u);
    EXPECT_NEAR(NextLeft(), kLevel * 0.25f, 1e-3f);
    Frame(0.5f); // 2 s
    EXPECT_EQ(source->channelSets.count("hum"), 0u);
    EXPECT_EQ(NextLeft(), 0.0f);
}

TEST_F(SourceTest, ASecondStoppingFadeKeepsTheElapsedTime) {
    AddPair(source, "hum", "hum", true);
    source->PlayClip("hum");
    source->FadeClip("hum", 2, 1, 0, true);
    Frame(1.0f);
    source->FadeClip("hum", 2, 1, 0, true);
    EXPECT_EQ(source->channelSets["hum"].elapsed, 1.0f);
    Frame(0.5f);
    EXPECT_EQ(Recorded("hum"), 1u);
    Frame(0.5f);
    EXPECT_EQ(source->channelSets.count("hum"), 0u);
}

TEST_F(SourceTest, FadeAllFadesEverySetAndAFadeWithoutStopHoldsItsLevel) {
    AddPair(source, "a", "hum", true);
    AddPair(source, "b", "hum", true);
    source->PlayClip("a");
    source->PlayClip("b");
    source->FadeAllClip(0.5f, 1.0f, 0.2f, false);
    for (int i = 0; i < 4; ++i) Frame(0.5f);
    EXPECT_EQ(Recorded("a"), 1u);
    EXPECT_EQ(Recorded("b"), 1u);
    EXPECT_EQ(source->channelSets["a"].elapsed, 0.0f);
    EXPECT_NEAR(NextLeft(), 2 * kLevel * 0.2f, 1e-4f);
}

// A fade started while a longer one runs ends where it says: the older fade's end point ahead of
// the clock does not pull the level back up.
TEST_F(SourceTest, AFadeOutDuringALongerFadeInEndsSilent) {
    AddPair(source, "hum", "hum", true);
    source->PlayClip("hum");
    source->FadeClip("hum", 2, 0, 1, false);
    Frame(0.5f);
    source->FadeClip("hum", 1, 1, 0, false);
    std::vector<float> mix = Mix(2 * kRate);
    EXPECT_NEAR(Left(mix, 0), kLevel, 1e-4f);
    EXPECT_NEAR(Left(mix, kRate / 2), kLevel * 0.5f, 1e-4f);
    EXPECT_EQ(Left(mix, kRate + 10), 0.0f);
    EXPECT_EQ(Left(mix, 2 * kRate - 1), 0.0f); // past the first fade's end too
    EXPECT_EQ(Recorded("hum"), 1u);
}

// Destroying a source stops its looping sounds, which nothing could stop afterwards; a one-shot
// plays to its end.
TEST_F(SourceTest, DestroyingASourceStopsItsLoopsAndLetsOneShotsFinish) {
    LoadClip("long", kRate / 2, 0.25f);
    AddPair(source, "engine", "hum", true);
    AddPair(source, "crash", "long");
    source->PlayClip("engine");
    source->PlayClip("crash");
    EXPECT_NEAR(NextLeft(), kLevel + 0.25f, 1e-4f);
    VeltraObject::Factory::GetInstance()->entityPool.ReturnEntityRecursive(speaker);
    std::vector<float> mix = Mix(kRate);
    EXPECT_NEAR(Left(mix, 0), 0.25f, 1e-4f);
    EXPECT_NEAR(Left(mix, kRate - 10), 0.0f, 1e-6f);
}

// At exit the sound system goes before the factory and the clip cache that hold its channels and
// sounds: their later calls on the dead handles are harmless.
TEST_F(SourceTest, SourcesAndClipsThatOutliveTheSoundSystemGoQuietly) {
    AddPair(source, "engine", "hum", true);
    source->PlayClip("engine");
    source->PlayClip("engine");
    FMOD::Channel* channel = source->channelSets["engine"].channels[0];
    FMOD::Sound* hum = cache->GetClip("hum")->sound;
    SoundSystem::DestroyInstance();
    FMOD::Sound* current = nullptr;
    EXPECT_EQ(channel->getCurrentSound(&current), FMOD_ERR_INVALID_HANDLE);
    VeltraObject::Factory::GetInstance()->entityPool.ReturnEntityRecursive(speaker);
    VeltraAudio::AudioClipCache::DestroyInstance();
    EXPECT_EQ(hum->release(), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(SourceTest, SetTagClipAddsAStreamingPairAndLeavesAnExistingTagAlone) {
    source->SetTagClip("door", "beep");
    const VeltraComponent::AudioPair& pair = source->pairs["door"];
    EXPECT_EQ(pair.clipName, "beep");
    EXPECT_EQ(pair.tag, "door");
    EXPECT_TRUE(pair.stream);
    EXPECT_FALSE(pair.loop);
    EXPECT_FALSE(pair.threeD);
    EXPECT_EQ(pair.volume, 1.0f);
    EXPECT_EQ(pair.channel, nullptr);
    source->SetTagClip("door", "hum");
    EXPECT_EQ(source->pairs["door"].clipName, "beep");
    // It plays like any other pair.
    source->PlayClip("door");
    EXPECT_NEAR(NextLeft(), kLevel, 1e-4f);
}

} // namespace
} // namespace AudioTest
