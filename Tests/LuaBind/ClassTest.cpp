// Classes: constructors, methods, data members, properties, metamethods, bases, const objects and
// re-registration.
#include <gtest/gtest.h>

#include "LuaBindFixture.h"

namespace LuaBindTest {
namespace {

using ClassTest = LuaBindFixture;

// Runs small Lua scripts against C++ classes registered under VE and checks both what the script
// sees and what happens to the C++ objects in world. Run executes a chunk and yields an empty
// string or the error message; Eval yields an expression's value as text, or the error. Globals
// set by one call are there for the next, and scripts work on world's own objects, so a test can
// prepare them in C++ and check them afterwards. Some tests register further members through
// getGlobalNamespace, also on classes that already exist.
TEST_F(ClassTest, ConstructorDataMembersAndMethods) {
    EXPECT_EQ(Eval("VE.Vec3(1, 2, 3).y"), "2.0");
    EXPECT_EQ(Eval("VE.Vec3(1, 2, 3):Sum()"), "6.0");
    // x is set to 10 before Scale doubles the vector, giving 20, 4 and 6: the field write and the
    // method act on the same object.
    EXPECT_EQ(Run("v = VE.Vec3(1, 2, 3); v.x = 10; v:Scale(2)"), "");
    EXPECT_EQ(Eval("v.x .. ' ' .. v.y .. ' ' .. v.z"), "20.0 4.0 6.0");
    EXPECT_EQ(Eval("VE.Vec3.Zero():Sum()"), "0.0");
    EXPECT_EQ(Eval("type(VE.Vec3(0, 0, 0))"), "userdata");
}

TEST_F(ClassTest, ArithmeticMetamethods) {
    EXPECT_EQ(Run("s = VE.Vec3(1, 2, 3) + VE.Vec3(1, 1, 1)"), "");
    EXPECT_EQ(Eval("s.x .. ',' .. s.y .. ',' .. s.z"), "2.0,3.0,4.0");
    EXPECT_EQ(Run("d = VE.Vec3(1, 2, 3) - VE.Vec3(1, 1, 1)"), "");
    EXPECT_EQ(Eval("d.x .. ',' .. d.y .. ',' .. d.z"), "0.0,1.0,2.0");
    EXPECT_EQ(Run("m = VE.Vec2(1, 2) * 3"), "");
    EXPECT_EQ(Eval("m.x .. ',' .. m.y"), "3.0,6.0");
    // A number on the left is not a receiver: an error, not a misread.
    EXPECT_NE(Eval("3 * VE.Vec2(1, 2)").find("Vec2 expected, got number"), std::string::npos);
}

TEST_F(ClassTest, ClassWithoutConstructorCannotBeCalled) {
    // The class is a plain table that cannot be called, hence Lua's own message instead of one
    // from the binding.
    EXPECT_NE(Run("VE.Lens()").find("attempt to call a table value"), std::string::npos);
}

TEST_F(ClassTest, DerivedClassSeesBaseMembersAndVirtualDispatch) {
    world.transform.id = 41;
    EXPECT_EQ(Eval("VE.GetTransform():GetId()"), "41");
    // Kind is registered on Component, yet the answer is transform, because the call goes through
    // C++ virtual dispatch on the real object.
    EXPECT_EQ(Eval("VE.GetTransform():Kind()"), "transform");
    EXPECT_EQ(Eval("VE.GetTransform().id"), "41");
    EXPECT_EQ(Run("VE.GetTransform().Active = false"), "");
    EXPECT_FALSE(world.transform.active);
    EXPECT_EQ(Eval("VE.GetTransform():IsActive()"), "false");
}

TEST_F(ClassTest, TwoBasesUpcastToTheRightSubobject) {
    world.button.id = 3;
    world.button.tag = 99;
    // Tagged lies at an offset inside Button: its methods must receive the adjusted pointer.
    ASSERT_NE(static_cast<void*>(static_cast<Tagged*>(&world.button)), static_cast<void*>(&world.button));
    EXPECT_EQ(Eval("VE.GetButton():GetTag()"), "99");
    EXPECT_EQ(Eval("VE.GetButton().tag"), "99");
    EXPECT_EQ(Eval("VE.GetButton():GetId()"), "3");
    EXPECT_EQ(Eval("VE.GetButton():Kind()"), "button");
    EXPECT_EQ(Eval("VE.TagOf(VE.GetButton())"), "99");
    EXPECT_EQ(Eval("VE.GetButton().label"), "ok");
    EXPECT_EQ(Run("VE.GetButton().tag = 5"), "");
    EXPECT_EQ(world.button.tag, 5);
    // The pointer that a bound function receives is compared as a number with the one C++ itself
    // computes for that base.
    const auto address = reinterpret_cast<std::uintptr_t>(static_cast<Component*>(&world.button));
    EXPECT_EQ(Eval("VE.ComponentAddress(VE.GetButton())"), std::to_string(address));
}

TEST_F(ClassTest, MethodsTakePointersToOtherRegisteredClasses) {
    world.button.tag = 12;
    EXPECT_EQ(Run("VE.GetRig():Attach(VE.GetButton())"), "");
    EXPECT_EQ(world.rig.attached, static_cast<Component*>(&world.button));
    EXPECT_EQ(Run("VE.GetRig():Attach(VE.GetTransform())"), "");
    EXPECT_EQ(world.rig.attached, static_cast<Component*>(&world.transform));
    // nil arrives as a null pointer here and clears the attachment, whereas TagOf(nil) in the next
    // test is refused.
    EXPECT_EQ(Run("VE.GetRig():Attach(nil)"), "");
    EXPECT_EQ(world.rig.attached, nullptr);
    EXPECT_EQ(Eval("VE.GetRig():ReadTag(VE.GetButton())"), "12");
    EXPECT_EQ(Eval("VE.GetRig():GetLens() and VE.GetRig():ReadTag(nil)"), "-1");
    // The receiver is not counted, so the object in the parentheses is argument #1. The whole text
    // is compared, including the script position.
    EXPECT_EQ(Run("VE.GetRig():Attach(VE.Vec3(1, 2, 3))"),
              "test:1: bad argument #1 to 'Attach' (Component expected, got Vec3)");
    EXPECT_EQ(Run("VE.GetRig():ReadTag(VE.GetTransform())"),
              "test:1: bad argument #1 to 'ReadTag' (Tagged expected, got Transform)");
    EXPECT_EQ(world.rig.attached, nullptr);
}

TEST_F(ClassTest, WrongClassIsAnErrorNamingTheExpectedClass) {
    struct Case {
        const char* code;
        const char* message;
    };
    // Dot calls such as GetButton().GetTag(...) pass a wrong receiver on purpose; a colon call
    // would supply the right one. io.stdout is a userdata made by Lua's own library, so checking
    // for the userdata type alone would not be enough.
    const Case cases[] = {
        {"VE.TagOf(VE.GetTransform())", "bad argument #1 to 'TagOf' (Tagged expected, got Transform)"},
        {"VE.ComponentKind(VE.Vec3(1, 2, 3))", "bad argument #1 to 'ComponentKind' (Component expected, got Vec3)"},
        {"VE.ComponentKind(io.stdout)", "(Component expected, got FILE*)"},
        {"VE.ComponentKind({})", "(Component expected, got table)"},
        {"VE.TagOf()", "(Tagged expected, got no value)"},
        {"VE.TagOf(nil)", "(Tagged expected, got nil)"},
        {"VE.GetButton().GetTag(VE.Vec3(1, 2, 3))", "(Tagged expected, got Vec3)"},
        {"VE.GetTransform():SetPosition(VE.Vec2(1, 2))", "(Vec3 expected, got Vec2)"},
        {"VE.Vec3(1, 2, 3).Sum(VE.GetPlain())", "(Vec3 expected, got Component)"},
    };
    for (const Case& c : cases) {
        const std::string error = Run(c.code);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " gave: " << error;
    }
}

TEST_F(ClassTest, PropertiesAndFieldAssignment) {
    // position is a member held by value, so the assignment copies the three numbers and does not
    // tie the object to the Lua vector.
    EXPECT_EQ(Run("local t = VE.GetTransform(); t.LocalPosition = VE.Vec3(1, 2, 3)"), "");
    EXPECT_EQ(world.transform.position.z, 3.0f);
    // The getter returns a reference: assigning its fields changes the member.
    EXPECT_EQ(Run("VE.GetTransform().LocalPosition.x = 8"), "");
    EXPECT_EQ(world.transform.position.x, 8.0f);
    EXPECT_EQ(Eval("VE.GetTransform().Scale.y"), "1.0");
    EXPECT_EQ(Eval("VE.GetTransform().PositionValue.x"), "8.0");
    EXPECT_EQ(Run("VE.GetButton().label = 'cancel'"), "");
    EXPECT_EQ(world.button.label, "cancel");

    struct Case {
        const char* code;
        const char* message;
    };
    // The message names the class of the object, so id is reported as a member of Transform when
    // reached that way, though it comes from Component.
    const Case errors[] = {
        {"VE.GetPlain().id = 3", "member 'id' of Component is read-only"},
        {"VE.GetTransform().id = 3", "member 'id' of Transform is read-only"},
        {"VE.GetPlain().Kind = 3", "cannot assign to method 'Kind' of Component"},
        {"VE.GetPlain().nothing = 3", "Component has no member named 'nothing'"},
        {"VE.Tracked(1).id = 2", "member 'id' of Tracked is read-only"},
        {"VE.GetTransform().PositionValue = VE.Vec3(1, 2, 3)", "member 'PositionValue' of Transform is read-only"},
    };
    for (const Case& c : errors) {
        const std::string error = Run(c.code);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " gave: " << error;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("test:1:", 0), 0u) << "raised in the script: " << error;
    }
    // Reading an unknown member gives nil, as with a table, while writing one is an error.
    // Metamethods are hidden from reads as well, so a script cannot fetch __gc and call it by
    // hand.
    EXPECT_EQ(Eval("VE.GetPlain().nothing"), "nil");
    EXPECT_EQ(Eval("VE.GetPlain().__gc"), "nil");
    // Lua's getmetatable returns the __metatable field in place of the real metatable, so false
    // here means that the field is set.
    EXPECT_EQ(Eval("getmetatable(VE.GetPlain())"), "false");
    EXPECT_NE(Run("setmetatable(VE.GetPlain(), {})"), "");
}

TEST_F(ClassTest, ConstObjectsOfferOnlyConstMembers) {
    world.rig.lens.fov = 45.0f;
    EXPECT_EQ(Eval("VE.GetRig():GetLens():GetFov()"), "45.0");
    EXPECT_EQ(Eval("VE.GetRig():GetLens().fov"), "45.0");
    EXPECT_EQ(Eval("VE.GetRig():GetLens():GetTarget().x"), "0.0");
    // Setters are not members of a const object.
    EXPECT_NE(Run("VE.GetRig():GetLens():SetFov(10)").find("attempt to call a nil value (method 'SetFov')"),
              std::string::npos);
    EXPECT_NE(Run("VE.GetRig():GetLens():SetTarget(1, 2, 3)").find("method 'SetTarget'"), std::string::npos);
    EXPECT_NE(Run("VE.GetRig():GetLens().fov = 10").find("member 'fov' of const Lens is read-only"),
              std::string::npos);
    // Both refused fov writes asked for 10, so an unchanged 45 shows that neither got through.
    EXPECT_EQ(world.rig.lens.fov, 45.0f);
    // The mutable way in still works.
    EXPECT_EQ(Run("VE.GetRig():EditLens():SetFov(10)"), "");
    EXPECT_EQ(world.rig.lens.fov, 10.0f);
}

TEST_F(ClassTest, ConstVectorReferenceReadsAndAddsButIsNotWritable) {
    world.transform.position = {1, 2, 3};
    EXPECT_EQ(Eval("VE.GetTransform():GetPosition().y"), "2.0");
    // Operators build a new vector, 3 + 1 = 4, and leave the const position as it was.
    EXPECT_EQ(Eval("(VE.GetTransform():GetPosition() + VE.Vec3(1, 1, 1)).z"), "4.0");
    EXPECT_EQ(Eval("(VE.GetTransform():GetPosition() * 2).x"), "2.0");
    EXPECT_EQ(Eval("VE.GetTransform():GetPosition():Sum()"), "6.0");
    EXPECT_NE(Run("VE.GetTransform():GetPosition().x = 5").find("read-only"), std::string::npos);
    EXPECT_NE(Run("VE.GetTransform():GetPosition():Scale(2)").find("method 'Scale'"), std::string::npos);
    // Const objects pass where a copy or a const reference is taken, never where a mutable one is.
    EXPECT_EQ(Eval("VE.SumVec(VE.GetTransform():GetPosition())"), "6.0");
    EXPECT_EQ(Eval("VE.SumVecRef(VE.GetTransform():GetPosition())"), "6.0");
    // ScaleVec changes its argument, so the const vector is refused, and the message spells out
    // const to tell it from an accepted Vec3.
    EXPECT_NE(Run("VE.ScaleVec(VE.GetTransform():GetPosition(), 2)").find("(Vec3 expected, got const Vec3)"),
              std::string::npos);
    EXPECT_EQ(world.transform.position.x, 1.0f);
}

TEST_F(ClassTest, LaterRegistrationReplacesEarlier) {
    // SetTarget is registered with a Vec3 first, then with three numbers.
    EXPECT_EQ(Run("VE.GetRig():EditLens():SetTarget(1, 2, 3)"), "");
    EXPECT_EQ(world.rig.lens.target.z, 3.0f);
    // A second registration under one name is no overload: the Vec3 form is gone, so the first
    // argument must now be a number.
    EXPECT_NE(Run("VE.GetRig():EditLens():SetTarget(VE.Vec3(1, 1, 1))").find("number expected, got Vec3"),
              std::string::npos);
    // Looked up through the base once, before the base's member is replaced.
    EXPECT_EQ(Eval("VE.GetTransform():Kind()"), "transform");
    // Together with the call above, this makes both derived classes resolve a base member once, so
    // a stale cached entry would show after the change.
    EXPECT_EQ(Eval("VE.GetButton():GetTag()"), "0");

    using namespace VeltraLua;
    // The unary plus turns each captureless lambda into a plain function pointer. Classes are
    // reopened by name, and a repeated member name replaces its entry, as it does for namespace
    // functions such as AddInt.
    getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Tagged>("Tagged")
                .addFunction("GetTag", +[](const Tagged& t) { return t.tag + 100; })
            .endClass()
            .addFunction("AddInt", +[](int a, int b) { return a * b; })
            .beginClass<Lens>("Lens")
                // A non-const method replacing a const one disappears from const objects.
                .addFunction("GetFov", +[](Lens* lens) { return lens->fov + 1; })
                // A method replacing a data member.
                .addFunction("fov", +[](const Lens& lens) { return lens.fov * 2; })
            .endClass()
            .beginClass<Component>("Component")
                // A property replacing a method, seen through the derived class too.
                .addProperty("Kind", +[](const Component*) { return std::string("property"); })
            .endClass()
        .endNamespace();
    // With fov at 5, GetFov gives 5 + 1 = 6 and fov() gives 5 * 2 = 10. AddInt now multiplies, so
    // 3 and 4 give 12 and not 7.
    world.rig.lens.fov = 5.0f;
    EXPECT_EQ(Eval("VE.AddInt(3, 4)"), "12");
    EXPECT_EQ(Eval("VE.GetRig():EditLens():GetFov()"), "6.0");
    EXPECT_EQ(Eval("VE.GetRig():GetLens().GetFov"), "nil");
    EXPECT_EQ(Eval("VE.GetRig():GetLens():fov()"), "10.0");
    EXPECT_EQ(Eval("VE.GetTransform().Kind"), "property");
    EXPECT_EQ(Eval("VE.GetButton():GetTag()"), "100");
}

TEST_F(ClassTest, ReopeningAClassAddsToObjectsAlreadyInLua) {
    // keep exists before Double does and still finds it, so members are looked up through the
    // class at the time of use. Sum goes on working, so reopening a class does not empty it.
    EXPECT_EQ(Run("keep = VE.Vec3(1, 2, 3)"), "");
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Vec3>("Vec3")
                .addFunction("Double", +[](const Vec3& v) { return v * 2; })
            .endClass()
        .endNamespace();
    EXPECT_EQ(Eval("keep:Double().z"), "6.0");
    EXPECT_EQ(Eval("keep:Sum()"), "6.0");
}

// Vectors with equal fields are still different objects. Constness plays no part: GetLens and
// EditLens hand out the same lens.
TEST_F(ClassTest, EqualityIsIdentityOfTheCppObject) {
    EXPECT_EQ(Eval("VE.GetTransform() == VE.GetTransform()"), "true");
    EXPECT_EQ(Eval("VE.GetTransform() == VE.GetPlain()"), "false");
    EXPECT_EQ(Eval("VE.Vec3(1, 2, 3) == VE.Vec3(1, 2, 3)"), "false");
    EXPECT_EQ(Eval("VE.GetRig():GetLens() == VE.GetRig():EditLens()"), "true");
}

TEST_F(ClassTest, LuaCFunctionsAsMethods) {
    // A raw Lua C function does not show by its type whether it leaves the object unchanged, so
    // the trailing true marks it as usable on const objects such as the one GetLens returns.
    VeltraLua::getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Lens>("Lens")
                .addCFunction("RawFov", [](lua_State* S) -> int {
                    // Index 1 is the receiver of the colon call. The const pointer type matters,
                    // since a mutable one would not accept a const Lens.
                    const Lens* lens = VeltraLua::get<const Lens*>(S, 1);
                    lua_pushnumber(S, lens->fov);
                    return 1;
                }, true)
            .endClass()
        .endNamespace();
    world.rig.lens.fov = 30.0f;
    EXPECT_EQ(Eval("VE.GetRig():GetLens():RawFov()"), "30.0");
}

TEST_F(ClassTest, RegistrationMistakesThrow) {
    struct Orphan : Tagged {};
    struct Unregistered {};
    struct Child : Unregistered {};
    using namespace VeltraLua;
    // The base was never registered, so there is nothing to inherit from. The extra parentheses
    // keep the comma between the template arguments from splitting the macro's argument.
    EXPECT_THROW((getGlobalNamespace(L).beginNamespace("VE").deriveClass<Child, Unregistered>("Child")), std::logic_error);
    // __index drives member lookup itself, so it is refused as the name of an ordinary method.
    EXPECT_THROW(getGlobalNamespace(L).beginNamespace("VE").beginClass<Orphan>("Orphan").addFunction("__index", &Tagged::GetTag),
                 std::logic_error);
    EXPECT_THROW(getGlobalNamespace(L).endNamespace(), std::logic_error);
    // Chains that got as far as beginNamespace must leave nothing on the Lua stack after the
    // throw.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ClassTest, NamespacesAreReusedTables) {
    using namespace VeltraLua;
    getGlobalNamespace(L).beginNamespace("VE").beginNamespace("Inner").addValue("answer", 42).endNamespace().endNamespace();
    // This chain ends without endNamespace and its value is registered all the same; opening Inner
    // again has kept answer.
    getGlobalNamespace(L).beginNamespace("VE").beginNamespace("Inner").addValue("other", "x");
    EXPECT_EQ(Eval("VE.Inner.answer .. VE.Inner.other"), "42x");
    EXPECT_EQ(Eval("VE.AddInt(1, 2)"), "3");
}

}  // namespace
}  // namespace LuaBindTest
