// The non-template half of the binding layer: class tables and their metamethods, error texts,
// LuaRef and LuaException.
#include "LuaBind.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace VeltraLua {

namespace {

// Keys of the hidden fields of a class metatable (light userdata, out of reach of string keys).
char kMethodsKey;
char kGettersKey;
char kSettersKey;
char kParentsKey;
// Set to true only in the metatables PushMetatableSlow builds; IsOpaque tests for it, and
// OpenClass and AddBase treat a type so marked as not registered.
char kOpaqueKey;
char kInheritedKey;    // per class: cache of methods found in its bases
char kAllClassesKey;   // in the registry: every class metatable of the state

// Limits the recursion through base classes: a member further up than this counts as not found,
// and no error is raised.
constexpr int kMaxBaseDepth = 32;

// "Vec3" from "const char* VeltraLua::Detail::PrettyName() [with T = Vec3]".
std::string CppName(const Detail::TypeInfo& info) {
    // With the text above, the marker starts at 44 and is 10 long, so the name starts at 54. The
    // whole text has 59 characters, and 59 - 1 - 54 = 4 of them are kept, which drops the closing
    // bracket. A text of another shape is returned whole.
    const std::string pretty = info.prettyName();
    const std::string marker = "[with T = ";
    const std::size_t begin = pretty.find(marker);
    if (begin == std::string::npos || pretty.empty() || pretty.back() != ']') return pretty;
    return pretty.substr(begin + marker.size(), pretty.size() - 1 - (begin + marker.size()));
}

// Whether the metatable at mt belongs to a type that was pushed without being registered as a
// class. Leaves the stack as it found it.
bool IsOpaque(lua_State* L, int mt) {
    const bool opaque = lua_rawgetp(L, mt, &kOpaqueKey) != LUA_TNIL;
    lua_pop(L, 1);
    return opaque;
}

// What the value at idx is, for messages: a class name ("const Vec3"), "no value" or a Lua type name.
std::string Describe(lua_State* L, int idx) {
    if (lua_isnone(L, idx)) return "no value";
    if (luaL_getmetafield(L, idx, "__name") == LUA_TSTRING) {
        std::string name = lua_tostring(L, -1);
        lua_pop(L, 1);
        return name;
    }
    return luaL_typename(L, idx);
}

// The key at idx for messages.
std::string KeyText(lua_State* L, int idx) {
    // Only real strings are read as text: lua_tostring would turn a number into a string in its
    // stack slot. A key such as 5 is therefore shown as "<number>".
    if (lua_type(L, idx) == LUA_TSTRING) return lua_tostring(L, idx);
    return std::string("<") + luaL_typename(L, idx) + ">";
}

// The class name as messages show it, "const Vec3" for the metatable of const objects. Falls back
// to "object" when __name holds no string.
std::string MetatableName(lua_State* L, int mt) {
    std::string name = "object";
    if (lua_getfield(L, mt, "__name") == LUA_TSTRING) name = lua_tostring(L, -1);
    lua_pop(L, 1);
    return name;
}

// Declared ahead because LookupMember and LookupInBases call each other, one level of bases per
// round.
bool LookupMember(lua_State* L, int mt, int self, int key, int depth, bool* isMethod);

// Searches the bases of the class at mt; on success the value is left on top. isMethod tells whether
// it is a method (cacheable) rather than a getter's result.
bool LookupInBases(lua_State* L, int mt, int self, int key, int depth, bool* isMethod) {
    // Too deep a chain ends this branch as a plain miss, so the caller goes on with the next base.
    if (depth > kMaxBaseDepth) return false;
    luaL_checkstack(L, 4, "class hierarchy too deep");
    lua_rawgetp(L, mt, &kParentsKey);
    const int parents = lua_gettop(L);
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, parents));
    // Bases are tried in the order they were registered, each with its own bases before the next
    // one, so the first match wins when two bases share a name.
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, parents, i);
        if (LookupMember(L, lua_gettop(L), self, key, depth + 1, isMethod)) {
            // The value moves into the slot of the parents table and everything above goes, so a
            // hit adds exactly one stack entry and a miss adds none.
            lua_replace(L, parents);
            lua_settop(L, parents);
            return true;
        }
        lua_settop(L, parents);
    }
    lua_settop(L, parents - 1);
    return false;
}

