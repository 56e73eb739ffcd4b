// The light-space matrices of the shadow pass: the look-at and fitting basis of directional and
// spot lights, and the projections fitted to a scene box, including boxes and angles that would
// otherwise divide by zero or turn the frustum inside out.
#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/LightData.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

void ExpectMatrixNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance = 1e-3f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

bool Finite(const Matrix4x4& matrix) {
    for (float e : matrix.m)
        if (!std::isfinite(e)) return false;
    return true;
}

// A point through a light-space matrix, divided by w.
Vector3 Project(const Matrix4x4& matrix, const Vector3& p) {
    const Vector4 q = matrix * Vector4(p.x, p.y, p.z, 1.0f);
    return {q.x / q.w, q.y / q.w, q.z / q.w};
}

LightData Light(int type, const Vector3& direction, const Vector3& position = Vector3()) {
    LightData light;
    light.type = type;
    light.direction = direction;
    light.position = position;
    return light;
}

} // namespace

TEST(ShadowMatrices, ADirectionalLightLooksAtTheSceneCentreFromFifteenThousandDirectionsAway) {
    const struct {
        Vector3 direction;
        Vector3 up;
    } cases[] = {
        {{0, -2, 0}, {1, 0, 0}},      // straight down, not normalised: the eye is 30,000 above
        {{0.6f, -0.8f, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}},       // straight up
        {{1, 0, -1}, {0, 1, 0}},
    };
    const Vector3 centre(1, 2, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        LightData light = Light(LightData::kDirectional, c.direction);
        light.ComputeShadowView(centre);
        const Vector3 eye = centre - c.direction * 15000.0f;
        ExpectMatrixNear(light.lightSpaceMatrices[3], Matrix4x4::LookAt(eye, centre, c.up));
        // The fitting matrix takes the eye to the origin and the centre onto +z at |d| x 15000.
        const Vector3 atEye = Project(light.lightSpaceMatrices[2], eye);
        EXPECT_NEAR(atEye.Length(), 0.0f, 0.02f);
        const Vector3 atCentre = Project(light.lightSpaceMatrices[2], centre);
        EXPECT_NEAR(atCentre.x, 0.0f, 0.02f);
        EXPECT_NEAR(atCentre.y, 0.0f, 0.02f);
        EXPECT_NEAR(atCentre.z, c.direction.Length() * 15000.0f, 0.05f);
        // The first matrix is the fitting matrix without its translation.
        Matrix4x4 rotation = light.lightSpaceMatrices[2];
        rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
        ExpectMatrixNear(light.lightSpaceMatrices[0], rotation, 1e-6f);
    }
}

TEST(ShadowMatrices, APointLightAndALightWithoutDirectionKeepTheirMatrices) {
    for (const LightData& original : {Light(LightData::kPoint, {0, -1, 0}), Light(LightData::kDirectional, {0, 0, 0}),
                                      Light(LightData::kSpot, {0, 0, 0})}) {
        LightData light = original;
        light.lightSpaceMatrices[2] = Matrix4x4::Scale(2, 3, 4);
        EXPECT_NO_THROW(light.ComputeShadowView(Vector3(5, 5, 5)));
        ExpectMatrixNear(light.lightSpaceMatrices[2], Matrix4x4::Scale(2, 3, 4), 0.0f);
        EXPECT_EQ(light.HasShadowBasis(), original.type == LightData::kPoint);
    }
}

// The directional projection maps the fitted box onto the unit cube; a box without extent on
// an axis (a flat floor, an empty scene) still gives a finite matrix with the box inside.
TEST(ShadowMatrices, TheDirectionalProjectionFitsTheBoxAndSurvivesAFlatOrEmptyOne) {
    const struct {
        float lx, hx, ly, hy, lz, hz;
    } boxes[] = {{-4, 4, -2, 2, 14990, 15010}, {-4, 4, -4, 4, 15000, 15000}, {0, 0, 0, 0, 0, 0}, {-1, 1, 3, 3, 5, 9}};
    const Vector3 centre(0, 0, 0);
    for (const auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.lx << " " << b.hx << " " << b.ly << " " << b.hy << " " << b.lz << " " << b.hz);
        LightData light = Light(LightData::kDirectional, {0, 0, -1});
        light.ComputeShadowView(centre);
        light.ComputeShadowProjection(b.lx, b.hx, b.ly, b.hy, b.lz, b.hz);
        ASSERT_TRUE(Finite(light.lightSpaceMatrices[1]));
        // The scene centre lies at the light-space depth 15000, inside every box but the empty one.
        if (b.lz <= 15000 && b.hz >= 15000 && b.lx <= 0 && b.hx >= 0) {
            const Vector3 p = Project(light.lightSpaceMatrices[1], centre);
            if (b.ly <= 0 && b.hy >= 0) {
                EXPECT_LE(std::fabs(p.y), 1.0f);
            }
            EXPECT_LE(std::fabs(p.x), 1.0f);
            EXPECT_LE(std::fabs(p.z), 1.0f);
        }
    }
}

