#include "Physics/ContactManifold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Physics/Collider.h"
#include "Physics/RigidBody.h"

namespace VeltraPhysics {

using VeltraComponent::RigidBody;
using VeltraMath::Matrix3x3;
using VeltraMath::Vector3;
using VeltraMath::VMCross;
using VeltraMath::VMDot;

namespace {

bool SameHandle(const EntityHandle& a, const EntityHandle& b) { return a.object == b.object && a.index == b.index; }

// Velocities of a row's body, zeros for a missing one.
struct BodyVelocities {
    Vector3 linear;
    Vector3 angular;
    Vector3 correction;
    Vector3 angularCorrection;
};
BodyVelocities VelocitiesOf(const RigidBody* body) {
    if (!body) return {};
    return {body->velocity_, body->angularVelocity_, body->correctionVelocity_, body->angularCorrectionVelocity_};
}

void ApplyImpulse(RigidBody* body, float inverseMass, const Matrix3x3& inverseInertia, const Vector3& linear,
                  const Vector3& angular, float impulse, float correctionImpulse) {
    body->velocity_ += linear * (inverseMass * impulse);
    if (!body->constrainRotation_) body->angularVelocity_ += (inverseInertia * angular) * impulse;
    body->correctionVelocity_ += linear * (inverseMass * correctionImpulse);
    if (!body->constrainRotation_) body->angularCorrectionVelocity_ += (inverseInertia * angular) * correctionImpulse;
}

bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A unit vector across n that depends on n alone: n crossed with the world axis n is least
// aligned with.
Vector3 FixedTangent(const Vector3& n) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Vector3 axis = ax <= ay && ax <= az ? Vector3(1, 0, 0) : (ay <= az ? Vector3(0, 1, 0) : Vector3(0, 0, 1));
    return VMCross(n, axis).Normalised();
}

uint32_t Fnv1a(const void* pointer) {
    uintptr_t bits = reinterpret_cast<uintptr_t>(pointer);
    uint32_t h = 0x811c9dc5u;
    for (size_t i = 0; i < sizeof bits; ++i) {
        h ^= static_cast<uint32_t>(bits & 0xFFu);
        h *= 16777619u;
        bits >>= 8;
    }
    return h;
}

} // namespace

// ---- Constraint rows ----

void ConstraintRow::Setup(const Vector3& linear1, const Vector3& angular1, const Vector3& linear2,
                          const Vector3& angular2, float biasValue, float restitution) {
    linearFirst = linear1;
    angularFirst = angular1;
    linearSecond = linear2;
    angularSecond = angular2;
    bias = biasValue;
    restitutionTerm = restitution;
    accumulatedCorrectionImpulse = 0.0f;

    const float lambda = accumulatedImpulse;
    if (firstBody) {
        firstBody->velocity_ += linearFirst * (firstInverseMass * lambda);
        if (!firstBody->constrainRotation_) firstBody->angularVelocity_ += (firstInverseInertia * angularFirst) * lambda;
    }
    if (secondBody) {
        secondBody->velocity_ += linearSecond * (secondInverseMass * lambda);
        if (!secondBody->constrainRotation_)
            secondBody->angularVelocity_ += (secondInverseInertia * angularSecond) * lambda;
    }

    const float k = firstInverseMass * VMDot(linearFirst, linearFirst) +
                    VMDot(angularFirst, firstInverseInertia * angularFirst) +
                    secondInverseMass * VMDot(linearSecond, linearSecond) +
                    VMDot(angularSecond, secondInverseInertia * angularSecond);
    effectiveMass = EffectiveMass(k);
}