// Methods, then getters (called with the receiver), then bases.
bool LookupMember(lua_State* L, int mt, int self, int key, int depth, bool* isMethod) {
    // Each level keeps a few entries on the stack while it recurses, so space is requested per
    // level and not once at the top.
    luaL_checkstack(L, 4, "class hierarchy too deep");
    lua_rawgetp(L, mt, &kMethodsKey);
    lua_pushvalue(L, key);
    if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_remove(L, -2);
        *isMethod = true;
        return true;
    }
    lua_pop(L, 2);
    lua_rawgetp(L, mt, &kGettersKey);
    lua_pushvalue(L, key);
    if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_remove(L, -2);
        // The getter receives the object the script indexed, not a view of it as the base. Getting
        // from there to the base is left to the getter.
        lua_pushvalue(L, self);
        lua_call(L, 1, 1);
        *isMethod = false;
        return true;
    }
    lua_pop(L, 2);
    return LookupInBases(L, mt, self, key, depth, isMethod);
}

// Looks key up in one kind of member table of the class at mt and its bases; leaves it on top.
bool FindInChain(lua_State* L, int mt, int key, const void* tableKey, int depth) {
    // Unlike LookupInBases, this starts with the class at mt itself and calls no getter: it only
    // reports the stored function, which is what the setter search and the error texts need.
    if (depth > kMaxBaseDepth) return false;
    luaL_checkstack(L, 4, "class hierarchy too deep");
    lua_rawgetp(L, mt, tableKey);
    lua_pushvalue(L, key);
    if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    lua_rawgetp(L, mt, &kParentsKey);
    const int parents = lua_gettop(L);
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, parents));
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, parents, i);
        if (FindInChain(L, lua_gettop(L), key, tableKey, depth + 1)) {
            // Same stack rule as in LookupInBases: one entry more on success, none on failure.
            lua_replace(L, parents);
            lua_settop(L, parents);
            return true;
        }
        lua_settop(L, parents);
    }
    lua_settop(L, parents - 1);
    return false;
}

// __index (object, key). Upvalues: the class's methods, its getters, its metatable, its cache of
// inherited methods (emptied whenever anything is registered).
int IndexMetamethod(lua_State* L) {
    // Fixes the object at 1 and the key at 2, so that the metatable pushed further down lands at
    // 3, the index LookupInBases is given.
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    // An own getter is tried before the cache, so a property of the class hides an inherited
    // method of the same name.
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    // A hit here saves the walk through the bases. The cache holds methods only.
    if (lua_rawget(L, lua_upvalueindex(4)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(3));
    bool isMethod = false;
    if (LookupInBases(L, 3, 1, 2, 0, &isMethod)) {
        // A getter's result belongs to one object at one moment, so it must not be stored; a
        // method is the same for every object of the class. The copy pushed for the cache leaves
        // the method itself on top as the result.
        if (isMethod) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, lua_upvalueindex(4));
        }
        return 1;
    }
    lua_pushnil(L);  // unknown members read as nil, so scripts can test for them
    return 1;
}

// Forgets every cached inherited method of every class: any registration may change what a lookup
// through the bases finds.
void ClearInheritedCaches(lua_State* L) {
    // Before the first class is registered there is no list and so nothing to forget.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kAllClassesKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    const int all = lua_gettop(L);
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, all));
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, all, i);
        lua_rawgetp(L, -1, &kInheritedKey);
        const int cache = lua_gettop(L);
        lua_pushnil(L);
        // The cache table is emptied in place. Putting a new table in the metatable would not
        // help, because the __index closure holds this one as an upvalue.
        while (lua_next(L, cache) != 0) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, cache);  // clearing existing fields during a traversal is allowed
        }
        lua_settop(L, all);
    }
    lua_pop(L, 1);
}

