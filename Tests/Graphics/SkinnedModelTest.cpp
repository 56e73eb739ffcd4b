// The shipped skinned bar ("Models/bendy.fbx") through import and the animator: its bones and
// clips, the poses at chosen times and the callbacks' timing. The importer re-times the clips
// (to the file's frame rate), so every expectation is computed from the imported tick rate and
// duration, never from the figures the maker wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Graphics/Animator.h"
#include "Graphics/BaseMesh.h"
#include "Support/Engine/WorkFolder.h"

using VeltraGraphics::Animator;
using VeltraGraphics::BaseMesh;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

namespace {

constexpr float kDegrees = 0.017453292f;

std::string BendyPath() { return VeltraTest::GameDir() + "/Assets/Models/bendy.fbx"; }

float TickRate(const AnimationInfo& clip) { return clip.ticksPerSecond != 0 ? float(clip.ticksPerSecond) : 25.0f; }

// Both clips go out to their peak at half their length and back: the peak's share at `seconds`.
float PeakShare(const AnimationInfo& clip, float seconds) {
    const float duration = float(clip.duration);
    const float f = std::fmod(TickRate(clip) * seconds, duration) / duration;
    return f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
}

// Turning about the point (0, height, 0).
Matrix4x4 About(float height, const Vector3& axis, float angle) {
    return Matrix4x4::Translation(0, height, 0) * Matrix4x4::Rotation(axis, angle) *
           Matrix4x4::Translation(0, -height, 0);
}

void ExpectMatrixNear(const Matrix4x4& actual, const Matrix4x4& expected, const std::string& what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-4f) << what << " element " << i;
}

class SkinnedModel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bendy.LoadMesh(BendyPath())); }
    BaseMesh bendy;
};

TEST_F(SkinnedModel, ThreeBonesAndTwoClipsOfWholeSeconds) {
    EXPECT_TRUE(bendy.hasAnimations);
    EXPECT_EQ(bendy.boneCount, 3u);
    EXPECT_EQ(bendy.boneIndexMap, (std::map<std::string, unsigned>{{"Base", 0}, {"Mid", 1}, {"Tip", 2}}));
    EXPECT_EQ(bendy.animationCount, 2u);
    ASSERT_EQ(bendy.animationInfos.count("Bend"), 1u);
    ASSERT_EQ(bendy.animationInfos.count("Twist"), 1u);
    // The clips' lengths in seconds survive the re-timing.
    const AnimationInfo& bend = bendy.animationInfos.at("Bend");
    const AnimationInfo& twist = bendy.animationInfos.at("Twist");
    EXPECT_NEAR(bend.duration / TickRate(bend), 2.0, 1e-6);
    EXPECT_NEAR(twist.duration / TickRate(twist), 1.0, 1e-6);

    // Every vertex is bound: whole to one bone inside a unit, half and half on a joint ring.
    ASSERT_EQ(bendy.parts.size(), 1u);
    int joints = 0;
    for (const MeshVertex& v : bendy.parts[0].second.vertices) {
        const float total = v.boneWeights[0] + v.boneWeights[1] + v.boneWeights[2] + v.boneWeights[3];
        EXPECT_NEAR(total, 1.0f, 1e-6f) << "y " << v.position.y;
        const bool joint = std::fabs(v.position.y - 1.0f) < 1e-5f || std::fabs(v.position.y - 2.0f) < 1e-5f;
        joints += joint;
        EXPECT_EQ(v.boneWeights[0], joint ? 0.5f : 1.0f) << "y " << v.position.y;
    }
    EXPECT_EQ(joints, 16);
}

TEST_F(SkinnedModel, PosesAtChosenTimesBendAndTwistAboutTheJoints) {
    const Vector3 z(0, 0, 1), y(0, 1, 0);
    Animator animator;
    animator.SetMesh(&bendy);
    const AnimationInfo& bend = bendy.animationInfos.at("Bend");
    for (float seconds : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 1.75f, 2.5f, 3.0f}) {
        ASSERT_TRUE(animator.SetToPoseTime("Bend", seconds));
        const float angle = 40.0f * kDegrees * PeakShare(bend, seconds);
        const std::vector<Matrix4x4>& bones = animator.GetBoneMatrices();
        ASSERT_EQ(bones.size(), 3u);
        const std::string what = "Bend at " + std::to_string(seconds) + " s";
        ExpectMatrixNear(bones[0], Matrix4x4::Identity(), what + ", Base");
        ExpectMatrixNear(bones[1], About(1, z, angle), what + ", Mid");
        ExpectMatrixNear(bones[2], About(1, z, angle) * About(2, z, angle), what + ", Tip");
    }
    const AnimationInfo& twist = bendy.animationInfos.at("Twist");
    for (float seconds : {0.0f, 0.25f, 0.5f, 0.6f, 1.25f}) {
        ASSERT_TRUE(animator.SetToPoseTime("Twist", seconds));
        const float angle = 90.0f * kDegrees * PeakShare(twist, seconds);
        const std::vector<Matrix4x4>& bones = animator.GetBoneMatrices();
        const std::string what = "Twist at " + std::to_string(seconds) + " s";
        ExpectMatrixNear(bones[0], Matrix4x4::Identity(), what + ", Base");
        ExpectMatrixNear(bones[1], Matrix4x4::Identity(), what + ", Mid");
        ExpectMatrixNear(bones[2], About(2, y, angle), what + ", Tip");
    }

    // At the bend's peak the top of the bar (weighted to Tip) lies where two 40 degree turns
    // of unit segments above the first put it.
    ASSERT_TRUE(animator.SetToPoseTime("Bend", 0.5f * float(bend.duration) / TickRate(bend)));
    const Matrix4x4& tip = animator.GetBoneMatrices()[2];
    const Vector3 top = tip.TransformPoint(Vector3(0, 3, 0));
    EXPECT_NEAR(top.x, -(std::sin(40.0f * kDegrees) + std::sin(80.0f * kDegrees)), 1e-4f);
    EXPECT_NEAR(top.y, 1.0f + std::cos(40.0f * kDegrees) + std::cos(80.0f * kDegrees), 1e-4f);
}

TEST_F(SkinnedModel, CallbacksComeAtWholeSecondsWhenLoopingAndAtTheImportedEndOtherwise) {
    Animator animator;
    animator.SetMesh(&bendy);
    const AnimationInfo& bend = bendy.animationInfos.at("Bend");
    const float seconds = float(bend.duration) / TickRate(bend);

    // Looping: the clip time's whole seconds, not the passes of the clip.
    std::vector<float> loopCalls;
    ASSERT_TRUE(animator.PlayWithCallback("Bend", 1, true,
                                          [&] { loopCalls.push_back(animator.GetCurrentAnimationTime()); }));
    for (int i = 0; i < 40; ++i) animator.Update(0.125f); // 5 s
    EXPECT_EQ(loopCalls, (std::vector<float>{1, 2, 3, 4, 5}));

    // Not looping: the end, on the update that reaches the imported duration.
    int ended = 0;
    int updates = 0;
    ASSERT_TRUE(animator.PlayWithCallback("Twist", 2, false, [&] { ++ended; }));
    const AnimationInfo& twist = bendy.animationInfos.at("Twist");
    const float twistSeconds = float(twist.duration) / TickRate(twist);
    while (animator.IsPlayingAnimation() && updates < 100) {
        animator.Update(0.125f);
        ++updates;
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(updates, static_cast<int>(std::ceil(twistSeconds / 2.0f / 0.125f - 1e-4f)));
    EXPECT_NEAR(seconds, 2.0f, 1e-6f);
}

} // namespace