void ConstraintRow::Solve(float low, float high, bool correct) {
    if (effectiveMass == 0.0f) return;
    const BodyVelocities b1 = VelocitiesOf(firstBody);
    const BodyVelocities b2 = VelocitiesOf(secondBody);
    const float jv = VMDot(linearFirst, b1.linear) + VMDot(angularFirst, b1.angular) +
                     VMDot(linearSecond, b2.linear) + VMDot(angularSecond, b2.angular);
    // The push apart has its own turning part: measured with the angular velocity instead, it
    // lifted a box that friction tips forward off the floor, and it could never level a box
    // sunk deeper at one corner, which then rocked for ever.
    const float jc = VMDot(linearFirst, b1.correction) + VMDot(angularFirst, b1.angularCorrection) +
                     VMDot(linearSecond, b2.correction) + VMDot(angularSecond, b2.angularCorrection);

    const float lambda = accumulatedImpulse;
    const float newLambda = std::clamp(lambda - (jv + restitutionTerm) * effectiveMass, low, high);
    const float delta = newLambda - lambda;
    lastImpulseChange = delta;
    accumulatedImpulse = newLambda;

    float deltaCorrection = 0.0f;
    if (correct) {
        const float mu = accumulatedCorrectionImpulse;
        const float newMu = std::clamp(mu - (jc + bias) * effectiveMass, low, high);
        deltaCorrection = newMu - mu;
        accumulatedCorrectionImpulse = newMu;
    }

    if (firstBody)
        ApplyImpulse(firstBody, firstInverseMass, firstInverseInertia, linearFirst, angularFirst, delta,
                     deltaCorrection);
    if (secondBody)
        ApplyImpulse(secondBody, secondInverseMass, secondInverseInertia, linearSecond, angularSecond, delta,
                     deltaCorrection);
}

// A contact too shallow for a bias takes no part in the push apart: holding its point where it
// is, it would turn the push from a deeper corner into a lift of the whole box, which then
// leaves the floor at its shallow corners and falls back, over and over.
void ConstraintRow::SolveNormal() { Solve(0.0f, std::numeric_limits<float>::infinity(), bias != 0.0f); }

void ContactRow::SolveFriction(float normalImpulse) {
    const float limit = friction * normalImpulse;
    Solve(-limit, limit, true);
}

// ---- Contacts ----

void Contact::Init(const EntityHandle& first, RigidBody* bodyFirst, int32_t featureOfFirst,
                   const Vector3& pointOfFirst, const EntityHandle& second, RigidBody* bodySecond,
                   int32_t featureOfSecond, const Vector3& pointOfSecond, const Vector3& contactNormal, float depth,
                   float frictionCoefficient, uint8_t kindFlag) {
    firstEntity = first;
    firstBody = bodyFirst;
    secondEntity = second;
    secondBody = bodySecond;
    normal = contactNormal;
    featureFirst = featureOfFirst;
    featureSecond = featureOfSecond;
    pointFirst = pointOfFirst;
    pointSecond = pointOfSecond;
    kind = kindFlag;

    // The part of each body's velocity across the normal. A body whose centre moves only along
    // the normal (landing on a corner, turning on the spot, at rest) still needs a friction
    // direction, or nothing holds its contact point. It takes one from where the point lies: the
    // direction the point would move if the box turned about the normal through its centre
    // (so a face's corners hold it against turning and, together, both ways across), or the
    // normal's fixed tangent when the point lies on that line. A resting point keeps its
    // direction from step to step, as the impulse it carries over expects.
    const auto tangentOf = [&](const RigidBody* body, const Vector3& point) {
        if (!body) return Vector3();
        const Vector3 sideways = VMCross(VMCross(normal, body->velocity_), normal).Normalised();
        if (!IsZero(sideways)) return sideways;
        const Vector3 turning = VMCross(normal, point).Normalised();
        if (!IsZero(turning)) return turning;
        return FixedTangent(normal);
    };
    tangent1 = tangentOf(firstBody, pointFirst);
    tangent2 = tangentOf(secondBody, pointSecond);

    const float inverseMass1 = firstBody ? firstBody->inverseMass_ : 0.0f;
    const float inverseMass2 = secondBody ? secondBody->inverseMass_ : 0.0f;
    const Matrix3x3 inverseInertia1 = firstBody ? firstBody->inverseInertia_ : Matrix3x3();
    const Matrix3x3 inverseInertia2 = secondBody ? secondBody->inverseInertia_ : Matrix3x3();

    // Every field of the three rows is written once (the rows are rebuilt, not merged).
    const auto fill = [](ConstraintRow& row, const EntityHandle& e1, RigidBody* b1, float m1, const Matrix3x3& i1,
                         const EntityHandle& e2, RigidBody* b2, float m2, const Matrix3x3& i2) {
        row.firstEntity = e1;
        row.firstBody = b1;
        row.firstInverseMass = m1;
        row.firstInverseInertia = i1;
        row.secondEntity = e2;
        row.secondBody = b2;
        row.secondInverseMass = m2;
        row.secondInverseInertia = i2;
        row.linearFirst = row.angularFirst = row.linearSecond = row.angularSecond = Vector3();
        row.bias = row.restitutionTerm = row.effectiveMass = 0.0f;
        row.lastImpulseChange = row.accumulatedImpulse = row.accumulatedCorrectionImpulse = 0.0f;
    };
    fill(normalRow, first, firstBody, inverseMass1, inverseInertia1, second, secondBody, inverseMass2,
         inverseInertia2);
    normalRow.pointFirst = pointFirst;
    normalRow.pointSecond = pointSecond;
    normalRow.normal = normal;
    normalRow.penetration = depth;

    fill(frictionRow1, first, firstBody, inverseMass1, inverseInertia1, EntityHandle(), nullptr, 0.0f, Matrix3x3());
    frictionRow1.point = pointFirst;
    frictionRow1.direction = tangent1;
    frictionRow1.friction = frictionCoefficient;

    fill(frictionRow2, second, secondBody, inverseMass2, inverseInertia2, EntityHandle(), nullptr, 0.0f, Matrix3x3());
    frictionRow2.point = pointSecond;
    frictionRow2.direction = tangent2;
    frictionRow2.friction = frictionCoefficient;
}

