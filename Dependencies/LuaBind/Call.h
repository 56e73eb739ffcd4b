#pragma once
// The lua_CFunctions that bound C++ functions become. One is generated per kind of function; the
// function or member pointer itself is an upvalue (a small full userdata), read back with a memcpy.
// Arguments are read straight from their stack slots and results pushed straight back: no
// std::function, no allocation except the userdata of an object result.
//
// A C++ exception never leaves a thunk: std::exception is caught and re-raised as a Lua error with
// its text (a LuaException's text unchanged, any other prefixed with the caller's position, like
// luaL_error). Lua's own errors are C++ exceptions of another type in the C++ build of Lua; they pass
// through the thunk untouched and unwind our frames with their destructors.
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

#include "LuaRef.h"
#include "Stack.h"
#include "lua.hpp"

namespace VeltraLua::Detail {

template <class... A>
struct TypeList {
    static constexpr std::size_t size = sizeof...(A);
};

template <class L>
struct Head;
template <class A0, class... A>
struct Head<TypeList<A0, A...>> {
    using First = A0;
    using Rest = TypeList<A...>;
};

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Args = TypeList<A...>;
    static constexpr bool kIsMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class C, class R, bool Const, class... A>
struct MemberFnTraits {
    using Class = C;
    using Result = R;
    using Args = TypeList<A...>;
    static constexpr bool kIsMember = true;
    static constexpr bool kIsConst = Const;
};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : MemberFnTraits<C, R, false, A...> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : MemberFnTraits<C, R, true, A...> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : MemberFnTraits<C, R, false, A...> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : MemberFnTraits<C, R, true, A...> {};

// Whether P can be the receiver of a method of T: X*, const X*, X& or const X& with X = T or a base.
template <class P, class T>
inline constexpr bool kIsSelfParam = [] {
    using X = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<P>>>;
    constexpr bool shape = std::is_pointer_v<P> || std::is_lvalue_reference_v<P>;
    if constexpr (shape && std::is_class_v<X>)
        return std::is_base_of_v<X, T>;
    else
        return false;
}();
template <class P>
inline constexpr bool kSelfIsConst = std::is_const_v<std::remove_pointer_t<std::remove_reference_t<P>>>;

// Results that refer into an object (a reference or pointer to anything but a built-in value) keep a
// Lua-owned receiver alive.
template <class R>
inline constexpr bool kReturnsReference = [] {
    using U = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R>)
        return !kIsBuiltin<U>;
    else if constexpr (std::is_pointer_v<U>)
        return !kIsBuiltin<U> && !std::is_same_v<U, char*>;
    else
        return false;
}();

// Pushes a function result: references to objects by pointer (const stays const), the rest by push.
template <class R>
inline void PushResult(lua_State* L, std::add_rvalue_reference_t<R> result) {
    using U = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R> && !kIsBuiltin<std::decay_t<U>>)
        PushPointer(L, &result);
    else
        push(L, std::forward<R>(result));
}

// Stack slot offsets of the parameters (lua_State* takes none).
template <class... A>
constexpr std::array<int, sizeof...(A)> SlotOffsets() {
    std::array<int, sizeof...(A)> offsets{};
    [[maybe_unused]] int slot = 0;
    [[maybe_unused]] std::size_t i = 0;
    ((offsets[i++] = slot, slot += Arg<A>::kTakesSlot ? 1 : 0), ...);
    return offsets;
}

template <class A>
using ArgValue = decltype(Arg<A>::get(nullptr, 0));

// The arguments are read left to right (a braced list fixes the order), so the first bad argument
// is the one reported.
template <class R, class... A, std::size_t... I, class Call>
inline int InvokeImpl(lua_State* L, [[maybe_unused]] int first, Call& call, std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto offsets = SlotOffsets<A...>();
    std::tuple<ArgValue<A>...> args{Arg<A>::get(L, first + offsets[I])...};
    if constexpr (std::is_void_v<R>) {
        call(std::get<I>(std::move(args))...);
        return 0;
    } else {
        PushResult<R>(L, call(std::get<I>(std::move(args))...));
        return 1;
    }
}

// Reads the arguments from slot `first` on, calls, pushes the result; returns the result count.
template <class R, class... A, class Call>
inline int Invoke(lua_State* L, int first, TypeList<A...>, Call&& call) {
    return InvokeImpl<R, A...>(L, first, call, std::index_sequence_for<A...>{});
}

// Pushes the message of a C++ exception caught in a thunk, for lua_error.
void PushExceptionMessage(lua_State* L, const std::exception& e);

template <class F>
inline F Upvalue(lua_State* L) {
    F f;
    std::memcpy(static_cast<void*>(&f), lua_touserdata(L, lua_upvalueindex(1)), sizeof(F));
    return f;
}

