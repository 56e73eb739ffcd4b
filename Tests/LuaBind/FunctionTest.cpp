// Free functions in the namespace: every kind of argument and result, and the argument checks.
#include <gtest/gtest.h>

#include "LuaBindFixture.h"

namespace LuaBindTest {
namespace {

using FunctionTest = LuaBindFixture;

// One table row: a script expression and its outcome. What expected holds depends on the loop that
// reads it: the complete text returned by Eval, or an error message without its "test:1: "
// position.
struct Case {
    const char* expression;
    const char* expected;
};

// Eval wraps each expression in tostring, so results are compared as text and the number subtype
// shows: an int prints as "5", a float as "3.0". The doubled backslash in the Length row leaves
// the escape \0 for Lua, giving a three-byte string with a zero in the middle.
TEST_F(FunctionTest, ArgumentAndResultKinds) {
    const Case cases[] = {
        {"VE.AddInt(2, 3)", "5"},
        {"math.type(VE.AddInt(2, 3))", "integer"},
        {"VE.AddInt(2.0, '3')", "5"},  // integral floats and numeric strings convert, as in Lua
        {"VE.Half(3)", "1.5"},
        {"VE.Narrow(0.1) == 0.1", "false"},  // narrowed to float
        {"VE.Narrow(0.5)", "0.5"},
        {"VE.Not(true)", "false"},
        {"VE.Not(nil)", "true"},
        {"VE.Not()", "true"},  // a missing boolean is false
        {"VE.Not(0)", "false"},  // 0 is true in Lua
        {"VE.Concat('ab', 'cd')", "abcd"},
        {"VE.Concat(1, 2)", "12"},
        {"VE.Length('a\\0b')", "3"},
        {"VE.Upper('door')", "DOOR"},
        {"VE.NextMode(0)", "2"},
        {"VE.NextMode(2)", "5"},
        {"VE.MakeVec(1, 2, 3).z", "3.0"},
        {"VE.SumVec(VE.Vec3(1, 2, 3))", "6.0"},
        {"VE.SumVecRef(VE.MakeVec(1, 1, 1))", "3.0"},
        {"VE.Identity(nil)", "nil"},
        {"VE.Identity()", "nil"},
        {"VE.Identity({7})[1]", "7"},
        {"VE.Identity(VE.Identity) == VE.Identity", "true"},
        {"VE.Identity(print) == print", "true"},
        {"VE.TypeOf(VE.Vec3(0, 0, 0))", "userdata"},
        {"VE.TypeOf(function() end)", "function"},
        {"VE.Mask(-1)", "4294967295"},
        {"VE.Mask(0xFFFFFFFF)", "4294967295"},  // both spellings of a 32-bit mask are taken
        {"VE.Byte(255)", "255"},
        {"VE.Byte(-1)", "255"},
        {"VE.StackTop(9)", "1"},  // lua_State* takes no argument slot
    };
    // The expression is streamed into the failure message because every row shares this one source
    // line.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(FunctionTest, BadArgumentsAreLuaErrorsInTheCallingScript) {
    // A colon call does not count the receiver, so SetPositionF(1, 2) lacks argument #3 although
    // that is the fourth value passed. In a dot call the first written argument stands in for the
    // receiver and is counted as #1. 2^40 is a float with an integral value, so it gets past the
    // representation check and fails on the range of int.
    const Case cases[] = {
        {"VE.AddInt(1.5, 2)", "bad argument #1 to 'AddInt' (number has no integer representation)"},
        {"VE.AddInt(1)", "bad argument #2 to 'AddInt' (number expected, got no value)"},
        {"VE.AddInt('x', 1)", "bad argument #1 to 'AddInt' (number expected, got string)"},
        {"VE.AddInt(2^40, 1)", "bad argument #1 to 'AddInt' (integer out of range)"},
        {"VE.Byte(256)", "bad argument #1 to 'Byte' (integer out of range)"},
        {"VE.Half(nil)", "bad argument #1 to 'Half' (number expected, got nil)"},
        {"VE.Concat('a')", "bad argument #2 to 'Concat' (string expected, got no value)"},
        {"VE.Upper({})", "bad argument #1 to 'Upper' (string expected, got table)"},
        {"VE.NextMode(1.5)", "bad argument #1 to 'NextMode' (number has no integer representation)"},
        {"VE.SumVec(nil)", "bad argument #1 to 'SumVec' (Vec3 expected, got nil)"},
        {"VE.SumVec(VE.Vec2(1, 2))", "bad argument #1 to 'SumVec' (Vec3 expected, got Vec2)"},
        {"VE.ScaleVec(VE.Vec3(1, 2, 3))", "bad argument #2 to 'ScaleVec' (number expected, got no value)"},
        {"VE.ScaleVec(5, 1)", "bad argument #1 to 'ScaleVec' (Vec3 expected, got number)"},
        {"VE.GetTransform():SetPositionF(1, 2)", "bad argument #3 to 'SetPositionF' (number expected, got no value)"},
        {"VE.GetTransform().SetPositionF(1, 2, 3)", "bad argument #1 to 'SetPositionF' (Transform expected, got number)"},
        {"VE.GetTransform().GetId(VE.Vec3(1, 2, 3))", "bad argument #1 to 'GetId' (Component expected, got Vec3)"},
    };
    for (const Case& c : cases) {
        // Run returns an empty string on success, so a bad argument that is accepted also fails
        // the comparison.
        const std::string error = Run(c.expression);
        EXPECT_EQ(error, std::string("test:1: ") + c.expected) << c.expression;
    }
}

TEST_F(FunctionTest, MethodCalledOnTheWrongReceiver) {
    // The dot only fetches the function and does not bind the Transform, so the Vec3 arrives as
    // the receiver and is checked there.
    EXPECT_EQ(Run("VE.GetTransform().Position(VE.Vec3(0, 0, 0))"),
              "test:1: bad argument #1 to 'Position' (Transform expected, got Vec3)");
    // The assignment itself raises the error, so v:Scale() is never reached.
    EXPECT_EQ(Run("local v = VE.Vec3(0, 0, 0); v.Scale = VE.GetTransform().Position; v:Scale()"),
              "test:1: cannot assign to method 'Scale' of Vec3");
    // Only the type part of the message is matched, which keeps the test independent of the name
    // reported for a function called through a local.
    EXPECT_NE(Run("local v = VE.Vec3(0, 0, 0); local f = VE.GetTransform().Position; f(v)").find("(Transform expected, got Vec3)"),
              std::string::npos);
}

// A function whose sole parameter is lua_State* and which returns int acts as a raw Lua C
// function: its return value is the number of results it pushed. StackTop in the fixture has a
// second parameter, so there the returned int is itself the result.
TEST_F(FunctionTest, LambdasAndLuaCFunctions) {
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .addFunction("Twice", [](int v) { return v * 2; })
            .addFunction("Count", [](lua_State* S) -> int {
                // lua_gettop is evaluated before the push, so three arguments give 3, not 4.
                lua_pushinteger(S, lua_gettop(S));
                return 1;
            })
            .addFunction("Pair", +[](lua_State* S) -> int {
                lua_pushinteger(S, 1);
                lua_pushinteger(S, 2);
                return 2;
            })
        .endNamespace();
    EXPECT_EQ(Eval("VE.Twice(21)"), "42");
    EXPECT_EQ(Eval("VE.Count(1, 2, 3)"), "3");
    EXPECT_EQ(Eval("select('#', VE.Pair())"), "2");
}

TEST_F(FunctionTest, ResultsAndArgumentsCrossThroughCppPush) {
    using VeltraLua::get;
    using VeltraLua::push;
    // The pushes fill slots 1 to 7 in order, and the checks below use those absolute indices, so a
    // new push belongs at the end.
    push(L, Vec3(1, 2, 3));
    push(L, &world.transform);
    // The cast selects the const form of the pointer; slot 3 then refers to the same object as
    // slot 2 but only matches const types.
    push(L, static_cast<const Transform*>(&world.transform));
    push(L, std::string("text"));
    push(L, "literal");
    push(L, Mode::Fast);
    // A null pointer becomes nil and still takes a slot, which is why the count is 7.
    push(L, static_cast<Component*>(nullptr));
    EXPECT_EQ(lua_gettop(L), 7);
    EXPECT_EQ(get<const Vec3&>(L, 1).y, 2.0f);
    EXPECT_EQ(get<Component*>(L, 2), &world.transform);
    EXPECT_EQ(get<const Component*>(L, 3), &world.transform);
    EXPECT_EQ(get<std::string>(L, 4), "text");
    EXPECT_STREQ(get<const char*>(L, 5), "literal");
    EXPECT_EQ(get<Mode>(L, 6), Mode::Fast);
    EXPECT_EQ(lua_type(L, 7), LUA_TNIL);
    EXPECT_TRUE(VeltraLua::isInstance<Component>(L, 2));
    EXPECT_FALSE(VeltraLua::isInstance<Component>(L, 3));  // a const object is not a mutable Component
    EXPECT_TRUE(VeltraLua::isInstance<const Component>(L, 3));
    // Transform is registered with Component as its only base; Tagged is a base of Button.
    EXPECT_FALSE(VeltraLua::isInstance<Tagged>(L, 2));
    EXPECT_FALSE(VeltraLua::isInstance<Vec3>(L, 4));
    lua_settop(L, 0);
}

}  // namespace
}  // namespace LuaBindTest