// Appends the metatable at mt to the registry list that ClearInheritedCaches walks, creating the
// list on first use. NewClassMetatable calls it, so the const metatable of a class is listed as
// well as the plain one.
void RememberClass(lua_State* L, int mt) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kAllClassesKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kAllClassesKey);
    }
    lua_pushvalue(L, mt);
    // The length is taken before the store pops the value, while the list is still at -2, so the
    // first class goes to index 1.
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
    lua_pop(L, 1);
}

// __newindex (object, key, value). Upvalues: the class's setters, its metatable.
int NewIndexMetamethod(lua_State* L) {
    // Index 2 is used as the key throughout, whatever gets pushed above it.
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    // The own setters come first as the quick case; the search through the bases runs only after a
    // miss. Both ways leave the setter on top of the stack.
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushvalue(L, lua_upvalueindex(2));
        const int mt = lua_gettop(L);
        if (!FindInChain(L, mt, 2, &kSettersKey, 0)) {
            const std::string key = KeyText(L, 2);
            const std::string className = MetatableName(L, mt);
            // The failed write is explained by what the name does stand for: a getter without a
            // setter means read-only, then a method, and only then is the member called unknown.
            // Writes through a const object end here too, since SetProperty puts no setter in the
            // const metatable.
            if (FindInChain(L, mt, 2, &kGettersKey, 0))
                return luaL_error(L, "member '%s' of %s is read-only", key.c_str(), className.c_str());
            if (FindInChain(L, mt, 2, &kMethodsKey, 0))
                return luaL_error(L, "cannot assign to method '%s' of %s", key.c_str(), className.c_str());
            return luaL_error(L, "%s has no member named '%s'", className.c_str(), key.c_str());
        }
    }
    // The setter is on top, so pushing the object and the value completes the call as
    // setter(object, value).
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
}

// Destroys the C++ object of a userdata that owns one. A null destroy marks a userdata that merely
// refers to an object, and nothing is done for it.
int GcMetamethod(lua_State* L) {
    if (lua_rawlen(L, 1) < sizeof(Detail::Object)) return 0;
    auto* object = static_cast<Detail::Object*>(lua_touserdata(L, 1));
    if (object != nullptr && object->destroy != nullptr) {
        void (*destroy)(void*) = object->destroy;
        // Cleared before the destructor runs, so a second pass over the same userdata finds
        // nothing left to destroy.
        object->destroy = nullptr;
        destroy(object->object);
    }
    return 0;
}

// Two userdata are equal when they denote the same C++ object (seen through any registered base).
int EqMetamethod(lua_State* L) {
    Detail::Object* a = Detail::ToObject(L, 1);
    Detail::Object* b = Detail::ToObject(L, 2);
    bool same = false;
    if (a != nullptr && b != nullptr) {
        // Both directions are tried because CastTo only goes from derived to base. A Derived and a
        // Base userdata on one object match in one of them, even when the base part lies at
        // another address than the whole.
        same = a->object == Detail::CastTo(b->type, b->object, a->type) ||
               b->object == Detail::CastTo(a->type, a->object, b->type);
    }
    lua_pushboolean(L, same ? 1 : 0);
    return 1;
}

// Stores a fresh empty table under the given key of the metatable at mt.
void SetHiddenTable(lua_State* L, int mt, const void* key) {
    lua_newtable(L);
    lua_rawsetp(L, mt, key);
}

// Leaves a new class metatable on the stack.
void NewClassMetatable(lua_State* L, const std::string& name) {
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, mt, "__name");
    SetHiddenTable(L, mt, &kMethodsKey);
    SetHiddenTable(L, mt, &kGettersKey);
    SetHiddenTable(L, mt, &kSettersKey);
    SetHiddenTable(L, mt, &kParentsKey);
    SetHiddenTable(L, mt, &kInheritedKey);
    // The order of the pushes is the upvalue order IndexMetamethod reads: methods 1, getters 2,
    // metatable 3, inherited cache 4. The closure shares these tables, so members registered later
    // are seen at once, but the tables must be changed in place and never replaced.
    lua_rawgetp(L, mt, &kMethodsKey);
    lua_rawgetp(L, mt, &kGettersKey);
    lua_pushvalue(L, mt);
    lua_rawgetp(L, mt, &kInheritedKey);
    lua_pushcclosure(L, &IndexMetamethod, 4);
    lua_setfield(L, mt, "__index");
    // Upvalue 1 is the setters and 2 the metatable, as NewIndexMetamethod expects.
    lua_rawgetp(L, mt, &kSettersKey);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, &NewIndexMetamethod, 2);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, &GcMetamethod);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, &EqMetamethod);
    lua_setfield(L, mt, "__eq");
    lua_pushboolean(L, 0);  // getmetatable() answers false; scripts cannot swap or read the table
    lua_setfield(L, mt, "__metatable");
    RememberClass(L, mt);
}

