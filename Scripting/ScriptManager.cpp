#include "Scripting/ScriptManager.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "Core/AssetManager.h"
#include "Core/Console.h"
#include "Graphics/Animator.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scripting/ExposedVariables.h"
#include "Scripting/LuaAPI.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/Script.h"

namespace {

constexpr int kExposeBit = 1;
constexpr int kResetBit = 2;
constexpr int kInitBit = 4;
constexpr int kUpdateBit = 8;
constexpr int kAllBits = 15;
constexpr size_t kMaxLineLength = 254;  // a longer line ends the scan

// The script functions a file may define; cleared before each file runs.
constexpr const char* kScriptGlobals[] = {"Expose", "Init", "Update", "Reset", "EventReceiver"};

int SignatureBit(const std::string& text) {
    static constexpr int bits[4] = {kExposeBit, kInitBit, kResetBit, kUpdateBit};
    for (int i = 0; i < 4; ++i)
        if (text == RequiredScriptSignatures[i]) return bits[i];
    return 0;
}

// Reads one line (without its "\n" or "\r\n"); false at the end of the file. `tooLong` is set when
// the line has more than kMaxLineLength characters; `line` then holds the first ones.
bool ReadLine(std::FILE* file, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    size_t length = 0;  // characters before the line end, all of them
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (length++ <= kMaxLineLength) line.push_back(static_cast<char>(c));
    }
    if (length <= kMaxLineLength + 1 && !line.empty() && line.back() == '\r') {
        line.pop_back();  // "\r\n" ends a line as "\n" does
        --length;
    }
    if (length > kMaxLineLength) {
        tooLong = true;
        line.resize(kMaxLineLength);
    }
    return any;
}

std::string AfterLastSlash(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// The text between the path's last '/' and its last '.'.
std::string FileStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    size_t end = path.rfind('.');
    if (end == std::string::npos || end < begin) end = path.size();
    return path.substr(begin, end - begin);
}

} // namespace

bool ValidateScriptSource(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    int mask = 0;
    std::string line;
    bool tooLong = false;
    while (ReadLine(file, line, tooLong)) {
        if (line.compare(0, 9, "function ") == 0) {
            std::string rest;
            for (size_t i = 9; i < line.size(); ++i)
                if (!std::isspace(static_cast<unsigned char>(line[i]))) rest.push_back(line[i]);
            mask |= SignatureBit(rest);
        }
        if (tooLong) break;
    }
    std::fclose(file);
    if (mask == kAllBits) return true;

    std::string message = "Script (" + AfterLastSlash(path) + ") Missing (";
    if (!(mask & kExposeBit)) message += " Expose";
    if (!(mask & kInitBit)) message += " Init ";
    if (!(mask & kResetBit)) message += " Reset";
    if (!(mask & kUpdateBit)) message += " Update";
    message += " )!";
    Console::GetInstance()->AddLine(message);
    return false;
}

bool IsPlainScriptName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// ---- ScriptManager ----

namespace {
// What an error outside any protected call ends with (as the standard state's panic does).
int Panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message ? message : "?");
    std::fflush(stderr);
    return 0;
}
} // namespace

ScriptManager::ScriptManager() {
    state = lua_newstate(&LuaAllocator::Allocate, &allocator_);
    if (state) lua_atpanic(state, &Panic);
    if (!state) throw std::runtime_error("The Lua state could not be created.");
    try {
        entityTable = VeltraLua::LuaRef::newTable(state);
        RegisterLuaAPI(state);
    } catch (...) {
        entityTable = VeltraLua::LuaRef();
        lua_close(state);
        state = nullptr;
        throw;
    }
}

