#pragma once
// One loaded ".lua" file attached to one entity: references to the functions its file defined, a
// table of its own (the per-entity state the script's Init and Update receive as `table`), and a
// typed copy of each variable the file exposes.
//
// The engine calls Init(this, table) once when the script is bound to its handler, Reset(this) when
// the handler starts and after a hot reload, and Update(this, dt, table) every frame (from the
// handler). `this` is the entity's LuaScriptHandler. Expose is never called: the exposed variables
// are read from the file's text.
#include <string>
#include <unordered_map>
#include <vector>

#include <tinyxml2.h>

#include "Core/Event.h"
#include "Dependencies/LuaBind/LuaBind.h"
#include "Scripting/ScriptTypes.h"

class LuaScriptHandler;

// One declaration of the file's Expose block, in file order.
struct ExposedVariable {
    std::string literal;   // the default as written; only used to deduce the type
    std::string name;
    std::string typeName;  // "int", "double", "bool", "string", "Vector2", "Vector3" or "Vector4"
};

class Script : public EventListener {
public:
    Script(std::string name, lua_State* state);
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script() override;

    // Binds the handler (every call); the first call also runs Init(this, table) and builds the
    // typed variables from what Init left in the table. Lua errors go to the console.
    void Initialise(LuaScriptHandler* handler);
    // Reset(this), when there is a handler and a Reset function. A Lua error is thrown as
    // VeltraLua::LuaException with the Lua error text.
    void CallReset();
    // Drops the function and table references, the typed variables and the exposed list.
    void Release();
    // Keeps `function` for the event (a non-function is ignored; the first registration wins).
    void RegisterEvent(const std::string& eventName, const VeltraLua::LuaRef& function);
    // The script's own table.
    VeltraLua::LuaRef GetTable() const { return table; }
    // Whether `script` is a Script that still exists. Lua holds scripts by plain pointer, and a
    // script may keep one (in a global) after the entity that owned it is gone.
    static bool Exists(const Script* script);
    // The editor panel: "Script : <label>", a remove button, one widget per typed variable.
    void DrawInspector(const std::string& label, bool& remove);

    // The script's "Script" element of a level file, appended to `component`.
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component);
    // Applies the saved values of a "Script" element to the typed variables and the table.
    void Deserialise(const tinyxml2::XMLElement* element);

    // Writes a typed variable's value into table[name].
    void WriteToTable(ScriptTypes& variable);
    // Frees the event table's references (the manager's teardown, before the state closes).
    void ReleaseEventTable() { events.clear(); }

    // Fields, in this order.
    std::string name;
    bool initialised = false;
    LuaScriptHandler* handler = nullptr;
    std::unordered_map<std::string, ScriptTypes*> typedVariables;  // owns its values
    std::vector<ExposedVariable> exposedVariables;
    VeltraLua::LuaRef expose;
    VeltraLua::LuaRef init;
    VeltraLua::LuaRef update;
    VeltraLua::LuaRef reset;
    VeltraLua::LuaRef table;
    VeltraLua::LuaRef eventReceiver;
    lua_State* state = nullptr;
    std::unordered_map<std::string, VeltraLua::LuaRef> events;

private:
    void BuildTypedVariables();
    void DestroyTypedVariables();
};

// Calls the function and arguments pushed above `base` in protected mode, dropping its results.
// Returns true on success; on a Lua error fills `error` with the error text and leaves the stack at
// `base`.
bool CallScriptFunction(lua_State* L, int base, int argumentCount, std::string* error);
// Whether a reference holds a callable function (not empty, not nil).
inline bool IsSet(const VeltraLua::LuaRef& ref) { return ref.state() != nullptr && !ref.isNil(); }
