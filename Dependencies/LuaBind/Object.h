#pragma once
// Objects in Lua: every C++ object that crosses into Lua is a full userdata that starts with an
// `Object` header. A value (owned by Lua) stores the C++ object right after the header and destroys it
// from __gc; a pointer (owned by C++) stores only the header.
//
// A userdata is ours when it is large enough for a header and the header names the metatable the
// userdata really has: a script cannot forge that, so a foreign userdata (an io file, another
// library's object) is rejected and never reinterpreted.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include "lua.hpp"

namespace VeltraLua::Detail {

struct TypeInfo;

// A direct base of a registered class and the pointer adjustment to reach it.
struct BaseLink {
    const TypeInfo* base = nullptr;
    void* (*cast)(void*) = nullptr;
};

// One per C++ type (all Lua states share it). The registry of each state maps the addresses of the
// three keys to the class's metatable, its metatable for const objects and its static table.
struct TypeInfo {
    static constexpr int kMaxBases = 4;
    const char* (*prettyName)();  // the compiler's text naming the type, parsed for error messages
    BaseLink bases[kMaxBases]{};
    int baseCount = 0;
    char classKey = 0;
    char constKey = 0;
    char staticKey = 0;
};

template <class T>
const char* PrettyName() {
    return __PRETTY_FUNCTION__;
}

// Identity of a type independent of cv-qualifiers. Constant-initialised: no static constructor runs.
template <class T>
struct TypeId {
    static inline TypeInfo info{&PrettyName<T>};
};
template <class T>
inline const TypeInfo& InfoOf() {
    return TypeId<std::remove_cv_t<T>>::info;
}

struct Object {
    void* object;               // the C++ object, of type `type`
    const TypeInfo* type;       // the C++ type `object` points to
    const void* metatable;      // the metatable given to the userdata
    void (*destroy)(void*);     // set for a Lua-owned value while it is alive
    bool isConst;               // pushed as a const object: only const members and const parameters
};

// The header of the userdata at idx when it is one of ours, else null.
inline Object* ToObject(lua_State* L, int idx) {
    void* ud = lua_touserdata(L, idx);
    if (ud == nullptr || lua_rawlen(L, idx) < sizeof(Object)) return nullptr;  // light userdata has length 0
    if (!lua_getmetatable(L, idx)) return nullptr;
    const void* mt = lua_topointer(L, -1);
    lua_settop(L, -2);
    Object* object = static_cast<Object*>(ud);
    return object->metatable == mt ? object : nullptr;
}

// Walks the registered bases of `from` to find `to`; null when `to` is not among them.
void* CastTo(const TypeInfo* from, void* p, const TypeInfo* to);

// Raises a Lua argument error: "<expected> expected, got <what idx holds>".
[[noreturn]] void RaiseTypeError(lua_State* L, int idx, const TypeInfo& expected);

// The Lua name of a registered class ("Vec3"), else the C++ name of the type.
std::string ClassName(lua_State* L, const TypeInfo& info);

// Pushes the metatable for objects of this type, making a member-less one for a type never registered.
void PushMetatableSlow(lua_State* L, const TypeInfo& info, bool isConst);
inline void PushMetatable(lua_State* L, const TypeInfo& info, bool isConst) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, isConst ? &info.constKey : &info.classKey) != LUA_TNIL) return;
    lua_settop(L, -2);
    PushMetatableSlow(L, info, isConst);
}

// The object at idx as a T (T may be const): upcast when the object is of a derived registered
// class; a const object only gives a const T. Nil (or nothing) gives null when nilIsNull, else an
// argument error, as does any other value.
template <class T>
inline T* GetObject(lua_State* L, int idx, bool nilIsNull) {
    using Base = std::remove_cv_t<T>;
    const TypeInfo& want = InfoOf<Base>();
    if (Object* object = ToObject(L, idx)) [[likely]] {
        if (std::is_const_v<T> || !object->isConst) {
            if (object->type == &want) [[likely]] return static_cast<Base*>(object->object);
            if (void* p = CastTo(object->type, object->object, &want)) return static_cast<Base*>(p);
        }
    } else if (nilIsNull && lua_isnoneornil(L, idx)) {
        return nullptr;
    }
    RaiseTypeError(L, idx, want);
}

// The same test without raising: null when the value at idx is not such an object (or is nil).
template <class T>
inline T* TryObject(lua_State* L, int idx) {
    using Base = std::remove_cv_t<T>;
    Object* object = ToObject(L, idx);
    if (object == nullptr || (!std::is_const_v<T> && object->isConst)) return nullptr;
    return static_cast<Base*>(CastTo(object->type, object->object, &InfoOf<Base>()));
}

// Pushes a C++-owned object by pointer; null becomes nil. A pointer to const is a const object.
template <class T>
inline void PushPointer(lua_State* L, T* p) {
    if (p == nullptr) {
        lua_pushnil(L);
        return;
    }
    constexpr bool isConst = std::is_const_v<T>;
    Object* object = static_cast<Object*>(lua_newuserdata(L, sizeof(Object)));
    object->object = const_cast<std::remove_cv_t<T>*>(p);
    object->type = &InfoOf<T>();
    object->destroy = nullptr;
    object->isConst = isConst;
    PushMetatable(L, InfoOf<T>(), isConst);
    object->metatable = lua_topointer(L, -1);
    lua_setmetatable(L, -2);
}

template <class T>
void DestroyValue(void* p) noexcept {
    static_cast<T*>(p)->~T();
}

// Pushes a new Lua-owned T built in place by build(void* storage), which constructs it there.
// The collector destroys it. If build throws, the userdata stays inert and is collected.
template <class T, class Build>
inline T* PushNewValue(lua_State* L, Build&& build) {
    static_assert(!std::is_const_v<T> && !std::is_reference_v<T>);
    constexpr std::size_t align = alignof(T) > alignof(Object) ? alignof(T) : alignof(Object);
    constexpr std::size_t slack = align > 8 ? align - 1 : 0;  // Lua aligns userdata memory to 8
    void* memory = lua_newuserdata(L, sizeof(Object) + slack + sizeof(T));
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(memory) + sizeof(Object);
    address = (address + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    void* storage = reinterpret_cast<void*>(address);
    Object* object = static_cast<Object*>(memory);
    object->object = storage;
    object->type = &InfoOf<T>();
    object->destroy = nullptr;
    object->isConst = false;
    PushMetatable(L, InfoOf<T>(), false);
    object->metatable = lua_topointer(L, -1);
    lua_setmetatable(L, -2);
    build(storage);
    object->destroy = &DestroyValue<T>;
    return std::launder(static_cast<T*>(storage));
}

// Pushes a Lua-owned copy (or moved-from value) of v.
template <class T, class V>
inline void PushValue(lua_State* L, V&& v) {
    PushNewValue<T>(L, [&](void* storage) { ::new (storage) T(static_cast<V&&>(v)); });
}

// After pushing a reference into the object at `self` (a member, or anything its method returned),
// ties the lifetime of the Lua-owned object behind `self` to the pushed userdata on top.
void KeepOwnerAlive(lua_State* L, int self);

}  // namespace VeltraLua::Detail
