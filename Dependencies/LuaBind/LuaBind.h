#pragma once
// VeltraLua: our binding layer between C++ and Lua 5.3 (the C++ build of Lua, so that a Lua error
// unwinds C++ frames and runs their destructors).
//
// Registration reads like the API it builds:
//
//   using namespace VeltraLua;
//   getGlobalNamespace(L)
//       .beginNamespace("VE")
//           .beginClass<Vector3>("Vec3")
//               .addConstructor<void (*)(float, float, float)>()    // VE.Vec3(1, 2, 3)
//               .addData("x", &Vector3::x)                          // v.x, v.x = 5
//               .addFunction("__add", &Vector3::operator+)           // v + w
//               .addFunction("Length", &Vector3::Length)             // v:Length()
//           .endClass()
//           .beginClass<Component>("Component")
//               .addFunction("GetOwner", &Component::GetOwner)
//           .endClass()
//           .deriveClass<Transform, Component>("Transform")          // one or more bases
//               .addProperty("LocalPosition", &Transform::GetPosition, &Transform::SetPositionV)
//               .addProperty("Dirty", &Transform::IsDirty)            // read-only
//           .endClass()
//           .addFunction("GetKeyDown", &GetKeyDown)                  // VE.GetKeyDown("SPACE")
//       .endNamespace();
//
// Function forms: addFunction takes function pointers, member function pointers and captureless
// lambdas; on a class, a free function whose first parameter is the receiver (T*, const T*, T&,
// const T&) is a method. A function of type int(lua_State*) is taken as a raw lua_CFunction (it
// pushes its own results). A lua_State* parameter anywhere receives the calling state and takes no
// argument slot. Overloaded C++ names need a static_cast to pick one. addStaticFunction puts a
// function in the class's table (VE.Vec3.Zero()).
//
// From C++: push(L, value), get<T>(L, index) (raises a Lua argument error; for code running inside
// Lua), isInstance<T>(L, index), and LuaRef (LuaRef.h) for globals, tables and protected calls.
//
// Values crossing into Lua (Stack.h):
//   - numbers, integers and enums, bool, strings, LuaRef (any value), nullptr: as Lua values;
//   - a class returned by value: a copy owned by Lua, destroyed by its collector;
//   - T& / T*: a reference to the C++ object (never freed by Lua), null gives nil; const T& and
//     const T* give a const object, on which only const methods, const getters and reading data
//     members exist (anything else is "not found", and assigning a field is an error);
//   - a reference into a Lua-owned object keeps that object alive;
//   - a type never registered arrives as a userdata without members, which Lua can only hold, compare
//     and pass back to C++ functions taking that type.
// Arguments are checked: a wrong or missing value is a Lua argument error naming the expected class
// or kind ("Vec3 expected, got Vec2"), raised in the calling script. Objects of derived registered
// classes are upcast properly (also across multiple bases); memory is never reinterpreted.
//
// Errors: bound functions catch std::exception and raise a Lua error with its text. LuaRef calls and
// table accesses run protected and throw LuaException with the Lua error text. Nothing ever throws a
// C++ exception through Lua's frames. (Scripts with the debug library can still forge metatables;
// the layer does not defend against that.)
//
// Speed: every bound function is its own lua_CFunction, with the function pointer in an upvalue;
// argument reads and the class check are inline (a metatable identity test and a pointer compare).
#include "Call.h"
#include "LuaException.h"
#include "LuaRef.h"
#include "Object.h"
#include "Registration.h"
#include "Stack.h"
