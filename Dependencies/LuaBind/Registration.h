#pragma once
// Declarative registration of namespaces, classes and functions (see LuaBind.h for an example).
//
// Layout in Lua: a namespace is a plain table; a class is a static table in its namespace (called to
// construct, holding static functions) plus, in the registry, two metatables for its objects: one for
// mutable objects with every member, one for const objects with only the const members (const methods,
// getters of const properties, data members read-only). Lookup goes through the class's own members,
// then its bases in the order given, depth first. Registering a name again replaces it everywhere in
// that class or namespace. Registration errors (a base class not registered, a reserved name) throw
// std::logic_error.
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "Call.h"
#include "LuaRef.h"
#include "Object.h"
#include "Stack.h"
#include "lua.hpp"

namespace VeltraLua {

namespace Detail {
// Pushes the class's metatable, const metatable and static table, making them on first registration.
void OpenClass(lua_State* L, const TypeInfo& info, const char* name);
// Appends the base class's metatables to the parents of the class whose metatables are at mt, constMt.
void AddBase(lua_State* L, int mt, int constMt, const TypeInfo& base);
void AddBaseLink(TypeInfo& derived, const TypeInfo& base, void* (*cast)(void*));
// Installs the function at fn under name (on the const metatable too when alsoConst).
void SetMethod(lua_State* L, int mt, int constMt, const char* name, int fn, bool alsoConst);
// Installs a property; an index of 0 means none (no const getter: not visible on const objects).
void SetProperty(lua_State* L, int mt, int constMt, const char* name, int getter, int constGetter, int setter);
void SetConstructor(lua_State* L, int staticTable, int fn);
void CheckMemberName(const char* name);

template <class D, class B>
void* Upcast(void* p) {
    return static_cast<B*>(static_cast<D*>(p));
}

// A captureless lambda becomes its function pointer; everything else stays as it is.
template <class F>
auto AsFunctionPointer(F f) {
    if constexpr (std::is_class_v<F>)
        return +f;
    else
        return f;
}
}  // namespace Detail

template <class T>
class Class;

class Namespace {
public:
    // The global table.
    explicit Namespace(lua_State* L);

    // The table `name` inside this one, made when missing (or when the name holds something else).
    Namespace beginNamespace(const char* name) const;
    // The enclosing namespace.
    Namespace endNamespace() const;

    template <class T>
    Class<T> beginClass(const char* name) const;
    // A class with one or more registered bases: its objects are usable wherever a base is expected.
    template <class D, class... Bases>
    Class<D> deriveClass(const char* name) const;

    // A free function (pointer, captureless lambda or lua_CFunction).
    template <class F>
    Namespace& addFunction(const char* name, F fn);
    Namespace& addCFunction(const char* name, lua_CFunction fn);
    // Any value under name (a constant, a table, a class's static table).
    template <class V>
    Namespace& addValue(const char* name, V&& value) {
        lua_State* L = L_;
        table().push(L);
        lua_pushstring(L, name);
        push(L, std::forward<V>(value));
        lua_rawset(L, -3);
        lua_pop(L, 1);
        return *this;
    }

    lua_State* state() const { return L_; }
    const LuaRef& table() const { return path_.back(); }

private:
    Namespace(lua_State* L, std::vector<LuaRef> path) : L_(L), path_(std::move(path)) {}

    lua_State* L_;
    std::vector<LuaRef> path_;  // from the global table to this one
};

inline Namespace getGlobalNamespace(lua_State* L) {
    return Namespace(L);
}

template <class T>
class Class {
    static_assert(std::is_class_v<T> && !std::is_const_v<T>, "classes are registered by their plain type");

public:
    Class(const Namespace& parent, const char* name) : parent_(parent), L_(parent.state()) {
        Detail::OpenClass(L_, Detail::InfoOf<T>(), name);
        static_ = LuaRef::popFromStack(L_);
        constMt_ = LuaRef::popFromStack(L_);
        mt_ = LuaRef::popFromStack(L_);
        parent_.addValue(name, static_);
    }

