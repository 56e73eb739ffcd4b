#pragma once
// The component that makes an entity scripted. It holds the entity's LuaEntity (shared with the
// script manager, which keeps one per entity), and that holds the entity's scripts by name. The
// handler's pool update runs every script's Update(this, dt, table) in name order; Start runs every
// Reset(this). Reading the handler's level element attaches the scripts, runs their Init and
// applies the saved values of their exposed variables.
//
// Level element:
//   <Component Name="LuaScriptHandler">
//     <Lua scripts="2"/>
//     <Script filename="Door" variables="1"><Variable0 type="int" name="speed" value="3"/></Script>
//     <Script filename="Glow" variables="0"/>
//   </Component>
#include <map>
#include <memory>
#include <string>

#include "Dependencies/LuaBind/LuaBind.h"
#include "Scene/Component.h"
#include "Scene/ComponentPool.h"
#include "Scripting/Script.h"

// The per-entity holder of scripts, made and owned by the ScriptManager (one per entity key).
class LuaEntity {
public:
    explicit LuaEntity(lua_State* state);
    LuaEntity(const LuaEntity&) = delete;
    LuaEntity& operator=(const LuaEntity&) = delete;
    ~LuaEntity();

    // Loads the script through the manager and stores it under its name (replacing an earlier one)
    // when the load succeeded.
    bool AddScript(const std::string& name);
    // Empties every script, then the map, then drops the entity's own table.
    void ReleaseScripts();

    // Fields, in this order.
    VeltraLua::LuaRef table;
    lua_State* state = nullptr;
    std::map<std::string, std::shared_ptr<Script>> scripts;  // name order: start, update and save order
};

// The console line for a failed script call of the entity named `entityName`: "Entity (<name>)
// Script Error! (<file>) at Line : <line> ( <description> ) ", taken from Lua's error text
// "<path>/<file>.lua:<line>: <description>".
std::string ComposeScriptErrorLine(const std::string& entityName, const std::string& text);

class LuaScriptHandler : public VeltraObject::Component {
public:
    LuaScriptHandler();
    ~LuaScriptHandler() override;

    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override;
    void Update(float dt) override;
    void DrawInspector() override;
    void DrawMultiInspector(Selection&) override {}
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;

    // The script of that name in the entity's LuaEntity, or null (nothing is inserted).
    Script* GetOtherScript(const std::string& name) const;
    // The console line for a failed script call (ComposeScriptErrorLine with the owner's name),
    // or the text unchanged for a handler without an owner.
    std::string ReportScriptError(const std::string& text) const;
    // Pushes this handler as a "LuaScriptHandler" userdata (one userdata, made on first use).
    void PushSelf(lua_State* L);

    // The scripts that run while the game is paused, in the order the paused update tries them.
    static constexpr const char* kPausedScripts[] = {
        "PauseMenuRevisedLatest", "HowToPlayPauseMenu", "QuitConfirmationPauseMenu", "OptionsPauseMenu", "MainMenu",
        "DestructiveMenu",        "PipeExitAnimation",  "PipeAnimationScript",       "ClawScene",        "TrueEndCamera",
    };

    std::shared_ptr<LuaEntity> luaEntity;

private:
    int selfRef_ = LUA_NOREF;      // registry reference to this handler's userdata
    lua_State* selfState_ = nullptr;
};

// The handler pool's paused update: a handler that holds one of the paused scripts (and is active)
// is updated once for each such script it holds.
template <>
struct ComponentPoolTraits<LuaScriptHandler> {
    static bool IsLive(const LuaScriptHandler& component) { return component.active; }
    static constexpr bool kHasPausedUpdate = true;
    static void PausedUpdate(LuaScriptHandler& handler, float dt);
};
