#include "Physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "Physics/Collider.h"
#include "Physics/Orientation.h"
#include "Physics/RigidBody.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scene/Transform.h"

namespace VeltraPhysics {

using VeltraComponent::OBBCollider;
using VeltraComponent::RigidBody;
using VeltraComponent::Transform;
using VeltraMath::Matrix3x3;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::VMCross;
using VeltraMath::VMDot;

namespace {

template <class T>
std::vector<T*> AllActive(const char* poolName) {
    std::vector<T*> result;
    BasePool* pool = VeltraObject::Factory::GetInstance()->GetPool(poolName);
    if (!pool) return result;
    const std::vector<VeltraObject::Component*> components = pool->GetAllActive();
    result.reserve(components.size());
    for (VeltraObject::Component* c : components) result.push_back(static_cast<T*>(c));
    return result;
}

bool SameEntity(const EntityHandle& a, const EntityHandle& b) { return a.object == b.object && a.index == b.index; }

// The pair's friction: the geometric mean of the two coefficients, a missing body taking the
// other's value. Coefficients of opposite sign would put a negative product under the root;
// the magnitude keeps the mean defined (and equal to it whenever the signs agree).
float PairFriction(const RigidBody* a, const RigidBody* b) {
    if (!a && !b) return 0.0f;
    const float fa = a ? a->friction_ : b->friction_;
    const float fb = b ? b->friction_ : a->friction_;
    return std::sqrt(std::fabs(fa * fb));
}

// Removes the part of a body's velocity that moves it further into the contact: the body's own
// point r says on which side of its centre the contact lies along n.
void ProjectOut(RigidBody* body, const Vector3& r, const Vector3& n) {
    const float side = VMDot(r, n);
    const float s = side > 0.001f ? 1.0f : (side < -0.001f ? -1.0f : 0.0f);
    const Vector3 d = n * s;
    const float approach = VMDot(body->velocity_, d);
    if (approach > 0.0f) body->velocity_ -= d * approach;
}

void ZeroSmall(Vector3& v) {
    for (int k = 0; k < 3; ++k)
        if (std::fabs(v[k]) < 0.001f) v[k] = 0.0f;
}

} // namespace

std::vector<OBBCollider*> GetAllOBBColliders() { return AllActive<OBBCollider>("OBBCollider"); }
std::vector<RigidBody*> GetAllRigidBodies() { return AllActive<RigidBody>("RigidBody"); }

void PhysicsWorld::Step(float dt) {
    const std::vector<OBBCollider*> colliders = GetAllOBBColliders();
    // A body whose owner has no Transform has nowhere to be: it is not stepped at all.
    std::vector<RigidBody*> bodies = GetAllRigidBodies();
    std::erase_if(bodies, [](RigidBody* body) { return !body->OwnerTransform(); });

    PairPass(colliders);
    RemoveStalePairs();

    // Forces, torques, the horizontal speed limit; the accumulators are consumed.
    for (RigidBody* body : bodies) {
        body->velocity_ += body->forceAccumulator_ * dt;
        if (!body->constrainRotation_) {
            Transform* transform = body->OwnerTransform();
            const Matrix3x3 m(transform->GetWorldRotationMatrix() * transform->GetWorldScaleMatrix());
            body->angularVelocity_ += (m * (body->inverseInertia_ * (m.Inverse() * body->torqueAccumulator_))) * dt;
        }
        Vector3& v = body->velocity_;
        const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
        if (horizontal > body->maxVelocity_) {
            const float scale = body->maxVelocity_ / horizontal;
            v.x *= scale;
            v.z *= scale;
        }
        body->correctionVelocity_ = Vector3();
        body->angularCorrectionVelocity_ = Vector3();
        body->forceAccumulator_ = Vector3();
        body->torqueAccumulator_ = Vector3();
    }

    ProjectContactVelocities();

    for (RigidBody* body : bodies)
        if (body->gravityActive_) body->velocity_ += body->gravity_ * dt;

    // The pre-step of every contact in map and contact order; then, iterationCount times, for each
    // manifold in map order and each of its contacts: the normal row, then both friction rows with
    // the normal row's accumulated impulse.
    const float inverseDt = 1.0f / dt;
    if (!referenceForm) {
        solver_.PreStep(pairs_, inverseDt);
        solver_.Iterate(iterationCount);
        solver_.Scatter();
    } else {
        pairs_.ForEach([&](const CollisionPair&, ContactManifold& manifold) {
            for (uint32_t k = 0; k < manifold.contactCount; ++k) manifold.contacts[k].PreStep(inverseDt);
        });
        for (int iteration = 0; iteration < iterationCount; ++iteration) {
            pairs_.ForEach([](const CollisionPair&, ContactManifold& manifold) {
                for (uint32_t k = 0; k < manifold.contactCount; ++k) {
                    Contact& c = manifold.contacts[k];
                    c.normalRow.SolveNormal();
                    c.frictionRow1.SolveFriction(c.normalRow.accumulatedImpulse);
                    c.frictionRow2.SolveFriction(c.normalRow.accumulatedImpulse);
                }
            });
        }
    }

    for (RigidBody* body : bodies) {
        Transform* transform = body->OwnerTransform();
        transform->SetWorldPositionV(transform->worldPosition_ + (body->velocity_ + body->correctionVelocity_) * dt);
        if (!body->constrainRotation_) {
            const Quaternion q = MatrixToQuaternion(transform->GetWorldRotationMatrix());
            transform->SetWorldRotation(QuaternionToEuler(AdvanceQuaternion(q, body->angularVelocity_ + body->angularCorrectionVelocity_, dt)));
        }
        ZeroSmall(body->velocity_);
        ZeroSmall(body->angularVelocity_);
    }
}

void PhysicsWorld::PairPass(const std::vector<OBBCollider*>& colliders) {
    const size_t count = colliders.size();
    colliderInfo_.clear();
    // Padded by four so that a group of four partners can always be read.
    for (std::vector<float>* v : {&centreX_, &centreY_, &centreZ_, &radius_}) v->assign(count + 4, 0.0f);
    entityIndex_.assign(count + 4, -1);
    usable_.assign(count + 4, 0);
    usableWithMass_.assign(count + 4, 0);
    updatedThisPass_.assign(count, 0);
    if (geometry_.size() < count) geometry_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        OBBCollider* collider = colliders[i];
        RigidBody* body = collider->OwnerBody();
        colliderInfo_.push_back({collider, body, collider->ownerHandle.index});
        entityIndex_[i] = collider->ownerHandle.index;
        // A collider whose owner has no Transform has no box: it takes part in no pair.
        usable_[i] = collider->ownerEntity->active && collider->OwnerTransform();
        usableWithMass_[i] = usable_[i] && body && body->mass_ != 0.0f;
        RefreshCollider(i);
    }

