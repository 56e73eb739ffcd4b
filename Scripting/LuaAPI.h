#pragma once
// Everything scripts can reach of the engine, registered once into the script manager's state:
// classes and functions inside the one global table `VE` (VE.Vec3(1, 2, 3), VE.GetKeyDown("A")).
#include "lua.hpp"

// Opens the standard libraries, then registers the engine's classes and functions in `VE`.
void RegisterLuaAPI(lua_State* state);
