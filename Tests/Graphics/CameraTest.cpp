// The camera's defaults and its view, perspective and orthographic matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/Camera.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {
// The w of 1 makes the matrix's translation count, and the result is not divided by w, so a test
// can check w itself.
Vector4 Apply(const Matrix4x4& m, const Vector3& p) { return m * Vector4(p.x, p.y, p.z, 1.0f); }
} // namespace

// Front is the normalised target minus position, (0, 0, -5) giving (0, 0, -1), and right is front
// cross up, which gives (1, 0, 0).
TEST(Camera, StartsWithItsDefaultsAndLooksAtItsTarget) {
    Camera camera(Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(camera.GetFrontVector(), Vector3(0, 0, -1));
    EXPECT_EQ(camera.GetUpVector(), Vector3(0, 1, 0));
    EXPECT_EQ(camera.GetRightVector(), Vector3(1, 0, 0));
    EXPECT_EQ(camera.projectionMode, Camera::kPerspective);
    EXPECT_EQ(camera.GetFOV(), 60.0f);
    EXPECT_EQ(camera.aspect, 1.7777f) << "the value 1.7777, not 16/9";
    EXPECT_EQ(camera.GetNear(), 0.1f);
    EXPECT_EQ(camera.GetFar(), 10000.0f);
    // The orthographic matrix stays all zero until SetToOrthographics fills it.
    for (float e : camera.orthographic.m) EXPECT_EQ(e, 0.0f);
    // The view looks down its negative z axis, so the world origin, 5 units ahead of the camera,
    // lands at z -5.
    const Vector4 origin = Apply(camera.GetViewMatrix(), Vector3(0, 0, 0));
    EXPECT_NEAR(origin.x, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.z, -5.0f, 1e-6f);
    EXPECT_EQ(origin.w, 1.0f);
}

// Position and target coincide here, so their difference has no length to divide by; the front
// must come out as zero, with no NaN reaching the view matrix.
TEST(Camera, ATargetAtThePositionGivesNoDirection) {
    Camera camera(Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(0, 1, 0));
    EXPECT_EQ(camera.GetFrontVector(), Vector3(0, 0, 0));
    for (float e : camera.view.m) EXPECT_FALSE(std::isnan(e));
    camera.SetTarget(1.0f, 2.0f, 0.0f);
    EXPECT_EQ(camera.GetFrontVector(), Vector3(0, 0, -1));
    // This puts the camera exactly on its target. A direction worked out again from the two points
    // would be zero, so the unchanged front shows that the stored one is kept.
    camera.SetPositionF(1.0f, 2.0f, 0.0f);
    EXPECT_EQ(camera.GetPosition(), Vector3(1, 2, 0));
    EXPECT_EQ(camera.GetFrontVector(), Vector3(0, 0, -1)) << "moving keeps the direction";
}

TEST(Camera, PerspectiveIsTheRightHandedGlFormFromFovAspectNearAndFar) {
    Camera camera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    const struct {
        float fov, aspect, nearPlane, farPlane;
    } cases[] = {{90.0f, 1.0f, 0.1f, 10000.0f}, {60.0f, 1.7777f, 1.0f, 100.0f}, {45.0f, 0.5f, 2.0f, 50.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fov);
        camera.SetToProjection(c.fov, c.aspect, c.nearPlane, c.farPlane);
        // The factor turns degrees into radians. At 90 degrees the half angle is 45, so t is 1
        // and, with aspect 1, both scales are 1.
        const float t = std::tan(c.fov * 0.017453292f * 0.5f);
        const Matrix4x4& p = camera.perspective;
        EXPECT_NEAR(p.m[0], 1.0f / (t * c.aspect), 1e-5f);
        EXPECT_NEAR(p.m[5], 1.0f / t, 1e-5f);
        EXPECT_FLOAT_EQ(p.m[10], -(c.farPlane + c.nearPlane) / (c.farPlane - c.nearPlane));
        // This entry copies the negated view z into w, which makes the later division by w shrink
        // distant points.
        EXPECT_EQ(p.m[11], -1.0f);
        EXPECT_FLOAT_EQ(p.m[14], -(2.0f * c.farPlane * c.nearPlane) / (c.farPlane - c.nearPlane));
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(p.m[i], 0.0f) << i;
        // A point on the near plane maps to depth -1, one on the far plane to +1.
        const Vector4 nearPoint = p * Vector4(0, 0, -c.nearPlane, 1);
        const Vector4 farPoint = p * Vector4(0, 0, -c.farPlane, 1);
        EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-4f);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-3f);
    }
    // Each setter below must rebuild the matrix by itself, keeping the values set before it.
    camera.SetToProjection(60.0f, 1.0f, 0.1f, 100.0f);
    camera.SetFOV(90.0f);
    EXPECT_NEAR(camera.perspective.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(camera.perspective.m[5], 1.0f, 1e-6f);
    camera.SetAspectRatio(2.0f);
    EXPECT_NEAR(camera.perspective.m[0], 0.5f, 1e-6f);
    // With near 1 and far 3, m[10] is -(3 + 1) / 2 = -2 and m[14] is -(2 * 3 * 1) / 2 = -3.
    camera.SetNear(1.0f);
    camera.SetFar(3.0f);
    EXPECT_FLOAT_EQ(camera.perspective.m[10], -2.0f);
    EXPECT_FLOAT_EQ(camera.perspective.m[14], -3.0f);
}

TEST(Camera, OrthographicsKeepsThePerspectiveOfTheOldPlanes) {
    Camera camera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    // A copy, since a reference would compare the matrix with itself.
    const Matrix4x4 before = camera.perspective;
    // The scales are 2 / 20 = 0.1 across and 2 / 10 = 0.2 up. Far drops from the default 10000 to
    // 100, which a rebuilt perspective would show.
    camera.SetToOrthographics(-10, 10, -5, 5, 0.1f, 100.0f);
    EXPECT_EQ(camera.projectionMode, Camera::kOrthographic);
    EXPECT_FLOAT_EQ(camera.orthographic.m[0], 0.1f);
    EXPECT_FLOAT_EQ(camera.orthographic.m[5], 0.2f);
    EXPECT_FLOAT_EQ(camera.orthographic.m[10], -2.0f / 99.9f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera.perspective.m[i], before.m[i]) << i;
    // Near alone rebuilds the perspective only.
    const Matrix4x4 ortho = camera.orthographic;
    camera.SetNear(1.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera.orthographic.m[i], ortho.m[i]) << i;
    camera.SetToProjection(60.0f, 1.0f, 0.1f, 100.0f);
    EXPECT_EQ(camera.projectionMode, Camera::kPerspective);
}