    // Where each entity's collider sits in this step's list, to find the stored pairs that the
    // sphere test may have to remove.
    if (positionOfEntity_.size() < VeltraObject::EntityPool::kSlotCount)
        positionOfEntity_.assign(VeltraObject::EntityPool::kSlotCount, -1);
    for (size_t i = 0; i < count; ++i)
        if (entityIndex_[i] >= 0 && entityIndex_[i] < VeltraObject::EntityPool::kSlotCount)
            positionOfEntity_[static_cast<size_t>(entityIndex_[i])] = static_cast<int32_t>(i);

    if (referenceForm)
        PairLoopAll(count);
    else
        PairLoopGrid(count);
    for (size_t i = 0; i < count; ++i)
        if (entityIndex_[i] >= 0 && entityIndex_[i] < VeltraObject::EntityPool::kSlotCount)
            positionOfEntity_[static_cast<size_t>(entityIndex_[i])] = -1;
}

void PhysicsWorld::PairLoopAll(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!usable_[i]) continue;
        // A pair needs at least one body with mass: with none on i, only partners that have one.
        const uint8_t* eligible = usableWithMass_[i] ? usable_.data() : usableWithMass_.data();
        const int32_t ei = entityIndex_[i];
        // The later colliders that i has a stored pair with, in list order. A pair that the loop
        // stores or removes is the current one, so the list holds for the partners still ahead.
        const bool indexed = ei >= 0 && ei < VeltraObject::EntityPool::kSlotCount;
        storedPartners_.clear();
        if (indexed)
            if (const std::vector<int32_t>* partners = pairs_.PartnersOf(ei))
                for (const int32_t second : *partners)
                    if (second >= 0 && second < VeltraObject::EntityPool::kSlotCount) {
                        const int32_t position = positionOfEntity_[static_cast<size_t>(second)];
                        if (position > static_cast<int32_t>(i)) storedPartners_.push_back(static_cast<size_t>(position));
                    }
        std::sort(storedPartners_.begin(), storedPartners_.end());
        size_t nextStored = 0;

        size_t j = i + 1;
        while (j < count) {
            // Four partners at a time: which are eligible, and which fail the bounding-sphere test
            // (on the boxes as of each collider's last update). The lanes are then handled in
            // order; a pair that is tested updates collider i, so the lanes after it are redone.
            const int lanes = count - j < 4 ? static_cast<int>(count - j) : 4;
            const int laneBits = (1 << lanes) - 1;
            const int candidates =
                (eligible[j] | eligible[j + 1] << 1 | eligible[j + 2] << 2 | eligible[j + 3] << 3) & laneBits;
            if (!candidates) {
                j += static_cast<size_t>(lanes);
                continue;
            }
            const int far = FarLanes(i, j);
            const int near = candidates & ~far;
            // Lanes before the first near one (all of them when none is near) were rejected by the
            // sphere test: their stored pair, if any, goes.
            const int firstNear = near ? __builtin_ctz(static_cast<unsigned>(near)) : lanes;
            const int rejected = candidates & far & ((1 << firstNear) - 1);
            if (rejected) {
                if (indexed) {
                    while (nextStored < storedPartners_.size() && storedPartners_[nextStored] < j) ++nextStored;
                    for (size_t s = nextStored; s < storedPartners_.size() && storedPartners_[s] < j + 4; ++s) {
                        const size_t k = storedPartners_[s];
                        if (rejected & (1 << (k - j)))
                            pairs_.Erase({colliderInfo_[i].collider->ownerHandle, colliderInfo_[k].collider->ownerHandle});
                    }
                } else {
                    for (int bits = rejected; bits; bits &= bits - 1) {
                        const size_t k = j + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
                        if (pairs_.MayContainIndices(ei, entityIndex_[k]))
                            pairs_.Erase({colliderInfo_[i].collider->ownerHandle, colliderInfo_[k].collider->ownerHandle});
                    }
                }
            }
            if (near) {
                TestPair(i, j + static_cast<size_t>(firstNear));
                j += static_cast<size_t>(firstNear) + 1;
            } else {
                j += static_cast<size_t>(lanes);
            }
        }
    }
}

