#pragma once
// LuaRef: a C++ handle on one Lua value, kept alive in the registry of its state.
//
//   LuaRef f = LuaRef::getGlobal(L, "Update");
//   if (f.isFunction()) LuaRef r = f(handler, 0.016f, table);   // protected; LuaException on error
//   LuaRef t = LuaRef::newTable(L);
//   t["speed"] = 2.5;  float s = t["speed"].cast<float>();
//
// Everything that runs Lua code (calls, table access that may meet metamethods, tostring) runs in
// protected mode and turns a Lua error into a LuaException carrying the Lua error text. cast<T>()
// throws LuaException when the value is not a T. A default-constructed LuaRef is empty: no state,
// nil. A LuaRef must be destroyed before its state is closed.
//
// The reference holds the main thread of the state, so it stays valid when made inside a coroutine.
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "LuaException.h"
#include "Stack.h"
#include "lua.hpp"

namespace VeltraLua {

class LuaRef {
public:
    class Field;

    LuaRef() noexcept = default;
    // A reference to nil in L.
    explicit LuaRef(lua_State* L);
    // A reference to a new Lua value made from value (see push()).
    template <class V>
    LuaRef(lua_State* L, V&& value) : LuaRef(L) {
        VeltraLua::push(L, std::forward<V>(value));
        ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    LuaRef(const LuaRef& other);
    LuaRef(LuaRef&& other) noexcept : L_(other.L_), ref_(other.ref_) { other.ref_ = LUA_REFNIL; }
    LuaRef& operator=(const LuaRef& other);
    LuaRef& operator=(LuaRef&& other) noexcept;
    ~LuaRef();

    // Rebinds this reference to a new value in the same state.
    template <class V>
        requires(!std::is_same_v<std::remove_cvref_t<V>, LuaRef> && !std::is_same_v<std::remove_cvref_t<V>, Field>)
    LuaRef& operator=(V&& value) {
        if (L_ == nullptr) throw LuaException("cannot assign to an empty LuaRef");
        return *this = LuaRef(L_, std::forward<V>(value));
    }

    // The value at index; the stack is unchanged.
    static LuaRef fromStack(lua_State* L, int index);
    // The value on top of the stack, which is popped.
    static LuaRef popFromStack(lua_State* L);
    static LuaRef getGlobal(lua_State* L, const char* name);
    static LuaRef newTable(lua_State* L);
    template <class V>
    static void setGlobal(lua_State* L, const char* name, V&& value) {
        VeltraLua::push(L, std::forward<V>(value));
        lua_setglobal(L, name);
    }

    lua_State* state() const noexcept { return L_; }
    // Pushes the value onto L (a thread of the same state), or onto its own state.
    void push(lua_State* L) const;
    void push() const { push(L_); }

    int type() const;  // LUA_TNIL, LUA_TNUMBER, ...
    bool isNil() const { return type() == LUA_TNIL; }
    bool isBool() const { return type() == LUA_TBOOLEAN; }
    bool isNumber() const { return type() == LUA_TNUMBER; }
    bool isString() const { return type() == LUA_TSTRING; }
    bool isTable() const { return type() == LUA_TTABLE; }
    bool isFunction() const { return type() == LUA_TFUNCTION; }
    bool isUserdata() const { return type() == LUA_TUSERDATA || type() == LUA_TLIGHTUSERDATA; }

    // Whether the value is an object usable as a T (see VeltraLua::isInstance).
    template <class T>
    bool isInstance() const;
    // The value as a T: built-in kinds, objects by value, reference or pointer (nil gives null), LuaRef.
    template <class T>
    T cast() const;
    // What Lua's tostring gives (protected).
    std::string tostring() const;
    // The raw length of a table or string, 0 for other values.
    std::size_t length() const;
    // A new registry reference to the same value, owned by the caller (luaL_unref); LUA_REFNIL for nil.
    int createRef() const;
    bool rawequal(const LuaRef& other) const;

    // t[key] and t[key] = value, through metamethods, protected.
    template <class K>
    LuaRef get(const K& key) const;
    template <class K, class V>
    void set(const K& key, V&& value) const;
    template <class K>
    Field operator[](const K& key) const;

    // Calls the value with the arguments in protected mode and returns its first result (nil when it
    // returns none). A Lua error becomes a LuaException with the Lua error text.
    template <class... A>
    LuaRef operator()(A&&... args) const;

private:
    lua_State* requireState() const;
    // Stack [function, args...] above `base`: pcall with one result, which is popped into a LuaRef.
    LuaRef callPushed(int base, int argumentCount) const;
    // Stack [t, k] -> [v] / [t, k, v] -> []; protected.
    static void getTablePushed(lua_State* L);
    static void setTablePushed(lua_State* L);

    lua_State* L_ = nullptr;
    int ref_ = LUA_REFNIL;
};

// t[key] as an assignable place: reading converts to LuaRef, assigning writes into the table.
class LuaRef::Field {
public:
    Field(LuaRef table, LuaRef key) : table_(std::move(table)), key_(std::move(key)) {}

