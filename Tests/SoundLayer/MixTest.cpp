// What the mixer makes of channels: volumes, pausing, muting, resampling, ends, loops, stealing.
#include <cmath>

#include "SoundTestSupport.h"

namespace {

using namespace SoundTest;

class SoundMixing : public ManualSystemTest {};

TEST_F(SoundMixing, ChannelAndGroupVolumesMultiply) {
    // Long enough that no channel here runs out: the whole test mixes only a few hundred frames.
    FMOD::Sound* half = Load(WriteConstantWav("half.wav", 48000, 0.5f));
    FMOD::ChannelGroup* group = Group("AudioSource1");
    FMOD::Channel* channel = Play(half, group);
    EXPECT_EQ(Left(Mix(64), 10), 0.5f);

    ASSERT_EQ(channel->setVolume(0.5f), FMOD_OK);
    // Both ends of the block are checked, so the new volume must hold from its first frame,
    // without a ramp.
    std::vector<float> mix = Mix(64);
    EXPECT_EQ(Left(mix, 0), 0.25f);
    EXPECT_EQ(Right(mix, 63), 0.25f);

    ASSERT_EQ(group->setVolume(0.5f), FMOD_OK);
    // Sample, channel and group levels multiply: 0.5 * 0.5 * 0.5 = 0.125.
    EXPECT_EQ(Left(Mix(64), 0), 0.125f);
    float volume = 0.0f;
    // Each getter reports the volume set on that object, not the product of 0.25 that is heard.
    EXPECT_EQ(group->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(channel->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    // The refused NaN must leave the volume alone; the next mix relies on this channel still
    // giving 0.125.
    EXPECT_EQ(channel->setVolume(NAN), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->getVolume(nullptr), FMOD_ERR_INVALID_PARAM);

    // Two channels add up; the sum is clipped to the output range.
    Play(half);
    // The old channel's 0.125 plus 0.5 from a channel outside the group, which the group volume
    // does not touch.
    EXPECT_EQ(Left(Mix(64), 0), 0.625f);
    Play(half);
    Play(half);
    // Unclipped, the sum would be 0.125 + 3 * 0.5 = 1.625.
    EXPECT_EQ(Left(Mix(64), 0), 1.0f);
}

TEST_F(SoundMixing, ChannelPlayedPausedIsSilentAndStartsAtItsBeginningWhenUnpaused) {
    FMOD::Channel* channel = Play(Load(WriteRampWav("ramp.wav", 20000)), nullptr, true);
    const unsigned long long before = Clock(channel);
    std::vector<float> mix = Mix(1000);
    for (float s : mix) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(Clock(channel), before + 1000); // the clock runs on while the channel waits
    EXPECT_FALSE(Ended(channel));

    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    mix = Mix(100);
    // A ramp sample times 32768 is its own frame number, so this proves that playback began at
    // frame 0 and skipped nothing.
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(Left(mix, i) * 32768.0f, static_cast<float>(i)) << i;

    // Pausing holds the position; unpausing goes on from there.
    ASSERT_EQ(channel->setPaused(true), FMOD_OK);
    // If the position moved during the pause, the next sample would read 600 instead of 100.
    Mix(500);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    EXPECT_EQ(Left(Mix(1), 0) * 32768.0f, 100.0f);
}

TEST_F(SoundMixing, PausedGroupHoldsItsChannels) {
    FMOD::ChannelGroup* group = Group("g");
    FMOD::Channel* channel = Play(Load(WriteRampWav("ramp.wav", 20000)), group);
    // Uses up ramp frames 0 to 9, so frame 10 is due when the group resumes.
    Mix(10);
    ASSERT_EQ(group->setPaused(true), FMOD_OK);
    for (float s : Mix(300)) ASSERT_EQ(s, 0.0f);
    // A channel started into a paused group waits too.
    FMOD::Channel* late = Play(Load(WriteConstantWav("c.wav", 1000, 0.25f)), group);
    for (float s : Mix(300)) ASSERT_EQ(s, 0.0f);
    ASSERT_EQ(group->setPaused(false), FMOD_OK);
    std::vector<float> mix = Mix(2);
    // The first frame after unpausing holds ramp frame 10 and the late channel's first sample
    // together: both waited, and both start on the same frame.
    EXPECT_EQ(Left(mix, 0), 10.0f / 32768.0f + 0.25f);
    EXPECT_FALSE(Ended(channel));
    EXPECT_FALSE(Ended(late));
}

TEST_F(SoundMixing, MutedChannelsAndGroupsKeepPlayingSilently) {
    FMOD::ChannelGroup* group = Group("g");
    FMOD::Channel* channel = Play(Load(WriteRampWav("ramp.wav", 20000)), group);
    ASSERT_EQ(channel->setMute(true), FMOD_OK);
    // Unlike a pause, muting lets the position advance: 200 silent frames pass, and the next one
    // heard reads 200.
    for (float s : Mix(200)) ASSERT_EQ(s, 0.0f);
    ASSERT_EQ(channel->setMute(false), FMOD_OK);
    EXPECT_EQ(Left(Mix(1), 0) * 32768.0f, 200.0f);

    ASSERT_EQ(group->setMute(true), FMOD_OK);
    // Frame 200 was heard above, so 99 muted frames cover 201 to 299 and the next is 300.
    for (float s : Mix(99)) ASSERT_EQ(s, 0.0f);
    ASSERT_EQ(group->setMute(false), FMOD_OK);
    EXPECT_EQ(Left(Mix(1), 0) * 32768.0f, 300.0f);
}

TEST_F(SoundMixing, SoundsAtOtherRatesAreResampledToTheOutputRate) {
    // 24 kHz source whose sample k is 2k: at 48 kHz frame j falls at k = j / 2 and reads j.
    FMOD::Channel* channel = Play(Load(WriteRampWav("slow.wav", 2400, 2, 24000)));
    std::vector<float> mix = Mix(4000);
    // Odd output frames fall between two source samples and need linear interpolation: frame 3 is
    // at k = 1.5, between 2 and 4, and reads 3.
    for (size_t j = 0; j < 4000; ++j) ASSERT_EQ(Left(mix, j) * 32768.0f, static_cast<float>(j)) << j;
    // Brings the total to 4799 frames, one short of the end; the two after it cross 4800.
    Mix(799);
    EXPECT_FALSE(Ended(channel));
    Mix(2);
    EXPECT_TRUE(Ended(channel)); // 2400 frames at 24 kHz last 4800 output frames
}

TEST_F(SoundMixing, FinishedChannelAnswersAsEnded) {
    FMOD::Sound* sound = Load(WriteConstantWav("short.wav", 1000, 0.5f));
    FMOD::Channel* channel = Play(sound);
    FMOD::Sound* current = nullptr;
    ASSERT_EQ(channel->getCurrentSound(&current), FMOD_OK);
    EXPECT_EQ(current, sound);

    std::vector<float> mix = Mix(1500);
    // The sound ends inside the block: frame 999 is its last, and the remaining 500 frames must be
    // filled with silence.
    EXPECT_EQ(Left(mix, 999), 0.5f);
    EXPECT_EQ(Left(mix, 1000), 0.0f);
    EXPECT_EQ(channel->getCurrentSound(&current), FMOD_ERR_INVALID_HANDLE);
    // The failed call also clears the pointer, which held the sound from the successful call
    // above.
    EXPECT_EQ(current, nullptr);

    // Every call on the ended channel fails without effect, and the next play is a new channel.
    FMOD_VECTOR position{1, 2, 3};
    float volume = 0.0f;
    unsigned long long clock = 0;
    EXPECT_NE(channel->stop(), FMOD_OK);
    EXPECT_NE(channel->setPaused(false), FMOD_OK);
    EXPECT_NE(channel->setVolume(1.0f), FMOD_OK);
    EXPECT_NE(channel->getVolume(&volume), FMOD_OK);
    EXPECT_NE(channel->setMute(true), FMOD_OK);
    EXPECT_NE(channel->getDSPClock(&clock, nullptr), FMOD_OK);
    EXPECT_NE(channel->addFadePoint(0, 1.0f), FMOD_OK);
    EXPECT_NE(channel->set3DAttributes(&position, nullptr), FMOD_OK);
    EXPECT_NE(channel->set3DMinMaxDistance(1, 2), FMOD_OK);
    FMOD::Channel* next = Play(sound);
    // The ended handle must not come to mean the new channel, or stale calls would act on a sound
    // they never started.
    EXPECT_NE(next, channel);
    EXPECT_TRUE(Ended(channel));
    EXPECT_EQ(Left(Mix(1), 0), 0.5f);
}

TEST_F(SoundMixing, LoopingSoundWrapsAndNeverEnds) {
    FMOD::Channel* channel = Play(Load(WriteRampWav("loop.wav", 1000), FMOD_LOOP_NORMAL | FMOD_2D));
    std::vector<float> mix = Mix(2500);
    // Output frame 1000 reads 0 again and frame 1999 reads 999, so the seam neither drops nor
    // repeats a frame.
    for (size_t j = 0; j < 2500; ++j) ASSERT_EQ(Left(mix, j) * 32768.0f, static_cast<float>(j % 1000)) << j;
    EXPECT_FALSE(Ended(channel));
    ASSERT_EQ(channel->stop(), FMOD_OK);
    EXPECT_TRUE(Ended(channel));
    for (float s : Mix(10)) ASSERT_EQ(s, 0.0f);
}

TEST_F(SoundMixing, ModeTakesEffectAtTheNextPlay) {
    FMOD::Sound* sound = Load(WriteConstantWav("c.wav", 500, 0.25f));
    FMOD::Channel* once = Play(sound);
    // The first channel is already playing and keeps its play-once mode, so it ends after 500 of
    // the 2000 frames mixed below. Only the second one loops.
    ASSERT_EQ(sound->setMode(FMOD_CREATESTREAM | FMOD_LOOP_NORMAL | FMOD_2D), FMOD_OK);
    FMOD::Channel* looping = Play(sound);
    Mix(2000);
    EXPECT_TRUE(Ended(once));
    EXPECT_FALSE(Ended(looping));
    // Bits that contradict each other are refused rather than one winning: looping both off and
    // on, then stream together with compressed sample.
    EXPECT_EQ(sound->setMode(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->setMode(FMOD_CREATESTREAM | FMOD_CREATECOMPRESSEDSAMPLE), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->setMode(0x4), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundMixing, ReleasingASoundStopsItsChannels) {
    FMOD::Sound* sound = Load(WriteConstantWav("c.wav", 5000, 0.25f), FMOD_LOOP_NORMAL);
    FMOD::Sound* other = Load(WriteConstantWav("d.wav", 5000, 0.5f), FMOD_LOOP_NORMAL);
    FMOD::Channel* a = Play(sound);
    FMOD::Channel* b = Play(other);
    ASSERT_EQ(sound->release(), FMOD_OK);
    EXPECT_TRUE(Ended(a));
    EXPECT_FALSE(Ended(b));
    // Only the other sound is left at 0.5; the released one would have raised this to 0.75.
    EXPECT_EQ(Left(Mix(10), 5), 0.5f);
    EXPECT_EQ(sound->release(), FMOD_ERR_INVALID_HANDLE);
    // A released sound is reported as a bad handle even when the mode passed is a valid one.
    EXPECT_EQ(sound->setMode(FMOD_DEFAULT), FMOD_ERR_INVALID_HANDLE);
    FMOD::Channel* none = reinterpret_cast<FMOD::Channel*>(0x1);
    EXPECT_EQ(system->playSound(sound, nullptr, false, &none), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(none, nullptr);
    // The freed slot's next sound is a different handle; the old one stays dead.
    FMOD::Sound* reused = Load("c.wav");
    EXPECT_NE(reused, sound);
    EXPECT_EQ(sound->release(), FMOD_ERR_INVALID_HANDLE);
}

// Relies on the fixture's default of 32 voices, which the loops below count up to.
class SoundVoiceStealing : public ManualSystemTest {};

TEST_F(SoundVoiceStealing, WhenAllVoicesAreBusyTheOldestIsStolen) {
    // At 1/64 each, even 32 channels sum to 0.5, well below clipping, so the level gives the
    // number of voices heard. Looping keeps them from ending by themselves.
    FMOD::Sound* sound = Load(WriteConstantWav("c.wav", 1000, 1.0f / 64.0f), FMOD_LOOP_NORMAL);
    std::vector<FMOD::Channel*> channels;
    // The oldest is paused: it still holds a voice.
    channels.push_back(Play(sound, nullptr, true));
    for (int i = 1; i < 32; ++i) channels.push_back(Play(sound));
    // With the paused one, 32 voices are in use, but only 31 are heard.
    EXPECT_FLOAT_EQ(Left(Mix(10), 5), 31.0f / 64.0f);

    // The 33rd play succeeds and takes the voice of the oldest channel, even though that one is
    // paused.
    FMOD::Channel* newest = Play(sound);
    FMOD::Sound* current = nullptr;
    // A stolen channel has its own error code, distinct from the invalid handle of one that ran
    // out, so a caller can tell the two apart.
    EXPECT_EQ(channels[0]->getCurrentSound(&current), FMOD_ERR_CHANNEL_STOLEN);
    EXPECT_EQ(channels[0]->setPaused(false), FMOD_ERR_CHANNEL_STOLEN);
    for (int i = 1; i < 32; ++i) EXPECT_FALSE(Ended(channels[i])) << i;
    EXPECT_FALSE(Ended(newest));
    // The silent paused voice gave way to a sounding one, so the level rises by 1/64.
    EXPECT_FLOAT_EQ(Left(Mix(10), 5), 32.0f / 64.0f);

    // The next steal takes the next oldest.
    Play(sound);
    // Age follows the order of play: with the paused channel gone, the first of the loop's
    // channels is now the oldest.
    EXPECT_TRUE(Ended(channels[1]));
    EXPECT_FALSE(Ended(channels[2]));
}

// Overriding Voices is enough, because the base SetUp calls it when it initialises the system.
class SoundFewVoices : public ManualSystemTest {
protected:
    int Voices() const override { return 2; }
};

TEST_F(SoundFewVoices, VoiceCountComesFromInitialize) {
    FMOD::Sound* sound = Load(WriteConstantWav("c.wav", 1000, 0.25f), FMOD_LOOP_NORMAL);
    FMOD::Channel* first = Play(sound);
    Play(sound);
    Play(sound);
    EXPECT_TRUE(Ended(first));
    // Three plays on two voices leave two channels: 2 * 0.25.
    EXPECT_EQ(Left(Mix(4), 0), 0.5f);
}

} // namespace
