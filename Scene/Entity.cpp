/*
 * Keeps an entity's place in the tree, its component list and its life-cycle flags consistent. A
 * link is stored on both sides, as a parent handle in the child and an entry in the parent's list,
 * so the linking methods edit both and refuse a cycle before changing anything. Where the world
 * pose must survive, it is read under the old parent, the links are changed, and new local values
 * are solved from it. Components belong to the factory's pools; an entity holds plain pointers and
 * hands them back through the factory.
 */
#include "Scene/Entity.h"

#include <cmath>
#include <stdexcept>

#include "Core/Console.h"
#include "Core/Log.h"
#include "Scene/Component.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"

namespace VeltraObject {

namespace {

// Null means that no factory exists yet, which callers treat as "there is no pool to check
// against".
EntityPool* PoolIfMade() {
    return Veltra::Singleton<Factory>::Exists() ? &Factory::GetInstance()->entityPool : nullptr;
}

// The entity a link handle names, or null when the handle is null or names a pool slot that
// has been returned since (a child returned before its parent during a recursive return).
Entity* Linked(const Handle<Entity>& handle) {
    if (!handle.object) return nullptr;
    EntityPool* pool = PoolIfMade();
    // The range test comes before the slot lookup. An entity outside the pool has no generation to
    // compare, so its pointer passes through; a handle made at generation 3 for a slot now at 4
    // gives null.
    if (pool && handle.index >= 0 && handle.index < EntityPool::kSlotCount &&
        &pool->Slots()[static_cast<size_t>(handle.index)].entity == handle.object && !pool->IsValid(handle))
        return nullptr;
    return handle.object;
}

// Stops at the first match, because erasing invalidates the iterator; a second equal entry would
// stay in the list.
void EraseFirst(std::vector<Handle<Entity>>& list, const Handle<Entity>& handle) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == handle) {
            list.erase(it);
            return;
        }
    }
}

bool Contains(const std::vector<Handle<Entity>>& list, const Handle<Entity>& handle) {
    for (const auto& h : list)
        if (h == handle) return true;
    return false;
}

// Brings a transform's cached world values up to date before its parent changes.
void Refresh(VeltraComponent::Transform* t) {
    if (t) t->GetWorldMatrix();
}

} // namespace

// Needs a non-null component, since typeid throws on a dereferenced null pointer; GetComponent
// tests for that first.
bool Entity::IsExactly(const Component* c, const std::type_info& type) { return typeid(*c) == type; }

std::string Entity::TypeNameOf(const std::type_info& type) { return GetComponentTypeName(RuntimeTypeName(type)); }

// Throws for an entity that is not in the pool, because ResolveOwnHandle does.
int32_t Entity::GetID() {
    if (myHandle.IsNull()) ResolveOwnHandle();
    return myHandle.index;
}

void Entity::ActivateEntity() {
    active = true;
    // The flags are overwritten, not remembered: a component switched off on its own comes back on
    // here. The Transform is recognised by its typeName string.
    for (Component* c : components)
        if (c && c->typeName != "Transform") c->active = true;
    for (const Handle<Entity>& child : children)
        if (Entity* e = Linked(child)) e->ActivateEntity();
}

void Entity::DeactivateEntity() {
    active = false;
    for (Component* c : components)
        if (c && c->typeName != "Transform") c->active = false;
    for (const Handle<Entity>& child : children)
        if (Entity* e = Linked(child)) e->DeactivateEntity();
}

bool Entity::IsSelfOrAncestor(const Entity* other) const {
    // Walks up from this entity; a chain longer than the pool cannot be a tree.
    const Entity* e = this;
    // With A the parent of B, B's walk tests B, then A, so A counts as an ancestor of B; A's walk
    // tests A, then ends at null, so B is not one of A. The step limit ends the walk even if the
    // links form a loop.
    for (int steps = 0; e && steps <= EntityPool::kSlotCount; ++steps) {
        if (e == other) return true;
        e = Linked(e->parent);
    }
    return false;
}

