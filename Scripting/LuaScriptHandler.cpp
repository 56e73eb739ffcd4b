/*
 * Keeps the scripts of one entity and connects them to the engine: loading and saving, start,
 * per-frame update and the inspector panel. Deserialise or the inspector first gets the entity's
 * LuaEntity from the script manager, then adds scripts to it and initialises each with this
 * handler. Start and Update later walk that same map and turn script errors into console lines
 * that name the entity. The Lua state belongs to the manager and can close before a handler dies,
 * so teardown checks for that first.
 */
#include "Scripting/LuaScriptHandler.h"

#include <imgui.h>

#include <vector>

#include "Core/Console.h"
#include "Scene/Entity.h"
#include "Scene/SceneManager.h"
#include "Scripting/ScriptManager.h"

namespace {

void Report(const std::string& text) { Console::GetInstance()->AddLine(text); }

// Whether the script manager's state is still open (the handler may outlive it at exit).
bool StateOpen() { return Veltra::Singleton<ScriptManager>::Exists(); }

// Pops the ImGui id on every way out of the scope, so an exception thrown while a script draws
// leaves the id stack balanced.
struct IdScope {
    explicit IdScope(const char* id) { ImGui::PushID(id); }
    ~IdScope() { ImGui::PopID(); }
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;
};

std::string AfterLastSlash(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Scripts/door.lua" gives "door". A dot before the last slash belongs to a directory, so
// "a.b/door" also gives "door".
std::string FileStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    size_t end = path.rfind('.');
    if (end == std::string::npos || end < begin) end = path.size();
    return path.substr(begin, end - begin);
}

// Text from `begin` to `end` (exclusive), clipped to the text; empty when the range is empty.
std::string Slice(const std::string& text, size_t begin, size_t end) {
    if (end > text.size()) end = text.size();
    // Also keeps substr from throwing when `begin` lies past the end of the text.
    if (begin >= end) return std::string();
    return text.substr(begin, end - begin);
}

} // namespace

// ---- LuaEntity ----

LuaEntity::LuaEntity(lua_State* state_) : table(VeltraLua::LuaRef::newTable(state_)), state(state_) {}

LuaEntity::~LuaEntity() {
    ReleaseScripts();
    table = VeltraLua::LuaRef();
}

bool LuaEntity::AddScript(const std::string& name) {
    bool ok = false;
    std::shared_ptr<Script> script = ScriptManager::GetInstance()->CreateScript(name, ok);
    // A script that failed to load is never stored; a loaded one replaces an earlier script of the
    // same name.
    if (ok) scripts[name] = std::move(script);
    return ok;
}

void LuaEntity::ReleaseScripts() {
    // Scripts are shared pointers, so clearing the map alone would not empty a script that is
    // still held elsewhere.
    for (auto& [name, script] : scripts) script->Release();
    scripts.clear();
    table = VeltraLua::LuaRef();
}

// ---- LuaScriptHandler ----

LuaScriptHandler::LuaScriptHandler() { typeName = "LuaScriptHandler"; }

LuaScriptHandler::~LuaScriptHandler() {
    const bool open = StateOpen();
    // After the manager's teardown every script is already empty and the state is closed.
    if (luaEntity && open) luaEntity->ReleaseScripts();
    luaEntity.reset();
    // The registry slot vanishes with the state, so once that is closed there is nothing to free
    // and selfState_ must not be used.
    if (selfRef_ != LUA_NOREF && open) luaL_unref(selfState_, LUA_REGISTRYINDEX, selfRef_);
}

// Leaves exactly one value on the stack, this handler. The first call for a state creates the Lua
// object and stores it in the registry; later calls fetch that same object instead of creating one
// per script per frame.
void LuaScriptHandler::PushSelf(lua_State* L) {
    if (selfRef_ != LUA_NOREF && selfState_ == L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, selfRef_);
        return;
    }
    LuaCollectorPause pause(L);  // allocates: no finaliser may run here
    VeltraLua::push(L, this);
    // luaL_ref pops the value it stores, so a copy is pushed first and the original stays for the
    // caller.
    lua_pushvalue(L, -1);
    selfRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    selfState_ = L;
}

