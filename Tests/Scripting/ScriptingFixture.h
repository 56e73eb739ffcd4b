#pragma once
// Shared helpers for the scripting tests: entities in the factory's pool, script handlers read from
// a level element, and direct access to the script manager's Lua state.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <tinyxml2.h>

#include "Dependencies/LuaBind/LuaBind.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Handle.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/Script.h"
#include "Scripting/ScriptManager.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"

namespace ScriptingTest {

using EntityHandle = VeltraObject::Handle<VeltraObject::Entity>;

inline ScriptManager* Manager() { return ScriptManager::GetInstance(); }
inline lua_State* L() { return Manager()->GetState(); }

// A grabbed entity with the given name (the lowest free pool slot).
inline EntityHandle MakeEntity(const std::string& name) {
    EntityHandle handle = VeltraObject::Factory::GetInstance()->entityPool.GrabEntity();
    handle.object->name = name;
    return handle;
}

// The handler's level element for scripts given as {filename, variable children}.
inline std::string HandlerXml(const std::vector<std::pair<std::string, std::string>>& scripts, int count = -1) {
    std::string xml = "<Component Name=\"LuaScriptHandler\"><Lua scripts=\"" +
                      std::to_string(count < 0 ? static_cast<int>(scripts.size()) : count) + "\"/>";
    for (const auto& [file, variables] : scripts) {
        int n = 0;
        for (size_t at = variables.find("<Variable"); at != std::string::npos; at = variables.find("<Variable", at + 1)) ++n;
        xml += "<Script filename=\"" + file + "\" variables=\"" + std::to_string(n) + "\">" + variables + "</Script>";
    }
    return xml + "</Component>";
}

// Reads the handler element into the entity through the factory, as the level reader does.
inline LuaScriptHandler* AttachHandler(EntityHandle& entity, const std::string& componentXml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(componentXml.c_str()), tinyxml2::XML_SUCCESS) << componentXml;
    VeltraObject::Factory::GetInstance()->DeserialiseComponent(document.RootElement(), "LuaScriptHandler", entity);
    return entity.object->GetComponent<LuaScriptHandler>();
}

// Runs a chunk in the shared state; a Lua error fails the test.
inline void RunLua(const std::string& code) {
    lua_State* state = L();
    if (luaL_dostring(state, code.c_str()) != LUA_OK) {
        ADD_FAILURE() << lua_tostring(state, -1);
        lua_pop(state, 1);
    }
}

inline VeltraLua::LuaRef Global(const char* name) { return VeltraLua::LuaRef::getGlobal(L(), name); }

// A script file with the four declarations written out by the caller (no defaults added).
inline void WriteRawScript(const std::string& name, const std::string& source) {
    VeltraTest::WriteScript(name, source, false);
}

// The four declarations with the given bodies.
inline std::string ScriptSource(const std::string& init, const std::string& update, const std::string& reset = "",
                                const std::string& expose = "", const std::string& topLevel = "") {
    return topLevel + "\nfunction Expose(table)\n" + expose + "\nend\nfunction Init(this,table)\n" + init +
           "\nend\nfunction Reset(this)\n" + reset + "\nend\nfunction Update(this,dt,table)\n" + update + "\nend\n";
}

} // namespace ScriptingTest