// Asks whether the child already sits at or above the intended parent. If A is the parent of B,
// placing A under B is refused because the walk up from B meets A. A null argument counts as no
// cycle, so callers handle null themselves.
bool Entity::RefuseCycle(const Entity* parentEntity, const Entity* child, const char* operation) {
    if (!parentEntity || !child || !parentEntity->IsSelfOrAncestor(child)) return false;
    Console::GetInstance()->AddLine(std::string(operation) + " refused: \"" + child->name +
                                    "\" cannot be placed under itself or its own descendant \"" + parentEntity->name +
                                    "\".");
    return true;
}

void Entity::LeaveParentList() {
    // Edits the old parent's list and leaves `parent` alone, so it must run before the caller
    // overwrites that link.
    if (Entity* old = Linked(parent)) EraseFirst(old->children, myHandle);
}

void Entity::SetParent(const Handle<Entity>& newParent) {
    Entity& parentEntity = newParent.Get();
    if (RefuseCycle(&parentEntity, this, "SetParent")) return;
    // The own handle goes into the new parent's list below. Resolving it here means that an entity
    // outside the pool throws before any link has changed.
    ResolveOwnHandle();
    VeltraComponent::Transform* own = GetTransform();
    // World values as they are under the old parent.
    Refresh(own);
    // Held as local copies, because the same queries would follow the new parent once the link
    // changes. The defaults for a missing Transform are never applied: the helper returns early in
    // that case.
    const VeltraMath::Matrix4x4 worldRotation = own ? own->GetWorldRotationMatrix() : VeltraMath::Matrix4x4::Identity();
    const VeltraMath::Vector3 worldScale = own ? own->CurrentWorldScale() : VeltraMath::Vector3(1.0f, 1.0f, 1.0f);
    // Setting the same parent again leaves the existing entry, and so the order of the children,
    // untouched.
    if (!(parent == newParent)) LeaveParentList();
    parent = newParent;
    if (!Contains(parentEntity.children, myHandle)) parentEntity.children.push_back(myHandle);
    // Runs after the link is set, because the helper finds the child's new world scale through its
    // parent handle.
    KeepWorldTransformOnReparent(newParent, myHandle, worldRotation, worldScale);
    if (own) own->SetDirty();
}

void Entity::SetChild(const Handle<Entity>& child) {
    Entity& childEntity = child.Get();
    if (RefuseCycle(this, &childEntity, "SetChild")) return;
    if (!Contains(children, child)) children.push_back(child);
    ResolveOwnHandle();
    // Skipped when the child already belongs here, since leaving the list would erase the entry
    // that was just checked or added.
    if (!(childEntity.parent == myHandle)) childEntity.LeaveParentList();
    childEntity.parent = myHandle;
    // Local values stay, so the world pose follows the new parent: local x 2 under an unrotated,
    // unscaled parent at x 10 gives world x 12.
    if (VeltraComponent::Transform* t = childEntity.GetTransform()) t->SetDirty();
}

// Reads the handle's pointer directly instead of through Get, so a null handle is ignored.
void Entity::AddChild(const Handle<Entity>& child) {
    Entity* childEntity = child.object;
    if (!childEntity || RefuseCycle(this, childEntity, "AddChild")) return;
    if (!Contains(children, child)) children.push_back(child);
    ResolveOwnHandle();
    if (!(childEntity->parent == myHandle)) childEntity->LeaveParentList();
    childEntity->parent = myHandle;
    if (VeltraComponent::Transform* t = childEntity->GetTransform()) t->SetDirty();
}

void Entity::RemoveChild(const Handle<Entity>& child) {
    // An entity that is not one of this entity's children is left as it is.
    if (!Contains(children, child)) return;
    Entity& childEntity = child.Get();
    VeltraComponent::Transform* t = childEntity.GetTransform();
    // Must happen while the parent link still stands: the cached world position becomes the local
    // position once the child has no parent.
    Refresh(t);
    childEntity.parent = Handle<Entity>();
    if (t) t->SetDirty();
    KeepWorldTransformOnUnparent(*this, child);
    EraseFirst(children, child);
}