void PhysicsWorld::VisitPair(size_t i, size_t j) {
    // The bounding-sphere test as FarLanes does it for one lane.
    const float dx = centreX_[i] - centreX_[j];
    const float dy = centreY_[i] - centreY_[j];
    const float dz = centreZ_[i] - centreZ_[j];
    const float reach = radius_[i] + radius_[j];
    if (dx * dx + dy * dy + dz * dz > reach * reach) {
        pairs_.Erase({colliderInfo_[i].collider->ownerHandle, colliderInfo_[j].collider->ownerHandle});
        return;
    }
    TestPair(i, j);
}

void PhysicsWorld::PairLoopGrid(size_t count) {
    FindCandidates(count);
    for (size_t i = 0; i < count; ++i) {
        if (!usable_[i]) continue;
        const uint8_t* eligible = usableWithMass_[i] ? usable_.data() : usableWithMass_.data();
        const int32_t ei = entityIndex_[i];
        if (ei < 0 || ei >= VeltraObject::EntityPool::kSlotCount) {
            // Its stored pairs cannot be looked up by index: every partner, as the literal pass.
            for (size_t j = i + 1; j < count; ++j)
                if (eligible[j]) VisitPair(i, j);
            continue;
        }
        // The partners to visit in order: the candidates, and the stored pairs (which the
        // sphere test may have to remove). A pair that is visited is the current one, so the
        // lists hold for the partners still ahead.
        storedPartners_.clear();
        if (const std::vector<int32_t>* partners = pairs_.PartnersOf(ei))
            for (const int32_t second : *partners)
                if (second >= 0 && second < VeltraObject::EntityPool::kSlotCount) {
                    const int32_t position = positionOfEntity_[static_cast<size_t>(second)];
                    if (position > static_cast<int32_t>(i)) storedPartners_.push_back(static_cast<size_t>(position));
                }
        std::sort(storedPartners_.begin(), storedPartners_.end());
        const uint32_t* candidate = candidates_.data() + candidateStart_[i];
        const uint32_t* candidateEnd = candidates_.data() + candidateStart_[i + 1];
        size_t stored = 0;
        while (candidate != candidateEnd || stored < storedPartners_.size()) {
            size_t j;
            if (stored == storedPartners_.size() || (candidate != candidateEnd && *candidate < storedPartners_[stored])) {
                j = *candidate++;
            } else {
                j = storedPartners_[stored++];
                if (candidate != candidateEnd && *candidate == j) ++candidate;
            }
            if (eligible[j]) VisitPair(i, j);
        }
    }
}

