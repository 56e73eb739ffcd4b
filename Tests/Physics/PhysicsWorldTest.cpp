#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsFixture.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/ConsoleReader.h"

namespace PhysicsTest {
namespace {

using VeltraMath::Matrix4x4;
using VeltraPhysics::CollisionPair;
using VeltraPhysics::ContactManifold;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The angle between a box's most upright axis and world up, in degrees.
float TiltDegrees(const OBBCollider* collider) {
    float best = 0.0f;
    for (const Vector3& axis : collider->obb.axes) best = std::max(best, std::fabs(axis.y));
    return std::acos(std::min(best, 1.0f)) * 57.295776f;
}

const ContactManifold* ManifoldOf(PhysicsWorld* world, const Box& a, const Box& b) {
    if (const ContactManifold* m = world->Pairs().Find(CollisionPair{a.handle, b.handle})) return m;
    return world->Pairs().Find(CollisionPair{b.handle, a.handle});
}

// ---- What a player sees ----

TEST_F(PhysicsWorldTest, BoxFallsAsGravitySays) {
    Box box = Add(Desc().At({0, 1000, 0}));
    const int frames = 60;
    Frames(frames);
    // Velocity first, then position: y = y0 - g dt^2 n(n + 1) / 2.
    EXPECT_NEAR(box.Velocity().y, -980.0f * kStep * frames, 0.01f);
    EXPECT_NEAR(box.Position().y, 1000.0f - 980.0f * kStep * kStep * frames * (frames + 1) / 2, 0.05f);
    EXPECT_EQ(box.Position().x, 0.0f);
}

TEST_F(PhysicsWorldTest, BoxComesToRestOnAFloorAndStays) {
    AddFloor();
    Box box = Add(Desc().At({0, 200, 0}).Size({100, 100, 100}));
    box.body->SetRestitution(0);
    Frames(300);
    const float settled = box.Position().y;
    EXPECT_NEAR(settled, 50.0f, 1.0f);
    Frames(300);
    EXPECT_NEAR(box.Position().y, settled, 0.5f);
    EXPECT_LT(std::fabs(box.Velocity().y), 20.0f);
    EXPECT_LT(TiltDegrees(box.collider), 0.5f);
}

TEST_F(PhysicsWorldTest, BouncyBoxStillEndsOnTheFloor) {
    // Restitution 1 (the default): contacts bounce only what the step itself adds, so the box
    // does not fly off and never sinks in.
    AddFloor();
    Box box = Add(Desc().At({0, 200, 0}).Size({100, 100, 100}));
    float lowest = 1e9f, highestLate = -1e9f;
    for (int i = 0; i < 600; ++i) {
        Frame();
        lowest = std::min(lowest, box.Position().y);
        if (i > 300) highestLate = std::max(highestLate, box.Position().y);
    }
    EXPECT_GT(lowest, 45.0f);
    EXPECT_LT(highestLate, 55.0f);
}

TEST_F(PhysicsWorldTest, StackOfBoxesStandsStillFor600Steps) {
    AddFloor();
    Box boxes[5];
    for (int k = 0; k < 5; ++k) {
        boxes[k] = Add(Desc().At({0, 50.0f + 100.0f * k, 0}).Size({100, 100, 100}));
        boxes[k].body->SetRestitution(0);
    }
    Frames(600);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(boxes[k].Position().y, 50.0f + 100.0f * k, 2.0f);
        // Pushes within a step still move a box sideways a little (the limit acts between steps).
        EXPECT_NEAR(boxes[k].Position().x, 0.0f, 1.0f);
        EXPECT_NEAR(boxes[k].Position().z, 0.0f, 1.0f);
        EXPECT_LT(TiltDegrees(boxes[k].collider), 0.5f);
    }
}

TEST_F(PhysicsWorldTest, FrictionStopsASlidingBoxAndNoFrictionDoesNot) {
    struct Case {
        float friction;
        bool stops;
    };
    for (const Case c : {Case{0.5f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.friction);
        AddFloor();
        Box box = Add(Desc().At({0, 50, 0}).Size({100, 100, 100}));
        box.body->SetRestitution(0);
        box.body->SetMaxVelocity(1000);
        box.body->SetFriction(c.friction);
        Frames(10); // settle onto the floor
        box.body->SetVelocity({300, 0, 0});
        Frames(120);
        if (c.stops) {
            EXPECT_LT(std::fabs(box.Velocity().x), 1.0f);
            EXPECT_GT(box.Position().x, 20.0f);  // it did slide first
            EXPECT_LT(box.Position().x, 200.0f); // about v^2 / (2 mu g) = 92
        } else {
            EXPECT_NEAR(box.Velocity().x, 300.0f, 1.0f);
            EXPECT_NEAR(box.Position().x, 300.0f * 120 * kStep, 10.0f);
        }
        EXPECT_NEAR(box.Position().y, 50.0f, 1.5f);
        TearDown();
        SetUp();
    }
}

TEST_F(PhysicsWorldTest, TiltedBoxSettlesOnAFaceWhicheverSideOfThePairItIs) {
    for (const bool boxFirst : {false, true}) {
        SCOPED_TRACE(boxFirst ? "box is the first collider" : "floor is the first collider");
        Box box;
        if (boxFirst) box = Add(Desc().At({0, 120, 0}).Size({100, 100, 100}).Turned({0, 0, 0.5235988f}));
        const Box floor = AddFloor();
        if (!boxFirst) box = Add(Desc().At({0, 120, 0}).Size({100, 100, 100}).Turned({0, 0, 0.5235988f}));
        ASSERT_EQ(box.handle.index < floor.handle.index, boxFirst);
        box.body->SetRestitution(0);
        float lowest = 1e9f;
        for (int i = 0; i < 600; ++i) {
            Frame();
            lowest = std::min(lowest, box.Position().y);
        }
        EXPECT_LT(TiltDegrees(box.collider), 1.0f);
        EXPECT_NEAR(box.Position().y, 50.0f, 2.0f);
        EXPECT_GT(lowest, 35.0f); // never sank into the floor on the way
        TearDown();
        SetUp();
    }
}

TEST_F(PhysicsWorldTest, GhostReportsContactAndChangesNoVelocity) {
    Box ghost = Add(Desc().At({0, 0, 0}).Size({100, 100, 100}).Static().Named("Ghost"));
    ghost.collider->SetGhost(true);
    Box body = Add(Desc().At({40, 0, 0}).Size({100, 100, 100}).Named("Body"));
    body.body->gravityActive_ = false;
    body.body->SetMaxVelocity(1000);
    body.body->SetVelocity({-30, 0, 0});
    Frame();
    EXPECT_TRUE(world->IsColliding(ghost.handle, body.handle));
    EXPECT_TRUE(world->IsColliding(body.handle, ghost.handle));
    const ContactManifold* manifold = ManifoldOf(world, ghost, body);
    ASSERT_NE(manifold, nullptr);
    EXPECT_EQ(manifold->contactCount, 0u);
    EXPECT_EQ(body.Velocity(), Vector3(-30, 0, 0));
    EXPECT_NEAR(body.Position().x, 40.0f - 30.0f * kStep, 1e-4f);
}

// ---- The step's own edge cases ----

TEST_F(PhysicsWorldTest, ZeroMaxVelocityStopsSidewaysMotionBeforeIntegration) {
    Box box = Add(Desc().At({0, 1000, 0}));
    box.body->SetVelocity({100, 0, 50});
    Frame();
    EXPECT_EQ(box.Position().x, 0.0f);
    EXPECT_EQ(box.Position().z, 0.0f);
    EXPECT_EQ(box.Velocity().x, 0.0f);

    // A limit clamps only the horizontal speed, keeping its direction; vy is never clamped.
    box.body->SetMaxVelocity(50);
    box.body->SetVelocity({300, -2000, 400});
    box.body->gravityActive_ = false;
    Frame();
    EXPECT_NEAR(box.Velocity().x, 30.0f, 1e-4f);
    EXPECT_NEAR(box.Velocity().z, 40.0f, 1e-4f);
    EXPECT_EQ(box.Velocity().y, -2000.0f);
}

TEST_F(PhysicsWorldTest, ImpactAt500LeavesWithWhatOneStepOfGravityAdds) {
    AddFloor();
    // Already 1 unit into the floor, coming down at 500 units per second, restitution 1.
    Box box = Add(Desc().At({0, 49, 0}).Size({100, 100, 100}));
    box.body->SetVelocity({0, -500, 0});
    Frame();
    EXPECT_NEAR(box.Velocity().y, 980.0f * kStep, 0.2f);
}

TEST_F(PhysicsWorldTest, ShallowContactGetsNoBiasNorBounceAndDeeperGetsBias) {
    Box body = Add(Desc().Size({100, 100, 100}));
    body.body->Update(0);
    body.body->SetVelocity({0, -100, 0});
    struct Case {
        float penetration;
        float bias;
        bool bounces;
    };
    for (const Case c : {Case{0.0019f, 0.0f, false}, Case{0.012f, -0.3f * 0.011f * 60.0f, true}}) {
        SCOPED_TRACE(c.penetration);
        VeltraPhysics::Contact contact;
        // A static box below (no body), the moving body above: normal up, from first to second.
        contact.Init({}, nullptr, 2, {0, 50, 0}, body.handle, body.body, 3, {0, -50, 0}, {0, 1, 0}, c.penetration,
                     0.0f, 0);
        contact.PreStep(1.0f / kStep);
        EXPECT_NEAR(contact.normalRow.bias, c.bias, 1e-5f);
        EXPECT_EQ(contact.normalRow.restitutionTerm, c.bounces ? -100.0f : 0.0f);
        EXPECT_EQ(contact.normalRow.accumulatedCorrectionImpulse, 0.0f);
    }
}

TEST_F(PhysicsWorldTest, SliverContactIsDroppedButThePairStays) {
    // A 0.8 x 0.1 strip of overlap: twice its area is 0.16, below 0.22.
    Box wall = Add(Desc().Static().Named("Wall"));
    Box body = Add(Desc().At({0.95f, 0.9f, 0}).Size({1, 1, 0.8f}));
    body.body->gravityActive_ = false;
    Frame();
    const ContactManifold* manifold = ManifoldOf(world, wall, body);
    ASSERT_NE(manifold, nullptr);
    EXPECT_EQ(manifold->contactCount, 0u);
    EXPECT_TRUE(world->IsColliding(wall.handle, body.handle));
    EXPECT_EQ(body.Velocity(), Vector3());

    // A broad overlap of the same depth is kept.
    body.transform->SetWorldPositionV({0.95f, 0.5f, 0});
    Frame();
    manifold = ManifoldOf(world, wall, body);
    ASSERT_NE(manifold, nullptr);
    EXPECT_EQ(manifold->contactCount, 4u);
}

TEST_F(PhysicsWorldTest, PairsFoundApartLeaveTheMap) {
    Box a = Add(Desc().Static());
    Box b = Add(Desc().At({0.9f, 0, 0}));
    b.body->gravityActive_ = false;
    Frame();
    EXPECT_TRUE(world->IsColliding(a.handle, b.handle));
    // Within the face test's tolerance but with nothing below the reference face.
    b.transform->SetWorldPositionV({1.0005f, 0, 0});
    b.body->SetVelocity({});
    Frame();
    EXPECT_FALSE(world->IsColliding(a.handle, b.handle));
    // Beyond the bounding spheres.
    b.transform->SetWorldPositionV({0.9f, 0, 0});
    Frame();
    EXPECT_TRUE(world->IsColliding(a.handle, b.handle));
    b.transform->SetWorldPositionV({10, 0, 0});
    Frame();
    Frame(); // the sphere test uses the box as of its last update
    EXPECT_FALSE(world->IsColliding(a.handle, b.handle));
    EXPECT_EQ(world->Pairs().Size(), 0u);
}

TEST_F(PhysicsWorldTest, DeactivatedColliderKeepsItsLastManifoldAndIsStillSolved) {
    Box floor = AddFloor();
    Box box = Add(Desc().At({0, 50, 0}).Size({100, 100, 100}));
    box.body->SetRestitution(0);
    Frames(30);
    const ContactManifold* manifold = ManifoldOf(world, floor, box);
    ASSERT_NE(manifold, nullptr);
    const uint32_t count = manifold->contactCount;
    ASSERT_EQ(count, 4u);
    box.collider->DeactivateComponent();
    Frames(60);
    manifold = ManifoldOf(world, floor, box);
    ASSERT_NE(manifold, nullptr);
    EXPECT_EQ(manifold->contactCount, count);
    EXPECT_NEAR(box.Position().y, 50.0f, 1.0f); // still held up by the old contacts
}

TEST_F(PhysicsWorldTest, TinyVelocityComponentsBecomeExactlyZero) {
    Box box = Add(Desc());
    box.body->gravityActive_ = false;
    box.body->SetVelocity({0, 0.0009f, 0});
    box.body->angularVelocity_ = {0.0009f, -0.0009f, 0.002f};
    Frame();
    EXPECT_EQ(box.Velocity().y, 0.0f);
    EXPECT_EQ(box.body->angularVelocity_, Vector3(0, 0, 0.002f));
}

TEST_F(PhysicsWorldTest, NearHalfTurnKeepsItsOrientationWithoutAngularVelocity) {
    for (const Vector3 angles : {Vector3(3.1f, 0, 0), Vector3(0, 3.1f, 0), Vector3(0, 0, 3.1f), Vector3(0.3f, 0.2f, 0.1f)}) {
        SCOPED_TRACE(angles.x + 10 * angles.y + 100 * angles.z);
        Box box = Add(Desc().Turned(angles));
        box.body->gravityActive_ = false;
        const Matrix4x4 before = box.transform->GetWorldRotationMatrix();
        Frames(3);
        const Matrix4x4 after = box.transform->GetWorldRotationMatrix();
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(after.m[i], before.m[i], 1e-5f) << i;
        TearDown();
        SetUp();
    }
}

TEST_F(PhysicsWorldTest, TorqueTurnsTheBodyAboutTheWorldAxis) {
    Box box = Add(Desc().Size({1, 1, 1}));
    box.body->gravityActive_ = false;
    Frame(); // inertia from the collider
    box.body->ApplyTorque({0, 6, 0});
    Frame();
    // Unit box of mass 5: inverse inertia 1.2, so dω = 1.2 · 6 · dt.
    EXPECT_NEAR(box.body->angularVelocity_.y, 1.2f * 6.0f * kStep, 1e-5f);
    EXPECT_NEAR(box.transform->GetWorldRotation().y, 1.2f * 6.0f * kStep * kStep, 1e-6f);
    EXPECT_EQ(box.body->torqueAccumulator_, Vector3());

    box.body->SetConstrainRotation(true);
    box.body->ApplyTorque({0, 6, 0});
    const float spin = box.body->angularVelocity_.y;
    Frame();
    EXPECT_EQ(box.body->angularVelocity_.y, spin);
}

TEST_F(PhysicsWorldTest, IsCollidingByNameInTheActiveSceneEitherOrder) {
    SceneManager* scenes = SceneManager::GetInstance();
    scenes->activeScene = scenes->CreateScene();
    Box a = Add(Desc().Static().Named("A"));
    Box b = Add(Desc().At({0.9f, 0, 0}).Named("B"));
    Box c = Add(Desc().At({50, 0, 0}).Named("C"));
    for (const Box* box : {&a, &b, &c}) scenes->activeScene.object->entities.push_back(box->handle);
    Frame();
    EXPECT_TRUE(world->IsColliding("A", "B"));
    EXPECT_TRUE(world->IsColliding("B", "A"));
    EXPECT_FALSE(world->IsColliding("A", "C"));
    EXPECT_FALSE(world->IsColliding("A", "Nobody"));
    EXPECT_FALSE(world->IsColliding("Nobody", "B"));
}

TEST_F(PhysicsWorldTest, PairsWithoutAMovingBodyAreNotTested) {
    // Two static boxes (no bodies) and two of mass 0 overlap: no pair is stored.
    Add(Desc().Static());
    Add(Desc().At({0.5f, 0, 0}).Static());
    Box massless = Add(Desc().At({0, 0.5f, 0}).Mass(0));
    massless.body->gravityActive_ = false;
    Frame();
    EXPECT_EQ(world->Pairs().Size(), 0u);
}

TEST_F(PhysicsWorldTest, InactiveEntityDropsItsPairs) {
    Box floor = AddFloor();
    Box box = Add(Desc().At({0, 49, 0}).Size({100, 100, 100}));
    Frame();
    ASSERT_TRUE(world->IsColliding(floor.handle, box.handle));
    box.entity->DeactivateEntity();
    Frame();
    EXPECT_FALSE(world->IsColliding(floor.handle, box.handle));
}

// ---- Points decided beyond the letter of the design ----

TEST_F(PhysicsWorldTest, MasslessBodyStillFallsUnlessItsGravityIsOff) {
    // Mass 0 means no response to contacts and forces; gravity is an acceleration and still
    // applies unless gravityActive_ is cleared (level files clear it for static bodies).
    Box falling = Add(Desc().At({0, 1000, 0}).Mass(0));
    Box fixed = Add(Desc().At({100, 1000, 0}).Mass(0));
    fixed.body->gravityActive_ = false;
    Frames(10);
    EXPECT_LT(falling.Position().y, 990.0f);
    EXPECT_EQ(fixed.Position().y, 1000.0f);
}

TEST_F(PhysicsWorldTest, EdgeContactStoredExchangedStillLetsBodiesSeparate) {
    const float h = 0.7071068f;
    // Lower box first (smaller entity index); its edge contact is stored with the upper box first.
    Add(Desc().Turned({0.7853982f, 0, 0}).Static());
    Box upper = Add(Desc().At({0, 2 * h - 0.05f, 0}).Turned({0, 0, 0.7853982f}));
    upper.body->gravityActive_ = false;
    upper.body->SetConstrainRotation(true);
    upper.body->SetVelocity({0, 50, 0});
    Frame();
    // Moving apart: the projection pass must not take the separating speed away.
    EXPECT_NEAR(upper.Velocity().y, 50.0f, 1e-3f);

    TearDown();
    SetUp();
    Add(Desc().Turned({0.7853982f, 0, 0}).Static());
    upper = Add(Desc().At({0, 2 * h - 0.05f, 0}).Turned({0, 0, 0.7853982f}));
    upper.body->gravityActive_ = false;
    upper.body->SetConstrainRotation(true);
    upper.body->SetVelocity({0, -50, 0});
    Frame();
    // Moving together: the approach is taken away.
    EXPECT_GE(upper.Velocity().y, 0.0f);
    EXPECT_LT(upper.Velocity().y, 1.0f);
}

TEST_F(PhysicsWorldTest, ReusedEntitySlotDoesNotInheritTheOldManifold) {
    Box floor = AddFloor();
    Box box = Add(Desc().At({0, 50, 0}).Size({100, 100, 100}));
    Frames(5);
    ASSERT_TRUE(world->IsColliding(floor.handle, box.handle));
    // The box goes; its entity slot and its body's pool slot are handed out again at once, to a
    // body far away that has no collider.
    factory->entityPool.ReturnEntity(box.handle);
    Box other = Add(Desc().At({5000, 5000, 0}).NoCollider());
    ASSERT_EQ(other.handle.index, box.handle.index);
    ASSERT_EQ(other.body, box.body);
    other.body->gravityActive_ = false;
    Frame();
    EXPECT_EQ(world->Pairs().Size(), 0u);
    EXPECT_EQ(other.Velocity(), Vector3());
    EXPECT_EQ(other.Position(), Vector3(5000, 5000, 0));
}

TEST_F(PhysicsWorldTest, FrictionOfOppositeSignsStaysFinite) {
    Box floor = AddFloor();
    floor.body = static_cast<RigidBody*>(factory->AddComponentToEntity(floor.handle, "RigidBody"));
    floor.body->SetMass(0);
    floor.body->gravityActive_ = false;
    floor.body->SetFriction(0.5f);
    Box box = Add(Desc().At({0, 50, 0}).Size({100, 100, 100}));
    box.body->SetFriction(-0.5f);
    box.body->SetRestitution(0);
    box.body->SetMaxVelocity(1000);
    Frames(5);
    box.body->SetVelocity({300, 0, 0});
    Frames(60);
    const ContactManifold* manifold = ManifoldOf(world, floor, box);
    ASSERT_NE(manifold, nullptr);
    EXPECT_FLOAT_EQ(manifold->friction, 0.5f);
    EXPECT_TRUE(Finite(box.Velocity()));
    EXPECT_TRUE(Finite(box.Position()));
    EXPECT_LT(std::fabs(box.Velocity().x), 1.0f); // friction of magnitude 0.5 stopped it
}

TEST_F(PhysicsWorldTest, FlatBoxTakesTorqueAndContactsWithoutNaN) {
    AddFloor();
    Box stick = Add(Desc().At({0, 10, 0}).Size({100, 0, 0}).Turned({0, 0, 0.3f}));
    Frames(2);
    stick.body->ApplyTorque({5, 5, 5});
    Frames(120);
    EXPECT_TRUE(Finite(stick.Velocity()));
    EXPECT_TRUE(Finite(stick.body->angularVelocity_));
    EXPECT_TRUE(Finite(stick.Position()));
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

TEST_F(PhysicsWorldTest, BodiesAddedOrRemovedAtRunTimeAreSeenByTheNextStep) {
    Box floor = AddFloor();
    Box crate = Add(Desc().At({0, 49, 0}).Size({100, 100, 100}).Static());
    Frame();
    EXPECT_FALSE(world->IsColliding(floor.handle, crate.handle)); // two static boxes
    crate.body = static_cast<RigidBody*>(factory->AddComponentToEntity(crate.handle, "RigidBody"));
    crate.body->SetRestitution(0);
    Frames(2);
    EXPECT_TRUE(world->IsColliding(floor.handle, crate.handle));

    // The body goes back to its pool on its own: its manifold must not keep pushing that slot.
    crate.body->keep = false;
    crate.entity->removeMarkedComponents = true;
    crate.entity->RemoveMarkedComponents();
    ASSERT_EQ(crate.entity->GetComponent<RigidBody>(), nullptr);
    Box other = Add(Desc().At({5000, 5000, 0}).NoCollider());
    ASSERT_EQ(other.body, crate.body); // the same pool slot, handed out again
    other.body->gravityActive_ = false;
    Frame();
    EXPECT_FALSE(world->IsColliding(floor.handle, crate.handle));
    EXPECT_EQ(other.Velocity(), Vector3());
}

// How many console lines name the entity (in double quotes).
int LinesNaming(const std::string& name) {
    int count = 0;
    for (const std::string& line : VeltraTest::ConsoleLines())
        if (line.find("\"" + name + "\"") != std::string::npos) ++count;
    return count;
}

TEST_F(PhysicsWorldTest, BodiesAndCollidersWithoutATransformAreLeftOutWithOneConsoleLineEach) {
    Box floor = AddFloor();
    Box crate = Add(Desc().At({0, 200, 0}).Size({10, 10, 10}));
    VeltraTest::ClearConsole();
    // No Transform: their boxes would sit at the origin, inside the floor, if they were used.
    struct Loose {
        const char* name;
        bool collider, body;
    };
    const Loose loose[] = {{"Loose", true, true}, {"BodyOnly", false, true}, {"ColliderOnly", true, false}};
    std::vector<Box> boxes;
    for (const Loose& l : loose) {
        Box box;
        box.handle = factory->entityPool.GrabEntity();
        box.entity = box.handle.object;
        box.entity->name = l.name;
        if (l.collider)
            box.collider = static_cast<OBBCollider*>(factory->AddComponentToEntity(box.handle, "OBBCollider"));
        if (l.body) box.body = static_cast<RigidBody*>(factory->AddComponentToEntity(box.handle, "RigidBody"));
        boxes.push_back(box);
    }
    Frames(30);
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(loose[i].name);
        EXPECT_FALSE(world->IsColliding(boxes[i].handle, floor.handle));
        if (boxes[i].body) {
            EXPECT_EQ(boxes[i].Velocity(), Vector3()); // not stepped: no gravity either
        }
        EXPECT_EQ(LinesNaming(loose[i].name), (loose[i].collider ? 1 : 0) + (loose[i].body ? 1 : 0));
    }
    EXPECT_EQ(world->Pairs().Size(), 0u);
    // The rest of the world goes on.
    EXPECT_LT(crate.Velocity().y, -400.0f);
    EXPECT_LT(crate.Position().y, 200.0f);
}

// A parent scaled to zero has no inverse; the step places its child bodies every step.
TEST_F(PhysicsWorldTest, ABodyUnderAParentScaledToZeroSurvivesTheStep) {
    struct Case {
        const char* name;
        Vector3 scale;
    };
    const Case cases[] = {{"all axes", {0, 0, 0}}, {"one axis", {1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box parent = Add(Desc().At({0, 500, 0}).NoCollider().Static().Named("Shrinker"));
        Box child = Add(Desc().At({0, 600, 0}).Size({10, 10, 10}).Named("Rider"));
        child.entity->SetParent(parent.handle);
        Frame();
        parent.transform->SetScale(c.scale);
        EXPECT_NO_THROW(Frames(10));
        EXPECT_TRUE(Finite(child.Position()));
        EXPECT_TRUE(Finite(child.transform->localPosition_));
        // Scaled back up, the body goes on falling from where its parent holds it.
        parent.transform->SetScale({1, 1, 1});
        EXPECT_NO_THROW(Frames(10));
        EXPECT_TRUE(Finite(child.Position()));
        EXPECT_LT(child.Position().y, 600.0f);
        EXPECT_GT(child.Position().y, 0.0f);
    }
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

// A box as level files and the benchmark make them: 100 units, mass 5, friction 0.5, no bounce,
// free to move sideways.
class RestingBoxes : public PhysicsWorldTest {
protected:
    Box Crate(const Vector3& position, const Vector3& rotation = {}) {
        Box box = Add(Desc().At(position).Size({100, 100, 100}).Turned(rotation));
        box.body->SetFriction(0.5f);
        box.body->SetRestitution(0.0f);
        box.body->SetMaxVelocity(1.0e6f);
        return box;
    }
};

// A box that lands tilted sinks deeper at one corner than at another. Pushed apart by a linear
// correction alone it stays tilted, lifts its shallow corners off the floor, tips onto them and
// rocks at up to 12 units per second for ever; the correction also turns it level.
TEST_F(RestingBoxes, BoxDroppedTiltedComesToRestOnAFace) {
    struct Case {
        const char* name;
        Vector3 tilt;
    };
    const Case cases[] = {{"on a corner (45 degrees about X and Z)", {0.7853982f, 0, 0.7853982f}},
                          {"on a corner (45 degrees about X and Y)", {0.7853982f, 0.7853982f, 0}},
                          {"nearly flat (0.6 degrees about X and Z)", {0.01f, 0, 0.01f}}};
    for (const Case& c : cases)
        for (const bool boxFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (boxFirst ? ", box first" : ", floor first"));
            Box box;
            if (boxFirst) box = Crate({0, 200, 0}, c.tilt);
            const Box floor = AddFloor();
            if (!boxFirst) box = Crate({0, 200, 0}, c.tilt);
            ASSERT_EQ(box.handle.index < floor.handle.index, boxFirst);
            Frames(180); // three seconds
            float fastest = 0.0f;
            for (int i = 0; i < 60; ++i) {
                Frame();
                fastest = std::max(fastest, box.Velocity().Length());
            }
            EXPECT_LT(fastest, 1.0f);
            EXPECT_LT(box.body->angularVelocity_.Length(), 0.02f);
            EXPECT_LT(TiltDegrees(box.collider), 1.0f);
            EXPECT_NEAR(box.Position().y, 50.0f, 2.0f);
            TearDown();
            SetUp();
        }
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

// A box turning on the spot has no sideways centre velocity to take a friction direction from;
// its contact points still slide, and friction stops it.
TEST_F(RestingBoxes, BoxTurningOnTheSpotIsStoppedByFriction) {
    for (const bool boxFirst : {false, true}) {
        SCOPED_TRACE(boxFirst ? "box first" : "floor first");
        Box box;
        if (boxFirst) box = Crate({0, 50, 0});
        AddFloor();
        if (!boxFirst) box = Crate({0, 50, 0});
        Frames(10);
        box.body->angularVelocity_ = {0, 3, 0};
        Frames(60);
        EXPECT_EQ(box.body->angularVelocity_.y, 0.0f);
        EXPECT_LT(box.Velocity().Length(), 1.0f);
        EXPECT_LT(std::fabs(box.transform->GetWorldRotation().y), 0.5f); // it did not turn far
        TearDown();
        SetUp();
    }
}

// Friction 0.5 stops a box sliding at 500 units per second after v^2 / (2 mu g) = 255 units; the
// box keeps its floor contact all the way (the correction used to lift a box tipped forward by
// friction off the floor, one step in thirteen, and it slid 276 units).
TEST_F(RestingBoxes, SlidingBoxStopsWhereFrictionSaysAndKeepsItsContact) {
    const Box floor = AddFloor();
    Box box = Crate({0, 50, 0});
    Frames(30);
    const float start = box.Position().x;
    box.body->SetVelocity({500, 0, 0});
    int stepsWithoutContact = 0;
    for (int i = 0; i < 120; ++i) {
        Frame();
        const ContactManifold* manifold = ManifoldOf(world, floor, box);
        if (!manifold || manifold->contactCount == 0) ++stepsWithoutContact;
    }
    EXPECT_EQ(box.Velocity().x, 0.0f);
    EXPECT_NEAR(box.Position().x - start, 255.0f, 10.0f);
    EXPECT_EQ(stepsWithoutContact, 0);
    EXPECT_LT(TiltDegrees(box.collider), 0.5f);
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

// A flat plate (scale 0 in y) still has a box to collide with: it lands on the floor.
TEST_F(RestingBoxes, FlatPlateLandsOnTheFloor) {
    AddFloor();
    Box plate = Add(Desc().At({0, 100, 0}).Size({100, 0, 100}));
    plate.body->SetRestitution(0.0f);
    Frames(120);
    EXPECT_NEAR(plate.Position().y, 0.0f, 1.0f);
    EXPECT_LT(plate.Velocity().Length(), 1.0f);
}

// The contact rows respond to any body that can move: a designer's mass of 5,000 (or 0.001) gets
// boxes that rest on the floor and on each other, not ones that sink through.
TEST_F(RestingBoxes, HeavyAndLightBoxesRestOnTheFloor) {
    for (const float mass : {5000.0f, 50000.0f, 0.001f}) {
        SCOPED_TRACE(mass);
        AddFloor();
        Box single = Crate({-300, 50, 0});
        single.body->SetMass(mass);
        Box box = Crate({0, 50, 0});
        box.body->SetMass(mass);
        Box onTop = Crate({0, 150, 0});
        onTop.body->SetMass(mass);
        Frames(120);
        EXPECT_NEAR(single.Position().y, 50.0f, 1.0f);
        EXPECT_LT(single.Velocity().Length(), 1.0f);
        EXPECT_NEAR(box.Position().y, 50.0f, 1.0f);
        EXPECT_NEAR(onTop.Position().y, 150.0f, 2.0f);
        TearDown();
        SetUp();
    }
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

// Level files place stacked boxes exactly face on face. Such faces touch: they give contacts at
// once (depth 0), instead of only after the boxes above have fallen into each other.
TEST_F(RestingBoxes, ColumnPlacedExactlyTouchingHoldsFromTheFirstStep) {
    AddFloor();
    std::vector<Box> column;
    for (int k = 0; k < 10; ++k) column.push_back(Crate({0, 50.0f + 100.0f * k, 0}));
    const float top = column.back().Position().y;
    Frame();
    for (size_t k = 0; k + 1 < column.size(); ++k) {
        SCOPED_TRACE(k);
        const ContactManifold* manifold = ManifoldOf(world, column[k], column[k + 1]);
        ASSERT_NE(manifold, nullptr);
        EXPECT_GT(manifold->contactCount, 0u);
    }
    float lowest = top;
    float deepest = 0.0f;
    for (int i = 0; i < 20; ++i) {
        Frame();
        lowest = std::min(lowest, column.back().Position().y);
        world->Pairs().ForEach([&](const CollisionPair&, ContactManifold& m) {
            for (uint32_t c = 0; c < m.contactCount; ++c) deepest = std::max(deepest, m.contacts[c].normalRow.penetration);
        });
    }
    EXPECT_GT(lowest, top - 2.0f); // it sank 15 units when touching faces gave no contact
    EXPECT_LT(deepest, 1.0f);      // with overlaps of up to 4 units
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

// Three boxes stacked with friction and free rotation stand still: no creep, no chatter. (They
// crept about 10 units a minute and jolted at up to a step of gravity: friction impulses carried
// onto directions that had flipped pushed the boxes on, and contacts too shallow for a bias held
// the push apart of deeper ones back, lifting shallow corners off.)
TEST_F(RestingBoxes, StackOfThreeStandsStillForAMinute) {
    AddFloor();
    std::vector<Box> stack;
    for (int k = 0; k < 3; ++k) stack.push_back(Crate({0, 50.0f + 100.0f * k, 0}));
    Frames(300); // five seconds to settle
    std::vector<Vector3> settled;
    for (const Box& box : stack) settled.push_back(box.Position());
    float fastest = 0.0f;
    for (int i = 0; i < 3600; ++i) {
        Frame();
        for (const Box& box : stack) fastest = std::max(fastest, box.Velocity().Length());
    }
    EXPECT_LT(fastest, 1.0f);
    for (size_t k = 0; k < stack.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT((stack[k].Position() - settled[k]).Length(), 0.5f);
        EXPECT_NEAR(stack[k].Position().y, 50.0f + 100.0f * k, 0.5f);
        EXPECT_LT(TiltDegrees(stack[k].collider), 0.5f);
    }
}

} // namespace
} // namespace PhysicsTest