// On refusal the component is not attached and remains the caller's to return. An accepted one
// takes the own handle as it stands, which GrabEntity has already set for pooled entities.
bool Entity::AddComponent(Component* component) {
    if (!component) return false;
    for (Component* existing : components) {
        if (existing && typeid(*existing) == typeid(*component)) {
            Log::GetInstance()->WriteLine("Factory trying to add to an Entity, an already existing component of type " +
                                          component->typeName + " to Entity of name: " + name + " ");
            return false;
        }
    }
    components.push_back(component);
    component->ownerEntity = this;
    component->ownerHandle = myHandle;
    return true;
}

VeltraComponent::Transform* Entity::GetTransform() const { return GetComponent<VeltraComponent::Transform>(); }

Component* Entity::CreateComponentByTypeName(const std::string& typeName) {
    // The factory dereferences the handle, so it must be resolved first. If the type is already
    // present, the factory answers with the existing component.
    ResolveOwnHandle();
    return Factory::GetInstance()->AddComponentToEntity(myHandle, typeName);
}

void Entity::RemoveMarkedComponents() {
    if (!removeMarkedComponents) return;
    Factory* factory = Factory::GetInstance();
    std::vector<Component*> kept;
    kept.reserve(components.size());
    for (Component* c : components) {
        // Survivors keep their order, and null entries are carried over as they are.
        if (c && !c->keep) {
            ComponentHandle handle{c, 0};
            factory->ReturnComponent(handle);
        } else {
            kept.push_back(c);
        }
    }
    components.swap(kept);
    removeMarkedComponents = false;
}

void Entity::ReturnAllComponents() {
    if (components.empty()) return;
    Factory* factory = Factory::GetInstance();
    for (Component* c : components) {
        if (!c) continue;
        ComponentHandle handle{c, c->poolIndex};
        factory->ReturnComponent(handle);
    }
    components.clear();
}

// Clears the component list without returning anything, so ReturnAllComponents has to run before
// it, as both pool return methods arrange.
void Entity::ResetToDefaults() {
    parent = Handle<Entity>();
    myHandle = Handle<Entity>();
    name = "Default";
    tag = "Default";
    // Has to precede the clearing of the lists it walks. After a plain return the children are
    // still listed, so they go inactive together with their parent.
    DeactivateEntity();
    alive = true;
    removeMarkedComponents = false;
    // A reused slot starts from the default layer, not its last occupant's.
    layer = 1;
    children.clear();
    components.clear();
    actions.Clear();
}

void Entity::ResolveOwnHandle() {
    if (!myHandle.IsNull()) return;
    // Searches the slots by address and stores the result, so later calls return at once. The
    // generation is the slot's present one.
    if (EntityPool* pool = PoolIfMade()) {
        const int32_t index = pool->SlotOf(this);
        if (index >= 0) {
            myHandle = Handle<Entity>(this, index, pool->Slots()[static_cast<size_t>(index)].generation);
            return;
        }
    }
    throw std::runtime_error("Why do you even try to get a handle to an entity not managed by the pool?");
}

void Entity::MarkForDestruction(const Handle<Entity>& handle) {
    EntityPool& pool = Factory::GetInstance()->entityPool;
    if (!pool.IsValid(handle)) {
        Log::GetInstance()->WriteLine("");
        return;
    }
    // Clears the flag without releasing the slot or cutting links. A stale child handle fails the
    // test above, which ends the recursion on that branch.
    handle.object->alive = false;
    for (const Handle<Entity>& child : handle.object->children) MarkForDestruction(child);
}

