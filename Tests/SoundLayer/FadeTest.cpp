// Fade points: a volume envelope on the parent clock that multiplies the set volume.
#include <cmath>

#include "SoundTestSupport.h"

namespace {

using namespace SoundTest;

// Plays a looping constant signal of 0.5, so each output sample is simply 0.5 times the gain at
// that frame, and the envelope can be read straight from the mix.
class SoundFades : public ManualSystemTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, since Load needs the sound system it prepares.
        ManualSystemTest::SetUp();
        half = Load(WriteConstantWav("half.wav", 4800, 0.5f), FMOD_LOOP_NORMAL);
    }
    // Asks the system for its output rate, because fade points are placed in output samples:
    // seconds times this rate.
    int Rate() {
        int rate = 0;
        EXPECT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr), FMOD_OK);
        return rate;
    }
    FMOD::Sound* half = nullptr;
};

TEST_F(SoundFades, FadeRampsOverItsSamplesAndHoldsItsLastPoint) {
    FMOD::Channel* channel = Play(half);
    // Moves the clock off zero, so the test would notice fade points taken as relative to the
    // start and not as absolute clock values.
    Mix(100);
    const unsigned long long c = Clock(channel);
    EXPECT_EQ(c, 100u);
    // A fade of one second ends at clock + sample rate x 1.
    const unsigned long long end = c + static_cast<unsigned long long>(Rate() * 1.0);
    ASSERT_EQ(channel->addFadePoint(c, 1.0f), FMOD_OK);
    ASSERT_EQ(channel->addFadePoint(end, 0.2f), FMOD_OK);

    std::vector<float> mix = Mix(48000 + 5000);
    // The gain falls in a straight line from 1 to 0.2. At k = 23928, for example, it is 1 - 0.8 x
    // 0.4985 = 0.6012, giving about 0.3006. The step of 997 spreads 49 checks over the ramp.
    for (size_t k = 0; k < 48000; k += 997) {
        const float expected = 0.5f * (1.0f - 0.8f * static_cast<float>(k) / 48000.0f);
        ASSERT_NEAR(Left(mix, k), expected, 1e-5f) << k;
        ASSERT_NEAR(Right(mix, k), expected, 1e-5f) << k;
    }
    // From the last point on the gain stays at 0.2, so the output is 0.5 x 0.2.
    for (size_t k = 48000; k < 53000; ++k) ASSERT_NEAR(Left(mix, k), 0.1f, 1e-6f) << k;
    // Long after the end the envelope still holds its last point.
    EXPECT_NEAR(Left(Mix(100000), 99999), 0.1f, 1e-6f);
    EXPECT_FALSE(Ended(channel));
}

