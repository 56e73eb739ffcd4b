#pragma once
// Contact manifolds: up to eight contact points with a shared normal between two box colliders,
// kept from step to step in the world's pair map so that the solver can start warm, and the
// constraint rows the sequential-impulse solver works on.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Physics/BoxContacts.h"
#include "Scene/Handle.h"
#include "VeltraMath.h"

namespace VeltraComponent {
class RigidBody;
class OBBCollider;
} // namespace VeltraComponent

namespace VeltraPhysics {

using EntityHandle = VeltraObject::Handle<VeltraObject::Entity>;

// 1 / K for a row whose bodies can move along it, 0 (the row does nothing) for one that no body
// can move along: K is 0, or so small that its inverse is not a number. Cut-offs above that
// (K below 0.001, 1 / K below 0.001) would leave bodies heavier than about 4,000 or lighter than
// about 0.004 without any contact response, to sink through floors.
inline float EffectiveMass(float k) {
    const float inverse = 1.0f / k;
    return k > 0.0f && inverse < 3.0e38f ? inverse : 0.0f;
}

// The fields every constraint row has: up to two bodies, the Jacobian, and the impulses.
struct ConstraintRow {
    EntityHandle firstEntity;
    VeltraComponent::RigidBody* firstBody = nullptr;
    float firstInverseMass = 0.0f;
    VeltraMath::Matrix3x3 firstInverseInertia;
    EntityHandle secondEntity;
    VeltraComponent::RigidBody* secondBody = nullptr;
    float secondInverseMass = 0.0f;
    VeltraMath::Matrix3x3 secondInverseInertia;
    VeltraMath::Vector3 linearFirst;
    VeltraMath::Vector3 angularFirst;
    VeltraMath::Vector3 linearSecond;
    VeltraMath::Vector3 angularSecond;
    float bias = 0.0f;
    float restitutionTerm = 0.0f;
    float effectiveMass = 0.0f;
    float lastImpulseChange = 0.0f;
    float accumulatedImpulse = 0.0f;           // carried from step to step (warm start)
    float accumulatedCorrectionImpulse = 0.0f; // reset at every set-up

    // Stores the Jacobian, bias and restitution term, applies the accumulated impulse (warm
    // start) and computes the effective mass (EffectiveMass).
    void Setup(const VeltraMath::Vector3& linear1, const VeltraMath::Vector3& angular1,
               const VeltraMath::Vector3& linear2, const VeltraMath::Vector3& angular2, float biasValue,
               float restitution);
    // One projected Gauss-Seidel update of the velocity and correction impulses, clamped to ≥ 0.
    void SolveNormal();

protected:
    // The impulse update with both accumulated impulses clamped to [low, high]; the correction
    // impulse only when `correct`.
    void Solve(float low, float high, bool correct);
};

// A friction row: one body, the contact point relative to its box centre, the friction direction
// and the coefficient.
struct ContactRow : ConstraintRow {
    VeltraMath::Vector3 point;
    VeltraMath::Vector3 direction;
    float friction = 0.0f;

    // As SolveNormal, clamped to ±friction · normalImpulse, without bias or restitution.
    void SolveFriction(float normalImpulse);
};

// The normal row: both bodies, both points, the normal and the penetration depth.
struct NormalRow : ConstraintRow {
    VeltraMath::Vector3 pointFirst;
    VeltraMath::Vector3 pointSecond;
    VeltraMath::Vector3 normal;
    float penetration = 0.0f;
};

struct Contact {
    EntityHandle firstEntity;
    VeltraComponent::RigidBody* firstBody = nullptr;
    EntityHandle secondEntity;
    VeltraComponent::RigidBody* secondBody = nullptr;
    VeltraMath::Vector3 normal;   // unit, from the first side towards the second
    // Friction directions from each body's velocity; a body whose centre moves only along the
    // normal takes one from its contact point instead (see Init).
    VeltraMath::Vector3 tangent1;
    VeltraMath::Vector3 tangent2;
    VeltraMath::Vector3 pointFirst;  // relative to the first side's box centre
    VeltraMath::Vector3 pointSecond; // relative to the second side's box centre
    int32_t featureFirst = 0;
    int32_t featureSecond = 0;
    NormalRow normalRow;
    ContactRow frictionRow1;
    ContactRow frictionRow2;
    uint8_t kind = 0; // 0 face contact, 1 edge contact

    void Init(const EntityHandle& first, VeltraComponent::RigidBody* bodyFirst, int32_t featureOfFirst,
              const VeltraMath::Vector3& pointOfFirst, const EntityHandle& second,
              VeltraComponent::RigidBody* bodySecond, int32_t featureOfSecond,
              const VeltraMath::Vector3& pointOfSecond, const VeltraMath::Vector3& contactNormal, float depth,
              float frictionCoefficient, uint8_t kindFlag);
    // Bias and restitution of the normal row, then the set-up of all three rows.
    void PreStep(float inverseDt);
};

// The pair map's key: the owners of the two colliders, in the pair loop's order. Keys compare
// pointer, index and generation, so a slot that was returned and handed out again makes a new key.
struct CollisionPair {
    EntityHandle first;
    EntityHandle second;
    bool operator==(const CollisionPair& other) const;
};

struct CollisionPairHash {
    size_t operator()(const CollisionPair& pair) const;
};

struct ContactManifold {
    EntityHandle firstEntity;
    VeltraComponent::RigidBody* firstBody = nullptr;
    VeltraComponent::OBBCollider* firstCollider = nullptr;
    EntityHandle secondEntity;
    VeltraComponent::RigidBody* secondBody = nullptr;
    VeltraComponent::OBBCollider* secondCollider = nullptr;
    Contact contacts[8];
    uint32_t contactCount = 0;
    float friction = 0.0f;

