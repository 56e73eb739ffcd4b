// Errors across the boundary: C++ exceptions become Lua errors, Lua errors become LuaException, and
// a Lua error unwinds C++ frames running their destructors.
#include <gtest/gtest.h>

#include "LuaBindFixture.h"

namespace LuaBindTest {
namespace {

using VeltraLua::LuaException;
using VeltraLua::LuaRef;
using ErrorTest = LuaBindFixture;

struct Guard {
    static inline int destroyed = 0;
    ~Guard() { ++destroyed; }
};

// Registered by the tests that need them.
int RaiseWithGuard(lua_State* L) {
    Guard guard;
    std::string text = "raised with a guard";
    luaL_error(L, "%s", text.c_str());
    return 0;
}

int CallLuaWithGuard(lua_State* L, LuaRef f) {
    Guard guard;
    f.push(L);
    lua_call(L, 0, 0);  // unprotected: a Lua error unwinds through this frame
    return 1;
}

int CallRefWithGuard(LuaRef f) {
    Guard guard;
    f();  // protected: LuaException, caught by the binding and raised again as a Lua error
    return 1;
}

void Register(lua_State* L) {
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .addFunction("RaiseWithGuard", &RaiseWithGuard)
            .addFunction("CallLuaWithGuard", &CallLuaWithGuard)
            .addFunction("CallRefWithGuard", &CallRefWithGuard)
        .endNamespace();
}

TEST_F(ErrorTest, CppExceptionBecomesALuaErrorWithItsText) {
    EXPECT_EQ(Run("VE.Throw('bad state')"), "test:1: bad state");
    // The script can catch it and go on.
    EXPECT_EQ(Eval("select(2, pcall(VE.Throw, 'caught')) .. ' and on'"), "caught and on");
    EXPECT_EQ(Eval("pcall(VE.Throw, 'x')"), "false");
    // Also from setters and getters reached through fields.
    EXPECT_EQ(Run("VE.GetTransform().Scale = VE.Vec3(0, 1, 1)"), "test:1: scale must not be zero");
    EXPECT_EQ(world.transform.scale.x, 1.0f);
}

TEST_F(ErrorTest, CppExceptionReachesCppCallerAsLuaException) {
    ASSERT_EQ(Run("function Update()\n  VE.Throw('inside update')\nend"), "");
    try {
        LuaRef::getGlobal(L, "Update")();
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "test:2: inside update");
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ErrorTest, ConstructorExceptionLeavesNoObject) {
    struct Picky {
        explicit Picky(int v) {
            if (v < 0) throw std::out_of_range("negative");
            ++Tracked::live;
        }
        ~Picky() { --Tracked::live; }
    };
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Picky>("Picky")
                .addConstructor<void (*)(int)>()
            .endClass()
        .endNamespace();
    EXPECT_EQ(Run("VE.Picky(-1)"), "test:1: negative");
    EXPECT_EQ(Run("ok = VE.Picky(1)"), "");
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(Run("ok = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(Tracked::live, 0);  // the failed one was never destroyed, the good one was
}

TEST_F(ErrorTest, LuaErrorUnwindsCppFramesRunningDestructors) {
    Register(L);
    Guard::destroyed = 0;
    EXPECT_EQ(Run("VE.RaiseWithGuard()"), "test:1: raised with a guard");
    EXPECT_EQ(Guard::destroyed, 1);

    EXPECT_EQ(Run("VE.CallLuaWithGuard(function() error('from lua', 0) end)"), "from lua");
    EXPECT_EQ(Guard::destroyed, 2);

    // Argument errors unwind too, after earlier arguments (a std::string here) were built.
    EXPECT_EQ(Run("VE.Concat('keeps a string', nil)"),
              "test:1: bad argument #2 to 'Concat' (string expected, got nil)");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ErrorTest, NestedErrorKeepsTheInnerText) {
    Register(L);
    Guard::destroyed = 0;
    ASSERT_EQ(Run("function inner()\n  error('deep')\nend"), "");
    // Lua -> C++ -> LuaRef call -> Lua error -> LuaException -> Lua error in the outer script.
    EXPECT_EQ(Run("VE.CallRefWithGuard(inner)"), "test:2: deep");
    EXPECT_EQ(Guard::destroyed, 1);
    try {
        LuaRef::getGlobal(L, "VE")["CallRefWithGuard"](LuaRef::getGlobal(L, "inner"));
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "test:2: deep");
    }
    EXPECT_EQ(Guard::destroyed, 2);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ErrorTest, ErrorsInPropertyGettersAndMethodsThroughBases) {
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Component>("Component")
                .addProperty("Broken", +[](const Component*) -> int { throw std::logic_error("no value yet"); })
            .endClass()
        .endNamespace();
    EXPECT_EQ(Run("local x = VE.GetTransform().Broken"), "test:1: no value yet");
    EXPECT_EQ(Run("local x = VE.GetButton().Broken"), "test:1: no value yet");
}

}  // namespace
}  // namespace LuaBindTest