void PhysicsWorld::FindCandidates(size_t count) {
    // Each collider's sphere is either as it is now or as its first update in the pass will make
    // it (nothing moves during the pass): a box around both, widened well beyond rounding, holds
    // every sphere the pass's test can see. Two boxes apart mean the test finds the spheres apart.
    boundsLow_.assign(3 * count, 0.0f);
    boundsHigh_.assign(3 * count, 0.0f);
    unbounded_.assign(count, 0);
    std::vector<float>& extent = scratchExtents_;
    extent.clear();
    for (size_t i = 0; i < count; ++i) {
        if (!usable_[i]) continue;
        const OBBCollider* collider = colliderInfo_[i].collider;
        const Transform* transform = const_cast<OBBCollider*>(collider)->OwnerTransform();
        if (!transform || transform->dirty_) {
            unbounded_[i] = 1;
            continue;
        }
        const Vector3& scale = transform->localScale_;
        const Vector3 half(scale.x * collider->scale_.x * 0.5f, scale.y * collider->scale_.y * 0.5f,
                           scale.z * collider->scale_.z * 0.5f);
        const float nextRadius = half.Length();
        const Vector3 nextCentre = transform->worldPosition_ + collider->translation_;
        const float now[3] = {centreX_[i], centreY_[i], centreZ_[i]};
        const float next[3] = {nextCentre.x, nextCentre.y, nextCentre.z};
        float size = 0.0f;
        bool finite = std::isfinite(nextRadius) && std::isfinite(radius_[i]);
        for (int a = 0; a < 3; ++a) {
            float low = std::min(now[a] - radius_[i], next[a] - nextRadius);
            float high = std::max(now[a] + radius_[i], next[a] + nextRadius);
            const float margin = 1.0e-3f + 1.0e-4f * (std::fabs(low) + std::fabs(high));
            low -= margin;
            high += margin;
            finite = finite && std::isfinite(low) && std::isfinite(high);
            boundsLow_[3 * i + a] = low;
            boundsHigh_[3 * i + a] = high;
            size = std::max(size, high - low);
        }
        if (!finite) {
            unbounded_[i] = 1;
            continue;
        }
        extent.push_back(size);
    }

    // Each box goes into the cell of its middle. Cells are larger than the median box by half,
    // so that two overlapping boxes no larger than a cell lie in the same or in neighbouring
    // cells; larger boxes (a floor) meet every collider.
    float cell = 1.0f;
    if (!extent.empty()) {
        std::nth_element(extent.begin(), extent.begin() + static_cast<std::ptrdiff_t>(extent.size() / 2), extent.end());
        cell = std::max(extent[extent.size() / 2] * 1.4f, 1.0e-3f);
    }
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float top[3] = {0.0f, 0.0f, 0.0f};
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        if (!usable_[i] || unbounded_[i]) continue;
        bool fits = true;
        for (int a = 0; a < 3; ++a) fits = fits && boundsHigh_[3 * i + a] - boundsLow_[3 * i + a] <= 0.75f * cell;
        if (!fits) {
            unbounded_[i] = 1;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            const float middle = 0.5f * (boundsLow_[3 * i + a] + boundsHigh_[3 * i + a]);
            origin[a] = any ? std::min(origin[a], middle) : middle;
            top[a] = any ? std::max(top[a], middle) : middle;
        }
        any = true;
    }
    // A dense grid over the middles; coarser cells when it would be too large.
    int64_t dims[3] = {1, 1, 1};
    for (;;) {
        for (int a = 0; a < 3; ++a) dims[a] = static_cast<int64_t>(std::floor((top[a] - origin[a]) / cell)) + 1;
        if (dims[0] * dims[1] * dims[2] <= (int64_t(1) << 20)) break;
        cell *= 2.0f;
    }
    const size_t cells = static_cast<size_t>(dims[0] * dims[1] * dims[2]);
    cellOf_.assign(count, -1);
    cellStart_.assign(cells + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        if (!usable_[i] || unbounded_[i]) continue;
        int64_t index = 0;
        for (int a = 2; a >= 0; --a) {
            const float middle = 0.5f * (boundsLow_[3 * i + a] + boundsHigh_[3 * i + a]);
            int64_t c = static_cast<int64_t>(std::floor((middle - origin[a]) / cell));
            c = std::clamp<int64_t>(c, 0, dims[a] - 1);
            index = index * dims[a] + c;
        }
        cellOf_[i] = static_cast<int32_t>(index);
        ++cellStart_[static_cast<size_t>(index) + 1];
    }
    for (size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
    cellItems_.resize(cellStart_[cells]);
    partnersToVisit_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < count; ++i)
        if (cellOf_[i] >= 0) cellItems_[partnersToVisit_[static_cast<size_t>(cellOf_[i])]++] = static_cast<uint32_t>(i);

    candidatePairs_.clear();
    const auto overlap = [&](uint32_t a, uint32_t b) {
        const float* la = &boundsLow_[3 * a];
        const float* ha = &boundsHigh_[3 * a];
        const float* lb = &boundsLow_[3 * b];
        const float* hb = &boundsHigh_[3 * b];
        return !(la[0] > hb[0] || lb[0] > ha[0] || la[1] > hb[1] || lb[1] > ha[1] || la[2] > hb[2] || lb[2] > ha[2]);
    };
    const auto emit = [&](uint32_t a, uint32_t b) {
        if (!overlap(a, b)) return;
        candidatePairs_.push_back(std::min(a, b));
        candidatePairs_.push_back(std::max(a, b));
    };
    // Each pair once: within a cell, and with the 13 neighbours that come later in the grid.
    for (int64_t z = 0; z < dims[2]; ++z)
        for (int64_t y = 0; y < dims[1]; ++y)
            for (int64_t x = 0; x < dims[0]; ++x) {
                const size_t c = static_cast<size_t>((z * dims[1] + y) * dims[0] + x);
                const uint32_t begin = cellStart_[c], end = cellStart_[c + 1];
                if (begin == end) continue;
                for (uint32_t p = begin; p < end; ++p)
                    for (uint32_t q = p + 1; q < end; ++q) emit(cellItems_[p], cellItems_[q]);
                for (int dz = 0; dz <= 1; ++dz)
                    for (int dy = dz ? -1 : 0; dy <= 1; ++dy)
                        for (int dx = (dz || dy) ? -1 : 1; dx <= 1; ++dx) {
                            const int64_t nx = x + dx, ny = y + dy, nz = z + dz;
                            if (nx < 0 || ny < 0 || nx >= dims[0] || ny >= dims[1] || nz >= dims[2]) continue;
                            const size_t n = static_cast<size_t>((nz * dims[1] + ny) * dims[0] + nx);
                            for (uint32_t p = begin; p < end; ++p)
                                for (uint32_t q = cellStart_[n]; q < cellStart_[n + 1]; ++q)
                                    emit(cellItems_[p], cellItems_[q]);
                        }
            }
    for (size_t u = 0; u < count; ++u) {
        if (!usable_[u] || !unbounded_[u]) continue;
        for (size_t k = 0; k < count; ++k) {
            if (k == u || !usable_[k] || (unbounded_[k] && k < u)) continue;
            candidatePairs_.push_back(static_cast<uint32_t>(std::min(u, k)));
            candidatePairs_.push_back(static_cast<uint32_t>(std::max(u, k)));
        }
    }

    // By first collider, each list in order.
    candidateStart_.assign(count + 1, 0);
    for (size_t p = 0; p < candidatePairs_.size(); p += 2) ++candidateStart_[candidatePairs_[p] + 1];
    for (size_t i = 0; i < count; ++i) candidateStart_[i + 1] += candidateStart_[i];
    candidates_.resize(candidatePairs_.size() / 2);
    partnersToVisit_.assign(candidateStart_.begin(), candidateStart_.end() - 1);
    for (size_t p = 0; p < candidatePairs_.size(); p += 2)
        candidates_[partnersToVisit_[candidatePairs_[p]]++] = candidatePairs_[p + 1];
    for (size_t i = 0; i < count; ++i)
        std::sort(candidates_.begin() + candidateStart_[i], candidates_.begin() + candidateStart_[i + 1]);
}