// An empty name fails on its first character, so the second is not read.
bool IsMetamethodName(const char* name) {
    return name[0] == '_' && name[1] == '_';
}

// Writes one entry of a hidden table. A value of 0, which is no valid stack index, removes the
// entry. Otherwise value must be an absolute index, because the table and the name are pushed
// before it is read.
void RawSetInHidden(lua_State* L, int mt, const void* tableKey, const char* name, int value) {
    lua_rawgetp(L, mt, tableKey);
    lua_pushstring(L, name);
    if (value == 0)
        lua_pushnil(L);
    else
        lua_pushvalue(L, value);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Forgets every member of that name in the class (a later registration replaces an earlier one).
void ClearName(lua_State* L, int mt, const char* name) {
    RawSetInHidden(L, mt, &kMethodsKey, name, 0);
    RawSetInHidden(L, mt, &kGettersKey, name, 0);
    RawSetInHidden(L, mt, &kSettersKey, name, 0);
    // InstallMethod also puts such a name in the metatable itself, so it has to be removed there
    // as well or Lua would go on calling the old function.
    if (IsMetamethodName(name)) {
        lua_pushnil(L);
        lua_setfield(L, mt, name);
    }
}

// Adds the function at absolute index fn as a method. A name like "__add" also goes straight into
// the metatable, because Lua looks for metamethods there and does not ask __index.
void InstallMethod(lua_State* L, int mt, const char* name, int fn) {
    RawSetInHidden(L, mt, &kMethodsKey, name, fn);
    if (IsMetamethodName(name)) {
        lua_pushvalue(L, fn);
        lua_setfield(L, mt, name);
    }
}

// The table at 1 and the key at 2 are the arguments. Run through lua_pcall by getTablePushed, so
// an error in an __index metamethod comes back as a status.
int TableGetThunk(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// The counterpart for writing: table, key and value are the three arguments, and __newindex is
// honoured.
int TableSetThunk(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

// luaL_tolstring may run a script's __tostring, so LuaRef::tostring calls it through this function
// under lua_pcall.
int ToStringThunk(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// LuaRef keeps the main thread instead of the thread it was made on, since a coroutine can be
// collected while references made in it live on. The registry is shared by all threads of a state.
lua_State* MainThread(lua_State* L) {
    if (L == nullptr) return nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

}  // namespace

// ---- LuaException ----

LuaException LuaException::FromStack(lua_State* L, int code) {
    std::string message;
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // The length is passed on so that a message with embedded zeros is kept whole. A number is
        // turned into text in its slot, which is popped below anyway.
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        message.assign(text, length);
    } else if (type == LUA_TNONE) {
        message = "unknown Lua error";
    } else {
        message = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    }
    if (type != LUA_TNONE) lua_pop(L, 1);
    return LuaException(std::move(message), code);
}

// ---- objects and classes ----

namespace Detail {

// Turns a pointer to a from object into a pointer to its to part, or returns null when no
// registered link leads there. The search is depth first and applies each link's cast on the way:
// with C derived from B and B from A, C to A runs the C to B cast and then the B to A cast on its
// result.
void* CastTo(const TypeInfo* from, void* p, const TypeInfo* to) {
    if (from == to) return p;
    for (int i = 0; i < from->baseCount; ++i) {
        const BaseLink& link = from->bases[i];
        void* q = link.cast(p);
        if (link.base == to) return q;
        if (void* found = CastTo(link.base, q, to)) return found;
    }
    return nullptr;
}

// Prefers the name given at registration and falls back to the C++ type name when the type has no
// metatable yet.
std::string ClassName(lua_State* L, const TypeInfo& info) {
    std::string name;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info.classKey) == LUA_TTABLE) {
        if (lua_getfield(L, -1, "__name") == LUA_TSTRING) name = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name.empty() ? CppName(info) : name;
}

void RaiseTypeError(lua_State* L, int idx, const TypeInfo& expected) {
    const char* message;
    {
        // The strings live in their own block so that they are destroyed before the error is
        // raised. The message outlives them because Lua owns it and it stays on the stack.
        const std::string want = ClassName(L, expected);
        const std::string got = Describe(L, idx);
        message = lua_pushfstring(L, "%s expected, got %s", want.c_str(), got.c_str());
    }
    luaL_argerror(L, idx, message);
    std::abort();  // luaL_argerror does not return
}

// For conversions outside an argument check: it throws a LuaException, where RaiseTypeError raises
// a Lua argument error.
void ThrowCastError(lua_State* L, int idx, const char* expected) {
    throw LuaException("cannot convert " + Describe(L, idx) + " to " + expected);
}

// Gives a type that was never registered a metatable with a name, clean-up and equality, and
// leaves it on the stack. Without __index, reading a member of such a userdata is a Lua error.
void PushMetatableSlow(lua_State* L, const TypeInfo& info, bool isConst) {
    (void)isConst;  // a type without a class has no members, so one metatable serves both
    lua_newtable(L);
    const int mt = lua_gettop(L);
    const std::string name = CppName(info);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, mt, "__name");
    lua_pushcfunction(L, &GcMetamethod);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, &EqMetamethod);
    lua_setfield(L, mt, "__eq");
    lua_pushboolean(L, 0);
    lua_setfield(L, mt, "__metatable");
    lua_pushboolean(L, 1);
    lua_rawsetp(L, mt, &kOpaqueKey);
    // Stored under both keys, so later lookups for the type find it. If the class is registered
    // afterwards, OpenClass puts real metatables in its place.
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info.classKey);
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info.constKey);
}