    // Makes the static table callable: VE.Vec3(1, 2, 3). Sig is void(Args...) or void(*)(Args...).
    template <class Sig>
    Class& addConstructor() {
        using F = std::conditional_t<std::is_function_v<Sig>, Sig*, Sig>;
        return addConstructorOf(typename Detail::FnTraits<F>::Args{});
    }

    // A method: a member function of T or of a base of T; a free function (or captureless lambda)
    // whose first parameter is the receiver (T*, const T*, T&, const T&); or a lua_CFunction that
    // finds the receiver in slot 1 (added to const objects too when isConst). Const member functions
    // and receivers make the method visible on const objects. Names such as "__add" are also
    // installed as metamethods.
    template <class F>
    Class& addFunction(const char* name, F fn) {
        auto f = Detail::AsFunctionPointer(fn);
        if constexpr (std::is_same_v<decltype(f), lua_CFunction>) {
            return addCFunction(name, f);
        } else {
            Detail::CheckMemberName(name);
            Scope scope(L_);
            pushMetatables();
            const bool isConst = pushMethod(f);
            Detail::SetMethod(L_, scope.top + 1, scope.top + 2, name, scope.top + 3, isConst);
            return *this;
        }
    }
    Class& addCFunction(const char* name, lua_CFunction fn, bool isConst = false) {
        Detail::CheckMemberName(name);
        Scope scope(L_);
        pushMetatables();
        lua_pushcfunction(L_, fn);
        Detail::SetMethod(L_, scope.top + 1, scope.top + 2, name, scope.top + 3, isConst);
        return *this;
    }

    // A data member read and written as a field. Built-in members are copied; a member of a class
    // type is read as a reference into the object (const on a const object) and assigned by copy.
    template <class C, class M>
    Class& addData(const char* name, M C::*member, bool writable = true) {
        static_assert(!std::is_function_v<M>, "addData takes a data member; use addFunction for methods");
        static_assert(std::is_base_of_v<C, T>, "the member must belong to the class or a base of it");
        Detail::CheckMemberName(name);
        Scope scope(L_);
        pushMetatables();
        Detail::PushClosure(L_, &Detail::DataGetThunk<T, C, M, false>, member);
        Detail::PushClosure(L_, &Detail::DataGetThunk<T, C, M, true>, member);
        int setter = 0;
        if constexpr (!std::is_const_v<M>) {
            if (writable) {
                Detail::PushClosure(L_, &Detail::DataSetThunk<T, C, M>, member);
                setter = scope.top + 5;
            }
        }
        Detail::SetProperty(L_, scope.top + 1, scope.top + 2, name, scope.top + 3, scope.top + 4, setter);
        return *this;
    }

    // A read-only property: a getter taking no argument (any form addFunction accepts). A const
    // getter makes it visible on const objects. A getter returning a reference gives a reference.
    template <class G>
    Class& addProperty(const char* name, G getter) {
        return addPropertyImpl(name, Detail::AsFunctionPointer(getter), nullptr);
    }
    // A read-write property: the setter takes the new value (a member function or a free function
    // taking the receiver first). Assigning on a const object is an error.
    template <class G, class S>
    Class& addProperty(const char* name, G getter, S setter) {
        return addPropertyImpl(name, Detail::AsFunctionPointer(getter), Detail::AsFunctionPointer(setter));
    }

    // A function of the static table: VE.Class.Name(...), no receiver.
    template <class F>
    Class& addStaticFunction(const char* name, F fn) {
        auto f = Detail::AsFunctionPointer(fn);
        Scope scope(L_);
        static_.push(L_);
        lua_pushstring(L_, name);
        if constexpr (std::is_same_v<decltype(f), lua_CFunction>)
            lua_pushcfunction(L_, f);
        else
            Detail::PushClosure(L_, &Detail::FunctionThunk<decltype(f)>, f);
        lua_rawset(L_, -3);
        return *this;
    }

    Namespace endClass() const { return parent_; }

