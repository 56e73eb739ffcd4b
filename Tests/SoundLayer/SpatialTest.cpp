// 3D channels: distance roll-off (inverse by default, linear by its bit), panning and the listener.
#include <cmath>

#include "SoundTestSupport.h"

namespace {

using namespace SoundTest;

// The square root of one half: with this gain on both sides, the squares add up to 1 and the power
// matches that of a sound fully on one side.
constexpr float kCentre = 0.70710678f; // constant-power pan, straight ahead

// Puts the listener at the origin, facing +z with +y up, which places +x on the right. Each test
// then compares the left and right levels of a constant 0.5 sound with the product of distance
// gain and pan gain.
class Sound3D : public ManualSystemTest {
protected:
    void SetUp() override {
        ManualSystemTest::SetUp();
        WriteConstantWav("half.wav", 4800, 0.5f);
        Listen({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    }
    void Listen(FMOD_VECTOR position, FMOD_VECTOR forward, FMOD_VECTOR up) {
        FMOD_VECTOR velocity{0, 0, 0};
        ASSERT_EQ(system->set3DListenerAttributes(0, &position, &velocity, &forward, &up), FMOD_OK);
    }
    // Plays half.wav paused with the mode, places it, unpauses, and returns one mixed frame.
    std::pair<float, float> PlayAt(FMOD_MODE mode, FMOD_VECTOR position, float minD = -1, float maxD = -1) {
        FMOD::Sound* sound = Load("half.wav", mode);
        FMOD::Channel* channel = Play(sound, nullptr, true);
        if (minD >= 0) {
            EXPECT_EQ(channel->set3DMinMaxDistance(minD, maxD), FMOD_OK);
        }
        EXPECT_EQ(channel->set3DAttributes(&position, nullptr), FMOD_OK);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        std::vector<float> mix = Mix(4);
        EXPECT_EQ(channel->stop(), FMOD_OK);
        EXPECT_EQ(sound->release(), FMOD_OK);
        return {Left(mix, 2), Right(mix, 2)};
    }
};

TEST_F(Sound3D, DistanceAndDirectionSetTheLevels) {
    // Inverse roll-off has no bit of its own here; it is what a 3D sound gets without the linear
    // bit.
    const FMOD_MODE inverse = FMOD_3D | FMOD_LOOP_OFF | FMOD_CREATECOMPRESSEDSAMPLE;
    const FMOD_MODE linear = inverse | FMOD_3D_WORLDRELATIVE | FMOD_3D_LINEARROLLOFF;
    struct Case {
        const char* what;
        FMOD_MODE mode;
        FMOD_VECTOR position;
        float minD, maxD;
        float left, right;
    };
    // The inverse gain is minimum / distance, with the distance held between minimum and maximum:
    // at 8 with limits 1 and 4 it stays 1/4. The linear gain is (maximum - distance) / (maximum -
    // minimum): at 6 with limits 1 and 11 it is 5/10, and past 11 it is 0. When both limits are
    // equal that division has no value, and the sound at that distance keeps its full level.
    const Case cases[] = {
        {"inverse, ahead at 5 (defaults 1 to 10000)", inverse, {0, 0, 5}, -1, -1, 0.5f * 0.2f * kCentre,
         0.5f * 0.2f * kCentre},
        {"inverse, inside the minimum", inverse, {0, 0, 0.5f}, -1, -1, 0.5f * kCentre, 0.5f * kCentre},
        {"inverse, on the listener", inverse, {0, 0, 0}, -1, -1, 0.5f * kCentre, 0.5f * kCentre},
        {"inverse, right at 3", inverse, {3, 0, 0}, -1, -1, 0.0f, 0.5f / 3.0f},
        {"inverse, left at 2", inverse, {-2, 0, 0}, -1, -1, 0.25f, 0.0f},
        {"inverse, behind at 2", inverse, {0, 0, -2}, -1, -1, 0.25f * kCentre, 0.25f * kCentre},
        {"inverse holds its level past the maximum", inverse, {0, 0, 8}, 1, 4, 0.5f * 0.25f * kCentre,
         0.5f * 0.25f * kCentre},
        {"inverse, minimum 2 at 4", inverse, {0, 0, 4}, 2, 100, 0.5f * 0.5f * kCentre, 0.5f * 0.5f * kCentre},
        {"linear, half way", linear, {0, 0, 6}, 1, 11, 0.25f * kCentre, 0.25f * kCentre},
        {"linear, inside the minimum", linear, {0, 0, 1}, 1, 11, 0.5f * kCentre, 0.5f * kCentre},
        {"linear, past the maximum", linear, {0, 0, 12}, 1, 11, 0.0f, 0.0f},
        {"linear, minimum equals maximum", linear, {0, 0, 3}, 3, 3, 0.5f * kCentre, 0.5f * kCentre},
    };
    for (const Case& c : cases) {
        auto [left, right] = PlayAt(c.mode, c.position, c.minD, c.maxD);
        // The tolerance absorbs the rounding in the pan and distance arithmetic.
        EXPECT_NEAR(left, c.left, 1e-5f) << c.what;
        EXPECT_NEAR(right, c.right, 1e-5f) << c.what;
    }
}

TEST_F(Sound3D, RolloffScaleShapesTheInverseCurveOnly) {
    // With scale 2 the inverse gain becomes minimum / (minimum + scale * (distance - minimum)): at
    // distance 3 that is 1 / (1 + 2 * 2) = 0.2 instead of 1/3.
    ASSERT_EQ(system->set3DSettings(1, 1, 2), FMOD_OK);
    auto [left, right] = PlayAt(FMOD_3D, {0, 0, 3});
    EXPECT_NEAR(left, 0.5f * (1.0f / (1.0f + 2.0f * 2.0f)) * kCentre, 1e-6f);
    EXPECT_NEAR(right, left, 1e-7f);
    // The linear sound keeps the 5/10 it has at scale 1.
    auto [linearLeft, linearRight] = PlayAt(FMOD_3D | FMOD_3D_LINEARROLLOFF, {0, 0, 6}, 1, 11);
    EXPECT_NEAR(linearLeft, 0.25f * kCentre, 1e-6f);
    EXPECT_NEAR(linearRight, 0.25f * kCentre, 1e-6f);
}

TEST_F(Sound3D, ListenerPlaceAndOrientationMoveTheSound) {
    // Only the offset from the listener counts: 13 - 10 = 3 to the right, which gives the gain of
    // 1/3.
    Listen({10, 0, 0}, {0, 0, 1}, {0, 1, 0});
    auto [l1, r1] = PlayAt(FMOD_3D, {13, 0, 0});
    EXPECT_NEAR(l1, 0.0f, 1e-6f);
    EXPECT_NEAR(r1, 0.5f / 3.0f, 1e-6f);

    // The engine's camera looks down -z: +x is then on the listener's left (left-handed axes).
    Listen({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    auto [l2, r2] = PlayAt(FMOD_3D, {3, 0, 0});
    EXPECT_NEAR(l2, 0.5f / 3.0f, 1e-6f);
    EXPECT_NEAR(r2, 0.0f, 1e-6f);

    // Null arguments keep what was set.
    ASSERT_EQ(system->set3DListenerAttributes(0, nullptr, nullptr, nullptr, nullptr), FMOD_OK);
    auto [l3, r3] = PlayAt(FMOD_3D, {3, 0, 0});
    // Same levels as before the call, so the reversed facing is still in force.
    EXPECT_NEAR(l3, l2, 1e-7f);
    EXPECT_NEAR(r3, r2, 1e-7f);
}

TEST_F(Sound3D, DegenerateListenersAreRefusedAndChangeNothing) {
    // A facing needs two directions that are neither zero nor parallel, as otherwise no right-hand
    // side can be derived from them.
    const FMOD_VECTOR zero{0, 0, 0};
    const FMOD_VECTOR moved{100, 0, 0};
    const FMOD_VECTOR up{0, 1, 0};
    // The sound system's listener fields start as zeros.
    EXPECT_EQ(system->set3DListenerAttributes(0, &moved, &zero, &zero, &zero), FMOD_ERR_INVALID_VECTOR);
    // Forward and up are valid vectors on their own but point the same way.
    EXPECT_EQ(system->set3DListenerAttributes(0, &moved, &zero, &up, &up), FMOD_ERR_INVALID_VECTOR);
    const FMOD_VECTOR bad{NAN, 0, 0};
    // A component that is not a number has its own error code, and it is checked even when the
    // other arguments are null.
    EXPECT_EQ(system->set3DListenerAttributes(0, &bad, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_FLOAT);
    // There is one listener, so index 0 is the only one accepted.
    EXPECT_EQ(system->set3DListenerAttributes(1, &moved, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    // Proves that the refused calls did not apply even their valid position: with the listener at
    // x = 100, the sound would lie 97 to the left instead of 3 to the right.
    auto [left, right] = PlayAt(FMOD_3D, {3, 0, 0});
    EXPECT_NEAR(left, 0.0f, 1e-6f);
    EXPECT_NEAR(right, 0.5f / 3.0f, 1e-6f);
}

TEST_F(Sound3D, PositionAppliesFromTheNextMixAndOnlyTo3DChannels) {
    // Looping keeps the channel alive through both moves, so the level change comes from the
    // position alone.
    FMOD::Channel* moving = Play(Load("half.wav", FMOD_3D | FMOD_LOOP_NORMAL));
    FMOD_VECTOR near{0, 0, 1};
    FMOD_VECTOR far{0, 0, 4};
    ASSERT_EQ(moving->set3DAttributes(&near, nullptr), FMOD_OK);
    // Distance 1 is the default minimum, so only the pan gain reduces the 0.5.
    EXPECT_NEAR(Left(Mix(2), 1), 0.5f * kCentre, 1e-6f);
    ASSERT_EQ(moving->set3DAttributes(&far, nullptr), FMOD_OK);
    // At distance 4 the gain is 1/4, and 0.5 / 4 = 0.125.
    EXPECT_NEAR(Left(Mix(2), 1), 0.125f * kCentre, 1e-6f);

    FMOD::Channel* flat = Play(Load("half.wav", FMOD_2D));
    // Silences the 3D channel so that the 2D one is heard alone below.
    ASSERT_EQ(moving->stop(), FMOD_OK);
    EXPECT_EQ(flat->set3DAttributes(&far, nullptr), FMOD_ERR_NEEDS3D);
    EXPECT_EQ(flat->set3DMinMaxDistance(1, 2), FMOD_ERR_NEEDS3D);
    // A 2D sound reaches both sides at its full 0.5, without the centre pan gain of a 3D one.
    EXPECT_EQ(Left(Mix(2), 1), 0.5f);

    FMOD::Channel* other = Play(Load("half.wav", FMOD_3D));
    // The maximum may equal the minimum, as in the linear case above, but may not lie below it.
    EXPECT_EQ(other->set3DMinMaxDistance(2, 1), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(other->set3DMinMaxDistance(-1, 1), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(other->set3DMinMaxDistance(NAN, 1), FMOD_ERR_INVALID_FLOAT);
    // The first vector is a valid position; it is the non-null third argument that makes the call
    // fail.
    EXPECT_EQ(other->set3DAttributes(&far, nullptr, &near), FMOD_ERR_UNSUPPORTED);
    FMOD_VECTOR bad{0, INFINITY, 0};
    EXPECT_EQ(other->set3DAttributes(&bad, nullptr), FMOD_ERR_INVALID_FLOAT);
}

TEST_F(Sound3D, Stereo3DSoundsAreHeardAsOnePoint) {
    std::vector<float> samples;
    // The two sides differ, so the result shows whether they were averaged or one of them was
    // picked.
    for (int k = 0; k < 1000; ++k) samples.insert(samples.end(), {0.5f, 0.25f});
    WriteSoundFile("stereo.wav", kWav16, 48000, 2, samples);
    FMOD::Channel* channel = Play(Load("stereo.wav", FMOD_3D), nullptr, true);
    FMOD_VECTOR right{2, 0, 0};
    ASSERT_EQ(channel->set3DAttributes(&right, nullptr), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    std::vector<float> mix = Mix(2);
    EXPECT_NEAR(Left(mix, 0), 0.0f, 1e-6f);
    // Both sides are averaged to (0.5 + 0.25) / 2 = 0.375, then halved for distance 2. All of it
    // goes to the right, where the point lies.
    EXPECT_NEAR(Right(mix, 0), 0.375f / 2.0f, 1e-6f);
}

} // namespace
