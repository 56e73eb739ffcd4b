/*
 * Hands out entities from a fixed array and tells current handles from old ones by a counter in
 * each slot. A grab puts the slot's present generation in the handle, and a return moves the
 * counter on, so older handles fail although the address is reused. The plain return leaves
 * children in their slots, marked for destruction, while the recursive one empties the subtree at
 * once. Both give components back before resetting the entity. Two further passes step action
 * queues, one for paused frames and one for running ones.
 */
#include "Scene/EntityPool.h"

#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "Core/Assert.h"
#include "Core/Log.h"
#include "Scene/Component.h"
#include "Scene/Factory.h"

namespace VeltraObject {

namespace detail {

void HandleGetOnNull(const char* signature) {
    Veltra::AssertFailed("\"No object stored within Handle!\"", signature, 150, "Scene\\Handle");
}

// Throws only on a proven mismatch. With no factory, an index out of range or an object that is
// not that slot's entity there is nothing to compare, so it returns quietly. The object is
// compared by address and never read.
void CheckEntityHandleGeneration(const void* object, int32_t index, uint32_t generation) {
    if (!Veltra::Singleton<Factory>::Exists()) return;
    const EntityPool& pool = Factory::GetInstance()->entityPool;
    if (index < 0 || index >= EntityPool::kSlotCount) return;
    const EntitySlot& slot = pool.Slots()[static_cast<size_t>(index)];
    if (&slot.entity != object) return; // not one of the pool's entities
    if (slot.generation == generation) return;
    std::ostringstream text;
    text << "Stale entity handle: slot " << index << " was returned after the handle was made (handle generation "
         << generation << ", slot generation " << slot.generation << ")";
    Log::GetInstance()->WriteLine(text.str());
    throw std::runtime_error(text.str());
}

} // namespace detail

EntityPool::EntityPool() {
    // Handles keep raw addresses of these slots, so the vector must not reallocate once the pool
    // is filled.
    slots_.reserve(kSlotCount);
    const Entity prototype;
    for (int32_t i = 0; i < kSlotCount; ++i) slots_.push_back(EntitySlot{prototype, 0, false});
}

Handle<Entity> EntityPool::GrabEntity() {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        EntitySlot& slot = slots_[static_cast<size_t>(i)];
        if (slot.inUse) continue;
        // A grab leaves the generation alone. After one return slot 5 is at generation 1, so the
        // new handle carries 1 and an old one carrying 0 fails IsValid.
        slot.entity.myHandle = Handle<Entity>(&slot.entity, i, slot.generation);
        slot.inUse = true;
        slot.entity.ActivateEntity();
        return slot.entity.myHandle;
    }
    Veltra::AssertFailed("\"No more entity left in pool, out of entities!\"",
                         "class VeltraObject::Handle<class VeltraObject::Entity> __thiscall "
                         "VeltraObject::EntityPool::GrabEntity(void)",
                         79, "Scene\\EntityPool");
}

bool EntityPool::IsValid(const Handle<Entity>& handle) const {
    if (!handle.object || handle.index == -1) return false;
    if (handle.index < 0 || handle.index >= kSlotCount) return false;
    // The in-use flag plays no part in this test; the generation alone separates old handles from
    // current ones.
    const EntitySlot& slot = slots_[static_cast<size_t>(handle.index)];
    return &slot.entity == handle.object && slot.generation == handle.generation;
}

int32_t EntityPool::SlotOf(const Entity* entity) const {
    if (slots_.empty()) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (&slots_[static_cast<size_t>(i)].entity == entity) return i;
    return -1;
}

void EntityPool::ReturnEntity(const Handle<Entity>& handle) {
    if (!IsValid(handle)) {
        Log::GetInstance()->WriteLine("");
        return;
    }
    EntitySlot& slot = slots_[static_cast<size_t>(handle.index)];
    Entity& entity = slot.entity;
    // From here on the caller's handle is stale, so the work below goes through the slot and
    // entity references.
    ++slot.generation;
    slot.inUse = false;
    // The children stay in their slots until the destroy sweep returns them. Their parent is
    // gone, so they no longer point at it.
    for (const Handle<Entity>& child : entity.children) {
        // Marking also reaches the grandchildren. The link is cut only if it still names this
        // entity, so a child that has another parent keeps it.
        Entity::MarkForDestruction(child);
        if (IsValid(child) && child.object->parent == handle) child.object->parent = Handle<Entity>();
    }
    // Leave the parent's child list (first entry with the same pointer and index).
    if (!entity.parent.IsNull() && IsValid(entity.parent)) {
        auto& siblings = entity.parent.object->children;
        for (auto it = siblings.begin(); it != siblings.end(); ++it) {
            if (*it == handle) {
                siblings.erase(it);
                break;
            }
        }
    }
    // Comes before the reset, which would drop the component pointers without returning them.
    entity.ReturnAllComponents();
    entity.ResetToDefaults();
}

void EntityPool::ReturnEntityRecursive(const Handle<Entity>& handle) {
    if (!IsValid(handle)) return;
    EntitySlot& slot = slots_[static_cast<size_t>(handle.index)];
    // The generation moves first, so a handle met again further down the tree is invalid.
    ++slot.generation;
    slot.inUse = false;
    // Returning a child does not touch its parent's list, so this loop can walk the list directly.
    // When the parent is reset afterwards, its child handles are already stale and are skipped.
    for (const Handle<Entity>& child : slot.entity.children) ReturnEntityRecursive(child);
    slot.entity.ReturnAllComponents();
    slot.entity.ResetToDefaults();
}

void EntityPool::UpdateUIActionQueues(float dt) {
    if (pausedActionTypes_.empty()) return;
    for (EntitySlot& slot : slots_) {
        Entity& entity = slot.entity;
        // Set at the first matching component, so an entity with both a canvas and an image steps
        // once. Neither the in-use nor the active flag is tested; a returned slot has no
        // components and cannot match.
        bool takesPart = false;
        for (const Component* c : entity.components) {
            if (!c) continue;
            const std::type_index type(typeid(*c));
            for (const std::type_index& t : pausedActionTypes_) {
                if (t == type) {
                    takesPart = true;
                    break;
                }
            }
            if (takesPart) break;
        }
        if (takesPart) entity.actions.StepFront(dt);
    }
}

void EntityPool::UpdateActionQueues(float dt) {
    for (EntitySlot& slot : slots_) {
        // Free slots, inactive entities and empty queues are passed over before the front action
        // is stepped.
        if (!slot.inUse || !slot.entity.active || slot.entity.actions.Empty()) continue;
        slot.entity.actions.StepFront(dt);
    }
}

} // namespace VeltraObject
