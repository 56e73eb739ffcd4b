#include <gtest/gtest.h>

#include <cmath>

#include "Physics/BoxContacts.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using namespace VeltraPhysics;

namespace {

OBB Box(Vector3 centre, float half) {
    OBB box;
    box.centre = centre;
    box.halfExtents = {half, half, half};
    return box;
}

// A box turned by `angle` about a world axis: its axes are the rotation's columns.
OBB TurnedBox(Vector3 centre, float half, Vector3 axis, float angle) {
    OBB box = Box(centre, half);
    const Matrix4x4 r = Matrix4x4::Rotation(axis, angle);
    for (int k = 0; k < 3; ++k) box.axes[k] = {r.m[k * 4], r.m[k * 4 + 1], r.m[k * 4 + 2]};
    return box;
}

void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(BoxGeometry, CornersFacesAndPlanesFollowTheNumbering) {
    BoxGeometry g;
    g.Build(Box({10, 0, 0}, 1.0f));
    EXPECT_EQ(g.corners[0], Vector3(9, -1, -1));
    EXPECT_EQ(g.corners[1], Vector3(11, -1, -1)); // bit 0: +a0
    EXPECT_EQ(g.corners[2], Vector3(9, 1, -1));   // bit 1: +a1
    EXPECT_EQ(g.corners[4], Vector3(9, -1, 1));   // bit 2: +a2
    EXPECT_EQ(g.corners[7], Vector3(11, 1, 1));
    // Each face's corners lie on its plane; the other corners are inside (negative).
    for (int face = 0; face < 6; ++face) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(g.Distance(face, g.corners[kBoxFaceCorners[face][k]]), 0.0f);
        EXPECT_EQ(g.Distance(face, g.centre), -1.0f) << face;
    }
    EXPECT_EQ(g.Distance(0, {12, 0, 0}), 1.0f);
    EXPECT_EQ(g.Distance(1, {12, 0, 0}), -3.0f);
}

TEST(BoxContacts, SmallBoxAgainstFaceGivesFourPoints) {
    BoxContactSet set;
    CollideBoxes(Box({0, 0, 0}, 0.5f), Box({0.7f, 0, 0}, 0.25f), set);
    ASSERT_EQ(set.count, 4u);
    for (uint32_t k = 0; k < set.count; ++k) {
        const BoxContact& c = set.contacts[k];
        EXPECT_EQ(c.kind, 0);
        EXPECT_FALSE(c.exchanged);
        EXPECT_EQ(c.featureFirst, 0); // +X face of the first box is the reference
        EXPECT_EQ(c.featureSecond, 1);
        EXPECT_NEAR(c.penetration, 0.05f, 1e-6f);
        ExpectVectorNear(c.normal, {1, 0, 0}, 0.0f, "normal");
        // The first side's point lies on the reference face; the second's is the incident corner.
        EXPECT_NEAR(c.pointFirst.x, 0.5f, 1e-6f);
        EXPECT_NEAR(c.pointSecond.x, -0.25f, 1e-6f);
        EXPECT_NEAR(std::fabs(c.pointSecond.y), 0.25f, 1e-6f);
    }
}

// Twice the area of the contact polygon, as the step measures it.
float TwiceArea(const BoxContactSet& set, const Vector3& centre) {
    Vector3 sum;
    for (uint32_t k = 0; k < set.count; ++k) {
        const Vector3 p = set.contacts[k == 0 ? set.count - 1 : k - 1].pointFirst + centre;
        const Vector3 q = set.contacts[k].pointFirst + centre;
        sum += VMCross(p, q);
    }
    return std::fabs(VMDot(set.contacts[0].normal, sum));
}

