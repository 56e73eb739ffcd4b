/*
 * Checks the collider and the rigid body one component at a time, without running a world step.
 * The tests make entities through the fixture's Add, change them through setters or the Transform,
 * and then call Update(0) by hand, because the box's centre, axes and half extents and the body's
 * inertia are derived there. The last tests cover the member names that the components register
 * and the level XML that fills those members.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsFixture.h"

namespace PhysicsTest {
namespace {

using PhysicsComponentTest = PhysicsWorldTest;

// A failure is reported at these lines, not at the caller's, so callers that loop add a
// SCOPED_TRACE to tell the cases apart.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(PhysicsComponentTest, FreshColliderTakesHalfTheLocalScaleAndTheWorldPosition) {
    // Add sets the Transform before it attaches the collider, and no Update follows, so the values
    // below must already be filled in when the component is created.
    const Box box = Add(Desc().At({10, 0, 0}).Size({2, 4, 6}).Static());
    EXPECT_EQ(box.collider->typeName, "OBBCollider");
    EXPECT_EQ(box.collider->kind, 2);
    EXPECT_EQ(box.collider->obb.halfExtents, Vector3(1, 2, 3));
    // The bounding radius is the length of the half extents: sqrt(1 + 4 + 9).
    EXPECT_FLOAT_EQ(box.collider->radius, std::sqrt(14.0f));
    EXPECT_EQ(box.collider->obb.centre, Vector3(10, 0, 0));
    EXPECT_EQ(box.collider->GetShape(), &box.collider->obb);
    EXPECT_EQ(box.collider->GetAuxShape(), nullptr);
    EXPECT_FALSE(box.collider->ReservedQuery());
    EXPECT_EQ(box.entity->GetComponent<OBBCollider>(), box.collider);
    // The sphere kind is only a name: no entity ever carries one, and it has no pool.
    EXPECT_EQ(box.entity->GetComponent<VeltraComponent::BoundingSphereCollider>(), nullptr);
    EXPECT_FALSE(factory->HasComponentPool("BoundingSphereCollider"));
}

TEST_F(PhysicsComponentTest, TranslationIsNotTurnedWithTheOwner) {
    Box box = Add(Desc().At({3, 0, 0}).Turned({0, 0, 1.5707964f}).Static());
    // If the offset turned with the owner, (0, 5, 0) would become (-5, 0, 0) and the centre would
    // land at (-2, 0, 0).
    box.collider->SetOBBTranslation(0, 5, 0);
    box.collider->Update(0);
    ExpectNear(box.collider->obb.centre, {3, 5, 0}, 1e-6f);
    // The box's own axes do follow the owner: its X axis is world Y now.
    ExpectNear(box.collider->obb.axes[0], {0, 1, 0}, 1e-6f);
}

TEST_F(PhysicsComponentTest, ConstrainedRotationKeepsTheWorldAxes) {
    Box box = Add(Desc().Turned({0.4f, 1.1f, -0.7f}).Static());
    box.collider->SetOBBRotation(0.3f, 0.0f, 0.0f);
    // The constraint overrides both the owner's turn and the box's own 0.3 radians, so the axes
    // can be compared exactly, without a tolerance.
    box.collider->SetOBBConstrainRotation(true);
    box.collider->Update(0);
    EXPECT_EQ(box.collider->obb.axes[0], Vector3(1, 0, 0));
    EXPECT_EQ(box.collider->obb.axes[1], Vector3(0, 1, 0));
    EXPECT_EQ(box.collider->obb.axes[2], Vector3(0, 0, 1));
}

TEST_F(PhysicsComponentTest, OwnRotationComesOnTopOfTheOwnersAndAxesStayUnit) {
    // Owner turned 90 degrees about Y, box turned a further 90 degrees about world Z, owner
    // scaled: the axes are R(rotation_) times the owner's world axes, normalised.
    Box box = Add(Desc().Size({2, 3, 4}).Turned({0, 1.5707964f, 0}).Static());
    // The order matters: with the box's turn applied before the owner's, the X axis would go to Y
    // and stay there under the turn about Y, giving (0, 1, 0) instead of (0, 0, -1).
    box.collider->SetOBBRotation(0, 0, 1.5707964f);
    box.collider->Update(0);
    ExpectNear(box.collider->obb.axes[0], {0, 0, -1}, 1e-6f); // Ry(90) x = -z, then Rz leaves z
    ExpectNear(box.collider->obb.axes[1], {-1, 0, 0}, 1e-6f); // y stays under Ry, Rz(90) y = -x
    ExpectNear(box.collider->obb.axes[2], {0, 1, 0}, 1e-6f);  // Ry(90) z = x, Rz(90) x = y
    for (const Vector3& axis : box.collider->obb.axes) EXPECT_NEAR(axis.Length(), 1.0f, 1e-6f);
}

// A scale of zero along one axis (a flat plate, or a parent scaled flat) leaves the scaled world
// axis without a direction: the box takes that axis from the world rotation and keeps three unit
// axes, the same as an unflattened box turned alike.
TEST_F(PhysicsComponentTest, AxisScaledToZeroComesFromTheWorldRotation) {
    const Vector3 turn(0.3f, 0.2f, 0.5235988f);
    struct Case {
        const char* name;
        Vector3 ownScale, ownTurn, parentScale, parentTurn;
    };
    // Both cases flatten Y and end in the same world rotation, once through the plate's own
    // Transform and once through its parent's, so one unflattened reference serves both.
    const Case cases[] = {{"own scale", {2, 0, 2}, turn, {1, 1, 1}, {}},
                          {"parent's scale", {2, 2, 2}, {}, {1, 0, 1}, turn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box parent = Add(Desc().Size(c.parentScale).Turned(c.parentTurn).Static().NoCollider());
        Box plate = Add(Desc().Static());
        plate.entity->SetParent(parent.handle);
        // The local values are written after the parenting, so they hold relative to the parent
        // whatever SetParent did to them.
        plate.transform->SetPositionV({});
        plate.transform->SetScale(c.ownScale);
        plate.transform->SetRotation(c.ownTurn);
        // A rotation of the box's own shows that the replaced axis goes through the same later
        // steps as the other two.
        plate.collider->SetOBBRotation(0, 0, 0.4f);
        Box reference = Add(Desc().Size({2, 2, 2}).Turned(turn).Static());
        reference.collider->SetOBBRotation(0, 0, 0.4f);
        plate.collider->Update(0);
        reference.collider->Update(0);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(plate.collider->obb.axes[k].Length(), 1.0f, 1e-6f);
            ExpectNear(plate.collider->obb.axes[k], reference.collider->obb.axes[k], 1e-6f);
        }
        // The fixture cleans up only between tests, so the loop resets the engine itself;
        // otherwise the next case would share it with this case's entities.
        TearDown();
        SetUp();
    }
}

TEST_F(PhysicsComponentTest, SettersTakeEffectAtTheNextUpdate) {
    Box box = Add(Desc().Static());
    box.collider->SetOBBScale(4, 4, 4);
    // The setter has stored scale_ only; the box still has half of the unit local scale.
    EXPECT_EQ(box.collider->obb.halfExtents, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(box.collider->scale_, Vector3(4, 4, 4));
    box.collider->Update(0);
    EXPECT_EQ(box.collider->obb.halfExtents, Vector3(2, 2, 2));

    // The owner's parent scale does not enter: only the local scale does.
    box.transform->SetScale({2, 1, 1});
    box.collider->Update(0);
    // Half extents are local scale times scale_ over two: 2 * 4 / 2 = 4 along X and 1 * 4 / 2 = 2
    // along the others.
    EXPECT_EQ(box.collider->obb.halfExtents, Vector3(4, 2, 2));
}

TEST_F(PhysicsComponentTest, GhostFlag) {
    Box box = Add(Desc().Static());
    EXPECT_FALSE(box.collider->IsGhost());
    box.collider->SetGhost(true);
    EXPECT_TRUE(box.collider->IsGhost());
    VeltraComponent::Collider* base = box.collider;
    EXPECT_TRUE(base->IsGhost());
}

TEST_F(PhysicsComponentTest, DebugDrawRefreshesTheBoxAndColoursBySelection) {
    // Static locals can be reached from a lambda that captures nothing. They outlive the test, so
    // the counter is cleared for a repeated run in the same process.
    static Vector3 lastColour;
    static Vector3 lastHalf;
    static int calls = 0;
    calls = 0;
    OBBCollider::SetDebugBoxDrawer([](const Vector3&, const Vector3& half, const Vector3&, const Vector3&,
                                      const Vector3&, const Vector3& colour) {
        lastHalf = half;
        lastColour = colour;
        ++calls;
    });
    Box box = Add(Desc().Static());
    box.collider->SetOBBScale(2, 2, 2);
    // No Update follows SetOBBScale, so the half extents of 1 recorded here show that drawing
    // refreshes the box itself.
    box.collider->DrawDebug(true);
    EXPECT_EQ(lastHalf, Vector3(1, 1, 1));
    EXPECT_EQ(lastColour, Vector3(1, 1, 0));
    box.collider->DrawDebug(false);
    EXPECT_EQ(lastColour, Vector3(1, 0, 0));
    box.collider->SetDrawDebug(false);
    box.collider->DrawDebug(true);
    // The third DrawDebug came after drawing was switched off and must not reach the drawer, even
    // for a selected box.
    EXPECT_EQ(calls, 2);
    // The drawer belongs to the class, not to one collider, so it would stay installed for later
    // tests.
    OBBCollider::SetDebugBoxDrawer(nullptr);
}

TEST_F(PhysicsComponentTest, FreshBodyDefaultsAndUnitBoxInertia) {
    Box box = Add(Desc());
    RigidBody* body = box.body;
    EXPECT_EQ(body->typeName, "RigidBody");
    EXPECT_EQ(body->mass_, 5.0f);
    EXPECT_EQ(body->gravity_, Vector3(0, -980, 0));
    EXPECT_EQ(body->restitution_, 1.0f);
    EXPECT_EQ(body->friction_, 0.0f);
    EXPECT_EQ(body->maxVelocity_, 0.0f);
    EXPECT_TRUE(body->gravityActive_);
    EXPECT_FALSE(body->constrainRotation_);
    body->Update(0);
    for (int i : {0, 4, 8}) {
        // For a unit cube of mass 5 each diagonal moment is 5 / 12 * (1 + 1) = 0.8333, and its
        // inverse is 1.2. Indices 0, 4 and 8 are the diagonal of the 3x3 matrix.
        EXPECT_FLOAT_EQ(body->inertia_.m[i], 0.8333334f);
        EXPECT_NEAR(body->inverseInertia_.m[i], 1.2f, 1e-6f);
    }
    for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(body->inverseInertia_.m[i], 0.0f);
    EXPECT_FLOAT_EQ(body->inverseMass_, 0.2f);
}

TEST_F(PhysicsComponentTest, InertiaFollowsTheColliderBoxOrTheLocalScale) {
    Box withCollider = Add(Desc().Size({1, 2, 3}));
    withCollider.collider->SetOBBScale(2, 1, 1);
    // This brings the collider's box to (2, 2, 3); until then it still has the size (1, 2, 3) from
    // its creation.
    withCollider.collider->Update(0);
    withCollider.body->Update(0);
    // Box dimensions (2, 2, 3).
    EXPECT_FLOAT_EQ(withCollider.body->inertia_.m[0], 5 * 0.083333336f * (4 + 9));
    EXPECT_FLOAT_EQ(withCollider.body->inertia_.m[4], 5 * 0.083333336f * (4 + 9));
    // A moment uses the two dimensions across its axis, here 5 / 12 * (4 + 4) = 3.33. From the
    // local scale alone it would be 5 / 12 * (1 + 4) = 2.08, the value the bare body gets below.
    EXPECT_FLOAT_EQ(withCollider.body->inertia_.m[8], 5 * 0.083333336f * (4 + 4));

    Box bare = Add(Desc().Size({1, 2, 3}).NoCollider());
    bare.body->Update(0);
    EXPECT_FLOAT_EQ(bare.body->inertia_.m[0], 5 * 0.083333336f * (4 + 9));
    EXPECT_FLOAT_EQ(bare.body->inertia_.m[8], 5 * 0.083333336f * (1 + 4));
}

TEST_F(PhysicsComponentTest, MassZeroIgnoresForcesAndForcesAccumulateAsAcceleration) {
    Box box = Add(Desc());
    box.body->ApplyForce({10, 0, 0});
    // The force is divided by the mass as it is added: 10 / 5 = 2.
    EXPECT_EQ(box.body->forceAccumulator_, Vector3(2, 0, 0));
    box.body->ApplyForce({10, 0, 0});
    EXPECT_EQ(box.body->forceAccumulator_, Vector3(4, 0, 0));
    box.body->SetAcceleration({1, 0, 0});
    // SetAcceleration replaces the sum gathered so far, where ApplyForce adds to it.
    EXPECT_EQ(box.body->forceAccumulator_, Vector3(1, 0, 0));
    box.body->ApplyTorque({0, 3, 0});
    box.body->ApplyTorque({0, 3, 0});
    // Torque is summed as given, with no division by mass or inertia at this point.
    EXPECT_EQ(box.body->torqueAccumulator_, Vector3(0, 6, 0));

    box.body->SetMass(0);
    EXPECT_EQ(box.body->inverseMass_, 0.0f);
    box.body->ApplyForce({100, 100, 100});
    // With mass 0 the new force is dropped, but what was gathered before stays.
    EXPECT_EQ(box.body->forceAccumulator_, Vector3(1, 0, 0));
    box.body->Update(0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(box.body->inverseInertia_.m[i], 0.0f);
}

TEST_F(PhysicsComponentTest, FlatBoxGetsNoInfiniteInverseInertia) {
    // Two zero dimensions leave a zero moment about the third axis.
    Box stick = Add(Desc().Size({0, 0, 2}));
    stick.body->Update(0);
    EXPECT_EQ(stick.body->inertia_.m[8], 0.0f);
    for (int i : {0, 4, 8}) EXPECT_TRUE(std::isfinite(stick.body->inverseInertia_.m[i])) << i;
    // The moment about Z is 5 / 12 * (0 + 0) = 0, which has no reciprocal. Its inverse is stored
    // as 0, so a torque about that axis has no effect, while X keeps a normal inverse of 1 / (5 /
    // 12 * 4) = 0.6.
    EXPECT_EQ(stick.body->inverseInertia_.m[8], 0.0f);
    EXPECT_GT(stick.body->inverseInertia_.m[0], 0.0f);
}

TEST_F(PhysicsComponentTest, SettersAndReflectedNames) {
    Box box = Add(Desc());
    RigidBody* body = box.body;
    body->SetMaxVelocity(500);
    body->SetRestitution(0.25f);
    body->SetFriction(0.5f);
    body->SetConstrainRotation(true);
    body->SetGravity({0, -10, 0});
    body->SetVelocity({1, 2, 3});
    // GetVelocity returns a reference to the member, so a write through it changes the body
    // directly.
    body->GetVelocity().x = 7;
    EXPECT_EQ(body->maxVelocity_, 500.0f);
    EXPECT_EQ(body->restitution_, 0.25f);
    EXPECT_EQ(body->friction_, 0.5f);
    EXPECT_TRUE(body->constrainRotation_);
    EXPECT_EQ(body->gravity_, Vector3(0, -10, 0));
    EXPECT_EQ(body->velocity_, Vector3(7, 2, 3));

    std::vector<std::string> names;
    for (const auto& [name, model] : body->properties) names.push_back(name);
    // The names are expected in the order in which the container yields them, which is
    // alphabetical and not the order of the inspector rows.
    EXPECT_EQ(names, (std::vector<std::string>{"constrainRotation_", "friction_", "gravityActive_", "gravity_",
                                               "mass_", "maxVelocity_", "restitution_", "velocity_"}));
    names.clear();
    for (const auto& [name, model] : box.collider->properties) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"constrainRotation_", "drawDebug_", "ghost_", "rotation_", "scale_",
                                               "translation_"}));
    // One fewer than the registered members: gravityActive_ can be set from a level but has no
    // row. The inspector tests address rows by position, so adding or moving a widget shifts their
    // numbers.
    EXPECT_EQ(body->widgets.size(), 7u);
    EXPECT_EQ(body->multiWidgets.size(), 7u);
    EXPECT_EQ(box.collider->widgets.size(), 6u);
    EXPECT_EQ(box.collider->multiWidgets.size(), 6u);
}

TEST_F(PhysicsComponentTest, LevelElementSetsAnyRegisteredMember) {
    tinyxml2::XMLDocument doc;
    // Child elements carry the member's exact name, trailing underscore included. Single values
    // use a value attribute, vectors use x, y and z.
    doc.Parse("<Component Name=\"RigidBody\"><maxVelocity_ value=\"500\"/><mass_ value=\"0\"/>"
              "<gravityActive_ value=\"0\"/><gravity_ x=\"1\" y=\"2\" z=\"3\"/></Component>"
              "<Component Name=\"OBBCollider\"><ghost_ value=\"1\"/><rotation_ x=\"0.5\" y=\"0\" z=\"0\"/>"
              "<scale_ x=\"2\" y=\"3\" z=\"4\"/></Component>");
    EntityHandle handle = factory->entityPool.GrabEntity();
    factory->AddComponentToEntity(handle, "Transform");
    tinyxml2::XMLElement* bodyElement = doc.FirstChildElement("Component");
    factory->DeserialiseComponent(bodyElement, "RigidBody", handle);
    // The two Component elements stand side by side without a common root, so the second is
    // reached as the first one's sibling.
    factory->DeserialiseComponent(bodyElement->NextSiblingElement("Component"), "OBBCollider", handle);
    const RigidBody* body = handle.object->GetComponent<RigidBody>();
    const OBBCollider* collider = handle.object->GetComponent<OBBCollider>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(body->maxVelocity_, 500.0f);
    EXPECT_EQ(body->mass_, 0.0f);
    EXPECT_FALSE(body->gravityActive_);
    EXPECT_EQ(body->gravity_, Vector3(1, 2, 3));
    EXPECT_TRUE(collider->ghost_);
    EXPECT_EQ(collider->rotation_, Vector3(0.5f, 0, 0));
    EXPECT_EQ(collider->scale_, Vector3(2, 3, 4));
}

} // namespace
} // namespace PhysicsTest
