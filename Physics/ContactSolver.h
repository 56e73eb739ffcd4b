#pragma once
// The pre-step and the iterations of the sequential-impulse solver over every contact of the pair
// map, on a compact copy of the rows and of the bodies they touch. Contacts and rows are visited
// in the same order and each does exactly the arithmetic of Contact::PreStep,
// ConstraintRow::Setup, ConstraintRow::SolveNormal and ContactRow::SolveFriction; the copy only
// keeps the data the solver reads close together.
#include <cstdint>
#include <vector>

#include "Physics/ContactManifold.h"
#include "VeltraMath.h"

namespace VeltraPhysics {

class ContactSolver {
public:
    // The pre-step of every contact of the map, in map and contact order, into the compact rows.
    void PreStep(ContactMap& pairs, float inverseDt);
    // `iterations` passes over the rows: per contact the normal row, then both friction rows
    // limited by the normal row's accumulated impulse.
    void Iterate(int iterations);
    // Writes the bodies' velocities and the rows' impulses back.
    void Scatter();

private:
    struct Body {
        VeltraMath::Vector3 linear;
        VeltraMath::Vector3 angular;
        VeltraMath::Vector3 correction;
        VeltraMath::Vector3 angularCorrection;
        bool constrainRotation = false;
    };
    struct Row {
        VeltraMath::Vector3 linearFirst, angularFirst, linearSecond, angularSecond;
        VeltraMath::Vector3 turnFirst, turnSecond; // inverse inertia times the angular parts
        float inverseMassFirst, inverseMassSecond;
        float bias, restitutionTerm, effectiveMass;
        float impulse, correctionImpulse, lastChange;
        float friction;         // friction rows: the coefficient
        uint32_t first, second; // body slots; 0 is the missing body (always at rest)
        ConstraintRow* source;
    };

    uint32_t SlotOf(VeltraComponent::RigidBody* body);
    // ConstraintRow::Setup on a new compact row for `row`.
    void SetupRow(ConstraintRow& row, const VeltraMath::Vector3& linear1, const VeltraMath::Vector3& angular1,
                  const VeltraMath::Vector3& linear2, const VeltraMath::Vector3& angular2, float bias,
                  float restitution, float friction);
    static void AccumulateImpulses(Row& row, float jv, float jc, float low, float high, bool correct, float* delta,
                                   float* deltaCorrection);
    void Solve(Row& row, float low, float high);
    // Solve for a row without a second body (the friction rows).
    void SolveOneBody(Row& row, float low, float high);

    std::vector<Body> bodies_;
    std::vector<VeltraComponent::RigidBody*> bodySources_;
    std::vector<int32_t> slotOfPoolIndex_;
    std::vector<Row> rows_;
};

} // namespace VeltraPhysics
