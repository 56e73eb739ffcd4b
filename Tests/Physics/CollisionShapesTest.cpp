/*
 * Checks ray hits on oriented boxes, and the transforming, merging and copying of box shapes. The
 * ray tests read the result as the entry distance along the ray, in multiples of the direction,
 * with infinity for a miss. Most inputs are chosen so that the expected values can be worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Physics/CollisionShapes.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraPhysics::AABB;
using VeltraPhysics::OBB;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct RayCase {
    const char* name;
    Vector3 origin;
    Vector3 direction;
    float expected;
};

// The result is the entry parameter even when it is negative: from x = 5 the box spans t = -6 to
// -4 and gives -6. A finite value alone therefore does not mean that the box lies ahead.
TEST(OBBRayIntersect, SlabTestAgainstUnitBox) {
    const OBB box; // centre 0, half extents 1, world axes
    const RayCase cases[] = {
        {"entry along x", {-5, 0, 0}, {1, 0, 0}, 4.0f},
        {"t in multiples of the direction", {-5, 0, 0}, {2, 0, 0}, 2.0f},
        {"origin inside gives the way back", {0, 0, 0}, {1, 0, 0}, -1.0f},
        {"parallel ray outside a slab misses", {-5, 3, 0}, {1, 0, 0}, kInf},
        {"box behind the origin is negative", {5, 0, 0}, {1, 0, 0}, -6.0f},
        {"diagonal entry through a corner region", {-5, -5, 0}, {1, 1, 0}, 4.0f},
    };
    for (const RayCase& c : cases) EXPECT_EQ(box.RayIntersect(c.origin, c.direction), c.expected) << c.name;
}

TEST(OBBRayIntersect, RotatedBoxUsesItsOwnAxes) {
    OBB box;
    box.centre = {10, 0, 0};
    box.halfExtents = {2, 1, 1};
    // Turned 90 degrees about Z: its X axis is world Y.
    box.axes[0] = {0, 1, 0};
    box.axes[1] = {-1, 0, 0};
    box.axes[2] = {0, 0, 1};
    // The half extent 2 now lies along world Y, so the ray along X enters at 10 - 1 = 9 and the
    // one along Y at 10 - 2 = 8. Ignoring the axes would swap the two.
    EXPECT_FLOAT_EQ(box.RayIntersect({0, 0, 0}, {1, 0, 0}), 9.0f);
    EXPECT_FLOAT_EQ(box.RayIntersect({10, -10, 0}, {0, 1, 0}), 8.0f);
}

TEST(OBBRayIntersect, GrazingToleranceIsOneHundredThousandth) {
    // The ray leaves the x slab at t = 7 and enters the y slab at t = 7 + gap, so
    // tmax - tmin = -gap.
    const OBB box;
    const auto rayWithGap = [&](float gap) {
        return box.RayIntersect({-6.0f, -8.0f - gap, 0.0f}, {1.0f, 1.0f, 0.0f});
    };
    const float hit = rayWithGap(0.000005f);
    EXPECT_TRUE(std::isfinite(hit));
    // The later of the two slab entries is returned, 7 + gap.
    EXPECT_NEAR(hit, 7.000005f, 1e-5f);
    EXPECT_EQ(rayWithGap(0.00002f), kInf);
}

TEST(AABBTransform, RotationSwapsExtentsAndScaleDoubles) {
    const AABB box({1, 2, 3}, {1, 2, 3});
    // A quarter turn about Y sends (x, y, z) to (z, y, -x). The angle is a rounded half pi, hence
    // the tolerances.
    const AABB turned = box.Transformed(Matrix4x4::Rotation({0, 1, 0}, 1.5707964f));
    EXPECT_NEAR(turned.halfExtents.x, 3.0f, 1e-5f);
    EXPECT_NEAR(turned.halfExtents.y, 2.0f, 1e-5f);
    EXPECT_NEAR(turned.halfExtents.z, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.centre.x, 3.0f, 1e-5f);
    EXPECT_NEAR(turned.centre.z, -1.0f, 1e-5f);

    AABB scaled = box;
    // The scale applies before the move: x becomes 1 * 2 + 10 = 12. The move leaves the extents
    // alone.
    scaled.Transform(Matrix4x4::Translation(10, 0, 0) * Matrix4x4::Scale(2, 2, 2));
    EXPECT_EQ(scaled.centre, Vector3(12, 4, 6));
    EXPECT_EQ(scaled.halfExtents, Vector3(2, 4, 6));
    // The source of Transformed is left alone.
    EXPECT_EQ(box.halfExtents, Vector3(1, 2, 3));
}

TEST(AABBMerge, SmallestBoxHoldingBoth) {
    AABB self({0, 0, 0}, {1, 1, 1});
    // Source and target are the same object, so Merge must not read values it has already
    // overwritten.
    self.Merge(self);
    EXPECT_EQ(self.centre, Vector3(0, 0, 0));
    EXPECT_EQ(self.halfExtents, Vector3(1, 1, 1));

    AABB a({0, 0, 0}, {1, 1, 1});
    // Along x the boxes cover -1 to 1 and 3 to 5; the union, -1 to 5, has centre 2 and half extent
    // 3.
    a.Merge(AABB({4, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(a.centre, Vector3(2, 0, 0));
    EXPECT_EQ(a.halfExtents, Vector3(3, 1, 1));
}

TEST(CollisionShapes, ShapesCopyByValueThroughTheBase) {
    OBB box;
    box.centre = {1, 2, 3};
    const OBB copy = box;
    EXPECT_EQ(copy.centre, box.centre);
    // The casts through the base pointer show that the copy is still a complete OBB at run time.
    const VeltraPhysics::CollisionShape* shape = &copy;
    EXPECT_NE(dynamic_cast<const OBB*>(shape), nullptr);
    EXPECT_EQ(dynamic_cast<const AABB*>(shape), nullptr);
}

} // namespace