ScriptManager::~ScriptManager() {
    entityTable = VeltraLua::LuaRef();
    scriptPaths.clear();
    // Every script gives up its references before the state closes, also one still shared with
    // someone else.
    for (auto& [key, entity] : luaEntities) {
        for (auto& [name, script] : entity->scripts) script->ReleaseEventTable();
        entity->ReleaseScripts();
    }
    luaEntities.clear();
    chunks_.clear();
    // Animators outlive the state when their components go back to their pools later.
    VeltraGraphics::Animator::ReleaseLuaCallbacks(state);
    if (state) lua_close(state);
    state = nullptr;
}

std::string ScriptManager::ScriptPath(const std::string& name) const {
    // The asset manager's folder; its default while the manager is not made yet.
    const std::string root = Veltra::Singleton<AssetManager>::Exists() ? AssetManager::GetInstance()->root : "Assets/";
    return root + "Scripts/" + name + ".lua";
}

std::string ScriptManager::EntityKey(VeltraObject::Entity& entity) {
    // The separator keeps "Door1" in slot 2 apart from "Door" in slot 12.
    return entity.name + "#" + std::to_string(entity.GetID());
}

std::shared_ptr<LuaEntity> ScriptManager::CreateLuaEntity(VeltraObject::Entity& entity) {
    const std::string key = EntityKey(entity);
    auto it = luaEntities.find(key);
    if (it == luaEntities.end()) {
        auto luaEntity = std::make_shared<LuaEntity>(state);
        entityTable.set(key, luaEntity.get());
        it = luaEntities.emplace(key, std::move(luaEntity)).first;
    }
    return it->second;
}

bool ScriptManager::EntityHasScript(VeltraObject::Entity& entity, const std::string& name) {
    auto it = luaEntities.find(EntityKey(entity));
    return it != luaEntities.end() && it->second->scripts.count(name) != 0;
}

std::shared_ptr<Script> ScriptManager::AddScriptToEntity(VeltraObject::Entity& entity, const std::string& name) {
    std::shared_ptr<LuaEntity> luaEntity = CreateLuaEntity(entity);
    if (!luaEntity->AddScript(name)) throw std::runtime_error("Adding Script " + name + " to " + entity.name + " failed!");
    return luaEntity->scripts[name];
}

std::shared_ptr<Script> ScriptManager::CreateScript(const std::string& name, bool& ok) {
    ok = true;
    auto script = std::make_shared<Script>(name, state);
    if (!IsPlainScriptName(name)) {
        // A name that reaches outside the scripts folder is never opened.
        lastLoadError_ = "\"" + name + "\" is not a script file name";
        ok = false;
        return script;
    }
    lastLoadError_.clear();
    if (LoadScriptWithTable(ScriptPath(name), *script) != 1) ok = false;
    return script;
}

void ScriptManager::ClearScriptGlobals() {
    lua_pushglobaltable(state);
    for (const char* name : kScriptGlobals) {
        lua_pushstring(state, name);
        lua_pushnil(state);
        lua_rawset(state, -3);  // raw: a metatable a script gave _G must not run here, unprotected
    }
    lua_pop(state, 1);
}

void ScriptManager::OpenLibrariesAgain() {
    // Protected: scripts can reach the tables this touches.
    lua_pushcfunction(state, [](lua_State* L) {
        luaL_openlibs(L);
        return 0;
    });
    if (lua_pcall(state, 0, 0, 0) != LUA_OK) lua_pop(state, 1);
}

void ScriptManager::CollectGarbage() {
    if (!state) return;
    lua_pushcfunction(state, [](lua_State* L) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        return 0;
    });
    const int status = lua_pcall(state, 0, 0, 0);
    if (status != LUA_OK) Console::GetInstance()->AddLine(VeltraLua::LuaException::FromStack(state, status).what());
}

VeltraLua::LuaRef ScriptManager::RawGlobal(const char* name) {
    lua_pushglobaltable(state);
    lua_pushstring(state, name);
    lua_rawget(state, -2);
    VeltraLua::LuaRef ref = VeltraLua::LuaRef::popFromStack(state);
    lua_pop(state, 1);
    return ref;
}