// Ties the result on top of the stack to the receiver at self, through the result's user value, so
// that the owner is not collected while the result is in use. A null pointer result is not a
// userdata and needs nothing.
void KeepOwnerAlive(lua_State* L, int self) {
    if (lua_type(L, -1) != LUA_TUSERDATA) return;
    auto* owner = static_cast<Object*>(lua_touserdata(L, self));
    if (owner->destroy != nullptr) {
        // The receiver owns its object, so the result holds the receiver. If the receiver is
        // itself a reference, the result takes over what that one holds: in a.b.c with a owned by
        // Lua, b holds a, and c then holds a directly and not b.
        lua_pushvalue(L, self);
    } else if (lua_getuservalue(L, self) == LUA_TNIL) {
        lua_pop(L, 1);
        return;
    }
    lua_setuservalue(L, -2);
}

void PushExceptionMessage(lua_State* L, const std::exception& e) {
    if (dynamic_cast<const LuaException*>(&e) != nullptr) {
        lua_pushstring(L, e.what());  // already a Lua error text with its position
        return;
    }
    // The position of the code that called: past our own __index and __newindex, which reach
    // property getters and setters.
    int level = 1;
    lua_Debug ar;
    // Level 0 is the running thunk and 1 its caller. For a property getter, level 1 is __index and
    // level 2 the script line to report; for a plain method call the loop stops at once.
    // lua_getinfo pushes the function, hence the pop in each round.
    while (lua_getstack(L, level, &ar) && lua_getinfo(L, "f", &ar)) {
        const lua_CFunction f = lua_tocfunction(L, -1);
        lua_pop(L, 1);
        if (f != &IndexMetamethod && f != &NewIndexMetamethod) break;
        ++level;
    }
    luaL_where(L, level);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
}

