#pragma once
// The owner of the one Lua state every script of the game runs in, from start-up to exit. It
// registers the Lua API into the state, keeps the ".lua" paths the asset scan found, loads and
// validates script files for entities, keeps one LuaEntity per scripted entity and reloads a
// script in place when the asset manager unloads its file.
//
// A script file lives at "<asset root>Scripts/<name>.lua" and must declare, each on a line of its
// own starting with "function ":
//   function Expose(table)   function Init(this,table)   function Reset(this)   function Update(this,dt,table)
// (white space inside the declaration does not matter; indentation or a trailing comment does).
// All scripts share the state's global environment. Before a file runs, the globals Expose, Init,
// Update, Reset and EventReceiver are cleared, so that a script takes only the functions its own
// file defines (never the previous script's).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Singleton.h"
#include "Dependencies/LuaBind/LuaBind.h"
#include "Scripting/LuaAllocator.h"

namespace VeltraObject {
class Entity;
}
class LuaEntity;
class Script;

// The four required declarations, in this order; their validation bits are Expose 1, Reset 2,
// Init 4, Update 8.
inline constexpr const char* RequiredScriptSignatures[4] = {"Expose(table)", "Init(this,table)", "Reset(this)",
                                                           "Update(this,dt,table)"};

// Whether the file declares the four required functions. A file that cannot be read is refused
// quietly; missing declarations are named on the console.
bool ValidateScriptSource(const std::string& path);

// Whether a script name from a level file or the editor is a plain file name (no folder part, no
// "." or "..", no control characters), so that it cannot name a file outside the scripts folder.
bool IsPlainScriptName(const std::string& name);

// Holds the collector's automatic steps while C++ code works on the state outside a script call:
// a step may run a script's finaliser, and Lua raises a finaliser's error again, which outside a
// protected call would end the program. Nests. The frame's collection then runs the finalisers,
// protected.
class LuaCollectorPause {
public:
    explicit LuaCollectorPause(lua_State* L) : L_(L), stopped_(L && lua_gc(L, LUA_GCISRUNNING, 0)) {
        if (stopped_) lua_gc(L_, LUA_GCSTOP, 0);
    }
    ~LuaCollectorPause() {
        if (stopped_) lua_gc(L_, LUA_GCRESTART, 0);
    }
    LuaCollectorPause(const LuaCollectorPause&) = delete;
    LuaCollectorPause& operator=(const LuaCollectorPause&) = delete;

private:
    lua_State* L_;
    bool stopped_;
};

class ScriptManager {
    VELTRA_SINGLETON(ScriptManager)
public:
    lua_State* GetState() const { return state; }
    // The ".lua" files the asset scan handed over (the handler's inspector lists them).
    std::vector<std::string>& GetScriptPaths() { return scriptPaths; }
    void AddScriptPath(const std::string& path) { scriptPaths.push_back(path); }

    // "<asset root>Scripts/<name>.lua".
    std::string ScriptPath(const std::string& name) const;
    // The key of an entity's LuaEntity: its name, '#', its pool index (from its own handle).
    static std::string EntityKey(VeltraObject::Entity& entity);

    // The entity's LuaEntity, made on first request.
    std::shared_ptr<LuaEntity> CreateLuaEntity(VeltraObject::Entity& entity);
    // Whether the entity's LuaEntity holds a script of that name (false without a LuaEntity).
    bool EntityHasScript(VeltraObject::Entity& entity, const std::string& name);
    // Loads the script into the entity's LuaEntity and returns it. Throws std::runtime_error
    // "Adding Script <name> to <entity> failed!" when the file is refused or fails to load or run.
    std::shared_ptr<Script> AddScriptToEntity(VeltraObject::Entity& entity, const std::string& name);
    // A new Script with its file loaded; `ok` is false when the load was refused (the script is
    // still returned).
    std::shared_ptr<Script> CreateScript(const std::string& name, bool& ok);
    // First load of a script file: 1 loaded, 2 refused.
    int LoadScriptWithTable(const std::string& path, Script& script);
    // Reload of a loaded script: 0, or the Lua status when the file failed to load or run (the
    // script then keeps its functions). Runs the script's Reset, whose Lua error is thrown.
    int LoadScript(const std::string& path, Script& script);
    // The asset manager unloaded a ".lua" file: the scripts of that name on the active scene's
    // entities are reloaded.
    void ReloadScript(const std::string& path);

    // The frame's full collection, in protected mode: an error raised by a script's finaliser
    // goes to the console instead of ending the program (Lua re-raises finaliser errors).
    void CollectGarbage();

    // The Lua error of the last file that failed to load or run (empty when none has).
    const std::string& LastLoadError() const { return lastLoadError_; }

    // Fields, in this order.
    lua_State* state = nullptr;
    VeltraLua::LuaRef entityTable;  // entity key -> LuaEntity userdata, kept in the registry
    std::map<std::string, std::shared_ptr<LuaEntity>> luaEntities;
    std::vector<std::string> scriptPaths;

private:
    ScriptManager();
    ~ScriptManager();

    // Loads and runs the file once; false (with lastLoadError_ set) on a load or run error.
    bool RunFile(const std::string& path, int* status);
    // Pushes the file's compiled chunk, compiling it when the file's text is not the one compiled
    // last for that path. False with the Lua status (and the error on the stack) when it fails.
    bool PushChunk(const std::string& path, int* status);
    void ClearScriptGlobals();
    // The standard libraries' global names set afresh (their tables already exist).
    void OpenLibrariesAgain();
    VeltraLua::LuaRef RawGlobal(const char* name);

    // The compiled main function of each script file with the text it was compiled from. Every
    // entity running a script shares its prototypes, so the heap (and the per-frame collection)
    // does not grow with a copy of the code per entity; running the chunk still makes fresh
    // closures and runs every top-level statement.
    struct CompiledChunk {
        std::string source;
        VeltraLua::LuaRef function;
    };
    std::map<std::string, CompiledChunk> chunks_;
    std::string lastLoadError_;
    // The state's memory; outlives the state (members go after the destructor's body).
    LuaAllocator allocator_;
};
