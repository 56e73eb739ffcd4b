#pragma once
// The fixed pool of 2048 entity slots that the factory owns. It never grows or shrinks, so
// an entity's address is stable for the whole run; grabbing takes the lowest free slot, and
// every return bumps the slot's generation so that older handles fail the validity test.
#include <cstdint>
#include <typeindex>
#include <vector>

#include "Scene/Entity.h"
#include "Scene/Handle.h"

namespace VeltraObject {

struct EntitySlot {
    Entity entity;
    uint32_t generation = 0;
    bool inUse = false;
};

class EntityPool {
public:
    static constexpr int32_t kSlotCount = 2048;

    EntityPool();

    // The first free slot from index 0 upward: sets the entity's own handle, marks the slot in
    // use, activates the entity. No free slot is an assertion failure.
    Handle<Entity> GrabEntity();
    // Returns one entity: bumps the generation, marks its children for destruction, leaves the
    // parent's child list, hands its components back and resets it. An invalid handle only logs.
    void ReturnEntity(const Handle<Entity>& handle);
    // Returns an entity and all its descendants (children first); the parent's list is left
    // alone. An invalid handle does nothing.
    void ReturnEntityRecursive(const Handle<Entity>& handle);
    // Steps the front action of every entity that carries a component of one of the
    // paused-action types (the UI types: canvases and UI images), while the game is paused.
    void UpdateUIActionQueues(float dt);
    // Steps the front action of every in-use, active entity (an unpaused frame).
    void UpdateActionQueues(float dt);

    // Valid: non-null pointer, index not -1, pointer is slot `index`'s entity, same generation.
    bool IsValid(const Handle<Entity>& handle) const;
    // The slot that holds `entity`, or -1 when the entity is not one of the pool's.
    int32_t SlotOf(const Entity* entity) const;

    std::vector<EntitySlot>& Slots() { return slots_; }
    const std::vector<EntitySlot>& Slots() const { return slots_; }

    // Component types whose entities keep stepping their actions while paused. The factory's
    // pool registration adds a type here when it registers its pool with that option.
    void AddPausedActionType(std::type_index type) { pausedActionTypes_.push_back(type); }

private:
    std::vector<EntitySlot> slots_;
    std::vector<std::type_index> pausedActionTypes_;
};

} // namespace VeltraObject
