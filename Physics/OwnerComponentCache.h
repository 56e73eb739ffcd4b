#pragma once
// The owner entity's component of exactly type T, remembered between calls so that the step
// does not search the owner's component list for every pair and body. A remembered component is
// trusted only while it still names the same owner: a component handed back to its pool has its
// storage cleared, a reused slot names its new owner, and an entity holds one component of each
// type. A missing component is looked up again every time (one may have been added).
#include "Scene/Entity.h"

namespace VeltraComponent {
class Transform;
}

namespace VeltraPhysics {

template <class T>
class OwnerComponentCache {
public:
    T* Get(VeltraObject::Entity* owner) {
        if (cached_ && cached_->ownerEntity == owner) return cached_;
        cached_ = owner->GetComponent<T>();
        return cached_;
    }

private:
    T* cached_ = nullptr;
};

// The owner's Transform, for a physics component that cannot work without one. An owner
// without a Transform (the level gave it none, or misspelt its name) leaves the component out
// of physics; the first time it is found missing, a console line names the entity.
class OwnerTransformCache {
public:
    // `component` is "an OBBCollider" or "a RigidBody", for the console line.
    VeltraComponent::Transform* Get(const VeltraObject::Component& self, const char* component);

private:
    OwnerComponentCache<VeltraComponent::Transform> cache_;
    bool reported_ = false;
};

} // namespace VeltraPhysics
