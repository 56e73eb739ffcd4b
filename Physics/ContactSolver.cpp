/*
 * Solves contacts on a compact copy: PreStep gathers bodies and rows from the pair map, Iterate
 * adjusts impulses and velocities, and Scatter writes the results back. Rows refer to bodies by
 * slot, so contacts that share a body read and change one common velocity. The three calls must
 * run in that order, because Scatter also clears the slot table for the next PreStep. The pair map
 * and the bodies must stay in place until then, since the copy holds raw pointers into them.
 */
#include "Physics/ContactSolver.h"

#include <algorithm>
#include <limits>

#include "Physics/RigidBody.h"


namespace VeltraPhysics {

using VeltraComponent::RigidBody;
using VeltraMath::Vector3;
using VeltraMath::VMCross;
using VeltraMath::VMDot;

// Copies the body's current state on first sight and afterwards finds the same slot through its
// pool index, where -1 means not yet gathered. A null body maps to slot 0.
uint32_t ContactSolver::SlotOf(RigidBody* body) {
    if (!body) return 0;
    const size_t index = static_cast<size_t>(body->poolIndex);
    if (index >= slotOfPoolIndex_.size()) slotOfPoolIndex_.resize(index + 1, -1);
    if (slotOfPoolIndex_[index] < 0) {
        slotOfPoolIndex_[index] = static_cast<int32_t>(bodies_.size());
        bodies_.push_back({body->velocity_, body->angularVelocity_, body->correctionVelocity_,
                           body->angularCorrectionVelocity_, body->constrainRotation_});
        bodySources_.push_back(body);
    }
    return static_cast<uint32_t>(slotOfPoolIndex_[index]);
}

void ContactSolver::SetupRow(ConstraintRow& row, const Vector3& linear1, const Vector3& angular1,
                             const Vector3& linear2, const Vector3& angular2, float bias, float restitution,
                             float friction) {
    Row r;
    r.linearFirst = linear1;
    r.angularFirst = angular1;
    r.linearSecond = linear2;
    r.angularSecond = angular2;
    r.turnFirst = row.firstInverseInertia * angular1;
    r.turnSecond = row.secondInverseInertia * angular2;
    r.inverseMassFirst = row.firstInverseMass;
    r.inverseMassSecond = row.secondInverseMass;
    r.bias = bias;
    r.restitutionTerm = restitution;
    r.impulse = row.accumulatedImpulse;
    // Only the velocity impulse carries over from the source row; the correction impulse is built
    // anew, matching the correction velocities that PhysicsWorld::Step zeroes before the solve.
    r.correctionImpulse = 0.0f;
    r.lastChange = row.lastImpulseChange;
    r.friction = friction;
    r.first = SlotOf(row.firstBody);
    r.second = SlotOf(row.secondBody);
    r.source = &row;

    // Warm start with the accumulated impulse.
    const float lambda = r.impulse;
    // Slot 0 is skipped on writes, so that the entry shared by all missing bodies keeps zero
    // velocity for the rows that read it.
    if (r.first) {
        Body& b = bodies_[r.first];
        b.linear += linear1 * (r.inverseMassFirst * lambda);
        if (!b.constrainRotation) b.angular += r.turnFirst * lambda;
    }
    if (r.second) {
        Body& b = bodies_[r.second];
        b.linear += linear2 * (r.inverseMassSecond * lambda);
        if (!b.constrainRotation) b.angular += r.turnSecond * lambda;
    }
    // How much the row's velocity changes per unit of impulse. Two bodies of inverse mass 0.5 with
    // a unit normal through both centres give k = 0.5 + 0.5 = 1.
    const float k = r.inverseMassFirst * VMDot(linear1, linear1) + VMDot(angular1, r.turnFirst) +
                    r.inverseMassSecond * VMDot(linear2, linear2) + VMDot(angular2, r.turnSecond);
    r.effectiveMass = EffectiveMass(k);
    rows_.push_back(r);
}

void ContactSolver::PreStep(ContactMap& pairs, float inverseDt) {
    bodies_.clear();
    bodySources_.clear();
    rows_.clear();
    bodies_.push_back(Body{}); // slot 0: the missing body
    bodySources_.push_back(nullptr);
    const float infinity = std::numeric_limits<float>::infinity();
    pairs.ForEach([&](const CollisionPair&, ContactManifold& manifold) {
        for (uint32_t c = 0; c < manifold.contactCount; ++c) {
            Contact& contact = manifold.contacts[c];
            NormalRow& normal = contact.normalRow;
            const Vector3 n = normal.normal;
            const Vector3 r1 = normal.pointFirst;
            const Vector3 r2 = normal.pointSecond;
            float bias = 0.0f;
            float restitution = 0.0f;
            // Subtracts a small allowed overlap, so bias and restitution start at a penetration of
            // about 0.002. With penetration 0.011 and inverseDt 60, b is 0.01 and the bias is -0.3
            // * 0.01 * 60 = -0.18.
            const float b = normal.penetration - 0.001f;
            if (b >= 0.001f) {
                bias = -0.3f * b * inverseDt;
                // Infinity for a missing body makes the minimum below pick the other body's
                // restitution.
                const float e1 = normal.firstBody ? normal.firstBody->restitution_ : infinity;
                const float e2 = normal.secondBody ? normal.secondBody->restitution_ : infinity;
                // Both slots first: taking one may grow the body list.
                const uint32_t slot1 = SlotOf(normal.firstBody);
                const uint32_t slot2 = SlotOf(normal.secondBody);
                // These velocities already include the warm starts of contacts visited earlier,
                // but not this contact's own, so the visiting order affects the result.
                const Body& v1 = bodies_[slot1];
                const Body& v2 = bodies_[slot2];
                const Vector3 relative = (v2.linear + VMCross(v2.angular, r2)) - (v1.linear + VMCross(v1.angular, r1));
                // Negative while the bodies approach along n. With restitution 0.5 and a relative
                // velocity of -4 the term is -2, which makes the solver aim for a separating
                // velocity of 2.
                restitution = std::min(e1, e2) * VMDot(relative, n);
            }
            SetupRow(normal, -n, -VMCross(r1, n), n, VMCross(r2, n), bias, restitution, 0.0f);
            // Three rows per contact, the normal row first, is the layout that Iterate steps
            // through.
            for (ContactRow* friction : {&contact.frictionRow1, &contact.frictionRow2})
                SetupRow(*friction, friction->direction, VMCross(friction->point, friction->direction), Vector3(),
                         Vector3(), 0.0f, 0.0f, friction->friction);
        }
    });
}

// The clamped accumulation of a row's velocity and correction impulses; the changes are what the
// bodies receive.
inline void ContactSolver::AccumulateImpulses(Row& row, float jv, float jc, float low, float high, bool correct,
                                              float* delta, float* deltaCorrection) {
    const float lambda = row.impulse;
    // Clamping the running total instead of the change lets a later pass take back impulse given
    // earlier. With a total of 2, effective mass 1 and jv + restitutionTerm = 3, the raw result -1
    // is clamped to 0 and delta becomes -2.
    const float newLambda = std::clamp(lambda - (jv + row.restitutionTerm) * row.effectiveMass, low, high);
    *delta = newLambda - lambda;
    row.lastChange = *delta;
    row.impulse = newLambda;

    *deltaCorrection = 0.0f;
    if (!correct) return;
    const float mu = row.correctionImpulse;
    const float newMu = std::clamp(mu - (jc + row.bias) * row.effectiveMass, low, high);
    *deltaCorrection = newMu - mu;
    row.correctionImpulse = newMu;
}

__attribute__((always_inline)) inline void ContactSolver::Solve(Row& row, float low, float high) {
    // A normal row: the push apart only from a contact deep enough for a bias (see SolveNormal).
    if (row.effectiveMass == 0.0f) return;
    Body& b1 = bodies_[row.first];
    Body& b2 = bodies_[row.second];
    const float jv = VMDot(row.linearFirst, b1.linear) + VMDot(row.angularFirst, b1.angular) +
                     VMDot(row.linearSecond, b2.linear) + VMDot(row.angularSecond, b2.angular);
    const float jc = VMDot(row.linearFirst, b1.correction) + VMDot(row.angularFirst, b1.angularCorrection) +
                     VMDot(row.linearSecond, b2.correction) + VMDot(row.angularSecond, b2.angularCorrection);

    float delta, deltaCorrection;
    AccumulateImpulses(row, jv, jc, low, high, row.bias != 0.0f, &delta, &deltaCorrection);

    if (row.first) {
        b1.linear += row.linearFirst * (row.inverseMassFirst * delta);
        if (!b1.constrainRotation) b1.angular += row.turnFirst * delta;
        // Kept apart from the linear velocity: PhysicsWorld::Step adds the correction when it
        // moves the body and zeroes it in the next step, so pushing out an overlap leaves no
        // lasting motion.
        b1.correction += row.linearFirst * (row.inverseMassFirst * deltaCorrection);
        if (!b1.constrainRotation) b1.angularCorrection += row.turnFirst * deltaCorrection;
    }
    if (row.second) {
        b2.linear += row.linearSecond * (row.inverseMassSecond * delta);
        if (!b2.constrainRotation) b2.angular += row.turnSecond * delta;
        b2.correction += row.linearSecond * (row.inverseMassSecond * deltaCorrection);
        if (!b2.constrainRotation) b2.angularCorrection += row.turnSecond * deltaCorrection;
    }
}

__attribute__((always_inline)) inline void ContactSolver::SolveOneBody(Row& row, float low, float high) {
    // A friction row: its second body is the missing one and its second Jacobian parts are zero,
    // so their dot products are +0; adding +0 keeps the sums exactly as the general form has them.
    if (row.effectiveMass == 0.0f) return;
    Body& b1 = bodies_[row.first];
    const float jv = VMDot(row.linearFirst, b1.linear) + VMDot(row.angularFirst, b1.angular) + 0.0f + 0.0f;
    const float jc = VMDot(row.linearFirst, b1.correction) + VMDot(row.angularFirst, b1.angularCorrection) + 0.0f + 0.0f;

    float delta, deltaCorrection;
    AccumulateImpulses(row, jv, jc, low, high, true, &delta, &deltaCorrection);

    if (row.first) {
        b1.linear += row.linearFirst * (row.inverseMassFirst * delta);
        if (!b1.constrainRotation) b1.angular += row.turnFirst * delta;
        b1.correction += row.linearFirst * (row.inverseMassFirst * deltaCorrection);
        if (!b1.constrainRotation) b1.angularCorrection += row.turnFirst * deltaCorrection;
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
                // Read after the normal row is solved, so the limit follows the current impulse:
                // friction 0.5 and normal impulse 10 allow -5 to 5, and a zero impulse allows
                // none. The limit must not be negative, since std::clamp needs low no greater than
                // high.
                const float limit = rows_[f].friction * normal.impulse;
                SolveOneBody(rows_[f], -limit, limit);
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
        body->angularCorrectionVelocity_ = bodies_[slot].angularCorrection;
        // Frees just the entries this solve used. A leftover slot would make the next PreStep skip
        // copying the body and index into a list that has since been rebuilt.
        slotOfPoolIndex_[static_cast<size_t>(body->poolIndex)] = -1;
    }
    // The set-up values (Jacobian, bias, restitution term, effective mass) are made afresh by every
    // pre-step; the impulses are what the rows keep.
    for (const Row& r : rows_) {
        ConstraintRow& row = *r.source;
        row.accumulatedImpulse = r.impulse;
        row.accumulatedCorrectionImpulse = r.correctionImpulse;
        row.lastImpulseChange = r.lastChange;
    }
}

} // namespace VeltraPhysics