void LuaScriptHandler::Start() {
    if (!luaEntity) return;
    // A failing Reset is reported like a failing Init or Update, and the other scripts still
    // start: one broken script must not end the game at level start.
    for (auto& [name, script] : luaEntity->scripts) {
        try {
            script->CallReset();
        } catch (const VeltraLua::LuaException& e) {
            Report(ReportScriptError(e.what()));
        }
    }
}

void LuaScriptHandler::Update(float dt) {
    if (!luaEntity) return;
    lua_State* L = luaEntity->state;
    // While paused, an updated script still runs, but with a time step of 0.
    const float step = SceneManager::GetInstance()->paused ? 0.0f : dt;
    std::string error;
    // Scripts cannot add or remove scripts while they run, so the map stays as it is.
    for (auto& [name, script] : luaEntity->scripts) {
        const int base = lua_gettop(L);
        script->update.push(L);  // an empty reference pushes nil
        if (lua_isnil(L, -1)) {
            lua_settop(L, base);
            continue;
        }
        // The function already lies at the bottom, and its arguments must follow in this order:
        // handler, step, the script's own table. Their number must match the 3 passed below.
        PushSelf(L);
        lua_pushnumber(L, static_cast<lua_Number>(step));
        script->table.push(L);
        if (!CallScriptFunction(L, base, 3, &error)) Report(ReportScriptError(error));
    }
}

Script* LuaScriptHandler::GetOtherScript(const std::string& name) const {
    if (!luaEntity) return nullptr;
    auto it = luaEntity->scripts.find(name);
    // The map keeps ownership; the caller only borrows the pointer.
    return it == luaEntity->scripts.end() ? nullptr : it->second.get();
}

std::string LuaScriptHandler::ReportScriptError(const std::string& text) const {
    if (ownerHandle.IsNull() || !ownerHandle.object) return text;
    return ComposeScriptErrorLine(ownerHandle.object->name, text);
}

std::string ComposeScriptErrorLine(const std::string& entityName, const std::string& text) {
    // "<path>/<file>.lua:<line>: <description>", taken apart at the last '/', '.' and ':'.
    const size_t npos = std::string::npos;
    const size_t slash = text.rfind('/');
    const size_t dot = text.rfind('.');
    const size_t colon = text.rfind(':');
    // In "Scripts/door.lua:12: bad value" the slash is at 7, the dot at 12 and the last colon at
    // 19. The file is then [8, 16) "door.lua", the line [17, 19) "12", and the description starts
    // at 21, after the colon and the space.
    const std::string file = Slice(text, slash == npos ? 0 : slash + 1, dot == npos ? text.size() : dot + 4);
    const std::string line = dot == npos || colon == npos ? std::string() : Slice(text, dot + 5, colon);
    const std::string description = colon == npos ? text : Slice(text, colon + 2, text.size());
    return "Entity (" + entityName + ") Script Error! (" + file + ") at Line : " + line + " ( " +
           description + " ) ";
}

void LuaScriptHandler::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", typeName.c_str());
    if (parent) parent->InsertEndChild(component);
    tinyxml2::XMLElement* lua = document.NewElement("Lua");
    // Deserialise visits at most this many Script elements, so the count must cover every script
    // written below.
    lua->SetAttribute("scripts", luaEntity ? static_cast<int>(luaEntity->scripts.size()) : 0);
    component->InsertEndChild(lua);
    if (!luaEntity) return;
    for (auto& [name, script] : luaEntity->scripts) script->Serialise(document, component);
}