// Leaves three values on the stack whether the class is new or reopened: its metatable, the
// metatable for const objects and the static table, in this order.
void OpenClass(lua_State* L, const TypeInfo& info, const char* name) {
    luaL_checkstack(L, 6, "registering a class");
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info.classKey) == LUA_TTABLE && !IsOpaque(L, lua_gettop(L))) {
        // Registered before: reopen it under the (possibly new) name.
        const int mt = lua_gettop(L);
        // Only the names change here; members, bases and the constructor registered so far stay.
        lua_pushstring(L, name);
        lua_setfield(L, mt, "__name");
        lua_rawgetp(L, LUA_REGISTRYINDEX, &info.constKey);
        lua_pushfstring(L, "const %s", name);
        lua_setfield(L, -2, "__name");
        lua_rawgetp(L, LUA_REGISTRYINDEX, &info.staticKey);
        return;
    }
    // Drops the nil, or the metatable of a type that was pushed before it was registered.
    lua_pop(L, 1);
    NewClassMetatable(L, name);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info.classKey);
    NewClassMetatable(L, std::string("const ") + name);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info.constKey);
    lua_newtable(L);  // the static table
    // The static table has a metatable of its own, where SetConstructor later puts __call.
    lua_newtable(L);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info.staticKey);
}

namespace {
// Adds the metatable at parent to the bases of the one at mt, at the end so that search order
// follows registration. parent must be an absolute index.
void AppendParent(lua_State* L, int mt, int parent) {
    lua_rawgetp(L, mt, &kParentsKey);
    const int parents = lua_gettop(L);
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, parents));
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, parents, i);
        // A base already listed is skipped, so registering a class again does not lengthen its
        // list.
        const bool present = lua_rawequal(L, -1, parent) != 0;
        lua_pop(L, 1);
        if (present) {
            lua_pop(L, 1);
            return;
        }
    }
    lua_pushvalue(L, parent);
    lua_rawseti(L, parents, count + 1);
    lua_pop(L, 1);
}
}  // namespace

// Links a class to a registered base for member lookup. AddBaseLink separately records the pointer
// cast that CastTo needs.
void AddBase(lua_State* L, int mt, int constMt, const TypeInfo& base) {
    luaL_checkstack(L, 6, "registering a base class");
    const bool registered =
        lua_rawgetp(L, LUA_REGISTRYINDEX, &base.classKey) == LUA_TTABLE && !IsOpaque(L, lua_gettop(L));
    if (!registered) {
        lua_pop(L, 1);
        throw std::logic_error("base class " + CppName(base) + " must be registered before the classes derived from it");
    }
    ClearInheritedCaches(L);
    AppendParent(L, mt, lua_gettop(L));
    lua_rawgetp(L, LUA_REGISTRYINDEX, &base.constKey);
    // The const metatable inherits from the base's const metatable, so a const object finds only
    // those base members that are allowed on const objects.
    AppendParent(L, constMt, lua_gettop(L));
    lua_pop(L, 2);
}

// Repeating a known link does nothing, and this is checked before the limit, so a class that
// already has the maximum number of bases can still be registered again.
void AddBaseLink(TypeInfo& derived, const TypeInfo& base, void* (*cast)(void*)) {
    for (int i = 0; i < derived.baseCount; ++i)
        if (derived.bases[i].base == &base) return;
    if (derived.baseCount == TypeInfo::kMaxBases)
        throw std::logic_error("class " + CppName(derived) + " has too many registered bases");
    derived.bases[derived.baseCount++] = BaseLink{&base, cast};
}

// Rejects the names the layer keeps for itself, since a member such as "__index" would replace the
// lookup of the class. Others with two underscores pass: "__add" can be defined and the default
// "__eq" replaced.
void CheckMemberName(const char* name) {
    static constexpr const char* kReserved[] = {"__index", "__newindex", "__gc", "__metatable", "__name", "__mode"};
    if (name == nullptr || name[0] == '\0') throw std::logic_error("a member needs a name");
    for (const char* reserved : kReserved)
        if (std::strcmp(name, reserved) == 0)
            throw std::logic_error(std::string("the member name ") + name + " is reserved by the binding layer");
}

// The name is cleared in both metatables even when the method is not for const objects; otherwise
// an earlier const method of that name would remain callable on them.
void SetMethod(lua_State* L, int mt, int constMt, const char* name, int fn, bool alsoConst) {
    luaL_checkstack(L, 4, "registering a method");
    ClearInheritedCaches(L);
    ClearName(L, mt, name);
    InstallMethod(L, mt, name, fn);
    ClearName(L, constMt, name);
    if (alsoConst) InstallMethod(L, constMt, name, fn);
}

