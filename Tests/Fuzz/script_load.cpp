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

void Strip(lua_State* L, const char* table, std::initializer_list<const char*> names) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, table);
    if (lua_istable(L, -1))
        for (const char* name : names) {
            lua_pushnil(L);
            lua_setfield(L, -2, name);
        }
    lua_pop(L, 3);
}

// The library tables persist across luaL_openlibs (it only sets their global names again), so
// what is taken from them here stays taken.
void Sandbox(lua_State* L) {
    Strip(L, "os", {"execute", "exit", "remove", "rename", "tmpname", "getenv", "setlocale"});
    Strip(L, "io", {"open", "popen", "lines", "input", "output", "close", "read", "write", "tmpfile"});
    Strip(L, "debug", {"sethook", "gethook", "debug", "getregistry", "setmetatable", "getmetatable", "setupvalue",
                       "upvaluejoin", "setlocal", "setuservalue", "getuservalue", "getlocal", "getupvalue"});
    Strip(L, "string", {"rep"});
    Strip(L, "package", {"loadlib", "searchpath"});
    Strip(L, "_G", {"dofile", "loadfile", "require", "collectgarbage"});
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "searchers");
    lua_pop(L, 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    Sandbox(ScriptManager::GetInstance()->GetState());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptManager* manager = ScriptManager::GetInstance();
    lua_State* L = manager->GetState();
    const std::string path = manager->ScriptPath("Fuzz");
    VeltraFuzz::WriteFile(path, data, size);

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
