#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PhysicsFixture.h"

namespace PhysicsTest {
namespace {

using VeltraPhysics::CollisionPair;
using VeltraPhysics::Contact;
using VeltraPhysics::ContactManifold;
using VeltraPhysics::ContactRow;

class SolverRows : public PhysicsWorldTest {
protected:
    // A unit body of mass 5 (inverse mass 0.2, inverse inertia 1.2), no gravity.
    Box Body() {
        Box box = Add(Desc().At({0, 1000, 0}));
        box.body->gravityActive_ = false;
        box.body->Update(0);
        return box;
    }
    // A contact under the body's bottom face centre, the static side first: normal up.
    Contact FloorContact(const Box& box, float penetration = 0.0f, float friction = 0.5f) {
        Contact c;
        c.Init({}, nullptr, 2, {0, 0.5f, 0}, box.handle, box.body, 3, {0, -0.5f, 0}, {0, 1, 0}, penetration, friction,
               0);
        return c;
    }
};

TEST_F(SolverRows, FrictionActsOnTheContactPointNotTheMirroredOne) {
    // Rolling without slipping: v + ω × r is zero at the contact, so friction has nothing to do.
    Box box = Body();
    const float v = 40.0f;
    box.body->SetVelocity({v, 0, 0});
    box.body->angularVelocity_ = {0, 0, -2 * v}; // ω × (0, -0.5, 0) = (-v, 0, 0)
    Contact c = FloorContact(box);
    EXPECT_EQ(c.tangent2, Vector3(1, 0, 0));
    c.PreStep(60.0f);
    EXPECT_EQ(c.frictionRow2.angularFirst, Vector3(0, 0, 0.5f)); // r × t
    c.frictionRow2.SolveFriction(1000.0f);
    EXPECT_EQ(c.frictionRow2.lastImpulseChange, 0.0f);
    EXPECT_EQ(box.Velocity(), Vector3(v, 0, 0));

    // Sliding without spin: friction at the bottom slows the body and tips it forward (about -z).
    box.body->angularVelocity_ = {};
    c = FloorContact(box);
    c.PreStep(60.0f);
    c.frictionRow2.SolveFriction(1000.0f);
    EXPECT_LT(box.Velocity().x, v);
    EXPECT_LT(box.body->angularVelocity_.z, 0.0f);
}

TEST_F(SolverRows, FrictionIsClampedByTheNormalImpulse) {
    Box box = Body();
    box.body->SetVelocity({100, 0, 0});
    Contact c = FloorContact(box, 0.0f, 0.5f);
    c.PreStep(60.0f);
    c.frictionRow2.SolveFriction(2.0f);
    EXPECT_FLOAT_EQ(c.frictionRow2.accumulatedImpulse, -1.0f); // limit 0.5 · 2
    EXPECT_FLOAT_EQ(box.Velocity().x, 100.0f - 0.2f);           // inverse mass 0.2
    c.frictionRow2.SolveFriction(0.0f);
    EXPECT_EQ(c.frictionRow2.accumulatedImpulse, 0.0f);
}

TEST_F(SolverRows, NormalRowPushesOnlyApartAndKeepsCorrectionSeparate) {
    Box box = Body();
    box.body->SetVelocity({0, -10, 0});
    Contact c = FloorContact(box, 0.012f);
    box.body->SetRestitution(0);
    c.PreStep(60.0f);
    c.normalRow.SolveNormal();
    EXPECT_NEAR(box.Velocity().y, 0.0f, 1e-5f);
    EXPECT_GT(c.normalRow.accumulatedImpulse, 0.0f);
    // The bias (-0.198) went into the correction velocity only.
    EXPECT_NEAR(box.body->correctionVelocity_.y, 0.198f, 1e-4f);
    // Separating: the row takes back what it gave (impulse 50, 10 units per second) and no
    // more, since the accumulated impulse cannot turn negative.
    const float given = c.normalRow.accumulatedImpulse * 0.2f;
    box.body->SetVelocity({0, 30, 0});
    c.normalRow.SolveNormal();
    EXPECT_EQ(c.normalRow.accumulatedImpulse, 0.0f);
    EXPECT_NEAR(box.Velocity().y, 30.0f - given, 1e-4f);
    c.normalRow.SolveNormal();
    EXPECT_NEAR(box.Velocity().y, 30.0f - given, 1e-4f);
}

TEST_F(SolverRows, SetupWarmStartsAndEveryMovableBodyGetsAnEffectiveMass) {
    Box box = Body();
    Contact c = FloorContact(box);
    c.normalRow.accumulatedImpulse = 5.0f;
    c.PreStep(60.0f);
    EXPECT_FLOAT_EQ(box.Velocity().y, 1.0f); // 0.2 · 5 along the normal
    EXPECT_GT(c.normalRow.effectiveMass, 0.0f);

    // A heavy body (K = 0.0002) and a light one (effective mass 0.0002) are still stopped.
    for (const float mass : {5000.0f, 0.0002f}) {
        SCOPED_TRACE(mass);
        box.body->SetMass(mass);
        box.body->SetVelocity({0, -10, 0});
        box.body->inverseInertia_ = VeltraMath::Matrix3x3();
        Contact contact = FloorContact(box);
        contact.PreStep(60.0f);
        EXPECT_FLOAT_EQ(contact.normalRow.effectiveMass, mass);
        contact.normalRow.SolveNormal();
        EXPECT_NEAR(box.Velocity().y, 0.0f, 1e-4f);
    }

    // A row that no body can move along (a friction row without a direction, two bodies of mass
    // 0) does nothing.
    box.body->SetMass(0.0f);
    box.body->SetVelocity({0, -10, 0});
    Contact fixed = FloorContact(box);
    fixed.PreStep(60.0f);
    EXPECT_EQ(fixed.normalRow.effectiveMass, 0.0f);
    fixed.normalRow.SolveNormal();
    EXPECT_EQ(box.Velocity().y, -10.0f);
}

TEST_F(SolverRows, ConstrainedRotationTakesNoAngularImpulse) {
    Box box = Body();
    box.body->SetConstrainRotation(true);
    box.body->SetVelocity({100, 0, 0});
    Contact c = FloorContact(box);
    c.PreStep(60.0f);
    c.frictionRow2.SolveFriction(1000.0f);
    EXPECT_LT(box.Velocity().x, 100.0f);
    EXPECT_EQ(box.body->angularVelocity_, Vector3());
}

TEST_F(SolverRows, ManifoldUpdateCarriesImpulsesOfContactsThatBarelyMoved) {
    Box a = Body();
    Box b = Add(Desc().At({0, 2000, 0}));
    ContactManifold stored;
    ContactManifold fresh;
    for (ContactManifold* m : {&stored, &fresh}) {
        m->firstEntity = a.handle;
        m->firstBody = a.body;
        m->secondEntity = b.handle;
        m->secondBody = b.body;
        m->contactCount = 3;
    }
    const Vector3 points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const float moves[3] = {0.03f, 0.04f, 0.0f}; // squared 0.0009 passes, 0.0016 does not
    for (int k = 0; k < 3; ++k) {
        stored.contacts[k].Init(a.handle, a.body, 0, points[k], b.handle, b.body, 1, points[k], {1, 0, 0}, 0.1f, 0, 0);
        stored.contacts[k].normalRow.accumulatedImpulse = 10.0f + k;
        stored.contacts[k].frictionRow1.accumulatedImpulse = 20.0f + k;
        stored.contacts[k].frictionRow2.accumulatedImpulse = 30.0f + k;
        stored.contacts[k].normalRow.accumulatedCorrectionImpulse = 7.0f;
        const Vector3 moved = points[k] + Vector3(moves[k], 0, 0);
        fresh.contacts[k].Init(a.handle, a.body, 0, moved, b.handle, b.body, k == 2 ? 4 : 1, moved, {1, 0, 0}, 0.1f,
                               0, 0);
    }
    fresh.contactCount = 3;
    stored.Update(fresh);
    EXPECT_EQ(stored.contacts[0].normalRow.accumulatedImpulse, 10.0f);
    EXPECT_EQ(stored.contacts[0].frictionRow1.accumulatedImpulse, 20.0f);
    EXPECT_EQ(stored.contacts[0].frictionRow2.accumulatedImpulse, 30.0f);
    EXPECT_EQ(stored.contacts[0].normalRow.accumulatedCorrectionImpulse, 0.0f);
    EXPECT_EQ(stored.contacts[1].normalRow.accumulatedImpulse, 0.0f); // moved too far
    EXPECT_EQ(stored.contacts[2].normalRow.accumulatedImpulse, 0.0f); // another feature

    // Fewer contacts: the slots past the new count are default again.
    fresh.contactCount = 1;
    stored.Update(fresh);
    EXPECT_EQ(stored.contactCount, 1u);
    EXPECT_EQ(stored.contacts[1].firstBody, nullptr);
    EXPECT_EQ(stored.contacts[2].normalRow.accumulatedImpulse, 0.0f);
}

TEST_F(SolverRows, PairKeysTellReusedSlotsApart) {
    Box a = Body();
    Box b = Add(Desc());
    const CollisionPair key{a.handle, b.handle};
    CollisionPair reused = key;
    reused.second.generation += 1;
    EXPECT_TRUE(key == CollisionPair(key));
    EXPECT_FALSE(key == reused);
    EXPECT_FALSE(key == (CollisionPair{b.handle, a.handle}));
    EXPECT_EQ(VeltraPhysics::CollisionPairHash{}(key), VeltraPhysics::CollisionPairHash{}(reused));

    VeltraPhysics::ContactMap map;
    map.FindOrInsert(key).friction = 0.25f;
    EXPECT_EQ(map.Find(reused), nullptr);
    ASSERT_NE(map.Find(key), nullptr);
    EXPECT_EQ(map.Find(key)->friction, 0.25f);
    EXPECT_EQ(map.FindOrInsert(reused).contactCount, 0u);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_TRUE(map.Erase(key));
    EXPECT_FALSE(map.Erase(key));
    EXPECT_EQ(map.Size(), 1u);
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
}

} // namespace
} // namespace PhysicsTest