void LuaScriptHandler::Deserialise(tinyxml2::XMLElement* element) {
    if (!element || !ownerHandle.object) return;
    VeltraObject::Entity& owner = ownerHandle.Get();
    ScriptManager* manager = ScriptManager::GetInstance();
    LuaCollectorPause pause(manager->GetState());
    // Done before the count is read, so a component saved without scripts still gets its
    // LuaEntity.
    luaEntity = manager->CreateLuaEntity(owner);

    int count = 0;
    if (const tinyxml2::XMLElement* lua = element->FirstChildElement("Lua")) lua->QueryIntAttribute("scripts", &count);
    if (count <= 0) return;

    const tinyxml2::XMLElement* scriptElement = element->FirstChildElement("Script");
    // A skipped element still uses up one of `count`. With a count of 2 and three elements, the
    // third is not read; with a count of 5 and two elements, the loop ends after the second.
    for (int i = 0; i < count && scriptElement; ++i, scriptElement = scriptElement->NextSiblingElement("Script")) {
        const char* filename = scriptElement->Attribute("filename");
        if (!filename) continue;
        const std::string name = filename;
        // With a repeated filename the first element wins.
        if (manager->EntityHasScript(owner, name)) continue;
        // Must come before ScriptPath, which builds a file path from the name.
        if (!IsPlainScriptName(name)) {
            Report("Entity (" + owner.name + "): script name \"" + name + "\" is not a file name; skipped.");
            continue;
        }
        if (!ValidateScriptSource(manager->ScriptPath(name))) continue;
        std::shared_ptr<Script> script;
        try {
            script = manager->AddScriptToEntity(owner, name);
        } catch (const std::exception& e) {
            // One broken script file must not end the level load: it is left out, with its error.
            const std::string& why = manager->LastLoadError();
            Report(why.empty() ? std::string(e.what()) : std::string(e.what()) + " " + why);
            continue;
        }
        // Initialise comes first, so the saved data is applied to a script that already knows its
        // handler.
        script->Initialise(this);
        script->Deserialise(scriptElement);
    }
}

void LuaScriptHandler::DrawInspector() {
    IdScope properties("LuaScriptHandlerProperties");
    LuaCollectorPause pause(ScriptManager::GetInstance()->GetState());
    try {
        if (luaEntity) {
            std::string removed;
            for (auto& [name, script] : luaEntity->scripts) {
                bool remove = false;
                {
                    IdScope scriptId(name.c_str());
                    script->DrawInspector(name, remove);
                }
                ImGui::Separator();
                // Erasing inside the loop would invalidate its iterator, so the name is remembered
                // and erased afterwards.
                if (remove) removed = name;
            }
            if (!removed.empty()) luaEntity->scripts.erase(removed);
        }

        // One selection for every handler's panel, kept from frame to frame.
        static int selected = 0;
        ScriptManager* manager = ScriptManager::GetInstance();
        std::vector<std::string> labels{"No Script"};
        for (const std::string& path : manager->GetScriptPaths()) labels.push_back(AfterLastSlash(path));
        // The script list can shrink between frames, which would leave the kept selection past its
        // end.
        if (selected < 0 || selected >= static_cast<int>(labels.size())) selected = 0;
        auto getter = [](void* data, int index, const char** text) {
            *text = (*static_cast<std::vector<std::string>*>(data))[static_cast<size_t>(index)].c_str();
            return true;
        };
        // Combo returns true only in the frame the choice changes, so a script is added once per
        // pick and not on each frame it stays selected.
        if (ImGui::Combo("Add Script", &selected, getter, &labels, static_cast<int>(labels.size())) && selected != 0) {
            if (!ownerHandle.object) return;
            VeltraObject::Entity& owner = *ownerHandle.object;
            luaEntity = manager->CreateLuaEntity(owner);
            // Label 0 is "No Script", so label 1 stands for path 0.
            const std::string name = FileStem(manager->GetScriptPaths()[static_cast<size_t>(selected - 1)]);
            std::shared_ptr<Script> script = manager->AddScriptToEntity(owner, name);
            script->Initialise(this);
        }
    } catch (const std::exception& e) {
        Report(e.what());
    }
}

// ---- The pool's paused update ----

void ComponentPoolTraits<LuaScriptHandler>::PausedUpdate(LuaScriptHandler& handler, float dt) {
    // One listed script is enough to update all scripts of the handler, not just the listed one.
    for (const char* name : LuaScriptHandler::kPausedScripts)
        if (handler.GetOtherScript(name) != nullptr && handler.active) handler.Update(dt);
}