    LuaRef value() const { return table_.get(key_); }
    operator LuaRef() const { return value(); }

    template <class V>
        requires(!std::is_same_v<std::remove_cvref_t<V>, Field>)
    const Field& operator=(V&& v) const {
        table_.set(key_, std::forward<V>(v));
        return *this;
    }
    const Field& operator=(const Field& other) const {
        table_.set(key_, other.value());
        return *this;
    }

    template <class T>
    T cast() const { return value().template cast<T>(); }
    bool isNil() const { return value().isNil(); }
    int type() const { return value().type(); }
    template <class K>
    Field operator[](const K& key) const { return value()[key]; }
    template <class... A>
    LuaRef operator()(A&&... args) const { return value()(std::forward<A>(args)...); }

private:
    LuaRef table_;
    LuaRef key_;
};

template <>
struct IsBuiltin<LuaRef::Field> : std::true_type {};
template <>
struct Stack<LuaRef::Field> {
    static constexpr const char* name = "value";
    static void push(lua_State* L, const LuaRef::Field& v) { v.value().push(L); }
};

template <class T>
bool LuaRef::isInstance() const {
    if (L_ == nullptr) return false;
    push(L_);
    const bool result = VeltraLua::isInstance<T>(L_, -1);
    lua_pop(L_, 1);
    return result;
}

template <class T>
T LuaRef::cast() const {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, LuaRef>) {
        return *this;
    } else {
        lua_State* L = L_;
        if (L == nullptr) {
            if constexpr (std::is_pointer_v<T>) return nullptr;
            if constexpr (std::is_same_v<std::remove_cvref_t<T>, bool>) return false;
            throw LuaException("cannot convert an empty LuaRef");
        }
        struct PopOnExit {
            lua_State* L;
            ~PopOnExit() { lua_pop(L, 1); }
        };
        push(L);
        PopOnExit pop{L};
        return Detail::Convert<T>::get(L, -1);
    }
}

template <class K>
LuaRef LuaRef::get(const K& key) const {
    lua_State* L = requireState();
    push(L);
    VeltraLua::push(L, key);
    getTablePushed(L);
    return popFromStack(L);
}

template <class K, class V>
void LuaRef::set(const K& key, V&& value) const {
    lua_State* L = requireState();
    push(L);
    VeltraLua::push(L, key);
    VeltraLua::push(L, std::forward<V>(value));
    setTablePushed(L);
}

template <class K>
LuaRef::Field LuaRef::operator[](const K& key) const {
    lua_State* L = requireState();
    return Field(*this, LuaRef(L, key));
}

template <class... A>
LuaRef LuaRef::operator()(A&&... args) const {
    lua_State* L = requireState();
    const int base = lua_gettop(L);
    try {
        push(L);
        (VeltraLua::push(L, std::forward<A>(args)), ...);
    } catch (const std::exception&) {
        lua_settop(L, base);  // an argument's copy failed: leave the stack as it was
        throw;
    }
    return callPushed(base, static_cast<int>(sizeof...(A)));
}

}  // namespace VeltraLua
