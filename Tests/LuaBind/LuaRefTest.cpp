// LuaRef: globals, tables, protected calls with arguments and one result, conversions.
#include <gtest/gtest.h>

#include <functional>

#include "LuaBindFixture.h"

namespace LuaBindTest {
namespace {

using VeltraLua::LuaException;
using VeltraLua::LuaRef;
using LuaRefTest = LuaBindFixture;

// Both C++ writes and Lua writes are read back through getGlobal, so the type checks cover values
// made on either side of the binding.
TEST_F(LuaRefTest, GlobalsAndTypes) {
    LuaRef::setGlobal(L, "speed", 2.5);
    LuaRef::setGlobal(L, "name", "door");
    // The 2.5 went in as a Lua float, and a float product prints with its fraction: 2.5 * 2 gives
    // "5.0", where an integer would give "5".
    EXPECT_EQ(Eval("speed * 2"), "5.0");
    ASSERT_EQ(Run("flag = true; list = {1, 2, 3}; function f() end"), "");
    EXPECT_TRUE(LuaRef::getGlobal(L, "speed").isNumber());
    EXPECT_TRUE(LuaRef::getGlobal(L, "name").isString());
    EXPECT_TRUE(LuaRef::getGlobal(L, "flag").isBool());
    EXPECT_TRUE(LuaRef::getGlobal(L, "list").isTable());
    EXPECT_TRUE(LuaRef::getGlobal(L, "f").isFunction());
    EXPECT_TRUE(LuaRef::getGlobal(L, "missing").isNil());
    EXPECT_EQ(LuaRef::getGlobal(L, "list").length(), 3u);
    EXPECT_EQ(LuaRef::getGlobal(L, "name").cast<std::string>(), "door");
    // rfind with start position 0 can match only at the beginning, so this is a prefix check. The
    // address that follows "table: " changes from run to run.
    EXPECT_EQ(LuaRef::getGlobal(L, "list").tostring().rfind("table: ", 0), 0u);
    // A stack top of 0 shows that the LuaRef and fixture calls above popped whatever they pushed.
    // A leaked slot would show up here, far from the call that left it.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, TablesReadAndWriteThroughFields) {
    LuaRef table = LuaRef::newTable(L);
    table["speed"] = 3;
    table[1] = "first";
    table["inner"] = LuaRef::newTable(L);
    // Two index steps in a row must reach the inner table itself. If the first step gave a
    // detached copy, t.inner.x would be nil in the Lua check below.
    table["inner"]["x"] = Vec3(1, 2, 3);
    // A field expression stands on both sides here, so the assignment must store the value 3
    // rather than rebind one field to the other. The sum below is then 3 + 3 = 6, still an
    // integer.
    table["copy"] = table["speed"];
    LuaRef::setGlobal(L, "t", table);
    EXPECT_EQ(Eval("t.speed + t.copy"), "6");
    EXPECT_EQ(Eval("t[1]"), "first");
    EXPECT_EQ(Eval("t.inner.x.z"), "3.0");
    EXPECT_EQ(table["speed"].cast<int>(), 3);
    EXPECT_EQ(table.get("inner")["x"].cast<Vec3>().y, 2.0f);
    EXPECT_TRUE(table["nothing"].isNil());
    table.set("speed", 8);
    EXPECT_EQ(Eval("t.speed"), "8");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, TableAccessRunsMetamethodsProtected) {
    ASSERT_EQ(Run("guarded = setmetatable({}, {__index = function(t, k) return k .. '!' end,"
                  " __newindex = function() error('frozen') end})"),
              "");
    LuaRef guarded = LuaRef::getGlobal(L, "guarded");
    EXPECT_EQ(guarded["door"].cast<std::string>(), "door!");
    try {
        // The key is absent, so the write goes to __newindex, which raises a Lua error. It has to
        // arrive as a C++ exception, because an unprotected error would end in Lua's panic
        // handler.
        guarded["x"] = 1;
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "test:1: frozen");
    }
    LuaRef number(L, 5);
    EXPECT_THROW(number["x"].cast<int>(), LuaException);  // indexing a number
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, ProtectedCallsWithArgumentsAndOneResult) {
    ASSERT_EQ(Run("function describe(n, s, v, t, c, tbl) return n .. s .. v.x .. t:Kind() .. tostring(c) .. #tbl end\n"
                  "function nothing() end\n"
                  "function two() return 1, 2 end"),
              "");
    LuaRef list = LuaRef::newTable(L);
    list[1] = 1;
    list[2] = 2;
    LuaRef describe = LuaRef::getGlobal(L, "describe");
    // Each argument takes a different conversion: 1, "-", v.x as "7.0", Kind() called on the
    // pointer giving "transform", nullptr arriving as nil, and #tbl as 2. Joined, that is
    // "1-7.0transformnil2".
    LuaRef result = describe(1, "-", Vec3(7, 0, 0), &world.transform, nullptr, list);
    EXPECT_EQ(result.cast<std::string>(), "1-7.0transformnil2");
    // A call yields exactly one result: a function that returns nothing gives nil, and of the pair
    // 1, 2 below only the 1 is kept.
    EXPECT_TRUE(LuaRef::getGlobal(L, "nothing")().isNil());
    EXPECT_EQ(LuaRef::getGlobal(L, "two")().cast<int>(), 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, LuaErrorsInCallsBecomeLuaExceptionWithTheLuaText) {
    ASSERT_EQ(Run("function fail(what)\n  error('broken ' .. what)\nend\n"
                  "function failTable() error({}) end"),
              "");
    try {
        LuaRef::getGlobal(L, "fail")("door");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "test:2: broken door");
        EXPECT_EQ(e.code(), LUA_ERRRUN);
    }
    try {
        // Calling nil fails before any Lua code runs, so the message carries no chunk name or
        // line.
        LuaRef::getGlobal(L, "missing")(1);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "attempt to call a nil value");
    }
    try {
        // The error value is a table without a __tostring, so there is no text to pass on, and the
        // message names the type of the value instead.
        LuaRef::getGlobal(L, "failTable")();
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "(error object is a table value)");
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, CastsConvertOrThrow) {
    // These globals feed the casts below: v is a value owned by Lua, tr a pointer to the fixture's
    // transform, and cr a const reference to the position inside it.
    ASSERT_EQ(Run("n = 42; big = 300; f = 1.5; s = 'x'; v = VE.Vec3(1, 2, 3); tr = VE.GetTransform(); cr = tr:GetPosition()"), "");
    EXPECT_EQ(LuaRef::getGlobal(L, "n").cast<int>(), 42);
    EXPECT_EQ(LuaRef::getGlobal(L, "n").cast<double>(), 42.0);
    EXPECT_EQ(LuaRef::getGlobal(L, "n").cast<std::string>(), "42");
    EXPECT_EQ(LuaRef::getGlobal(L, "v").cast<Vec3>().z, 3.0f);
    EXPECT_EQ(LuaRef::getGlobal(L, "v").cast<Vec3&>().z, 3.0f);
    // The global holds a Transform, and asking for its base class must work as well as asking for
    // the exact class in the next check.
    EXPECT_EQ(LuaRef::getGlobal(L, "tr").cast<Component*>(), &world.transform);
    EXPECT_EQ(LuaRef::getGlobal(L, "tr").cast<Transform*>(), &world.transform);
    // A nil becomes a null pointer, while the table of failures below expects the same nil to be
    // refused when a Vec3 value is wanted.
    EXPECT_EQ(LuaRef::getGlobal(L, "missing").cast<Transform*>(), nullptr);
    EXPECT_EQ(LuaRef::getGlobal(L, "cr").cast<const Vec3*>(), &world.transform.position);
    EXPECT_TRUE(LuaRef::getGlobal(L, "tr").isInstance<Component>());
    EXPECT_FALSE(LuaRef::getGlobal(L, "tr").isInstance<Vec3>());

    // Wrapping each cast in a function delays it until the loop runs it inside its own try block.
    struct Bad {
        std::function<void()> cast;
        const char* message;
    };
    // The integer rows fail for two reasons under one message: 1.5 has no integer form, and 300 is
    // above the 255 that std::uint8_t can hold. The cr row keeps const intact: a const Vec3 must
    // not come out as a mutable pointer.
    const Bad bad[] = {
        {[&] { LuaRef::getGlobal(L, "f").cast<int>(); }, "cannot convert number to integer"},
        {[&] { LuaRef::getGlobal(L, "s").cast<double>(); }, "cannot convert string to number"},
        {[&] { LuaRef::getGlobal(L, "v").cast<std::string>(); }, "cannot convert Vec3 to string"},
        {[&] { LuaRef::getGlobal(L, "v").cast<Component*>(); }, "cannot convert Vec3 to Component"},
        {[&] { LuaRef::getGlobal(L, "missing").cast<Vec3>(); }, "cannot convert nil to Vec3"},
        {[&] { LuaRef::getGlobal(L, "cr").cast<Vec3*>(); }, "cannot convert const Vec3 to Vec3"},
        {[&] { LuaRef::getGlobal(L, "big").cast<std::uint8_t>(); }, "cannot convert number to integer"},
    };
    // A row that fails to throw is recorded with ADD_FAILURE, which does not return from the test,
    // so the remaining rows are still checked.
    for (const Bad& b : bad) {
        try {
            b.cast();
            ADD_FAILURE() << "no exception for " << b.message;
        } catch (const LuaException& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    // Narrow targets are judged by value, not refused outright: 42 lies within -128 to 127.
    EXPECT_EQ(LuaRef::getGlobal(L, "n").cast<std::int8_t>(), 42);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, CopiesAndExtraReferencesShareTheValue) {
    LuaRef table = LuaRef::newTable(L);
    // Copying a LuaRef copies the reference, not the table, so the write through one name is
    // visible through the other.
    LuaRef copy = table;
    copy["x"] = 1;
    EXPECT_EQ(table["x"].cast<int>(), 1);
    EXPECT_TRUE(copy.rawequal(table));
    // createRef hands out a separate registry slot that belongs to the caller. It has to be
    // released with luaL_unref, as done below, or the table stays reachable for as long as the
    // state lives.
    const int ref = table.createRef();
    ASSERT_NE(ref, LUA_REFNIL);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_TRUE(LuaRef::popFromStack(L).rawequal(table));
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    // Nil takes no registry slot: the result is the constant LUA_REFNIL.
    EXPECT_EQ(LuaRef(L).createRef(), LUA_REFNIL);

    LuaRef moved = std::move(copy);
    EXPECT_TRUE(moved.rawequal(table));
    LuaRef rebound(L, 1);
    // Assigning a plain value to a LuaRef makes it refer to a new value of another type, whereas
    // assigning to a field writes into a table.
    rebound = "now a string";
    EXPECT_EQ(rebound.cast<std::string>(), "now a string");
}

TEST_F(LuaRefTest, EmptyReferenceIsNil) {
    // A default-made reference has no Lua state at all, so the operations below must manage
    // without one: reads act as on nil, and calling it throws instead of using a null state.
    LuaRef empty;
    EXPECT_TRUE(empty.isNil());
    EXPECT_EQ(empty.state(), nullptr);
    EXPECT_EQ(empty.cast<Transform*>(), nullptr);
    EXPECT_FALSE(empty.cast<bool>());
    EXPECT_THROW(empty.cast<int>(), LuaException);
    EXPECT_THROW(empty(), LuaException);
    EXPECT_EQ(empty.createRef(), LUA_REFNIL);
    // The state comes from the first argument, since the empty reference has none to offer.
    LuaRef::setGlobal(L, "e", empty);
    EXPECT_EQ(Eval("e"), "nil");
}

TEST_F(LuaRefTest, ReferenceMadeInACoroutineOutlivesIt) {
    // The registered lambda is turned into a plain function pointer by the unary +, so it cannot
    // capture anything and reaches the local holder through this static.
    static LuaRef* stored = nullptr;
    LuaRef holder;
    stored = &holder;
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .addFunction("Store", +[](LuaRef value) { *stored = value; })
        .endNamespace();
    ASSERT_EQ(Run("local co = coroutine.create(function() VE.Store({answer = 42}) end)\n"
                  "coroutine.resume(co); co = nil; collectgarbage(); collectgarbage()"),
              "");
    // The reference was made on the coroutine's thread, which has been collected by now. Holding
    // the main state L instead keeps later reads, such as the one below, from using a dead thread.
    EXPECT_EQ(holder.state(), L);
    EXPECT_EQ(holder["answer"].cast<int>(), 42);
    // holder is about to go out of scope, and the static would otherwise keep its address.
    stored = nullptr;
}

TEST_F(LuaRefTest, CallFromCppInsideACoroutine) {
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .addFunction("Apply", +[](LuaRef f, int x) { return f(x); })
        .endNamespace();
    ASSERT_EQ(Run("local co = coroutine.create(function(v)\n"
                  "  local doubled = VE.Apply(function(x) return x * 2 end, v)\n"
                  "  local ok, err = pcall(VE.Apply, function() error('in callback') end, 0)\n"
                  "  coroutine.yield(doubled, err)\n"
                  "  return VE.Apply(function(x) return x + 1 end, doubled)\n"
                  "end)\n"
                  "_, first, message = coroutine.resume(co, 21)\n"
                  "_, second = coroutine.resume(co)"),
              "");
    EXPECT_EQ(Eval("first"), "42");
    EXPECT_EQ(Eval("message"), "test:3: in callback");
    EXPECT_EQ(Eval("second"), "43");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRefTest, CallbacksStoredByCppAndCalledLater) {
    static int calls = 0;
    static LuaRef* callback = nullptr;
    LuaRef holder;
    callback = &holder;
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .addFunction("OnDone", +[](LuaRef f) { *callback = f; })
        .endNamespace();
    ASSERT_EQ(Run("local count = 0\nVE.OnDone(function(step) count = count + step; return count end)"), "");
    // The closure keeps count between calls from C++: the first call gives 2, the second 2 + 3 =
    // 5. A fresh count on each call would leave 3.
    calls = holder(2).cast<int>();
    calls = holder(3).cast<int>();
    EXPECT_EQ(calls, 5);
    callback = nullptr;
}

}  // namespace
}  // namespace LuaBindTest
