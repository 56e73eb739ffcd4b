/*
 * Supplies the Lua state, the bound C++ API and the script runners that the tests build on. The
 * constructor opens a state and has RegisterTestApi fill the global table VE with small functions
 * and classes. Functions that hand out components reach the fixture's World through a file-wide
 * pointer, so scripts change the same objects the C++ side inspects. Run and Eval compile a
 * snippet, call it in protected mode and turn the outcome into text, leaving the stack as they
 * found it.
 */
#include "LuaBindFixture.h"

#include <cctype>
#include <cstdint>

namespace LuaBindTest {

namespace {

// Not owned. The bound getters are plain functions with no fixture argument, so they find the
// current World here; RegisterTestApi must set it before a script calls them.
World* gWorld = nullptr;
// Has static storage, so the pointer VecOrNil returns stays valid after the call.
const Vec3 kFixedVec{4, 5, 6};

using VeltraLua::LuaRef;

int AddInt(int a, int b) { return a + b; }
double Half(double v) { return v / 2; }
// The float round trip is the point: 0.1 comes back as a slightly different double, while 0.5 is
// exact in both types.
float Narrow(float v) { return v; }
bool Not(bool v) { return !v; }
// Mixes an owning string with a raw pointer. When the second argument is rejected, the first has
// already been built and has to be destroyed as the error unwinds.
std::string Concat(std::string a, const char* b) { return a + b; }
// The view carries its own length, so a zero byte inside the Lua string is counted instead of
// ending it.
std::size_t Length(std::string_view s) { return s.size(); }
std::string Upper(const std::string& s) {
    std::string out = s;
    // std::toupper is undefined for negative values other than EOF, and plain char may be signed,
    // hence the cast to unsigned char first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
// Off gives Slow; any other mode, Fast included, gives Fast.
Mode NextMode(Mode m) { return m == Mode::Off ? Mode::Slow : Mode::Fast; }
Vec3 MakeVec(float x, float y, float z) { return {x, y, z}; }
float SumVec(Vec3 v) { return v.Sum(); }
float SumVecRef(const Vec3& v) { return v.Sum(); }
// Scales the caller's object in place through the pointer, unlike SumVec, which works on a copy.
// The result tells whether there was an object to scale.
bool ScaleVec(Vec3* v, float s) {
    if (v == nullptr) return false;
    v->Scale(s);
    return true;
}
const Vec3* VecOrNil(bool give) { return give ? &kFixedVec : nullptr; }
LuaRef Identity(LuaRef v) { return v; }
std::string TypeOf(LuaRef v) { return lua_typename(v.state(), v.type()); }
// Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF and widens to 4294967295.
// Converting straight to 64 bits would give -1.
std::int64_t Mask(std::int32_t bits) { return static_cast<std::uint32_t>(bits); }
int Byte(std::uint8_t b) { return b; }
// The state is supplied by the binding, so StackTop(9) sees one value on the stack and returns 1.
int StackTop(lua_State* L, int) { return lua_gettop(L); }

// Secret gets no beginClass in RegisterTestApi, so this pair carries a value of an unregistered
// class through Lua and back.
Secret MakeSecret(int v) { return Secret(v); }
int SecretValue(const Secret& s) { return s.value; }
Tracked MakeTracked(int id) { return Tracked(id); }

// These getters return pointers into the World, not copies, so a script that sets a field changes
// the fixture's own object.
Transform* GetTransform() { return &gWorld->transform; }
Button* GetButton() { return &gWorld->button; }
Rig* GetRig() { return &gWorld->rig; }
Component* GetPlain() { return &gWorld->plain; }
Component* GetNothing() { return nullptr; }
std::string ComponentKind(const Component* c) { return c == nullptr ? "none" : c->Kind(); }
// The address is taken after conversion to Component, so it identifies the Component part of a
// derived object.
std::int64_t ComponentAddress(const Component* c) { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(c)); }
// A Button passed here has to be converted to its Tagged base, which may lie at another address
// than the Button itself.
int TagOf(const Tagged& t) { return t.tag; }
void SetActiveOf(Component* c, bool active) { c->SetActive(active); }
// Bound as the method Move of Transform: the receiver arrives as the first parameter of a free
// function.
void MoveTransform(Transform& t, float x) { t.position.x = x; }

// The text reappears in the Lua error after the script position: Throw('bad state') gives "test:1:
// bad state".
void Throw(std::string text) { throw std::runtime_error(text); }

}  // namespace

// Keeps the World pointer without copying it, so the World must outlive the scripts that use it.
void RegisterTestApi(lua_State* L, World* world) {
    gWorld = world;
    using namespace VeltraLua;
    // Component is registered before Transform, and both Component and Tagged before Button, so
    // bases precede the classes that name them. The casts on SetTarget pick one overload each,
    // since the address of an overloaded method is ambiguous without a target type.
    getGlobalNamespace(L)
        .beginNamespace("VE")
            .beginClass<Vec3>("Vec3")
                .addConstructor<void (*)(float, float, float)>()
                .addData("x", &Vec3::x)
                .addData("y", &Vec3::y)
                .addData("z", &Vec3::z)
                .addFunction("__add", &Vec3::operator+)
                .addFunction("__sub", &Vec3::operator-)
                .addFunction("__mul", &Vec3::operator*)
                .addFunction("Sum", &Vec3::Sum)
                .addFunction("Scale", &Vec3::Scale)
                .addStaticFunction("Zero", +[] { return Vec3(); })
            .endClass()
            .beginClass<Vec2>("Vec2")
                .addConstructor<void(float, float)>()
                .addData("x", &Vec2::x)
                .addData("y", &Vec2::y)
                .addFunction("__mul", &Vec2::operator*)
            .endClass()
            .beginClass<Tracked>("Tracked")
                .addConstructor<void (*)(int)>()
                .addFunction("Id", &Tracked::Id)
                .addData("id", &Tracked::id, false)
            .endClass()
            .beginClass<Box>("Box")
                .addConstructor<void (*)()>()
                .addFunction("Item", &Box::Item)
                .addData("item", &Box::item)
            .endClass()
            .beginClass<Component>("Component")
                .addFunction("Kind", &Component::Kind)
                .addFunction("GetId", &Component::GetId)
                .addFunction("IsActive", &Component::IsActive)
                .addFunction("SetActive", &Component::SetActive)
                .addProperty("Active", &Component::IsActive, &Component::SetActive)
                .addData("id", &Component::id, false)
            .endClass()
            .deriveClass<Transform, Component>("Transform")
                .addConstructor<void (*)()>()
                .addFunction("Position", &Transform::Position)
                .addFunction("GetPosition", &Transform::GetPosition)
                .addFunction("PositionCopy", &Transform::PositionCopy)
                .addFunction("SetPosition", &Transform::SetPosition)
                .addFunction("SetPositionF", &Transform::SetPositionF)
                .addFunction("Move", &MoveTransform)
                .addProperty("LocalPosition", &Transform::Position, &Transform::SetPosition)
                .addProperty("Scale", &Transform::GetScale, &Transform::SetScale)
                .addProperty("PositionValue", &Transform::PositionCopy)
                .addData("position", &Transform::position)
            .endClass()
            .beginClass<Tagged>("Tagged")
                .addFunction("GetTag", &Tagged::GetTag)
                .addData("tag", &Tagged::tag)
            .endClass()
            .deriveClass<Button, Component, Tagged>("Button")
                .addData("label", &Button::label)
            .endClass()
            .beginClass<Lens>("Lens")
                .addFunction("GetFov", &Lens::GetFov)
                .addFunction("SetFov", &Lens::SetFov)
                .addFunction("SetTarget", static_cast<void (Lens::*)(const Vec3&)>(&Lens::SetTarget))
                .addFunction("SetTarget", static_cast<void (Lens::*)(float, float, float)>(&Lens::SetTarget))
                .addFunction("GetTarget", &Lens::GetTarget)
                .addData("fov", &Lens::fov)
            .endClass()
            .beginClass<Rig>("Rig")
                .addFunction("GetLens", &Rig::GetLens)
                .addFunction("EditLens", &Rig::EditLens)
                .addFunction("Find", &Rig::Find)
                .addFunction("Attach", &Rig::Attach)
                .addFunction("ReadTag", &Rig::ReadTag)
            .endClass()
            .beginClass<Wide>("Wide")
                .addConstructor<void (*)()>()
                .addFunction("Address", &Wide::Address)
            .endClass()
            .addFunction("AddInt", &AddInt)
            .addFunction("Half", &Half)
            .addFunction("Narrow", &Narrow)
            .addFunction("Not", &Not)
            .addFunction("Concat", &Concat)
            .addFunction("Length", &Length)
            .addFunction("Upper", &Upper)
            .addFunction("NextMode", &NextMode)
            .addFunction("MakeVec", &MakeVec)
            .addFunction("SumVec", &SumVec)
            .addFunction("SumVecRef", &SumVecRef)
            .addFunction("ScaleVec", &ScaleVec)
            .addFunction("VecOrNil", &VecOrNil)
            .addFunction("Identity", &Identity)
            .addFunction("TypeOf", &TypeOf)
            .addFunction("Mask", &Mask)
            .addFunction("Byte", &Byte)
            .addFunction("StackTop", &StackTop)
            .addFunction("MakeSecret", &MakeSecret)
            .addFunction("SecretValue", &SecretValue)
            .addFunction("MakeTracked", &MakeTracked)
            .addFunction("GetTransform", &GetTransform)
            .addFunction("GetButton", &GetButton)
            .addFunction("GetRig", &GetRig)
            .addFunction("GetPlain", &GetPlain)
            .addFunction("GetNothing", &GetNothing)
            .addFunction("ComponentKind", &ComponentKind)
            .addFunction("ComponentAddress", &ComponentAddress)
            .addFunction("TagOf", &TagOf)
            .addFunction("SetActiveOf", &SetActiveOf)
            .addFunction("Throw", &Throw)
        .endNamespace();
}

LuaBindFixture::LuaBindFixture() : L(luaL_newstate()) {
    // The counters are static and outlive a fixture, so they are cleared before each test can
    // create objects.
    Tracked::Reset();
    Secret::live = 0;
    luaL_openlibs(L);
    RegisterTestApi(L, &world);
}

LuaBindFixture::~LuaBindFixture() {
    // Closing the state finalizes the remaining userdata. This runs in the destructor body, so
    // world still exists while that happens.
    lua_close(L);
}

// Returns an empty string on success, otherwise the error message. Globals stay in the state, so
// one call can define a function that a later one uses.
std::string LuaBindFixture::Run(const std::string& code) {
    // The leading = makes Lua use "test" as the chunk name verbatim, giving positions such as
    // "test:1:". A failed load skips the call, and either failure leaves just one message to pop.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        // Copied before the pop, because Lua only guarantees the characters while the value is on
        // the stack.
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    return "";
}

// Evaluates one expression: "VE.Half(3)" runs as "return tostring(VE.Half(3))" and yields "1.5".
// tostring uses only its first argument, so pcall(VE.Throw, 'x') yields "false" without the
// message.
std::string LuaBindFixture::Eval(const std::string& expression) {
    const std::string code = "return tostring(" + expression + ")";
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        // The prefix separates a raised error from an expression whose value is the same text.
        std::string error = std::string("error: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

}  // namespace LuaBindTest
