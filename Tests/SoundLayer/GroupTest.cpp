// Channel groups: stopping and releasing them, and their handles afterwards.
#include "SoundTestSupport.h"

namespace {

using namespace SoundTest;

// Every test starts with a looping sound of constant level 0.25, so the number of channels heard
// can be read straight off the mix: three at full volume give 0.75.
class SoundGroups : public ManualSystemTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because Load creates the sound through the system
        // made there.
        ManualSystemTest::SetUp();
        loop = Load(WriteConstantWav("loop.wav", 1000, 0.25f), FMOD_LOOP_NORMAL);
    }
    FMOD::Sound* loop = nullptr;
};

TEST_F(SoundGroups, StoppingAGroupStopsItsChannelsAndKeepsTheGroup) {
    FMOD::ChannelGroup* group = Group("AudioSource1");
    FMOD::ChannelGroup* other = Group("AudioSource2");
    FMOD::Channel* a = Play(loop, group);
    // This channel starts paused and adds nothing to the mix, so a, c and master alone give 3 *
    // 0.25 = 0.75. The stop below must end it all the same.
    FMOD::Channel* b = Play(loop, group, true);
    FMOD::Channel* c = Play(loop, other);
    FMOD::Channel* master = Play(loop);
    EXPECT_EQ(Left(Mix(4), 0), 0.75f);

    ASSERT_EQ(group->stop(), FMOD_OK);
    EXPECT_TRUE(Ended(a));
    EXPECT_TRUE(Ended(b));
    EXPECT_FALSE(Ended(c));
    EXPECT_FALSE(Ended(master));
    // Only c and master are left: 2 * 0.25.
    EXPECT_EQ(Left(Mix(4), 0), 0.5f);

    // The group itself lives on.
    FMOD::Channel* again = Play(loop, group);
    EXPECT_EQ(Left(Mix(4), 0), 0.75f);
    EXPECT_FALSE(Ended(again));
}

TEST_F(SoundGroups, ReleasingAGroupStopsItsChannelsAndKillsItsHandle) {
    FMOD::ChannelGroup* group = Group("AudioSource17");
    FMOD::Channel* channel = Play(loop, group);
    // A volume other than the default is set so that the new group of the same name further down
    // can be shown not to inherit it.
    ASSERT_EQ(group->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(group->release(), FMOD_OK);
    EXPECT_TRUE(Ended(channel));
    for (float s : Mix(8)) ASSERT_EQ(s, 0.0f);

    // An audio source may still hold the group after a restart: every call fails harmlessly.
    float volume = 0.0f;
    unsigned long long clock = 0;
    FMOD_VECTOR position{0, 0, 0};
    EXPECT_EQ(group->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->setPaused(true), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->getVolume(&volume), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->setMute(true), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->getDSPClock(nullptr, &clock), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->addFadePoint(0, 1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->set3DAttributes(&position, nullptr), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(group->release(), FMOD_ERR_INVALID_HANDLE);
    // Starts as a non-null value, never called through, so that the null check after the failed
    // play proves that playSound cleared it.
    FMOD::Channel* none = reinterpret_cast<FMOD::Channel*>(0x1);
    EXPECT_EQ(system->playSound(loop, group, false, &none), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(none, nullptr);

    // A new group of the same name is a new handle with fresh settings, even in the same slot.
    FMOD::ChannelGroup* fresh = Group("AudioSource17");
    EXPECT_NE(fresh, group);
    ASSERT_EQ(fresh->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 1.0f);
    // Making a group with the old name does not revive the old handle.
    EXPECT_EQ(group->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    Play(loop, fresh);
    // Full level shows the default volume in use; an inherited 0.5 would give 0.125.
    EXPECT_EQ(Left(Mix(2), 0), 0.25f);
}

TEST_F(SoundGroups, GroupsAreNot3DAndNeedNoName) {
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup(nullptr, &group), FMOD_OK);
    FMOD_VECTOR position{1, 0, 0};
    // A live group answers that it is not 3D, whereas the released group above answered the same
    // call with an invalid handle.
    EXPECT_EQ(group->set3DAttributes(&position, nullptr), FMOD_ERR_NEEDS3D);
    EXPECT_EQ(group->set3DMinMaxDistance(1, 2), FMOD_ERR_NEEDS3D);
    EXPECT_EQ(system->createChannelGroup("x", nullptr), FMOD_ERR_INVALID_PARAM);
}

TEST_F(SoundGroups, HandlesOfTheWrongKindAreRefused) {
    FMOD::ChannelGroup* group = Group("g");
    FMOD::Channel* channel = Play(loop, group);
    // A channel's value used as a group, and a group's as a channel or a sound.
    auto* channelAsGroup = reinterpret_cast<FMOD::ChannelGroup*>(channel);
    auto* groupAsChannel = reinterpret_cast<FMOD::Channel*>(group);
    auto* groupAsSound = reinterpret_cast<FMOD::Sound*>(group);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(channelAsGroup->release(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(groupAsChannel->getCurrentSound(&sound), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(groupAsSound->release(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(system->playSound(groupAsSound, nullptr, false, &channel), FMOD_ERR_INVALID_HANDLE);
    // A null sound counts as a bad parameter, while a non-null value of the wrong kind counts as a
    // bad handle.
    EXPECT_EQ(system->playSound(nullptr, nullptr, false, &channel), FMOD_ERR_INVALID_PARAM);
    // A made-up value must be refused too, though which error comes back is left open.
    auto* forged = reinterpret_cast<FMOD::Channel*>(uintptr_t{0x7fff0000deadbeefULL});
    EXPECT_NE(forged->setVolume(1.0f), FMOD_OK);
}

TEST_F(SoundGroups, ClocksOfChannelsAndGroupsFollowTheMix) {
    FMOD::ChannelGroup* group = Group("g");
    FMOD::Channel* channel = Play(loop, group);
    EXPECT_EQ(Clock(group), 0u);
    // Two blocks of unequal size show that the clock counts frames and not mixes: 300 + 1024 =
    // 1324.
    Mix(300);
    Mix(1024);
    EXPECT_EQ(Clock(group), 1324u);
    EXPECT_EQ(Clock(channel), 1324u);
    unsigned long long own = 0;
    // Either clock may be asked for alone; the Clock helper passes both.
    EXPECT_EQ(channel->getDSPClock(&own, nullptr), FMOD_OK);
    EXPECT_EQ(own, 1324u);
}

} // namespace