namespace PhysicsTest {
namespace {

// The world's compact form (contacts generated in place, the solver on compact rows) must give
// bit for bit what the literal form gives.
class SolverForms : public PhysicsWorldTest {
protected:
    struct State {
        std::vector<Vector3> values;
        bool operator==(const State& other) const {
            if (values.size() != other.values.size()) return false;
            for (size_t i = 0; i < values.size(); ++i)
                if (std::memcmp(&values[i], &other.values[i], sizeof(Vector3)) != 0) return false;
            return true;
        }
    };

    State Run(bool compact) {
        world->referenceForm = !compact;
        AddFloor();
        std::vector<Box> boxes;
        for (int k = 0; k < 4; ++k) boxes.push_back(Add(Desc().At({0, 50.0f + 101.0f * k, 0}).Size({100, 100, 100})));
        boxes.push_back(Add(Desc().At({300, 150, 0}).Size({100, 100, 100}).Turned({0.3f, 0.2f, 0.5235988f})));
        boxes.push_back(Add(Desc().At({-300, 49, 0}).Size({100, 100, 100})));
        boxes.back().body->SetMaxVelocity(1000);
        boxes.back().body->SetFriction(0.5f);
        boxes.back().body->SetVelocity({200, 0, 0});
        boxes[1].body->SetRestitution(0.5f);
        // Crossed edges, and a ghost that a box falls through.
        Add(Desc().At({0, 50, 400}).Size({100, 100, 100}).Turned({0.7853982f, 0, 0}).Static());
        boxes.push_back(Add(Desc().At({0, 190, 400}).Size({100, 100, 100}).Turned({0, 0, 0.7853982f})));
        Box ghost = Add(Desc().At({-300, 300, 300}).Size({200, 200, 200}).Static());
        ghost.collider->SetGhost(true);
        boxes.push_back(Add(Desc().At({-300, 500, 300}).Size({50, 50, 50})));
        Frames(150);
        State state;
        for (const Box& b : boxes)
            for (const Vector3& v : {b.Position(), Vector3(b.transform->worldRotation_), b.Velocity(),
                                     b.body->angularVelocity_, b.body->correctionVelocity_,
                                     b.body->angularCorrectionVelocity_})
                state.values.push_back(v);
        return state;
    }
};

// A pile: many pairs for the grid to find, some frames with a second step (boxes stale until a
// pair refreshes them), a box sent far away (its pairs leave by the sphere test) and back.
class PileForms : public SolverForms {
protected:
    State RunPile(bool compact) {
        world->referenceForm = !compact;
        AddFloor();
        std::vector<Box> boxes;
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 3; ++z)
                for (int x = 0; x < 3; ++x) {
                    const int k = static_cast<int>(boxes.size());
                    boxes.push_back(Add(Desc()
                                            .At({120.0f * (x - 1), 60.0f + 115.0f * y, 120.0f * (z - 1)})
                                            .Size({100, 100, 100})
                                            .Turned({0.05f * (k % 5), 0.1f * (k % 3), 0.07f * (k % 4)})));
                    boxes.back().body->SetMaxVelocity(1.0e6f);
                    boxes.back().body->SetFriction(k % 2 ? 0.5f : 0.2f);
                    boxes.back().body->SetRestitution(k % 3 ? 0.0f : 0.3f);
                }
        for (int frame = 0; frame < 150; ++frame) {
            Frame();
            if (frame % 7 == 3) world->Step(kStep);
            if (frame == 60) boxes[5].transform->SetWorldPositionV({5000, 100, 0});
            if (frame == 90) boxes[5].transform->SetWorldPositionV({0, 700, 0});
        }
        State state;
        for (const Box& b : boxes)
            for (const Vector3& v : {b.Position(), Vector3(b.transform->worldRotation_), b.Velocity(),
                                     b.body->angularVelocity_, b.body->correctionVelocity_,
                                     b.body->angularCorrectionVelocity_})
                state.values.push_back(v);
        state.values.push_back(Vector3(static_cast<float>(world->Pairs().Size()), 0, 0));
        return state;
    }
};

TEST_F(PileForms, CompactFormMatchesTheReferenceFormOnAPile) {
    const State compact = RunPile(true);
    TearDown();
    SetUp();
    const State rows = RunPile(false);
    EXPECT_TRUE(compact == rows);
    EXPECT_GT(compact.values.back().x, 20.0f); // the pile had many pairs
}

TEST_F(SolverForms, CompactFormMatchesTheReferenceForm) {
    const State compact = Run(true);
    TearDown();
    SetUp();
    const State rows = Run(false);
    EXPECT_TRUE(compact == rows);
}

} // namespace
} // namespace PhysicsTest