bool ScriptManager::PushChunk(const std::string& path, int* status) {
    // The file's text decides whether the compiled chunk can be reused: a changed file compiles
    // anew, an unreadable one fails as loading it would.
    std::string source;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) source.append(buffer, n);
        std::fclose(file);
        auto cached = chunks_.find(path);
        if (cached != chunks_.end() && cached->second.source == source) {
            cached->second.function.push(state);
            *status = LUA_OK;
            return true;
        }
    }
    *status = luaL_loadfilex(state, path.c_str(), nullptr);
    if (*status != LUA_OK) return false;
    chunks_[path] = CompiledChunk{std::move(source), VeltraLua::LuaRef::fromStack(state, -1)};
    return true;
}

bool ScriptManager::RunFile(const std::string& path, int* status) {
    const int top = lua_gettop(state);
    int result = LUA_OK;
    if (PushChunk(path, &result)) result = lua_pcall(state, 0, 0, 0);
    if (result != LUA_OK) {
        const char* text = lua_tostring(state, -1);
        lastLoadError_ = text ? text : "unknown Lua error";
        lua_settop(state, top);
    }
    if (status) *status = result;
    return result == LUA_OK;
}

int ScriptManager::LoadScriptWithTable(const std::string& path, Script& script) {
    if (!ValidateScriptSource(path)) return 2;
    ClearScriptGlobals();
    if (!RunFile(path, nullptr)) return 2;
    script.table = VeltraLua::LuaRef::newTable(state);
    // The file runs a second time; its errors are ignored.
    const std::string firstError = lastLoadError_;
    RunFile(path, nullptr);
    lastLoadError_ = firstError;
    OpenLibrariesAgain();
    script.expose = RawGlobal("Expose");
    script.init = RawGlobal("Init");
    script.update = RawGlobal("Update");
    script.reset = RawGlobal("Reset");
    ParseExposedVariables(path, script);
    return 1;
}

int ScriptManager::LoadScript(const std::string& path, Script& script) {
    ClearScriptGlobals();
    int status = LUA_OK;
    if (!RunFile(path, &status)) return status;
    RunFile(path, nullptr);
    OpenLibrariesAgain();
    script.expose = RawGlobal("Expose");
    script.init = RawGlobal("Init");
    script.update = RawGlobal("Update");
    script.reset = RawGlobal("Reset");
    script.eventReceiver = RawGlobal("EventReceiver");
    if (!script.expose.isNil()) ParseExposedVariables(path, script);
    script.CallReset();
    return 0;
}

void ScriptManager::ReloadScript(const std::string& path) {
    for (auto it = scriptPaths.begin(); it != scriptPaths.end(); ++it) {
        if (*it == path) {
            scriptPaths.erase(it);
            break;
        }
    }
    const std::string name = FileStem(path);
    SceneManager* scenes = SceneManager::GetInstance();
    if (scenes->activeScene.IsNull()) return;
    LuaCollectorPause pause(state);
    VeltraObject::EntityPool& pool = VeltraObject::Factory::GetInstance()->entityPool;
    const std::vector<SceneManager::EntityHandle>& entities = scenes->activeScene.object->entities;
    for (size_t i = 0; i < entities.size(); ++i) {
        const SceneManager::EntityHandle handle = entities[i];
        if (!pool.IsValid(handle)) continue;
        LuaScriptHandler* handler = handle.object->GetComponent<LuaScriptHandler>();
        if (!handler || !handler->luaEntity) continue;
        auto found = handler->luaEntity->scripts.find(name);
        if (found == handler->luaEntity->scripts.end()) continue;
        try {
            LoadScript(path, *found->second);
        } catch (const std::exception& e) {
            // Reached from the asset walk: a failing Reset must not leave the walk half done.
            Console::GetInstance()->AddLine(handler->ReportScriptError(e.what()));
        }
    }
}
