/*
 * Finds the Transform beside a physics component, returning null when the owner or its Transform
 * is missing.
 */
#include "Physics/OwnerComponentCache.h"

#include "Core/Console.h"
#include "Scene/Transform.h"

namespace VeltraPhysics {

VeltraComponent::Transform* OwnerTransformCache::Get(const VeltraObject::Component& self, const char* component) {
    VeltraComponent::Transform* transform = self.ownerEntity ? cache_.Get(self.ownerEntity) : nullptr;
    if (!transform && !reported_) {
        // Not reset here, so a Transform that is found and later lost again causes no second
        // console line.
        reported_ = true;
        const std::string name = self.ownerEntity ? self.ownerEntity->name : std::string();
        Console::GetInstance()->AddLine("Entity \"" + name + "\" has " + component +
                                        " but no Transform: it is left out of physics.");
    }
    return transform;
}

} // namespace VeltraPhysics
