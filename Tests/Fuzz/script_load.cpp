// Script loading: the bytes become "Assets/Scripts/Fuzz.lua", which the script manager validates,
// loads and runs (twice, as a first load does), scans for exposed variables, and then reloads in
// place as the asset walk's hot reload does.
//
// The script runs in the manager's one Lua state with a sandbox around it: no process, file or
// debug functions (a mutated script must not touch the machine or unhook the budget), no
// string.rep (one call can ask for gigabytes), and a budget of Lua instructions per run, past
// which the run fails as any other run-time error does.
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Scripting/Script.h"
#include "Scripting/ScriptManager.h"

namespace {

constexpr int kInstructionBudget = 200000;

void Budget(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

// Takes `names` out of the library table `library`, found in the registry's table of loaded
// libraries (a script may replace the globals that name them). Raw access: a script may have
// given the tables metatables, and nothing here runs protected.
void Strip(lua_State* L, const char* library, std::initializer_list<const char*> names) {
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushstring(L, library);
    lua_rawget(L, -2);
    if (lua_istable(L, -1))
        for (const char* name : names) {
            lua_pushstring(L, name);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    lua_pop(L, 2);
}

// Run before every input: luaL_openlibs only sets the global names of library tables that are
// still loaded, so what is taken from them stays taken unless a script unloads one, and then it
// is taken again here.
void Sandbox(lua_State* L) {
    Strip(L, "os", {"execute", "exit", "remove", "rename", "tmpname", "getenv", "setlocale"});
    Strip(L, "io", {"open", "popen", "lines", "input", "output", "close", "read", "write", "tmpfile"});
    Strip(L, "debug", {"sethook", "gethook", "debug", "getregistry", "setmetatable", "getmetatable", "setupvalue",
                       "upvaluejoin", "setlocal", "setuservalue", "getuservalue", "getlocal", "getupvalue"});
    Strip(L, "string", {"rep"});
    Strip(L, "package", {"loadlib", "searchpath", "searchers", "cpath", "path"});
    Strip(L, "_G", {"dofile", "loadfile", "require", "collectgarbage"});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    ScriptManager::GetInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptManager* manager = ScriptManager::GetInstance();
    lua_State* L = manager->GetState();
    const std::string path = manager->ScriptPath("Fuzz");
    VeltraFuzz::WriteFile(path, data, size);

    Sandbox(L);
    lua_sethook(L, &Budget, LUA_MASKCOUNT, kInstructionBudget);
    bool ok = false;
    std::shared_ptr<Script> script = manager->CreateScript("Fuzz", ok);
    if (!script) std::abort();
    if (ok) {
        lua_sethook(L, &Budget, LUA_MASKCOUNT, kInstructionBudget);
        manager->LoadScript(path, *script);
    }
    lua_sethook(L, nullptr, 0, 0);
    if (lua_gettop(L) != 0) std::abort(); // loading leaves the stack as it found it

    script.reset();
    manager->CollectGarbage();
    VeltraFuzz::QuietConsole();
    return 0;
}