void Contact::PreStep(float inverseDt) {
    const Vector3 n = normalRow.normal;
    const Vector3 r1 = normalRow.pointFirst;
    const Vector3 r2 = normalRow.pointSecond;

    float biasValue = 0.0f;
    float restitution = 0.0f;
    const float b = normalRow.penetration - 0.001f;
    if (b >= 0.001f) {
        biasValue = -0.3f * b * inverseDt;
        const float infinity = std::numeric_limits<float>::infinity();
        const float e1 = normalRow.firstBody ? normalRow.firstBody->restitution_ : infinity;
        const float e2 = normalRow.secondBody ? normalRow.secondBody->restitution_ : infinity;
        const BodyVelocities v1 = VelocitiesOf(normalRow.firstBody);
        const BodyVelocities v2 = VelocitiesOf(normalRow.secondBody);
        const Vector3 relative = (v2.linear + VMCross(v2.angular, r2)) - (v1.linear + VMCross(v1.angular, r1));
        restitution = std::min(e1, e2) * VMDot(relative, n);
    }
    normalRow.Setup(-n, -VMCross(r1, n), n, VMCross(r2, n), biasValue, restitution);

    // The velocity of the contact point along t is t · (v + ω × r) = t · v + ω · (r × t), so the
    // angular part of a friction row is r × t.
    frictionRow1.Setup(frictionRow1.direction, VMCross(frictionRow1.point, frictionRow1.direction), Vector3(),
                       Vector3(), 0.0f, 0.0f);
    frictionRow2.Setup(frictionRow2.direction, VMCross(frictionRow2.point, frictionRow2.direction), Vector3(),
                       Vector3(), 0.0f, 0.0f);
}

// ---- Keys ----

bool CollisionPair::operator==(const CollisionPair& other) const {
    return SameHandle(first, other.first) && first.generation == other.first.generation &&
           SameHandle(second, other.second) && second.generation == other.second.generation;
}

size_t CollisionPairHash::operator()(const CollisionPair& pair) const {
    const uint32_t h1 = Fnv1a(pair.first.object);
    const uint32_t h2 = Fnv1a(pair.second.object);
    return h1 ^ (h2 + 0x9e3779b9u + (h1 << 6) + (h1 >> 2));
}

// ---- Manifolds ----

void ContactManifold::CollideOBBs() { CollideBoxes(firstCollider->obb, secondCollider->obb); }

void ContactManifold::CollideBoxes(const OBB& first, const OBB& second) {
    BoxContactSet set;
    VeltraPhysics::CollideBoxes(first, second, set);
    contactCount = 0;
    for (uint32_t k = 0; k < set.count; ++k) InitContact(contacts[contactCount++], set.contacts[k]);
}