int PhysicsWorld::FarLanes(size_t i, size_t j) const {
    // Same arithmetic as (ci - cj) · (ci - cj) > (ri + rj)², lane by lane.
#if defined(__SSE2__)
    const __m128 dx = _mm_sub_ps(_mm_set1_ps(centreX_[i]), _mm_loadu_ps(&centreX_[j]));
    const __m128 dy = _mm_sub_ps(_mm_set1_ps(centreY_[i]), _mm_loadu_ps(&centreY_[j]));
    const __m128 dz = _mm_sub_ps(_mm_set1_ps(centreZ_[i]), _mm_loadu_ps(&centreZ_[j]));
    const __m128 reach = _mm_add_ps(_mm_set1_ps(radius_[i]), _mm_loadu_ps(&radius_[j]));
    const __m128 distance2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    return _mm_movemask_ps(_mm_cmpgt_ps(distance2, _mm_mul_ps(reach, reach)));
#else
    int mask = 0;
    for (size_t l = 0; l < 4; ++l) {
        const size_t k = j + l;
        const float dx = centreX_[i] - centreX_[k];
        const float dy = centreY_[i] - centreY_[k];
        const float dz = centreZ_[i] - centreZ_[k];
        const float reach = radius_[i] + radius_[k];
        if (dx * dx + dy * dy + dz * dz > reach * reach) mask |= 1 << l;
    }
    return mask;
#endif
}