// Corners of the incident face on (or within the tolerance outside) the reference face's side
// planes are kept: equal boxes side by side touch over the whole face, not along one edge.
TEST(BoxContacts, CornersOnTheSidePlanesAreKept) {
    struct Case {
        const char* name;
        Vector3 centre;
    };
    const Case cases[] = {{"aligned", {0.9f, 0, 0}},
                          {"within the tolerance outside", {0.9f, 0.0005f, 0.0003f}},
                          {"within the tolerance inside", {0.9f, -0.0004f, 0.0002f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxContactSet set;
        CollideBoxes(Box({0, 0, 0}, 0.5f), Box(c.centre, 0.5f), set);
        ASSERT_EQ(set.count, 4u);
        for (uint32_t k = 0; k < set.count; ++k) {
            EXPECT_NEAR(set.contacts[k].penetration, 0.1f, 1e-6f);
            ExpectVectorNear(set.contacts[k].normal, {1, 0, 0}, 0.0f, "normal");
        }
        EXPECT_NEAR(TwiceArea(set, {}), 2.0f, 0.01f); // the whole 1 x 1 face
    }
}

TEST(BoxContacts, CrossedEdgesGiveOneExchangedEdgeContact) {
    const float h = 0.7071068f;
    const OBB lower = TurnedBox({0, 0, 0}, 0.5f, {1, 0, 0}, 0.7853982f);
    const OBB upper = TurnedBox({0, 2 * h - 0.05f, 0}, 0.5f, {0, 0, 1}, 0.7853982f);
    BoxContactSet set;
    CollideBoxes(lower, upper, set);
    ASSERT_EQ(set.count, 1u);
    const BoxContact& c = set.contacts[0];
    EXPECT_EQ(c.kind, 1);
    EXPECT_TRUE(c.exchanged); // the upper box first, so the normal points from first to second
    EXPECT_NEAR(c.penetration, 0.05f, 1e-5f);
    ExpectVectorNear(c.normal, {0, -1, 0}, 1e-6f, "normal");
    // The closest points: on the upper box's lowest edge and on the lower box's top edge.
    ExpectVectorNear(c.pointFirst + upper.centre, {0, h - 0.05f, 0}, 1e-5f, "upper point");
    ExpectVectorNear(c.pointSecond + lower.centre, {0, h, 0}, 1e-5f, "lower point");
}

// Faces placed exactly on each other touch (depth 0); faces 0.0005 apart do not.
TEST(BoxContacts, FacesExactlyOnFacesTouch) {
    BoxContactSet set;
    CollideBoxes(Box({0, 0, 0}, 0.5f), Box({0, 1, 0}, 0.5f), set);
    ASSERT_EQ(set.count, 4u);
    for (uint32_t k = 0; k < set.count; ++k) EXPECT_EQ(set.contacts[k].penetration, 0.0f);
    CollideBoxes(Box({0, 50, 0}, 50.0f), Box({0, 150, 0}, 50.0f), set);
    EXPECT_EQ(set.count, 4u);
}

TEST(BoxContacts, SeparationWithinToleranceFindsNoPointBelowTheFace) {
    BoxContactSet set;
    BoxGeometry a, b;
    a.Build(Box({0, 0, 0}, 0.5f));
    b.Build(Box({1.0005f, 0, 0}, 0.5f));
    const BoxSeparation sep = FindBoxSeparation(a, b);
    EXPECT_NE(sep.choice, BoxContactChoice::Apart); // 0.0005 is within the 0.001 tolerance
    CollideBoxes(Box({0, 0, 0}, 0.5f), Box({1.0005f, 0, 0}, 0.5f), set);
    EXPECT_EQ(set.count, 0u);
}

TEST(BoxContacts, SeparatedBoxesAreApart) {
    struct Case {
        const char* name;
        OBB a, b;
    };
    const Case cases[] = {
        {"along a face normal", Box({0, 0, 0}, 0.5f), Box({1.01f, 0, 0}, 0.5f)},
        {"diagonal, face planes overlap but an edge axis separates",
         TurnedBox({0, 0, 0}, 0.5f, {0, 1, 0}, 0.7853982f), TurnedBox({1.1f, 0, 1.1f}, 0.5f, {0, 1, 0}, 0.0f)},
    };
    for (const Case& c : cases) {
        BoxContactSet set;
        set.count = 5; // CollideBoxes starts from zero
        CollideBoxes(c.a, c.b, set);
        EXPECT_EQ(set.count, 0u) << c.name;
    }
}

TEST(BoxContacts, ReferenceOnTheSecondBoxFlipsNormalAndFeatures) {
    // A small box sunk into the top of a large one, the large box given second: the large box's
    // top face is the reference, the normal points from the small (first) box down into it.
    BoxContactSet set;
    OBB floor = Box({0, -10, 0}, 10.0f);
    CollideBoxes(Box({0, 0.4f, 0}, 0.5f), floor, set);
    ASSERT_EQ(set.count, 4u);
    for (uint32_t k = 0; k < set.count; ++k) {
        const BoxContact& c = set.contacts[k];
        ExpectVectorNear(c.normal, {0, -1, 0}, 0.0f, "normal");
        EXPECT_EQ(c.featureFirst, 3);  // the small box's -Y face is incident
        EXPECT_EQ(c.featureSecond, 2); // the floor's +Y face is the reference
        EXPECT_NEAR(c.penetration, 0.1f, 1e-5f);
        EXPECT_NEAR(c.pointFirst.y, -0.5f, 1e-6f);          // the small box's own corner
        EXPECT_NEAR(c.pointSecond.y + floor.centre.y, 0.0f, 1e-5f); // projected onto the floor's top
    }
}

} // namespace