void ContactManifold::InitContact(Contact& contact, const BoxContact& c) const {
    if (c.exchanged)
        contact.Init(secondEntity, secondBody, c.featureFirst, c.pointFirst, firstEntity, firstBody, c.featureSecond,
                     c.pointSecond, c.normal, c.penetration, friction, c.kind);
    else
        contact.Init(firstEntity, firstBody, c.featureFirst, c.pointFirst, secondEntity, secondBody, c.featureSecond,
                     c.pointSecond, c.normal, c.penetration, friction, c.kind);
}

namespace {

// The impulses a new contact inherits: those of the first stored contact with the same handles
// (pointer and index), the same two features and kind, and whose two points each moved by a
// squared distance below 0.001; zeros when there is none. The friction impulses follow their
// rows' new directions (Reoriented).
struct Carried {
    float normal = 0.0f, friction1 = 0.0f, friction2 = 0.0f;
    Vector3 tangent1, tangent2; // the directions the friction impulses were along
};

// A friction impulse carried onto a contact whose friction direction turned: the part of the
// old impulse along the new direction. Taken as it was, an impulse along a direction that
// flipped with a small velocity would push the body on, the wrong way.
float Reoriented(float impulse, const Vector3& from, const Vector3& to) {
    if (std::memcmp(&from, &to, sizeof from) == 0) return impulse;
    return impulse * VMDot(from, to);
}
Carried FindCarried(const Contact* stored, uint32_t storedCount, const EntityHandle& first, const EntityHandle& second,
                    int32_t featureFirst, int32_t featureSecond, uint8_t kind, const Vector3& pointFirst,
                    const Vector3& pointSecond) {
    for (uint32_t j = 0; j < storedCount; ++j) {
        const Contact& old = stored[j];
        if (!SameHandle(old.firstEntity, first) || !SameHandle(old.secondEntity, second)) continue;
        if (old.featureFirst != featureFirst || old.featureSecond != featureSecond || old.kind != kind) continue;
        const Vector3 d1 = old.pointFirst - pointFirst;
        const Vector3 d2 = old.pointSecond - pointSecond;
        if (!(VMDot(d1, d1) < 0.001f) || !(VMDot(d2, d2) < 0.001f)) continue;
        return {old.normalRow.accumulatedImpulse, old.frictionRow1.accumulatedImpulse,
                old.frictionRow2.accumulatedImpulse, old.frictionRow1.direction, old.frictionRow2.direction};
    }
    return {};
}

} // namespace

void ContactManifold::Update(const ContactManifold& fresh) {
    Carried carried[8];
    for (uint32_t k = 0; k < fresh.contactCount; ++k) {
        const Contact& c = fresh.contacts[k];
        carried[k] = FindCarried(contacts, contactCount, c.firstEntity, c.secondEntity, c.featureFirst,
                                 c.featureSecond, c.kind, c.pointFirst, c.pointSecond);
    }
    // The stored slots past the count always hold default contacts, so only the slots in use
    // before or after need writing.
    for (uint32_t k = 0; k < fresh.contactCount; ++k) {
        contacts[k] = fresh.contacts[k];
        contacts[k].normalRow.accumulatedImpulse = carried[k].normal;
        contacts[k].frictionRow1.accumulatedImpulse =
            Reoriented(carried[k].friction1, carried[k].tangent1, contacts[k].frictionRow1.direction);
        contacts[k].frictionRow2.accumulatedImpulse =
            Reoriented(carried[k].friction2, carried[k].tangent2, contacts[k].frictionRow2.direction);
    }
    for (uint32_t k = fresh.contactCount; k < contactCount; ++k) contacts[k] = Contact();
    contactCount = fresh.contactCount;
    TakeSides(fresh);
}