// getter, constGetter and setter are absolute stack indices. A setter of 0 makes the property
// read-only, and a constGetter of 0 leaves it out of const objects.
void SetProperty(lua_State* L, int mt, int constMt, const char* name, int getter, int constGetter, int setter) {
    luaL_checkstack(L, 4, "registering a property");
    ClearInheritedCaches(L);
    ClearName(L, mt, name);
    RawSetInHidden(L, mt, &kGettersKey, name, getter);
    if (setter != 0) RawSetInHidden(L, mt, &kSettersKey, name, setter);
    ClearName(L, constMt, name);
    if (constGetter != 0) RawSetInHidden(L, constMt, &kGettersKey, name, constGetter);
}

// Makes the static table callable, so that Vec3(1, 2, 3) reaches fn with the table itself as first
// argument. A second constructor replaces the first.
void SetConstructor(lua_State* L, int staticTable, int fn) {
    lua_getmetatable(L, staticTable);
    lua_pushvalue(L, fn);
    lua_setfield(L, -2, "__call");
    lua_pop(L, 1);
}

}  // namespace Detail

// ---- Stack<LuaRef> ----

void Stack<LuaRef>::push(lua_State* L, const LuaRef& v) {
    v.push(L);
}

LuaRef Stack<LuaRef>::get(lua_State* L, int idx) {
    return LuaRef::fromStack(L, idx);
}

// Every Lua value fits in a LuaRef, nil included, so this never fails.
bool Stack<LuaRef>::tryGet(lua_State* L, int idx, LuaRef& out) {
    out = LuaRef::fromStack(L, idx);
    return true;
}

// ---- LuaRef ----

LuaRef::LuaRef(lua_State* L) : L_(MainThread(L)) {}

// The copy gets a registry slot of its own, so each LuaRef releases exactly one slot and the two
// can be destroyed in either order.
LuaRef::LuaRef(const LuaRef& other) : L_(other.L_), ref_(other.createRef()) {}

LuaRef& LuaRef::operator=(const LuaRef& other) {
    if (this != &other) {
        // The new slot is made before the old one is released, so if copying throws, this
        // reference keeps its value.
        LuaRef copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this != &other) {
        if (L_ != nullptr) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
        L_ = other.L_;
        ref_ = other.ref_;
        // The source no longer names the slot, so its destructor does not release what now belongs
        // to this object.
        other.ref_ = LUA_REFNIL;
    }
    return *this;
}

// Uses the Lua state, so a LuaRef must be destroyed or reassigned before that state is closed.
LuaRef::~LuaRef() {
    if (L_ != nullptr) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);  // ignores LUA_REFNIL
}

LuaRef LuaRef::fromStack(lua_State* L, int index) {
    // An index past the top gives a nil reference that still knows its state.
    if (lua_isnone(L, index)) return LuaRef(L);
    lua_pushvalue(L, index);
    return popFromStack(L);
}

// Takes the top value off the stack into a new registry slot. For nil luaL_ref uses no slot and
// returns LUA_REFNIL, the value tested for elsewhere.
LuaRef LuaRef::popFromStack(lua_State* L) {
    LuaRef ref(L);
    ref.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    return ref;
}

// Goes through the protected read, so a metatable on the global table is honoured and an error in
// it arrives as a LuaException.
LuaRef LuaRef::getGlobal(lua_State* L, const char* name) {
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    getTablePushed(L);
    return popFromStack(L);
}

LuaRef LuaRef::newTable(lua_State* L) {
    lua_newtable(L);
    return popFromStack(L);
}

