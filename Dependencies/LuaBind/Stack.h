#pragma once
// Moving C++ values to and from the Lua stack.
//
// Built-in kinds: integers and enums (Lua integers), float and double (Lua numbers), bool, strings
// (std::string, std::string_view, const char*), LuaRef (any value), nullptr (nil). Everything else is
// an object of a class (registered or not, see Object.h):
//   push(L, value)       a Lua-owned copy            push(L, &object)   by pointer; null gives nil
//   push(L, constPtr)    a const object: only const members are visible
// Reading, for a parameter of type P (Arg<P>):
//   T, const T&   any object of T or of a registered derived class, const or not; nil is an error
//   T&            the same but not a const object       T*  likewise, nil gives null
//   const T*      const or not, nil gives null          lua_State*  the calling state, takes no slot
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "LuaException.h"
#include "Object.h"
#include "lua.hpp"

namespace VeltraLua {

class LuaRef;

// Stack<T> converts one built-in kind: push, get (raises a Lua argument error on a wrong value),
// tryGet (never raises) and `name` for messages. Only the kinds below have one.
template <class T, class Enable = void>
struct Stack;

template <class T>
struct IsBuiltin : std::false_type {};

namespace Detail {
// Accepts every integer that fits the signed or the unsigned range of T's width, as C's conversion
// would wrap it, so both -1 and 0xFFFFFFFF reach a 32-bit mask; larger numbers are refused.
template <class T>
constexpr bool FitsIntegerWidth(lua_Integer v) {
    if constexpr (sizeof(T) >= sizeof(lua_Integer)) {
        return true;
    } else {
        constexpr int bits = static_cast<int>(sizeof(T) * 8);
        return v >= -(lua_Integer{1} << (bits - 1)) && v <= (lua_Integer{1} << bits) - 1;
    }
}
}  // namespace Detail

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr const char* name = "integer";
    static void push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static T get(lua_State* L, int idx) {
        const lua_Integer v = luaL_checkinteger(L, idx);
        if (!Detail::FitsIntegerWidth<T>(v)) luaL_argerror(L, idx, "integer out of range");
        return static_cast<T>(v);
    }
    static bool tryGet(lua_State* L, int idx, T& out) {
        int isInteger = 0;
        const lua_Integer v = lua_tointegerx(L, idx, &isInteger);
        if (!isInteger || !Detail::FitsIntegerWidth<T>(v)) return false;
        out = static_cast<T>(v);
        return true;
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static constexpr const char* name = "integer";
    static void push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static T get(lua_State* L, int idx) { return static_cast<T>(Stack<Underlying>::get(L, idx)); }
    static bool tryGet(lua_State* L, int idx, T& out) {
        Underlying v{};
        if (!Stack<Underlying>::tryGet(L, idx, v)) return false;
        out = static_cast<T>(v);
        return true;
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr const char* name = "number";
    static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static T get(lua_State* L, int idx) { return static_cast<T>(luaL_checknumber(L, idx)); }
    static bool tryGet(lua_State* L, int idx, T& out) {
        int isNumber = 0;
        const lua_Number v = lua_tonumberx(L, idx, &isNumber);
        if (!isNumber) return false;
        out = static_cast<T>(v);
        return true;
    }
};

// Any value: nil and false are false, everything else true (Lua's truth), as a missing argument is.
template <>
struct Stack<bool> {
    static constexpr const char* name = "boolean";
    static void push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
    static bool get(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
    static bool tryGet(lua_State* L, int idx, bool& out) {
        out = lua_toboolean(L, idx) != 0;
        return true;
    }
};

namespace Detail {
inline bool IsStringLike(lua_State* L, int idx) {
    const int type = lua_type(L, idx);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}
}  // namespace Detail

template <>
struct Stack<std::string> {
    static constexpr const char* name = "string";
    static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string get(lua_State* L, int idx) {
        std::size_t length = 0;
        const char* s = luaL_checklstring(L, idx, &length);
        return std::string(s, length);
    }
    static bool tryGet(lua_State* L, int idx, std::string& out) {
        if (!Detail::IsStringLike(L, idx)) return false;
        std::size_t length = 0;
        const char* s = lua_tolstring(L, idx, &length);
        out.assign(s, length);
        return true;
    }
};

// Valid while the Lua string stays on the stack (for an argument: during the call).
template <>
struct Stack<std::string_view> {
    static constexpr const char* name = "string";
    static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string_view get(lua_State* L, int idx) {
        std::size_t length = 0;
        const char* s = luaL_checklstring(L, idx, &length);
        return std::string_view(s, length);
    }
    static bool tryGet(lua_State* L, int idx, std::string_view& out) {
        if (!Detail::IsStringLike(L, idx)) return false;
        std::size_t length = 0;
        const char* s = lua_tolstring(L, idx, &length);
        out = std::string_view(s, length);
        return true;
    }
};

// A null pointer is pushed as nil. Valid while the Lua string stays on the stack.
template <>
struct Stack<const char*> {
    static constexpr const char* name = "string";
    static void push(lua_State* L, const char* v) {
        if (v == nullptr)
            lua_pushnil(L);
        else
            lua_pushstring(L, v);
    }
    static const char* get(lua_State* L, int idx) { return luaL_checkstring(L, idx); }
    static bool tryGet(lua_State* L, int idx, const char*& out) {
        if (!Detail::IsStringLike(L, idx)) return false;
        out = lua_tostring(L, idx);
        return true;
    }
};

template <>
struct Stack<std::nullptr_t> {
    static constexpr const char* name = "nil";
    static void push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <>
struct Stack<lua_CFunction> {
    static constexpr const char* name = "function";
    static void push(lua_State* L, lua_CFunction f) { lua_pushcfunction(L, f); }
    static lua_CFunction get(lua_State* L, int idx) {
        lua_CFunction f = lua_tocfunction(L, idx);
        if (f == nullptr) luaL_argerror(L, idx, "C function expected");
        return f;
    }
    static bool tryGet(lua_State* L, int idx, lua_CFunction& out) {
        out = lua_tocfunction(L, idx);
        return out != nullptr;
    }
};

// Any value, taken as a reference (defined in LuaBind.cpp).
template <>
struct Stack<LuaRef> {
    static constexpr const char* name = "value";
    static void push(lua_State* L, const LuaRef& v);
    static LuaRef get(lua_State* L, int idx);
    static bool tryGet(lua_State* L, int idx, LuaRef& out);
};

template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
struct IsBuiltin<T> : std::true_type {};
template <> struct IsBuiltin<std::string> : std::true_type {};
template <> struct IsBuiltin<std::string_view> : std::true_type {};
template <> struct IsBuiltin<const char*> : std::true_type {};
template <> struct IsBuiltin<std::nullptr_t> : std::true_type {};
template <> struct IsBuiltin<lua_CFunction> : std::true_type {};
template <> struct IsBuiltin<LuaRef> : std::true_type {};

template <class T>
inline constexpr bool kIsBuiltin = IsBuiltin<std::remove_cv_t<T>>::value;

// Pushes any value: built-in kinds as Lua values, pointers to objects by pointer, other objects as
// Lua-owned copies. Char arrays and function names decay (a string literal is a string).
template <class V>
inline void push(lua_State* L, V&& value) {
    using U = std::decay_t<V>;
    if constexpr (kIsBuiltin<U>) {
        Stack<U>::push(L, value);
    } else if constexpr (std::is_same_v<U, char*>) {
        Stack<const char*>::push(L, value);
    } else if constexpr (std::is_pointer_v<U>) {
        Detail::PushPointer(L, value);
    } else {
        Detail::PushValue<U>(L, std::forward<V>(value));
    }
}

// Reads the stack slot for a parameter of type P (see the table at the top).
template <class P>
struct Arg {
    using U = std::remove_cvref_t<P>;
    static constexpr bool kTakesSlot = !std::is_same_v<U, lua_State*>;
    // Built-in kinds by value or const reference; a non-const lvalue reference must name an object.
    static constexpr bool kBuiltin =
        kIsBuiltin<U> && !(std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>);

    static decltype(auto) get(lua_State* L, int idx) {
        if constexpr (!kTakesSlot) {
            (void)idx;
            return L;
        } else if constexpr (kBuiltin) {
            return Stack<U>::get(L, idx);
        } else if constexpr (std::is_pointer_v<U>) {
            return Detail::GetObject<std::remove_pointer_t<U>>(L, idx, true);
        } else if constexpr (std::is_lvalue_reference_v<P>) {
            return static_cast<P>(*Detail::GetObject<std::remove_reference_t<P>>(L, idx, false));
        } else if constexpr (std::is_rvalue_reference_v<P>) {
            return U(*Detail::GetObject<const U>(L, idx, false));
        } else {
            return static_cast<const U&>(*Detail::GetObject<const U>(L, idx, false));
        }
    }
};

// get<T>(L, idx): the value at idx as a T, raising a Lua argument error when it is not one.
// Meant for lua_CFunctions and bound functions, which run inside Lua.
template <class T>
inline decltype(auto) get(lua_State* L, int idx) {
    return Arg<T>::get(L, idx);
}

// Whether the value at idx is an object usable as a T (of T or a registered derived class; a const
// object only as const T).
template <class T>
inline bool isInstance(lua_State* L, int idx) {
    return Detail::TryObject<T>(L, idx) != nullptr;
}

namespace Detail {
// Conversion for C++ callers outside Lua (LuaRef::cast): throws LuaException, never raises.
[[noreturn]] void ThrowCastError(lua_State* L, int idx, const char* expected);

template <class T>
struct Convert {
    using U = std::remove_cvref_t<T>;
    static T get(lua_State* L, int idx) {
        if constexpr (kIsBuiltin<U> && !std::is_lvalue_reference_v<T>) {
            U out{};
            if (!Stack<U>::tryGet(L, idx, out)) ThrowCastError(L, idx, Stack<U>::name);
            return out;
        } else if constexpr (std::is_pointer_v<U>) {
            using Pointee = std::remove_pointer_t<U>;
            if (lua_isnoneornil(L, idx)) return nullptr;
            Pointee* p = TryObject<Pointee>(L, idx);
            if (p == nullptr) ThrowCastError(L, idx, ClassName(L, InfoOf<Pointee>()).c_str());
            return p;
        } else {
            using Target = std::conditional_t<std::is_lvalue_reference_v<T>, std::remove_reference_t<T>, const U>;
            Target* p = TryObject<Target>(L, idx);
            if (p == nullptr) ThrowCastError(L, idx, ClassName(L, InfoOf<U>()).c_str());
            return static_cast<T>(*p);
        }
    }
};
}  // namespace Detail

}  // namespace VeltraLua
