#pragma once
// The game object: name, tag, layer, active flag, a place in a parent-child tree (held as
// handles), its components (plain pointers into the component pools) and its action queue.
// Entities live in the slots of the factory's EntityPool; a default entity built elsewhere
// belongs to no pool.
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "Scene/ActionQueue.h"
#include "Scene/Handle.h"
#include "VeltraMath.h"

namespace VeltraComponent {
class Transform;
}

namespace VeltraObject {

class Component;

class Entity {
public:
    Entity() = default;
    Entity(const Entity&) = default; // the pool fills its slots from copies of one default entity
    Entity& operator=(const Entity&) = default;
    ~Entity() = default;

    // Accessors.
    const std::string& GetName() const { return name; }
    bool IsActiveEntity() const { return active; }
    Handle<Entity>* GetMyHandle() { return &myHandle; }
    // The slot index, resolving the own handle first when it was never set.
    int32_t GetID();
    Handle<Entity> GetParent() const { return parent; }
    ActionQueue& GetActions() { return actions; }

    // Activation: every component except the Transform takes the entity's flag (the Transform
    // keeps its own), and so does each child, in list order.
    void ActivateEntity();
    void DeactivateEntity();

    // Hierarchy. SetParent and RemoveChild keep the world transform; SetChild and AddChild keep
    // the local one. An entity leaves its old parent's child list when it gets a new parent,
    // and a link that would make an entity its own ancestor is refused with a console line.
    void SetParent(const Handle<Entity>& newParent);
    void SetChild(const Handle<Entity>& child);
    void AddChild(const Handle<Entity>& child); // the level reader's form of SetChild
    void RemoveChild(const Handle<Entity>& child);
    // True when `other` is this entity or one of its ancestors.
    bool IsSelfOrAncestor(const Entity* other) const;

    // Components. A second component of a type the entity already has is refused (false, with
    // a log line); the factory then hands the refused one back to its pool.
    bool AddComponent(Component* component);
    // The first component whose dynamic type is exactly T (a subclass does not match), or null.
    template <class T>
    T* GetComponent() const {
        for (Component* c : components)
            if (c && IsExactly(c, typeid(T))) return static_cast<T*>(c);
        return nullptr;
    }
    VeltraComponent::Transform* GetTransform() const;
    // Asks the factory for a component of T's type name on this entity (run-time creation).
    template <class T>
    T* CreateComponent() {
        return dynamic_cast<T*>(CreateComponentByTypeName(TypeNameOf(typeid(T))));
    }
    Component* CreateComponentByTypeName(const std::string& typeName);
    // Hands back every component whose keep flag is cleared, when removeMarkedComponents is set.
    void RemoveMarkedComponents();
    // Hands every component back to the factory, then empties the list.
    void ReturnAllComponents();

    // Life cycle.
    void ResetToDefaults();
    // Finds this entity's slot in the factory's pool when the own handle is the null handle.
    void ResolveOwnHandle();
    // Clears `alive` of the entity and all its descendants (invalid handles only log).
    static void MarkForDestruction(const Handle<Entity>& handle);

    // Fields, in this order.
    ActionQueue actions; // first member: the entity's address is also the queue's
    int32_t layer = 1;
    Handle<Entity> parent;
    std::string name = "Default";
    std::string tag = "Default";
    Handle<Entity> myHandle;
    bool active = false;
    bool alive = true;
    bool removeMarkedComponents = false;
    std::vector<Component*> components;
    std::vector<Handle<Entity>> children;

private:
    static bool IsExactly(const Component* c, const std::type_info& type);
    static std::string TypeNameOf(const std::type_info& type);
    // The parent's child list without this entity (a no-op when it is not listed).
    void LeaveParentList();
    // Refuses (with a console line) a link of `child` under `parentEntity` that makes a cycle.
    static bool RefuseCycle(const Entity* parentEntity, const Entity* child, const char* operation);
};

// World-keeping halves of reparenting (P the parent's Transform, C the child's). The child's
// world rotation and scale are the ones it had before the parent changed.
void KeepWorldTransformOnReparent(const Handle<Entity>& parentHandle, const Handle<Entity>& childHandle,
                                  const VeltraMath::Matrix4x4& childWorldRotation,
                                  const VeltraMath::Vector3& childWorldScale);
void KeepWorldTransformOnUnparent(Entity& formerParent, const Handle<Entity>& childHandle);

} // namespace VeltraObject
