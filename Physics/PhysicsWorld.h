#pragma once
// The physics world: one fixed step finds touching box pairs and keeps their manifolds, applies
// forces, torques and gravity, resolves contacts with a sequential-impulse solver that carries a
// separate correction velocity (linear and angular) for penetration, and writes the new positions and rotations
// through the owners' Transforms.
#include <string>
#include <vector>

#include "Core/Singleton.h"
#include "Physics/ContactManifold.h"
#include "Physics/ContactSolver.h"

namespace VeltraComponent {
class OBBCollider;
class RigidBody;
} // namespace VeltraComponent

namespace VeltraPhysics {

// The active colliders and bodies, in pool order (empty when the pool is not registered).
std::vector<VeltraComponent::OBBCollider*> GetAllOBBColliders();
std::vector<VeltraComponent::RigidBody*> GetAllRigidBodies();

class PhysicsWorld {
    VELTRA_SINGLETON(PhysicsWorld)
public:
    static constexpr float kFixedStep = 0.016666668f;

    // One step of dt seconds (the fixed step).
    void Step(float dt);
    // Whether the pair map holds the two named entities of the active scene (the last entity of
    // each name), in either order. An unknown name gives false.
    bool IsColliding(const std::string& nameA, const std::string& nameB) const;
    // The same for two entities.
    bool IsColliding(const EntityHandle& a, const EntityHandle& b) const;
    // Drops every manifold (level unload and restart).
    void ClearPairs() { pairs_.Clear(); }

    ContactMap& Pairs() { return pairs_; }
    int iterationCount = 10;
    // The step works on compact copies: contacts generated straight into the stored manifolds,
    // the solver on a compact copy of the rows and bodies, with the same arithmetic in the same
    // order. True runs the literal form instead (fresh manifolds merged into the stored ones, the
    // rows solved one by one on the contacts), which gives the same results bit for bit.
    bool referenceForm = false;

private:
    PhysicsWorld() = default;
    ~PhysicsWorld() = default;

    void PairPass(const std::vector<VeltraComponent::OBBCollider*>& colliders);
    // The literal pass: every pair i < j, four partners at a time.
    void PairLoopAll(size_t count);
    // The same pairs from a grid: only the partners the sphere test could accept, and those of
    // stored pairs, each visited in the literal pass's order.
    void PairLoopGrid(size_t count);
    // For each i, the j > i whose bounding spheres may meet during the pass (a superset).
    void FindCandidates(size_t count);
    // The pair (i, j) as the literal pass handles it after i's earlier partners.
    void VisitPair(size_t i, size_t j);
    void TestPair(size_t i, size_t j);
    void RefreshCollider(size_t i);
    // Bit l set when collider j + l lies beyond collider i's bounding-sphere reach (l < 4).
    int FarLanes(size_t i, size_t j) const;
    void RemoveStalePairs();
    void ProjectContactVelocities();

    ContactMap pairs_;
    // Per-step scratch, kept to avoid allocating every step. What a pair needs of each collider
    // (its owner's activity, body and pool index cannot change during the pass), with the box
    // centre and radius by component for the bounding-sphere loop, refreshed whenever the pass
    // updates a collider.
    struct ColliderInfo {
        VeltraComponent::OBBCollider* collider;
        VeltraComponent::RigidBody* body;
        int32_t index; // the owner's entity pool index
    };
    std::vector<ColliderInfo> colliderInfo_;
    std::vector<float> centreX_, centreY_, centreZ_, radius_;
    std::vector<int32_t> entityIndex_;    // the owner's entity pool index
    std::vector<uint8_t> usable_;         // the owner entity is active
    std::vector<uint8_t> usableWithMass_; // ... and has a body whose mass is not 0
    std::vector<int32_t> positionOfEntity_; // entity pool index -> position in the list, or -1
    std::vector<size_t> storedPartners_;
    std::vector<uint8_t> updatedThisPass_; // the pass has updated the collider (and built its geometry)
    std::vector<BoxGeometry> geometry_;
    // The grid's scratch: per collider a box that holds its bounding sphere both as it is and as
    // its next update will make it; the grid's cells; the candidate partners of each i.
    std::vector<float> boundsLow_, boundsHigh_; // 3 per collider
    std::vector<uint8_t> unbounded_;            // too large, not finite or not predictable: meets everyone
    std::vector<int32_t> cellOf_;
    std::vector<uint32_t> cellStart_;
    std::vector<uint32_t> cellItems_;
    std::vector<uint32_t> candidatePairs_; // (i, j) flattened
    std::vector<uint32_t> candidateStart_; // CSR by i
    std::vector<uint32_t> candidates_;
    std::vector<size_t> partnersToVisit_;
    std::vector<float> scratchExtents_;
    ContactSolver solver_;
    ContactManifold scratch_; // the fresh manifold of the pair being tested
};

} // namespace VeltraPhysics