    // Used by Namespace::deriveClass.
    void addBase(const Detail::TypeInfo& base) {
        Scope scope(L_);
        pushMetatables();
        Detail::AddBase(L_, scope.top + 1, scope.top + 2, base);
    }

private:
    // Restores the stack when registration leaves a scope, also when it throws.
    struct Scope {
        explicit Scope(lua_State* L) : L(L), top(lua_gettop(L)) {}
        ~Scope() { lua_settop(L, top); }
        lua_State* L;
        int top;
    };

    void pushMetatables() {
        mt_.push(L_);
        constMt_.push(L_);
    }

    template <class... A>
    Class& addConstructorOf(Detail::TypeList<A...>) {
        Scope scope(L_);
        static_.push(L_);
        lua_pushcfunction(L_, (&Detail::ConstructorThunk<T, A...>));
        Detail::SetConstructor(L_, scope.top + 1, scope.top + 2);
        return *this;
    }

    // Pushes the closure for a method-like function; returns whether it suits const objects.
    template <class F>
    bool pushMethod(F fn) {
        using Traits = Detail::FnTraits<F>;
        if constexpr (Traits::kIsMember) {
            static_assert(std::is_base_of_v<typename Traits::Class, T>,
                          "the member function must belong to the class or a base of it");
            Detail::PushClosure(L_, &Detail::MethodThunk<T, F>, fn);
            return Traits::kIsConst;
        } else {
            static_assert(Traits::Args::size > 0, "a free function used as a method takes the receiver first");
            if constexpr (Traits::Args::size > 0) {
                using P0 = typename Detail::Head<typename Traits::Args>::First;
                static_assert(Detail::kIsSelfParam<P0, T>,
                              "a free function used as a method takes the receiver first (T*, const T*, T&, const T&); "
                              "use addStaticFunction for functions without one");
                Detail::PushClosure(L_, &Detail::ProxyThunk<T, F>, fn);
                return Detail::kSelfIsConst<P0>;
            }
        }
    }

    template <class G, class S>
    Class& addPropertyImpl(const char* name, G getter, S setter) {
        Detail::CheckMemberName(name);
        Scope scope(L_);
        pushMetatables();
        const bool getterIsConst = pushMethod(getter);
        int setterIndex = 0;
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            pushMethod(setter);
            setterIndex = scope.top + 4;
        }
        Detail::SetProperty(L_, scope.top + 1, scope.top + 2, name, scope.top + 3, getterIsConst ? scope.top + 3 : 0,
                            setterIndex);
        return *this;
    }

    Namespace parent_;
    lua_State* L_;
    LuaRef mt_;
    LuaRef constMt_;
    LuaRef static_;
};

template <class T>
Class<T> Namespace::beginClass(const char* name) const {
    return Class<T>(*this, name);
}

template <class D, class... Bases>
Class<D> Namespace::deriveClass(const char* name) const {
    static_assert(sizeof...(Bases) > 0, "deriveClass needs at least one base");
    static_assert((std::is_base_of_v<Bases, D> && ...), "every base must be a base class of the derived class");
    (Detail::AddBaseLink(Detail::TypeId<D>::info, Detail::InfoOf<Bases>(), &Detail::Upcast<D, Bases>), ...);
    Class<D> derived(*this, name);
    (derived.addBase(Detail::InfoOf<Bases>()), ...);
    return derived;
}

template <class F>
Namespace& Namespace::addFunction(const char* name, F fn) {
    auto f = Detail::AsFunctionPointer(fn);
    using P = decltype(f);
    if constexpr (std::is_same_v<P, lua_CFunction>) {
        return addCFunction(name, f);
    } else {
        static_assert(std::is_pointer_v<P> && std::is_function_v<std::remove_pointer_t<P>>,
                      "addFunction takes a function pointer or a captureless lambda");
        const int top = lua_gettop(L_);
        table().push(L_);
        lua_pushstring(L_, name);
        Detail::PushClosure(L_, &Detail::FunctionThunk<P>, f);
        lua_rawset(L_, -3);
        lua_settop(L_, top);
        return *this;
    }
}

}  // namespace VeltraLua