template <class F>
inline void PushClosure(lua_State* L, lua_CFunction thunk, const F& f) {
    static_assert(std::is_trivially_copyable_v<F>);
    void* storage = lua_newuserdata(L, sizeof(F));
    std::memcpy(storage, static_cast<const void*>(&f), sizeof(F));
    lua_pushcclosure(L, thunk, 1);
}

// Free and static functions: arguments from slot 1.
template <class F>
int FunctionThunk(lua_State* L) {
    try {
        using Traits = FnTraits<F>;
        const F fn = Upvalue<F>(L);
        return Invoke<typename Traits::Result>(L, 1, typename Traits::Args{}, [&](auto&&... a) -> decltype(auto) {
            return fn(static_cast<decltype(a)&&>(a)...);
        });
    } catch (const std::exception& e) {
        PushExceptionMessage(L, e);
    }
    return lua_error(L);
}

// Member functions of T (or of a base of T): the receiver in slot 1, arguments from slot 2.
template <class T, class MF>
int MethodThunk(lua_State* L) {
    try {
        using Traits = FnTraits<MF>;
        using C = std::conditional_t<Traits::kIsConst, const typename Traits::Class, typename Traits::Class>;
        using Self = std::conditional_t<Traits::kIsConst, const T, T>;
        const MF method = Upvalue<MF>(L);
        C* self = GetObject<Self>(L, 1, false);
        const int results = Invoke<typename Traits::Result>(L, 2, typename Traits::Args{}, [&](auto&&... a) -> decltype(auto) {
            return (self->*method)(static_cast<decltype(a)&&>(a)...);
        });
        if constexpr (kReturnsReference<typename Traits::Result>) KeepOwnerAlive(L, 1);
        return results;
    } catch (const std::exception& e) {
        PushExceptionMessage(L, e);
    }
    return lua_error(L);
}

// Free functions used as methods of T: the first parameter is the receiver.
template <class T, class F>
int ProxyThunk(lua_State* L) {
    try {
        using Traits = FnTraits<F>;
        using P0 = typename Head<typename Traits::Args>::First;
        using Self = std::conditional_t<kSelfIsConst<P0>, const T, T>;
        const F fn = Upvalue<F>(L);
        Self* self = GetObject<Self>(L, 1, false);
        const int results = Invoke<typename Traits::Result>(L, 2, typename Head<typename Traits::Args>::Rest{}, [&](auto&&... a) -> decltype(auto) {
            if constexpr (std::is_pointer_v<P0>)
                return fn(static_cast<P0>(self), static_cast<decltype(a)&&>(a)...);
            else
                return fn(static_cast<P0>(*self), static_cast<decltype(a)&&>(a)...);
        });
        if constexpr (kReturnsReference<typename Traits::Result>) KeepOwnerAlive(L, 1);
        return results;
    } catch (const std::exception& e) {
        PushExceptionMessage(L, e);
    }
    return lua_error(L);
}

// Data member getter: built-in members by value, object members as references into the receiver
// (const for a const receiver or a const member).
template <class T, class C, class M, bool Const>
int DataGetThunk(lua_State* L) {
    try {
        using Self = std::conditional_t<Const, const T, T>;
        using Owner = std::conditional_t<Const, const C, C>;
        const auto member = Upvalue<M C::*>(L);
        Owner* self = GetObject<Self>(L, 1, false);
        auto& field = self->*member;
        if constexpr (kIsBuiltin<M>) {
            push(L, field);
        } else {
            PushPointer(L, &field);
            KeepOwnerAlive(L, 1);
        }
        return 1;
    } catch (const std::exception& e) {
        PushExceptionMessage(L, e);
    }
    return lua_error(L);
}

// Data member setter: the value in slot 2 is converted and assigned (objects are copied).
template <class T, class C, class M>
int DataSetThunk(lua_State* L) {
    try {
        const auto member = Upvalue<M C::*>(L);
        C* self = GetObject<T>(L, 1, false);
        self->*member = Arg<const M&>::get(L, 2);
        return 0;
    } catch (const std::exception& e) {
        PushExceptionMessage(L, e);
    }
    return lua_error(L);
}

template <class T, class... A, std::size_t... I>
inline void ConstructImpl(lua_State* L, std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto offsets = SlotOffsets<A...>();
    // Read every argument before the new userdata takes a slot.
    std::tuple<ArgValue<A>...> args{Arg<A>::get(L, 1 + offsets[I])...};
    PushNewValue<T>(L, [&](void* storage) { ::new (storage) T(std::get<I>(std::move(args))...); });
}

// __call of a class's static table: slot 1 is the table, the constructor's arguments follow. The
// table is dropped first so that argument errors count from the first real argument.
template <class T, class... A>
int ConstructorThunk(lua_State* L) {
    try {
        lua_remove(L, 1);
        ConstructImpl<T, A...>(L, std::index_sequence_for<A...>{});
        return 1;
    } catch (const std::exception& e) {
        PushExceptionMessage(L, e);
    }
    return lua_error(L);
}

}  // namespace VeltraLua::Detail
