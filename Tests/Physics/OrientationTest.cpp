/*
 * Checks that Euler angles, rotation matrices and quaternions convert into one another without
 * changing the rotation, and that a quaternion advances by an angular velocity as expected. One
 * rotation can have several angle triples, so where another triple may come back, the test
 * compares matrices rebuilt by EulerMatrix instead of the angles.
 */
#include <gtest/gtest.h>

#include "Physics/Orientation.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using namespace VeltraPhysics;

namespace {

// R = Rz · Rx · Ry, the Transform's rotation order.
Matrix4x4 EulerMatrix(Vector3 a) {
    return Matrix4x4::Rotation({0, 0, 1}, a.z) * Matrix4x4::Rotation({1, 0, 0}, a.x) *
           Matrix4x4::Rotation({0, 1, 0}, a.y);
}

TEST(Orientation, EulerSurvivesTheQuaternionRoundTripInEveryBranch) {
    struct Case {
        const char* name;
        Vector3 angles;
    };
    // Positive trace; and negative traces where x, y or z is the largest diagonal entry.
    const Case cases[] = {
        {"small turn", {0.3f, 0.2f, 0.1f}},
        {"nearly 180 degrees about X", {3.1f, 0.0f, 0.0f}},
        {"nearly 180 degrees about Y", {0.0f, 3.1f, 0.0f}},
        {"nearly 180 degrees about Z", {0.0f, 0.0f, 3.1f}},
        {"mixed large", {1.2f, -2.5f, 2.9f}},
    };
    for (const Case& c : cases) {
        const Matrix4x4 r = EulerMatrix(c.angles);
        const Quaternion q = MatrixToQuaternion(r);
        const Matrix4x4 back = EulerMatrix(QuaternionToEuler(q));
        // These nine indices are the 3x3 rotation part of the 4x4 array; 3, 7, 11 and 12 to 15
        // hold no rotation.
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(back.m[i], r.m[i], 2e-5f) << c.name << " " << i;
    }
}

TEST(Orientation, NearHalfTurnAboutXTakesTheXBranch) {
    const Matrix4x4 r = EulerMatrix({3.1f, 0, 0});
    // The trace is 1 + 2 cos(3.1), about -0.998, which proves the input really leaves the
    // positive-trace branch.
    ASSERT_LT(r.At(0, 0) + r.At(1, 1) + r.At(2, 2), 0.0f);
    const Quaternion q = MatrixToQuaternion(r);
    EXPECT_NEAR(q.x, std::sin(1.55f), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(1.55f), 1e-6f);
    // The angles come back in another form of the same rotation (x = pi - 3.1, y = z = pi).
    const Matrix4x4 back = EulerMatrix(QuaternionToEuler(q));
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(back.m[i], r.m[i], 2e-6f) << i;
}

TEST(Orientation, AdvanceIsFirstOrderAndUnnormalised) {
    const Quaternion identity;
    const Quaternion q = AdvanceQuaternion(identity, {0, 0, 6}, 0.5f);
    EXPECT_FLOAT_EQ(q.z, 1.5f); // h = 0.25, w·ωz = 6
    // A normalised result would have w = 1 / sqrt(1 + 2.25), about 0.55.
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    const Quaternion still = AdvanceQuaternion(MatrixToQuaternion(EulerMatrix({0.3f, 0.2f, 0.1f})), {}, 0.016666668f);
    const Vector3 e = QuaternionToEuler(still);
    EXPECT_NEAR(e.x, 0.3f, 1e-6f);
    EXPECT_NEAR(e.y, 0.2f, 1e-6f);
    EXPECT_NEAR(e.z, 0.1f, 1e-6f);
}

TEST(Orientation, PoleCasesFoldTheVerticalTurnIntoZ) {
    // X at +90 degrees: sx reaches 1.
    const Quaternion q = MatrixToQuaternion(EulerMatrix({1.5707964f, 0.4f, 0.0f}));
    const Vector3 e = QuaternionToEuler(q);
    const Matrix4x4 back = EulerMatrix(e);
    const Matrix4x4 r = EulerMatrix({1.5707964f, 0.4f, 0.0f});
    // Near a sine of 1, an error of 1e-7 moves the angle by about sqrt(2e-7) = 4.5e-4, which this
    // wider tolerance admits.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(back.m[i], r.m[i], 1e-3f) << i;
}

} // namespace