TEST_F(SoundFades, EnvelopeMultipliesTheSetVolumeWhichGetVolumeStillReports) {
    FMOD::ChannelGroup* group = Group("AudioSource3");
    Play(half, group);
    ASSERT_EQ(group->setVolume(0.75f), FMOD_OK);
    // The pause fade: from the group's volume to 0.3 over 1.5 s.
    float from = 0.0f;
    ASSERT_EQ(group->getVolume(&from), FMOD_OK);
    const unsigned long long c = Clock(group);
    // The fade starts at the volume that is already set, so 0.75 counts twice: once as the set
    // volume and once as the envelope. The first frame is 0.5 x 0.75 x 0.75 = 0.28125, not 0.375.
    ASSERT_EQ(group->addFadePoint(c, from), FMOD_OK);
    ASSERT_EQ(group->addFadePoint(c + static_cast<unsigned long long>(Rate() * 1.5), 0.3f), FMOD_OK);
    std::vector<float> mix = Mix(72000 + 10);
    EXPECT_NEAR(Left(mix, 0), 0.5f * 0.75f * 0.75f, 1e-6f);
    EXPECT_NEAR(Left(mix, 36000), 0.5f * 0.75f * (0.75f + 0.3f) / 2.0f, 1e-5f);
    EXPECT_NEAR(Left(mix, 72005), 0.5f * 0.75f * 0.3f, 1e-6f);
    float volume = 0.0f;
    ASSERT_EQ(group->getVolume(&volume), FMOD_OK);
    // The envelope ended at 0.3, but getVolume reports only what setVolume stored.
    EXPECT_EQ(volume, 0.75f);

    // The resume fade: from 0 to the master volume; it keeps multiplying afterwards.
    const unsigned long long c2 = Clock(group);
    // This point lies 10 frames after the end of the pause fade, so the gain drops from the held
    // 0.3 to 0 at once and then climbs over 1.5 s.
    ASSERT_EQ(group->addFadePoint(c2, 0.0f), FMOD_OK);
    ASSERT_EQ(group->addFadePoint(c2 + 72000, 0.75f), FMOD_OK);
    mix = Mix(72000 + 10);
    EXPECT_NEAR(Left(mix, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(Left(mix, 72005), 0.5f * 0.75f * 0.75f, 1e-6f);
}

TEST_F(SoundFades, ChannelAndGroupEnvelopesCombine) {
    FMOD::ChannelGroup* group = Group("g");
    FMOD::Channel* channel = Play(half, group);
    const unsigned long long c = Clock(channel);
    ASSERT_EQ(channel->addFadePoint(c, 0.0f), FMOD_OK);
    ASSERT_EQ(channel->addFadePoint(c + 1000, 1.0f), FMOD_OK);
    // The channel's clock value is used for the group too, which works because both clocks read
    // the same here.
    ASSERT_EQ(group->addFadePoint(c + 500, 1.0f), FMOD_OK);
    ASSERT_EQ(group->addFadePoint(c + 1500, 0.0f), FMOD_OK);
    std::vector<float> mix = Mix(2000);
    for (size_t k = 0; k < 2000; k += 7) {
        const double t = static_cast<double>(k);
        // The channel rises over frames 0 to 1000 while the group falls over 500 to 1500, so both
        // move between 500 and 1000. At frame 700 the gains are 0.7 and 0.8, giving 0.5 x 0.56 =
        // 0.28; from 1500 on the output is silent.
        const double channelGain = std::min(1.0, t / 1000.0);
        const double groupGain = t <= 500 ? 1.0 : std::max(0.0, 1.0 - (t - 500) / 1000.0);
        ASSERT_NEAR(Left(mix, k), 0.5 * channelGain * groupGain, 1e-6) << k;
    }
}

TEST_F(SoundFades, FutureFadeHoldsItsFirstPointUntilItStarts) {
    FMOD::Channel* channel = Play(half);
    const unsigned long long c = Clock(channel);
    ASSERT_EQ(channel->addFadePoint(c + 1000, 1.0f), FMOD_OK);
    ASSERT_EQ(channel->addFadePoint(c + 2000, 0.0f), FMOD_OK);
    std::vector<float> mix = Mix(2500);
    // Before the first point the gain is that point's volume, 1.0, so the signal passes unchanged
    // up to and including frame 1000. Halfway down the ramp, at 1500, it is 0.5 x 0.5.
    EXPECT_EQ(Left(mix, 0), 0.5f);
    EXPECT_EQ(Left(mix, 1000), 0.5f);
    EXPECT_NEAR(Left(mix, 1500), 0.25f, 1e-5f);
    EXPECT_EQ(Left(mix, 2000), 0.0f);
    EXPECT_EQ(Left(mix, 2499), 0.0f);
}

TEST_F(SoundFades, PointAtAnExistingClockReplacesItAndBadVolumesAreRefused) {
    FMOD::Channel* channel = Play(half);
    const unsigned long long c = Clock(channel);
    ASSERT_EQ(channel->addFadePoint(c, 0.2f), FMOD_OK);
    ASSERT_EQ(channel->addFadePoint(c, 0.6f), FMOD_OK);
    EXPECT_EQ(channel->addFadePoint(c, NAN), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->addFadePoint(c, INFINITY), FMOD_ERR_INVALID_FLOAT);
    // The gain is 0.6, giving 0.3: the second point replaced the first, which would have given
    // 0.1, and the refused NaN and infinity changed nothing. A single point holds its volume from
    // then on.
    EXPECT_NEAR(Left(Mix(10), 5), 0.3f, 1e-6f);
}

TEST_F(SoundFades, RepeatedFadesDoNotPileUp) {
    // A game that pauses and resumes for hours adds two points each time.
    FMOD::ChannelGroup* group = Group("g");
    Play(half, group);
    for (int i = 0; i < 10000; ++i) {
        const unsigned long long c = Clock(group);
        // Even rounds fade from 1 to 0 and odd rounds from 0 to 1, so each starts at the level
        // where the last one ended. The 20 mixed frames outlast the 10 frame ramp, so a fade is
        // always complete before the next is added.
        ASSERT_EQ(group->addFadePoint(c, i % 2 ? 0.0f : 1.0f), FMOD_OK) << i;
        ASSERT_EQ(group->addFadePoint(c + 10, i % 2 ? 1.0f : 0.0f), FMOD_OK) << i;
        Mix(20);
    }
    // The last round, 9999, is odd and ends at gain 1, so the full 0.5 must be back after 20000
    // points.
    EXPECT_NEAR(Left(Mix(1), 0), 0.5f, 1e-6f);
}

} // namespace