namespace {
// a / b per axis; an axis with b == 0 keeps `keep`'s value (a zero scale cannot be divided out).
VeltraMath::Vector3 DivideKeeping(const VeltraMath::Vector3& a, const VeltraMath::Vector3& b,
                                  const VeltraMath::Vector3& keep) {
    return {b.x != 0.0f ? a.x / b.x : keep.x, b.y != 0.0f ? a.y / b.y : keep.y, b.z != 0.0f ? a.z / b.z : keep.z};
}
VeltraMath::Vector3 Multiply(const VeltraMath::Vector3& a, const VeltraMath::Vector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
} // namespace

void KeepWorldTransformOnReparent(const Handle<Entity>& parentHandle, const Handle<Entity>& childHandle,
                                  const VeltraMath::Matrix4x4& childWorldRotation,
                                  const VeltraMath::Vector3& childWorldScale) {
    using VeltraComponent::Transform;
    Transform* p = parentHandle.object ? parentHandle.object->GetTransform() : nullptr;
    Transform* c = childHandle.object ? childHandle.object->GetTransform() : nullptr;
    if (!p || !c) return;
    // Also brings the parent's cached position and axes up to date for the position step below.
    const VeltraMath::Matrix4x4 parentWorld = p->GetWorldMatrix();
    // Scale, from the world scales as they are now (the cached ones may predate an ancestor's
    // change of scale).
    const VeltraMath::Vector3 parentScale = p->CurrentWorldScale();
    // A child of world scale 6 under a parent of scale 2 gets local scale 3, and the product below
    // gives 6 again. On an axis where the parent's scale is 0 the local value stays and the world
    // value becomes 0.
    c->localScale_ = DivideKeeping(childWorldScale, parentScale, c->localScale_);
    const Entity* childParent = Linked(childHandle.object->parent);
    const Transform* pt = childParent ? childParent->GetTransform() : nullptr;
    c->worldScale_ = pt ? Multiply(c->localScale_, pt->CurrentWorldScale()) : c->localScale_;
    c->SetDirty();
    // Rotation.
    const VeltraMath::Matrix4x4 r =
        VeltraMath::Matrix4x4::VMMatrixInverse(p->GetWorldRotationMatrix()) * childWorldRotation;
    c->SetRotation(VeltraComponent::MatrixToEulerAngles(r));
    // Position. The parent's world axes need not be perpendicular (a rotated parent under an
    // unevenly scaled one), so the position goes back through the inverse world matrix. A
    // parent with a zero scale has none: the position is then taken along its remaining axes.
    if (VeltraMath::Matrix4x4::IsInvertible(parentWorld)) {
        // Relies on the child's cached world position from before the parent change, so its world
        // matrix must not be asked for earlier in this function.
        c->localPosition_ = p->GetInverseWorldMatrix().TransformPoint(c->worldPosition_);
    } else {
        const VeltraMath::Vector3 d = c->worldPosition_ - p->worldPosition_;
        for (int k = 0; k < 3; ++k) {
            const VeltraMath::Vector3& a = p->worldAxes_[k];
            const float length = a.Length();
            // Projects the offset on the axis and divides by the axis length: 6 units along an
            // axis of length 2 give local 3. A zero-length axis gives 0 and is never normalised.
            c->localPosition_[k] = length != 0.0f ? VeltraMath::VMDot(a.Normalised(), d) / length : 0.0f;
        }
    }
    c->SetDirty();
}

void KeepWorldTransformOnUnparent(Entity& formerParent, const Handle<Entity>& childHandle) {
    using VeltraComponent::Transform;
    Transform* p = formerParent.GetTransform();
    Transform* c = childHandle.object ? childHandle.object->GetTransform() : nullptr;
    if (!p || !c) return;
    // Folds the former parent's world scale into the child: local 3 under 2 becomes 6. With no
    // parent left, local and world scale are the same.
    c->localScale_ = Multiply(c->localScale_, p->CurrentWorldScale());
    c->worldScale_ = c->localScale_;
    c->SetDirty();
    // The parent's rotation stands on the left, the reverse of the step taken when reparenting, so
    // the product is the child's old world rotation.
    const VeltraMath::Matrix4x4 r = p->GetWorldRotationMatrix() * c->GetLocalRotationMatrix();
    c->SetRotation(VeltraComponent::MatrixToEulerAngles(r));
    c->localPosition_ = c->worldPosition_;
    c->SetDirty();
}

} // namespace VeltraObject
