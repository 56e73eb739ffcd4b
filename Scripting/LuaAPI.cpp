// The Lua API. Registration is declarative and its order matters (a later registration of a name
// replaces an earlier one, and a base class comes before the classes derived from it), so the
// classes are registered in the fixed order below and then the functions. Each engine system adds
// its registration at its place in the list.
#include "Scripting/LuaAPI.h"

#include <stdexcept>

#include "Dependencies/LuaBind/LuaBind.h"
#include "Scene/Component.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/Script.h"
#include "VeltraMath.h"

namespace {

using VeltraLua::Namespace;
using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

// Vec2, Vec3 and Vec4: values copied into Lua, with their fields and the arithmetic operators
// (the sum and difference with a vector of the same class, the product with a number).
template <class V>
void RegisterVector(Namespace& ve, const char* name) {
    auto vector = ve.beginClass<V>(name);
    if constexpr (std::is_same_v<V, Vector2>) vector.template addConstructor<void (*)(float, float)>();
    if constexpr (std::is_same_v<V, Vector3>) vector.template addConstructor<void (*)(float, float, float)>();
    if constexpr (std::is_same_v<V, Vector4>) vector.template addConstructor<void (*)(float, float, float, float)>();
    vector.addData("x", &V::x).addData("y", &V::y);
    if constexpr (!std::is_same_v<V, Vector2>) vector.addData("z", &V::z);
    if constexpr (std::is_same_v<V, Vector4>) vector.addData("w", &V::w);
    vector.addFunction("__add", static_cast<V (V::*)(const V&) const>(&V::operator+))
        .addFunction("__sub", static_cast<V (V::*)(const V&) const>(&V::operator-))
        .addFunction("__mul", static_cast<V (V::*)(float) const>(&V::operator*));
}

// The classes, in registration order.
void RegisterClasses(Namespace& ve) {
    //  1 GraphicsResolution (display modes)
    RegisterVector<Vector2>(ve, "Vec2");  // 2
    RegisterVector<Vector3>(ve, "Vec3");  // 3
    RegisterVector<Vector4>(ve, "Vec4");  // 4
    ve.beginClass<LuaEntity>("LuaEntity").endClass();  // 5: a name only
    // 6: a script kept by another script after its entity is gone is refused, not read.
    ve.beginClass<Script>("Script")
        .addFunction("GetTable",
                     [](const Script* script) {
                         if (!Script::Exists(script)) throw std::runtime_error("the script is no longer loaded");
                         return script->GetTable();
                     })
        .endClass();
    //  7 RNG
    //  8 Entity
    //  9 ObjectPicker
    // 10 Action, 11 ActionTypes, 12 ActionSequence, 13 ActionGroup
    // 14 EntityHandle
    // 15 Component: its members come with the object model's registration; the class itself is
    //    needed here as the base of the component classes.
    ve.beginClass<VeltraObject::Component>("Component").endClass();
    // 16 Collider, 17 OBBCollider
    // 18 String
    // 19 UIImage, 20 UIText
    // 21 StaticMeshComponent, 22 SkeletalMeshComponent, 23 Animator
    // 24 RectTransform, 25 ParticleSystem, 26 Canvas
    ve.deriveClass<LuaScriptHandler, VeltraObject::Component>("LuaScriptHandler")  // 27
        .addFunction("GetOtherScript", &LuaScriptHandler::GetOtherScript)
        .endClass();
    // 28 AudioSource, 29 RigidBody, 30 Transform, 31 LightComponent, 32 Camera, 33 CameraComponent
}

// The functions, in registration order (the Lua-facing engine functions).
void RegisterFunctions(Namespace& ve) {
    (void)ve;
}

} // namespace

void RegisterLuaAPI(lua_State* state) {
    luaL_openlibs(state);
    Namespace ve = VeltraLua::getGlobalNamespace(state).beginNamespace("VE");
    RegisterClasses(ve);
    RegisterFunctions(ve);
    ve.endNamespace();
}