void PhysicsWorld::RefreshCollider(size_t i) {
    const OBBCollider* collider = colliderInfo_[i].collider;
    centreX_[i] = collider->obb.centre.x;
    centreY_[i] = collider->obb.centre.y;
    centreZ_[i] = collider->obb.centre.z;
    radius_[i] = collider->radius;
}

void PhysicsWorld::TestPair(size_t i, size_t j) {
    const ColliderInfo& a = colliderInfo_[i];
    const ColliderInfo& b = colliderInfo_[j];
    OBBCollider* ca = a.collider;
    OBBCollider* cb = b.collider;
    const CollisionPair key{ca->ownerHandle, cb->ownerHandle};

    // Nothing moves during the pass, so a collider that the pass has updated once would come out
    // of every further update the same: update each once, and build its box geometry once.
    for (const size_t k : {i, j}) {
        if (updatedThisPass_[k] && !referenceForm) continue;
        colliderInfo_[k].collider->Update(0.0f);
        RefreshCollider(k);
        geometry_[k].Build(colliderInfo_[k].collider->obb);
        updatedThisPass_[k] = 1;
    }

    ContactManifold& fresh = scratch_;
    const ColliderInfo& first = a.index < b.index ? a : b;
    const ColliderInfo& second = a.index < b.index ? b : a;
    fresh.firstEntity = first.collider->ownerHandle;
    fresh.firstBody = first.body;
    fresh.firstCollider = first.collider;
    fresh.secondEntity = second.collider->ownerHandle;
    fresh.secondBody = second.body;
    fresh.secondCollider = second.collider;
    fresh.friction = PairFriction(first.body, second.body);

    // The contacts of the two boxes; in the reference form, as a fresh manifold merged into the
    // stored one, otherwise generated straight into the stored one (the same contacts).
    BoxContactSet set;
    uint32_t count = 0;
    if (referenceForm) {
        fresh.CollideOBBs();
        count = fresh.contactCount;
    } else {
        const bool aFirst = &first == &a;
        CollideBoxes(geometry_[aFirst ? i : j], geometry_[aFirst ? j : i], set);
        count = set.count;
    }
    if (count == 0) {
        pairs_.Erase(key);
        return;
    }
    if (ca->IsGhost() || cb->IsGhost()) {
        count = 0;
    } else if (count > 2) {
        // Twice the area of the contact polygon (face contacts, so the first-side points are the
        // manifold's first side's). Its sign follows the winding of the face tables, which is
        // reversed when the second box holds the reference face, so the magnitude decides.
        const Vector3 centre = first.collider->obb.centre;
        const auto point = [&](uint32_t k) {
            return (referenceForm ? fresh.contacts[k].pointFirst : set.contacts[k].pointFirst) + centre;
        };
        Vector3 sum;
        for (uint32_t k = 0; k < count; ++k) sum += VMCross(point(k == 0 ? count - 1 : k - 1), point(k));
        const Vector3 normal = referenceForm ? fresh.contacts[0].normal : set.contacts[0].normal;
        if (std::fabs(VMDot(normal, sum)) < 0.22f) count = 0;
    }
    ContactManifold& stored = pairs_.FindOrInsert(key);
    if (referenceForm) {
        fresh.contactCount = count;
        stored.Update(fresh);
    } else {
        stored.UpdateInPlace(fresh, set, count);
    }
}

