#include "Physics/ContactSolver.h"

#include <algorithm>
#include <limits>

#include "Physics/RigidBody.h"

namespace VeltraPhysics {

using VeltraComponent::RigidBody;
using VeltraMath::Vector3;
using VeltraMath::VMDot;

uint32_t ContactSolver::SlotOf(RigidBody* body) {
    if (!body) return 0;
    const size_t index = static_cast<size_t>(body->poolIndex);
    if (index >= slotOfPoolIndex_.size()) slotOfPoolIndex_.resize(index + 1, -1);
    if (slotOfPoolIndex_[index] < 0) {
        slotOfPoolIndex_[index] = static_cast<int32_t>(bodies_.size());
        bodies_.push_back({body->velocity_, body->angularVelocity_, body->correctionVelocity_, body->constrainRotation_});
        bodySources_.push_back(body);
    }
    return static_cast<uint32_t>(slotOfPoolIndex_[index]);
}

void ContactSolver::AddRow(ConstraintRow& row, float friction) {
    Row r;
    r.linearFirst = row.linearFirst;
    r.angularFirst = row.angularFirst;
    r.linearSecond = row.linearSecond;
    r.angularSecond = row.angularSecond;
    r.turnFirst = row.firstInverseInertia * row.angularFirst;
    r.turnSecond = row.secondInverseInertia * row.angularSecond;
    r.inverseMassFirst = row.firstInverseMass;
    r.inverseMassSecond = row.secondInverseMass;
    r.bias = row.bias;
    r.restitutionTerm = row.restitutionTerm;
    r.effectiveMass = row.effectiveMass;
    r.impulse = row.accumulatedImpulse;
    r.correctionImpulse = row.accumulatedCorrectionImpulse;
    r.lastChange = row.lastImpulseChange;
    r.friction = friction;
    r.first = SlotOf(row.firstBody);
    r.second = SlotOf(row.secondBody);
    r.source = &row;
    rows_.push_back(r);
}

void ContactSolver::Gather(ContactMap& pairs) {
    bodies_.clear();
    bodySources_.clear();
    rows_.clear();
    bodies_.push_back(Body{}); // slot 0: the missing body
    bodySources_.push_back(nullptr);
    pairs.ForEach([this](const CollisionPair&, ContactManifold& manifold) {
        for (uint32_t k = 0; k < manifold.contactCount; ++k) {
            Contact& c = manifold.contacts[k];
            AddRow(c.normalRow, 0.0f);
            AddRow(c.frictionRow1, c.frictionRow1.friction);
            AddRow(c.frictionRow2, c.frictionRow2.friction);
        }
    });
}

void ContactSolver::Solve(Row& row, float low, float high) {
    if (row.effectiveMass < 0.001f) return;
    Body& b1 = bodies_[row.first];
    Body& b2 = bodies_[row.second];
    const float jv = VMDot(row.linearFirst, b1.linear) + VMDot(row.angularFirst, b1.angular) +
                     VMDot(row.linearSecond, b2.linear) + VMDot(row.angularSecond, b2.angular);
    const float jc = VMDot(row.linearFirst, b1.correction) + VMDot(row.angularFirst, b1.angular) +
                     VMDot(row.linearSecond, b2.correction) + VMDot(row.angularSecond, b2.angular);

    const float lambda = row.impulse;
    const float newLambda = std::clamp(lambda - (jv + row.restitutionTerm) * row.effectiveMass, low, high);
    const float delta = newLambda - lambda;
    row.lastChange = delta;
    row.impulse = newLambda;

    const float mu = row.correctionImpulse;
    const float newMu = std::clamp(mu - (jc + row.bias) * row.effectiveMass, low, high);
    const float deltaCorrection = newMu - mu;
    row.correctionImpulse = newMu;

    if (row.first) {
        b1.linear += row.linearFirst * (row.inverseMassFirst * delta);
        if (!b1.constrainRotation) b1.angular += row.turnFirst * delta;
        b1.correction += row.linearFirst * (row.inverseMassFirst * deltaCorrection);
    }
    if (row.second) {
        b2.linear += row.linearSecond * (row.inverseMassSecond * delta);
        if (!b2.constrainRotation) b2.angular += row.turnSecond * delta;
        b2.correction += row.linearSecond * (row.inverseMassSecond * deltaCorrection);
    }
}

void ContactSolver::Iterate(int iterations) {
    const float infinity = std::numeric_limits<float>::infinity();
    const size_t count = rows_.size();
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (size_t r = 0; r < count; r += 3) {
            Row& normal = rows_[r];
            Solve(normal, 0.0f, infinity);
            for (size_t f = r + 1; f <= r + 2; ++f) {
                const float limit = rows_[f].friction * normal.impulse;
                Solve(rows_[f], -limit, limit);
            }
        }
    }
}

void ContactSolver::Scatter() {
    for (size_t slot = 1; slot < bodies_.size(); ++slot) {
        RigidBody* body = bodySources_[slot];
        body->velocity_ = bodies_[slot].linear;
        body->angularVelocity_ = bodies_[slot].angular;
        body->correctionVelocity_ = bodies_[slot].correction;
        slotOfPoolIndex_[static_cast<size_t>(body->poolIndex)] = -1;
    }
    for (const Row& r : rows_) {
        r.source->accumulatedImpulse = r.impulse;
        r.source->accumulatedCorrectionImpulse = r.correctionImpulse;
        r.source->lastImpulseChange = r.lastChange;
    }
}

} // namespace VeltraPhysics
