#pragma once
// Handles: a pointer together with the slot index and the slot's generation at the time the
// handle was made. Entities and scenes are referred to by handle; components by the plain
// {pointer, pool index} pair of ComponentHandle.
#include <cstdint>
#include <string>
#include <type_traits>

namespace VeltraObject {
class Entity;
class Component;
}
namespace VeltraScene {
class Scene;
}

namespace VeltraObject {

namespace detail {
// The text of the assertion report of a failing Get, per handled type.
template <class T>
struct HandleGetSignature {
    static const char* Text() { return "T &__thiscall VeltraObject::Handle<T>::Get<T>(void)"; }
};
template <>
struct HandleGetSignature<Entity> {
    static const char* Text() {
        return "class VeltraObject::Entity &__thiscall VeltraObject::Handle<class VeltraObject::Entity>::Get<class "
               "VeltraObject::Entity>(void)";
    }
};
template <>
struct HandleGetSignature<VeltraScene::Scene> {
    static const char* Text() {
        return "class VeltraScene::Scene &__thiscall VeltraObject::Handle<class VeltraScene::Scene>::Get<class "
               "VeltraScene::Scene>(void)";
    }
};

[[noreturn]] void HandleGetOnNull(const char* signature);
// Refuses an entity handle into the factory's pool whose slot has been returned since the
// handle was made (the slot's generation moved on). Defined with the entity pool.
void CheckEntityHandleGeneration(const void* object, int32_t index, uint32_t generation);
} // namespace detail

template <class T>
class Handle {
public:
    T* object = nullptr;
    int32_t index = -1;
    uint32_t generation = 0xFFFFFFFFu;

    constexpr Handle() = default;
    constexpr Handle(T* object_, int32_t index_, uint32_t generation_)
        : object(object_), index(index_), generation(generation_) {}

    // The object the handle points to. A null pointer is an assertion failure. An entity handle
    // whose pool slot was returned after the handle was made is refused with a
    // std::runtime_error instead of silently reaching the slot's next occupant; a handle to an
    // entity outside the pool is only tested for null.
    template <class U = T>
    U& Get() const {
        if (!object) detail::HandleGetOnNull(detail::HandleGetSignature<T>::Text());
        if constexpr (std::is_same_v<T, Entity>) detail::CheckEntityHandleGeneration(object, index, generation);
        return *object;
    }

    // Equal when pointer and index are equal; the generation is not compared.
    constexpr bool operator==(const Handle& other) const { return object == other.object && index == other.index; }
    constexpr bool operator!=(const Handle& other) const { return !(*this == other); }

    // Compares pointer and index with the null handle.
    constexpr bool IsNull() const { return object == nullptr && index == -1; }
};

// The two null handles {null, -1, 0xFFFFFFFF}.
inline constexpr Handle<Entity> NullEntityHandle{};
inline constexpr Handle<VeltraScene::Scene> NullSceneHandle{};

} // namespace VeltraObject

// A component as its pool hands it out.
struct ComponentHandle {
    VeltraObject::Component* component = nullptr;
    int32_t index = 0;
};