void ContactManifold::UpdateInPlace(const ContactManifold& sides, const BoxContactSet& set, uint32_t count) {
    Carried carried[8];
    for (uint32_t k = 0; k < count; ++k) {
        const BoxContact& c = set.contacts[k];
        const EntityHandle& first = c.exchanged ? sides.secondEntity : sides.firstEntity;
        const EntityHandle& second = c.exchanged ? sides.firstEntity : sides.secondEntity;
        carried[k] = FindCarried(contacts, contactCount, first, second, c.featureFirst, c.featureSecond, c.kind,
                                 c.pointFirst, c.pointSecond);
    }
    for (uint32_t k = 0; k < count; ++k) {
        sides.InitContact(contacts[k], set.contacts[k]);
        contacts[k].normalRow.accumulatedImpulse = carried[k].normal;
        contacts[k].frictionRow1.accumulatedImpulse =
            Reoriented(carried[k].friction1, carried[k].tangent1, contacts[k].frictionRow1.direction);
        contacts[k].frictionRow2.accumulatedImpulse =
            Reoriented(carried[k].friction2, carried[k].tangent2, contacts[k].frictionRow2.direction);
    }
    for (uint32_t k = count; k < contactCount; ++k) contacts[k] = Contact();
    contactCount = count;
    TakeSides(sides);
}

void ContactManifold::TakeSides(const ContactManifold& other) {
    firstEntity = other.firstEntity;
    firstBody = other.firstBody;
    firstCollider = other.firstCollider;
    secondEntity = other.secondEntity;
    secondBody = other.secondBody;
    secondCollider = other.secondCollider;
    friction = other.friction;
}

// ---- The pair map ----

ContactMap::ContactMap() : index_(8) { index_.max_load_factor(1.0f); }

ContactManifold* ContactMap::Find(const CollisionPair& key) {
    if (!MayContain(key)) return nullptr;
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].manifold;
}

ContactManifold& ContactMap::FindOrInsert(const CollisionPair& key) {
    const auto it = index_.find(key);
    if (it != index_.end()) return entries_[it->second].manifold;
    size_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = entries_.size();
        entries_.emplace_back();
    }
    Entry& entry = entries_[slot];
    entry.key = key;
    entry.manifold = ContactManifold();
    entry.live = true;
    index_.emplace(key, slot);
    AddPartner(key);
    return entry.manifold;
}

bool ContactMap::MayContainUnindexed(const CollisionPair& key) const {
    const int32_t first = key.first.index;
    if (first < 0) return true;
    if (static_cast<size_t>(first) >= partners_.size()) return false;
    for (const int32_t second : partners_[static_cast<size_t>(first)])
        if (second == key.second.index) return true;
    return false;
}

void ContactMap::AddPartner(const CollisionPair& key) {
    if (key.first.index < 0) return;
    const size_t first = static_cast<size_t>(key.first.index);
    if (first >= partners_.size()) partners_.resize(first + 1);
    partners_[first].push_back(key.second.index);
    const uint32_t second = static_cast<uint32_t>(key.second.index);
    if (first < kIndexedEntities && second < kIndexedEntities) {
        if (pairBits_.empty()) pairBits_.assign(static_cast<size_t>(kIndexedEntities) * kWordsPerRow, 0);
        pairBits_[first * kWordsPerRow + second / 64] |= uint64_t(1) << (second % 64);
    }
}

void ContactMap::RemovePartner(const CollisionPair& key) {
    if (key.first.index < 0) return;
    std::vector<int32_t>& list = partners_[static_cast<size_t>(key.first.index)];
    bool removed = false;
    bool another = false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != key.second.index) continue;
        if (!removed) {
            list[i] = list.back();
            list.pop_back();
            removed = true;
            --i;
        } else {
            another = true; // a second entry with the same indices (another generation)
        }
    }
    const uint32_t first = static_cast<uint32_t>(key.first.index);
    const uint32_t second = static_cast<uint32_t>(key.second.index);
    if (!another && first < kIndexedEntities && second < kIndexedEntities && !pairBits_.empty())
        pairBits_[first * kWordsPerRow + second / 64] &= ~(uint64_t(1) << (second % 64));
}

bool ContactMap::Erase(const CollisionPair& key) {
    if (!MayContain(key)) return false;
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    EraseSlot(it->second);
    return true;
}

void ContactMap::EraseSlot(size_t slot) {
    Entry& entry = entries_[slot];
    index_.erase(entry.key);
    RemovePartner(entry.key);
    entry.live = false;
    freeSlots_.push_back(slot);
}

void ContactMap::Clear() {
    entries_.clear();
    freeSlots_.clear();
    index_.clear();
    partners_.clear();
    pairBits_.clear();
}

} // namespace VeltraPhysics