// A spot light's perspective: near at the box's near depth, or 100 when the box reaches behind
// the light; the far plane at the box's far depth. Boxes whose far depth falls at or before that
// near plane, and outer angles of 90 degrees or more, still give a finite frustum that looks
// ahead of the light.
TEST(ShadowMatrices, TheSpotProjectionSpansTheBoxDepthsAndStaysAFrustumAhead) {
    const Vector3 position(0, 0, 10);
    const Vector3 down(0, 0, -1); // world up stays up, world x is the map's x
    auto spot = [&](float outer) {
        LightData light = Light(LightData::kSpot, down, position);
        light.outerAngle = outer;
        light.ComputeShadowView(Vector3());
        return light;
    };
    {
        LightData light = spot(30.0f);
        light.ComputeShadowProjection(-5, 5, -5, 5, -3, 500);
        EXPECT_NEAR(Project(light.lightSpaceMatrices[1], position + down * 100.0f).z, -1.0f, 1e-3f) << "near 100";
        EXPECT_NEAR(Project(light.lightSpaceMatrices[1], position + down * 500.0f).z, 1.0f, 1e-3f) << "far";
        light.ComputeShadowProjection(-5, 5, -5, 5, 2, 20);
        EXPECT_NEAR(Project(light.lightSpaceMatrices[1], position + down * 2.0f).z, -1.0f, 1e-3f) << "near at the box";
        // 30 degrees: a point 30 degrees off the axis lands on the map's edge.
        const Vector3 edge = position + Vector3(std::tan(30.0f * 0.017453292f) * 10.0f, 0.0f, -10.0f);
        EXPECT_NEAR(std::fabs(Project(light.lightSpaceMatrices[1], edge).x), 1.0f, 1e-3f);
    }
    const struct {
        float outer, minZ, maxZ, probe;
    } cases[] = {{30, -1, 50, 25}, {30, -1, 100, 50}, {30, 40, 40, 40}, {30, -5, -1, 0}, {90, 1, 50, 25},
                 {120, 1, 50, 25}, {0, 1, 50, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "outer " << c.outer << " z " << c.minZ << " ... " << c.maxZ);
        LightData light = spot(c.outer);
        light.ComputeShadowProjection(-5, 5, -5, 5, c.minZ, c.maxZ);
        ASSERT_TRUE(Finite(light.lightSpaceMatrices[1]));
        const Vector4 ahead = light.lightSpaceMatrices[1] * Vector4(position.x, position.y, position.z - 10.0f, 1.0f);
        EXPECT_GT(ahead.w, 0.0f) << "ahead of the light";
        // Off-axis points ahead keep their side: the frustum is not turned inside out.
        const Vector3 right = Project(light.lightSpaceMatrices[1], position + Vector3(1, 0, -10));
        const Vector3 left = Project(light.lightSpaceMatrices[1], position + Vector3(-1, 0, -10));
        EXPECT_GT(right.x, 0.0f);
        EXPECT_LT(left.x, 0.0f);
        if (c.probe > 0 && c.maxZ > 0) {
            const float z = Project(light.lightSpaceMatrices[1], position + down * c.probe).z;
            EXPECT_GE(z, -1.0f);
            EXPECT_LE(z, 1.0f) << "a point of the box ahead lies in the depth range";
        }
    }
}

TEST(ShadowMatrices, APointLightsProjectionIsTheIdentity) {
    LightData light = Light(LightData::kPoint, {0, -1, 0});
    light.lightSpaceMatrices[1] = Matrix4x4::Scale(2, 2, 2);
    light.ComputeShadowProjection(-1, 1, -1, 1, 1, 2);
    ExpectMatrixNear(light.lightSpaceMatrices[1], Matrix4x4::Identity(), 0.0f);
}
