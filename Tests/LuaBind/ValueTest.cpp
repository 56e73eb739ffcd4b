// Who owns what: values owned by Lua, pointers owned by C++, references into objects, and types that
// were never registered.
#include <gtest/gtest.h>

#include "LuaBindFixture.h"

namespace LuaBindTest {
namespace {

using ValueTest = LuaBindFixture;

TEST_F(ValueTest, ValuesAreOwnedByLuaAndDestroyedByItsCollector) {
    EXPECT_EQ(Run("a = VE.Tracked(1); b = VE.MakeTracked(2)"), "");
    EXPECT_EQ(Tracked::live, 2);  // MakeTracked's own temporary is gone, its copy lives in Lua
    EXPECT_EQ(Eval("a:Id() + b:Id()"), "3");
    // With the last name gone, the collector runs the C++ destructor of a, and b stays untouched.
    EXPECT_EQ(Run("a = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(Run("b = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(ValueTest, ClosingTheStateDestroysRemainingValues) {
    lua_State* other = luaL_newstate();
    RegisterTestApi(other, &world);
    ASSERT_EQ(luaL_dostring(other, "keep = VE.Tracked(5); VE.Tracked(6)"), LUA_OK);
    // At least 1 and not exactly 2, because Tracked(6) is held by nothing and may already have
    // been collected at this point.
    EXPECT_GE(Tracked::live, 1);
    // Closing a state finalizes the objects left in it, so even the global keep is destroyed
    // without being set to nil.
    lua_close(other);
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(ValueTest, PointersAreNeverFreedByLuaAndNullIsNil) {
    // The transform is a member of the fixture's world. Collecting the ten handles must leave it
    // alone, since deleting it would free memory that was never allocated by itself.
    EXPECT_EQ(Run("for i = 1, 10 do local t = VE.GetTransform() end; collectgarbage()"), "");
    EXPECT_EQ(Eval("VE.GetNothing()"), "nil");
    EXPECT_EQ(Eval("VE.GetRig():Find(false)"), "nil");
    EXPECT_EQ(Eval("VE.GetRig():Find(true):GetFov()"), "60.0");
    EXPECT_EQ(Eval("VE.ComponentKind(nil)"), "none");
    // A missing argument counts as nil for a pointer parameter, so both calls reach the null
    // branch.
    EXPECT_EQ(Eval("VE.ComponentKind()"), "none");
    EXPECT_EQ(Eval("VE.ComponentKind(VE.GetPlain())"), "component");
    EXPECT_EQ(Eval("VE.ScaleVec(nil, 2)"), "false");
    EXPECT_EQ(Eval("VE.VecOrNil(false)"), "nil");
    EXPECT_EQ(Eval("VE.VecOrNil(true).y"), "5.0");
}

TEST_F(ValueTest, ReferenceResultsShowLaterChangesAndCopiesDoNot) {
    EXPECT_EQ(Run("t = VE.GetTransform(); ref = t:Position(); cref = t:GetPosition(); copy = t:PositionCopy()"), "");
    EXPECT_EQ(Run("t:SetPositionF(4, 5, 6)"), "");
    // ref and cref look into the live position and read the new 4 and 5. copy was taken before the
    // change, so its z is still 0.
    EXPECT_EQ(Eval("ref.x .. ',' .. cref.y .. ',' .. copy.z"), "4.0,5.0,0.0");
    EXPECT_EQ(Run("ref.z = 9"), "");
    EXPECT_EQ(world.transform.position.z, 9.0f);
    EXPECT_EQ(Run("copy.x = 1"), "");
    EXPECT_EQ(world.transform.position.x, 4.0f);
    // A data member of a class type reads as a reference too, and assigning it copies.
    EXPECT_EQ(Run("t.position.y = 7"), "");
    EXPECT_EQ(world.transform.position.y, 7.0f);
    // Assignment copies the three components, so v stays a separate vector and raising v.x to 100
    // leaves the stored x at 1.
    EXPECT_EQ(Run("local v = VE.Vec3(1, 1, 1); t.position = v; v.x = 100"), "");
    EXPECT_EQ(world.transform.position.x, 1.0f);
}

TEST_F(ValueTest, ArgumentsByPointerReachTheLuaOwnedValue) {
    // The function receives the address of the vector held by Lua, so the scaling stays in v: z
    // goes from 3 to 30.
    EXPECT_EQ(Run("v = VE.Vec3(1, 2, 3); VE.ScaleVec(v, 10)"), "");
    EXPECT_EQ(Eval("v.z"), "30.0");
    // By value the callee gets a copy.
    EXPECT_EQ(Run("VE.GetTransform():Move(3)"), "");
    EXPECT_EQ(world.transform.position.x, 3.0f);
}

TEST_F(ValueTest, ReferenceIntoLuaOwnedObjectKeepsItAlive) {
    // item and field both point at the Tracked inside the box, so each must keep the whole box
    // alive after its own name is gone.
    EXPECT_EQ(Run("local box = VE.Box(); item = box:Item(); field = box.item; box = nil; collectgarbage(); collectgarbage()"), "");
    // One live object means that neither access copied the Tracked. Both read the same id, which
    // gives 7 + 7 = 14 below.
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(Eval("item:Id() + field.id"), "14");
    EXPECT_EQ(Run("item = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(Tracked::live, 1);  // field still holds the box
    EXPECT_EQ(Run("field = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(Tracked::live, 0);
    // A reference taken from a reference keeps the same owner.
    EXPECT_EQ(Run("local t = VE.Transform(); p = t.LocalPosition; t = nil; collectgarbage(); p.x = 5"), "");
    EXPECT_EQ(Eval("p.x"), "5.0");
}

TEST_F(ValueTest, UnregisteredTypesAreMemberlessUserdata) {
    EXPECT_EQ(Run("s = VE.MakeSecret(12)"), "");
    EXPECT_EQ(Secret::live, 1);
    EXPECT_EQ(Eval("type(s)"), "userdata");
    EXPECT_EQ(Eval("VE.SecretValue(s)"), "12");
    // With no registered name to show, the message falls back to the full C++ type name, while the
    // registered Vec3 below appears under its short name.
    EXPECT_NE(Run("return s.value").find("attempt to index a LuaBindTest::Secret value"), std::string::npos);
    EXPECT_NE(Run("VE.SecretValue(VE.Vec3(1, 2, 3))").find("(LuaBindTest::Secret expected, got Vec3)"),
              std::string::npos);
    EXPECT_NE(Run("VE.SecretValue({})").find("(LuaBindTest::Secret expected, got table)"), std::string::npos);
    EXPECT_EQ(Run("s = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_EQ(Secret::live, 0);
}

// Wide asks for 32-byte alignment, more than an ordinary Lua allocation promises, so the binding
// has to place the object at a suitable address inside its userdata.
TEST_F(ValueTest, OverAlignedValuesAreAligned) {
    const std::string address = Eval("VE.Wide():Address()");
    // The failure text must be ruled out first, since std::stoull throws on a string that does not
    // start with a number.
    ASSERT_EQ(address.find("error"), std::string::npos) << address;
    EXPECT_EQ(std::stoull(address) % alignof(Wide), 0u);
}

TEST_F(ValueTest, ConstructorArgumentsAreChecked) {
    EXPECT_EQ(Run("VE.Vec3(1, 2)"), "test:1: bad argument #3 to 'Vec3' (number expected, got no value)");
    // Arguments are checked from left to right: the string at position 2 is reported, and the
    // table at position 3 is never reached.
    EXPECT_EQ(Run("VE.Vec3(1, 'x', {})"), "test:1: bad argument #2 to 'Vec3' (number expected, got string)");
    EXPECT_EQ(Run("VE.Tracked('x')"), "test:1: bad argument #1 to 'Tracked' (number expected, got string)");
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Run("collectgarbage()"), "");  // the half-made userdata is collected without a destructor
    // live at 0 alone could also mean one construction and one destruction. destroyed at 0 as well
    // shows that neither took place.
    EXPECT_EQ(Tracked::destroyed, 0);
}

}  // namespace
}  // namespace LuaBindTest