void PhysicsWorld::RemoveStalePairs() {
    const VeltraObject::EntityPool& pool = VeltraObject::Factory::GetInstance()->entityPool;
    // An entity that went inactive, or whose slot was returned (and maybe handed out again)
    // since the pair was stored: its manifold holds bodies and colliders that are gone.
    // The same holds for a body or collider that was handed back to its pool on its own.
    const auto gone = [](const VeltraObject::Component* component, const EntityHandle& owner) {
        return component && component->ownerEntity != owner.object;
    };
    pairs_.EraseIf([&](const CollisionPair& key, const ContactManifold& m) {
        return !key.first.object->active || !key.second.object->active || !pool.IsValid(key.first) ||
               !pool.IsValid(key.second) || gone(m.firstBody, m.firstEntity) || gone(m.secondBody, m.secondEntity) ||
               gone(m.firstCollider, m.firstEntity) || gone(m.secondCollider, m.secondEntity);
    });
}

void PhysicsWorld::ProjectContactVelocities() {
    pairs_.ForEach([](const CollisionPair&, ContactManifold& manifold) {
        for (uint32_t k = 0; k < manifold.contactCount; ++k) {
            const Contact& c = manifold.contacts[k];
            // Each body with the point of its own side: an edge contact may be stored with the
            // manifold's sides exchanged.
            const bool exchanged = !SameEntity(c.firstEntity, manifold.firstEntity);
            const Vector3& pointOfFirst = exchanged ? c.pointSecond : c.pointFirst;
            const Vector3& pointOfSecond = exchanged ? c.pointFirst : c.pointSecond;
            if (manifold.firstBody) ProjectOut(manifold.firstBody, pointOfFirst, c.normal);
            if (manifold.secondBody) ProjectOut(manifold.secondBody, pointOfSecond, c.normal);
        }
    });
}

bool PhysicsWorld::IsColliding(const std::string& nameA, const std::string& nameB) const {
    const SceneManager* scenes = SceneManager::GetInstance();
    const EntityHandle a = scenes->FindEntityByName(nameA);
    const EntityHandle b = scenes->FindEntityByName(nameB);
    if (a.IsNull() || b.IsNull()) return false;
    return IsColliding(a, b);
}

bool PhysicsWorld::IsColliding(const EntityHandle& a, const EntityHandle& b) const {
    return pairs_.Contains({a, b}) || pairs_.Contains({b, a});
}

} // namespace VeltraPhysics