    // Generates the contacts from the two colliders' current boxes (count 0 when apart).
    void CollideOBBs();
    // The same from two given boxes (the first side's and the second side's).
    void CollideBoxes(const OBB& first, const OBB& second);
    // Merges a freshly generated manifold into this stored one: the new contacts replace the old,
    // each taking the accumulated velocity impulses of a matching old contact.
    void Update(const ContactManifold& fresh);
    // The same as generating the first `count` contacts of `set` into a fresh manifold with the
    // sides and friction of `sides` and merging it with Update, without the fresh copy.
    void UpdateInPlace(const ContactManifold& sides, const BoxContactSet& set, uint32_t count);
    // Contact::Init of `contact` from one generated contact, with this manifold's sides.
    void InitContact(Contact& contact, const BoxContact& generated) const;
    // Takes the other manifold's sides (handles, bodies, colliders) and friction.
    void TakeSides(const ContactManifold& other);
};

// The pair map. Entries are visited in a stable order of the map's own (their slots, which new
// pairs reuse after removals), independent of where the entities happen to lie in memory.
class ContactMap {
public:
    ContactMap();

    ContactManifold* Find(const CollisionPair& key);
    // The stored manifold of `key`, inserted fresh (null sides, count 0) when absent.
    ContactManifold& FindOrInsert(const CollisionPair& key);
    bool Erase(const CollisionPair& key);
    // False only when no entry can have this key (a cheap test before the hash lookup).
    bool MayContain(const CollisionPair& key) const {
        const uint32_t first = static_cast<uint32_t>(key.first.index);
        const uint32_t second = static_cast<uint32_t>(key.second.index);
        if (first < kIndexedEntities && second < kIndexedEntities) {
            if (pairBits_.empty()) return false;
            return (pairBits_[first * kWordsPerRow + second / 64] >> (second % 64)) & 1u;
        }
        return MayContainUnindexed(key);
    }
    // The same test from the two entity pool indices alone (conservative for unusual indices).
    bool MayContainIndices(int32_t firstIndex, int32_t secondIndex) const {
        const uint32_t first = static_cast<uint32_t>(firstIndex);
        const uint32_t second = static_cast<uint32_t>(secondIndex);
        if (first >= kIndexedEntities || second >= kIndexedEntities) return true;
        if (pairBits_.empty()) return false;
        return (pairBits_[first * kWordsPerRow + second / 64] >> (second % 64)) & 1u;
    }
    void Clear();
    // The second entity indices of the live entries whose first entity has pool index `first`
    // (null when there are none).
    const std::vector<int32_t>* PartnersOf(int32_t first) const {
        if (first < 0 || static_cast<size_t>(first) >= partners_.size()) return nullptr;
        return &partners_[static_cast<size_t>(first)];
    }
    size_t Size() const { return index_.size(); }
    bool Contains(const CollisionPair& key) const { return MayContain(key) && index_.count(key) != 0; }

    // Visits the live entries in map order: f(const CollisionPair&, ContactManifold&).
    template <class F>
    void ForEach(F&& f) {
        for (Entry& entry : entries_)
            if (entry.live) f(static_cast<const CollisionPair&>(entry.key), entry.manifold);
    }
    // Removes every entry for which pred(key, manifold) holds.
    template <class P>
    void EraseIf(P&& pred) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].live && pred(static_cast<const CollisionPair&>(entries_[i].key), entries_[i].manifold))
                EraseSlot(i);
    }

private:
    struct Entry {
        CollisionPair key;
        ContactManifold manifold;
        bool live = false;
    };
    void EraseSlot(size_t slot);

    void AddPartner(const CollisionPair& key);
    void RemovePartner(const CollisionPair& key);
    bool MayContainUnindexed(const CollisionPair& key) const;

    // One bit per (first, second) pair of entity pool indices: set while an entry with those
    // indices exists. Keys with other indices fall back to the partner lists.
    static constexpr uint32_t kIndexedEntities = 2048;
    static constexpr uint32_t kWordsPerRow = kIndexedEntities / 64;
    std::vector<uint64_t> pairBits_;

    std::vector<Entry> entries_;
    std::vector<size_t> freeSlots_;
    // For each first entity's pool index, the second indices of its live entries.
    std::vector<std::vector<int32_t>> partners_;
    std::unordered_map<CollisionPair, size_t, CollisionPairHash> index_;
};

} // namespace VeltraPhysics