// L may be another thread than L_, but it must belong to the same Lua state, because the slot
// number means nothing in another registry.
void LuaRef::push(lua_State* L) const {
    if (L_ == nullptr || ref_ == LUA_REFNIL) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

int LuaRef::type() const {
    if (L_ == nullptr || ref_ == LUA_REFNIL) return LUA_TNIL;
    push(L_);
    const int t = lua_type(L_, -1);
    lua_pop(L_, 1);
    return t;
}

std::string LuaRef::tostring() const {
    lua_State* L = requireState();
    lua_pushcfunction(L, &ToStringThunk);
    push(L);
    const int status = lua_pcall(L, 1, 1, 0);
    if (status != LUA_OK) throw LuaException::FromStack(L, status);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied before the pop, since the characters belong to the Lua string and may go once it is
    // off the stack.
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
}

std::size_t LuaRef::length() const {
    if (L_ == nullptr) return 0;
    push(L_);
    const int t = lua_type(L_, -1);
    // Raw length, without __len; values other than tables and strings count as 0.
    const std::size_t n = (t == LUA_TTABLE || t == LUA_TSTRING) ? lua_rawlen(L_, -1) : 0;
    lua_pop(L_, 1);
    return n;
}

int LuaRef::createRef() const {
    if (L_ == nullptr || ref_ == LUA_REFNIL) return LUA_REFNIL;
    push(L_);
    return luaL_ref(L_, LUA_REGISTRYINDEX);
}

bool LuaRef::rawequal(const LuaRef& other) const {
    // One side may be empty and have no state; it then pushes nil on the other's stack, so an
    // empty reference equals one that holds nil.
    lua_State* L = L_ != nullptr ? L_ : other.L_;
    if (L == nullptr) return true;  // both empty: both nil
    push(L);
    other.push(L);
    const bool equal = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return equal;
}

lua_State* LuaRef::requireState() const {
    if (L_ == nullptr) throw LuaException("operation on an empty LuaRef");
    return L_;
}

// Expects the function and its arguments on the stack of L_. base is the stack height to go back
// to after an error, which also removes anything the caller left below the function.
LuaRef LuaRef::callPushed(int base, int argumentCount) const {
    lua_State* L = L_;
    const int status = lua_pcall(L, argumentCount, 1, 0);
    if (status != LUA_OK) {
        LuaException error = LuaException::FromStack(L, status);
        lua_settop(L, base);
        throw error;
    }
    return popFromStack(L);
}

// Takes a table and a key from the top and leaves the value. On an error both are gone and a
// LuaException is thrown.
void LuaRef::getTablePushed(lua_State* L) {
    lua_pushcfunction(L, &TableGetThunk);
    // The function must lie below its arguments, so it is moved from the top to under the table
    // and the key.
    lua_insert(L, -3);
    const int status = lua_pcall(L, 2, 1, 0);
    if (status != LUA_OK) throw LuaException::FromStack(L, status);
}

// Takes a table, a key and a value from the top and leaves nothing, also when it throws.
void LuaRef::setTablePushed(lua_State* L) {
    lua_pushcfunction(L, &TableSetThunk);
    lua_insert(L, -4);
    const int status = lua_pcall(L, 3, 0, 0);
    if (status != LUA_OK) throw LuaException::FromStack(L, status);
}

// ---- Namespace ----

Namespace::Namespace(lua_State* L) : L_(L) {
    lua_pushglobaltable(L);
    path_.push_back(LuaRef::popFromStack(L));
}

Namespace Namespace::beginNamespace(const char* name) const {
    lua_State* L = L_;
    table().push(L);
    lua_pushstring(L, name);
    // An existing table is reopened, so a namespace can be filled in several places. Any other
    // value under that name is replaced by a new table. Raw access keeps metamethods of the parent
    // out of it.
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, name);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    // The path is copied and extended for the returned Namespace, so this one still stands for the
    // parent.
    std::vector<LuaRef> path = path_;
    path.push_back(LuaRef::popFromStack(L));
    lua_pop(L, 1);
    return Namespace(L, std::move(path));
}

Namespace Namespace::endNamespace() const {
    // The first entry is the global table, which no beginNamespace opened, so it cannot be closed.
    if (path_.size() < 2) throw std::logic_error("endNamespace without beginNamespace");
    std::vector<LuaRef> path(path_.begin(), path_.end() - 1);
    return Namespace(L_, std::move(path));
}

Namespace& Namespace::addCFunction(const char* name, lua_CFunction fn) {
    table().push(L_);
    lua_pushstring(L_, name);
    lua_pushcfunction(L_, fn);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    return *this;
}

}  // namespace VeltraLua
