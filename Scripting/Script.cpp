/*
 * Ties a script's Lua table to typed C++ copies of its exposed variables and runs its Init and
 * Reset in protected mode. Initialise runs Init once, then fills the copies from what Init left in
 * the table. From then on the copies are what is saved, loaded and edited, and WriteToTable
 * carries changes back to Lua, so Deserialise finds variables to fill only after Initialise has
 * built them. A process-wide set of addresses, kept up by the constructor and destructor, tells
 * whether a script pointer held by Lua still refers to a living object.
 */
#include "Scripting/Script.h"

#include <imgui.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>

#include "Core/Console.h"
#include "Scene/XmlUtils.h"
#include "Scripting/LuaScriptHandler.h"
#include "Scripting/ScriptManager.h"

namespace {

// The leading decimal number of `text` as a standard text-to-double conversion reads it (leading
// blanks and a sign allowed), independent of the process locale; 0 when there is none.
double LeadingDouble(const char* text) {
    // A missing attribute arrives here as null and reads as 0.
    if (!text) return 0.0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    // std::from_chars does not accept a leading '+', so it is skipped by hand. The flag is kept so
    // that "+-5" still reads as 0 and not as -5.
    const bool plus = *text == '+';
    if (plus) ++text;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    // Text after the number is ignored, so "3.5abc" gives 3.5. A value outside the double range,
    // such as "1e999", reports an error and gives 0.
    if (std::from_chars(text, end, value).ec == std::errc() && !(plus && *text == '-')) return value;
    return 0.0;
}

// The leading decimal integer of `text` (0 when there is none), clamped to the int range.
int32_t LeadingInt(const char* text) {
    if (!text) return 0;
    errno = 0;
    // strtoll stops at the first character that is no digit, so "12abc" gives 12. It saturates at
    // the long long limits, so even longer numbers still reach the clamp below: "3000000000"
    // becomes 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A saved bool: "1" and "0" as written, and also the words tinyxml2 writes ("true", "false"),
// which a leading-integer read would take for 0.
bool SavedBool(const char* text) {
    if (!text) return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (std::strncmp(text, "true", 4) == 0) return true;
    if (std::strncmp(text, "false", 5) == 0) return false;
    // Any number other than zero counts as true, so "2" is true; text without a leading number
    // gives 0 and so false.
    return LeadingInt(text) != 0;
}

// Decimal text with 17 significant digits, as the XML library writes doubles in the C locale.
std::string FormatXmlDouble(double value) {
    // The longest result at 17 digits, such as "-1.7976931348623157e+308", takes 24 characters, so
    // 64 leave ample room. Seventeen digits bring the same double back on reading; 0.1 is written
    // as "0.10000000000000001".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

float VectorPart(const tinyxml2::XMLElement* element, const char* name) {
    return static_cast<float>(LeadingDouble(element->Attribute(name)));
}

template <class T>
T& ValueOf(ScriptTypes& variable) {
    // The cast is unchecked: T must be the type that the variable's type name stands for, so
    // callers compare the name before they pick T.
    return *static_cast<T*>(variable.GetValue());
}

void Report(const std::string& text) { Console::GetInstance()->AddLine(text); }

// Every Script alive. Never destroyed: scripts may still be destroyed during exit-time teardown.
std::unordered_set<const Script*>& LiveScripts() {
    static auto* live = new std::unordered_set<const Script*>;
    return *live;
}

} // namespace

bool CallScriptFunction(lua_State* L, int base, int argumentCount, std::string* error) {
    // lua_pcall removes the function and its arguments in either case. Asking for 0 results leaves
    // the stack at `base` on success, while a failure leaves one error value on top.
    const int status = lua_pcall(L, argumentCount, 0, 0);
    if (status == LUA_OK) return true;
    LuaCollectorPause pause(L);  // reading a number as text allocates
    // The error value has to be read before lua_settop drops it. A caller that passes a null
    // `error` loses the text but still gets false.
    if (error) *error = VeltraLua::LuaException::FromStack(L, status).what();
    lua_settop(L, base);
    return false;
}

Script::Script(std::string name_, lua_State* state_) : name(std::move(name_)), state(state_) {
    LiveScripts().insert(this);
}

Script::~Script() {
    // Leaves the live set first, so that Exists already answers false while the members are being
    // released.
    LiveScripts().erase(this);
    Release();
    // Release leaves the event functions alone, so they are dropped separately here.
    events.clear();
    // The six references are empty after Release; the base unsubscribes from its events.
}

// Compares the address only and never reads through the pointer, so a pointer to a destroyed
// script may be passed. Null gives false.
bool Script::Exists(const Script* script) { return LiveScripts().count(script) != 0; }

void Script::Initialise(LuaScriptHandler* handler_) {
    // Binding comes before the check, so a later call can move the script to another handler
    // without running Init again.
    handler = handler_;
    if (initialised) return;
    // Set before Init runs: an Init that leads back here does not start a second time, and one
    // that fails is not tried again.
    initialised = true;
    // Without an Init function the typed variables are not built either, so nothing is saved or
    // shown for such a script.
    if (!IsSet(init)) return;

    // The stack height is taken before the function is pushed, because CallScriptFunction returns
    // to it on an error. Lua expects the function first and then its arguments in order: `this`,
    // then `table`.
    const int base = lua_gettop(state);
    init.push(state);
    if (handler)
        handler->PushSelf(state);
    else
        lua_pushnil(state);
    table.push(state);
    std::string error;
    if (!CallScriptFunction(state, base, 2, &error)) Report(handler ? handler->ReportScriptError(error) : error);

    // Runs even when Init failed, so the variables it had set before the error are still picked
    // up.
    BuildTypedVariables();
}

void Script::BuildTypedVariables() {
    for (const ExposedVariable& exposed : exposedVariables) {
        ScriptTypes* variable = CreateScriptType(exposed.typeName, exposed.name);
        // A type name for which no value object is made is skipped, and the variable is then
        // neither saved nor editable.
        if (!variable) continue;
        // try_emplace leaves an existing entry untouched. The old value object must be deleted
        // before its slot is overwritten, since the map holds plain owning pointers.
        auto [slot, inserted] = typedVariables.try_emplace(exposed.name, variable);
        if (!inserted) {
            delete slot->second;  // a later declaration of the same name replaces the earlier
            slot->second = variable;
        }
        // What Init left in the table. A missing or mistyped entry leaves the type's default,
        // so that the variable is still saved and the saved value still applied.
        try {
            // The cast throws when the entry does not fit the declared type. The try block covers
            // a single variable, so one bad entry is reported and the loop goes on with the next.
            const VeltraLua::LuaRef value = table.get(exposed.name);
            if (exposed.typeName == "int") {
                ValueOf<int32_t>(*variable) = value.cast<int32_t>();
            } else if (exposed.typeName == "double") {
                ValueOf<double>(*variable) = value.cast<double>();
            } else if (exposed.typeName == "bool") {
                ValueOf<bool>(*variable) = value.cast<bool>();
            } else if (exposed.typeName == "string") {
                ValueOf<std::string>(*variable) = value.cast<std::string>();
            } else if (exposed.typeName == "Vector2") {
                ValueOf<VeltraMath::Vector2>(*variable) = value.cast<VeltraMath::Vector2>();
            } else if (exposed.typeName == "Vector3") {
                ValueOf<VeltraMath::Vector3>(*variable) = value.cast<VeltraMath::Vector3>();
            } else if (exposed.typeName == "Vector4") {
                ValueOf<VeltraMath::Vector4>(*variable) = value.cast<VeltraMath::Vector4>();
            }
        } catch (const std::exception& e) {
            Report("Script (" + name + ") exposed variable " + exposed.name + " (" + exposed.typeName + "): " + e.what());
        }
    }
}

void Script::CallReset() {
    if (!handler || !IsSet(reset)) return;
    const int base = lua_gettop(state);
    reset.push(state);
    handler->PushSelf(state);
    std::string error;
    // Unlike Init, a failing Reset is passed on to the caller, who decides how to report it. The
    // stack is already back at `base` when the exception leaves.
    if (!CallScriptFunction(state, base, 1, &error)) throw VeltraLua::LuaException(error);
}

void Script::DestroyTypedVariables() {
    // The map owns its values, and clearing it straight after the deletes leaves no dangling
    // pointer. A second call finds an empty map and does nothing.
    for (auto& [variableName, variable] : typedVariables) delete variable;
    typedVariables.clear();
}

// Leaves `initialised`, `handler` and `events` as they are, so a later Initialise would not run
// Init again. The references belong to the Lua state and must be given up while it is still open.
void Script::Release() {
    expose = VeltraLua::LuaRef();
    init = VeltraLua::LuaRef();
    update = VeltraLua::LuaRef();
    reset = VeltraLua::LuaRef();
    table = VeltraLua::LuaRef();
    eventReceiver = VeltraLua::LuaRef();
    DestroyTypedVariables();
    exposedVariables.clear();
}

void Script::RegisterEvent(const std::string& eventName, const VeltraLua::LuaRef& function) {
    if (function.state() == nullptr || !function.isFunction()) return;
    // try_emplace keeps the function already stored under this name, where operator[] with an
    // assignment would replace it.
    events.try_emplace(eventName, function);
}

void Script::WriteToTable(ScriptTypes& variable) {
    // After Release the table is empty, so a late write is dropped silently.
    if (state == nullptr || table.isNil()) return;
    const std::string& key = variable.variableName;
    const std::string type = variable.GetTypeName();
    if (type == ScriptTypeNames::kInt) table.set(key, ValueOf<int32_t>(variable));
    else if (type == ScriptTypeNames::kDouble) table.set(key, ValueOf<double>(variable));
    else if (type == ScriptTypeNames::kBool) table.set(key, ValueOf<bool>(variable));
    else if (type == ScriptTypeNames::kString) table.set(key, ValueOf<std::string>(variable));
    else if (type == ScriptTypeNames::kVector2) table.set(key, ValueOf<VeltraMath::Vector2>(variable));
    else if (type == ScriptTypeNames::kVector3) table.set(key, ValueOf<VeltraMath::Vector3>(variable));
    else if (type == ScriptTypeNames::kVector4) table.set(key, ValueOf<VeltraMath::Vector4>(variable));
}

// ---- Level file ----

void Script::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component) {
    // Only the part after the last '/' is saved: "Doors/Front" is written as "Front".
    const size_t slash = name.rfind('/');
    const std::string filename = slash == std::string::npos ? name : name.substr(slash + 1);
    tinyxml2::XMLElement* element = document.NewElement("Script");
    element->SetAttribute("filename", filename.c_str());
    // Deserialise uses this count as its limit when it looks up the children, so it must match the
    // number of Variable elements written below.
    element->SetAttribute("variables", static_cast<int>(typedVariables.size()));
    if (component) component->InsertEndChild(element);

    int index = 0;
    // The map has no fixed order, so the number in "Variable0" may change from save to save;
    // loading matches by the name attribute instead. Values come from the typed copies, so what a
    // script has since changed in its own table is not saved.
    for (auto& [variableName, variable] : typedVariables) {
        tinyxml2::XMLElement* child = document.NewElement(("Variable" + std::to_string(index++)).c_str());
        const std::string type = variable->GetTypeName();
        child->SetAttribute("type", type.c_str());
        child->SetAttribute("name", variableName.c_str());
        if (variable->IsType(ScriptTypeNames::kInt)) {
            child->SetAttribute("value", ValueOf<int32_t>(*variable));
        } else if (variable->IsType(ScriptTypeNames::kDouble)) {
            child->SetAttribute("value", FormatXmlDouble(ValueOf<double>(*variable)).c_str());
        } else if (variable->IsType(ScriptTypeNames::kBool)) {
            // Written as digits because passing a bool to tinyxml2 would give "true" or "false";
            // SavedBool reads both forms.
            child->SetAttribute("value", ValueOf<bool>(*variable) ? "1" : "0");
        } else if (variable->IsType(ScriptTypeNames::kString)) {
            child->SetAttribute("value", ValueOf<std::string>(*variable).c_str());
        } else if (variable->IsType(ScriptTypeNames::kVector2)) {
            const auto& v = ValueOf<VeltraMath::Vector2>(*variable);
            VeltraObject::SetXmlFloatAttribute(child, "x", v.x);
            VeltraObject::SetXmlFloatAttribute(child, "y", v.y);
        } else if (variable->IsType(ScriptTypeNames::kVector3)) {
            const auto& v = ValueOf<VeltraMath::Vector3>(*variable);
            VeltraObject::SetXmlFloatAttribute(child, "x", v.x);
            VeltraObject::SetXmlFloatAttribute(child, "y", v.y);
            VeltraObject::SetXmlFloatAttribute(child, "z", v.z);
        } else if (variable->IsType(ScriptTypeNames::kVector4)) {
            const auto& v = ValueOf<VeltraMath::Vector4>(*variable);
            VeltraObject::SetXmlFloatAttribute(child, "x", v.x);
            VeltraObject::SetXmlFloatAttribute(child, "y", v.y);
            VeltraObject::SetXmlFloatAttribute(child, "z", v.z);
            VeltraObject::SetXmlFloatAttribute(child, "w", v.w);
        }
        element->InsertEndChild(child);
    }
}

void Script::Deserialise(const tinyxml2::XMLElement* element) {
    if (!element) return;
    int count = 0;
    // A missing or unreadable attribute leaves the count at 0, and nothing is applied.
    element->QueryIntAttribute("variables", &count);
    if (count <= 0) return;

    for (const auto& [index, child] : VeltraObject::IndexedChildElements(element, "Variable", count)) {
        const char* type = child->Attribute("type");
        const char* variableName = child->Attribute("name");
        if (!type || !variableName) continue;
        auto found = typedVariables.find(variableName);
        // A saved variable that the script no longer exposes is ignored.
        if (found == typedVariables.end()) continue;
        ScriptTypes& variable = *found->second;
        // A variable whose declared type has changed since the save keeps what Init gave it: a
        // saved "int" is not converted for a variable that is now a "double".
        if (!variable.IsType(type)) continue;

        const std::string kind = type;
        if (kind == ScriptTypeNames::kVector2) {
            // A missing component reads as 0 and does not keep the value from Init.
            const VeltraMath::Vector2 v(VectorPart(child, "x"), VectorPart(child, "y"));
            variable.SetValue(&v);
        } else if (kind == ScriptTypeNames::kVector3) {
            const VeltraMath::Vector3 v(VectorPart(child, "x"), VectorPart(child, "y"), VectorPart(child, "z"));
            variable.SetValue(&v);
        } else if (kind == ScriptTypeNames::kVector4) {
            const VeltraMath::Vector4 v(VectorPart(child, "x"), VectorPart(child, "y"), VectorPart(child, "z"),
                                        VectorPart(child, "w"));
            variable.SetValue(&v);
        } else {
            const char* text = child->Attribute("value");
            if (kind == ScriptTypeNames::kString) {
                // A missing value attribute becomes an empty string here, and 0 or false for the
                // other kinds below.
                const std::string s = text ? text : "";
                variable.SetValue(&s);
            } else if (kind == ScriptTypeNames::kInt) {
                const int32_t v = LeadingInt(text);
                variable.SetValue(&v);
            } else if (kind == ScriptTypeNames::kDouble) {
                const double v = LeadingDouble(text);
                variable.SetValue(&v);
            } else if (kind == ScriptTypeNames::kBool) {
                const bool v = SavedBool(text);
                variable.SetValue(&v);
            }
        }
        // Init has already run, so the saved value replaces what Init put in the table. A failed
        // write is reported and the remaining variables are still applied.
        try {
            WriteToTable(variable);
        } catch (const std::exception& e) {
            Report("Script (" + name + ") exposed variable " + variable.variableName + ": " + e.what());
        }
    }
}

// ---- Inspector ----

void Script::DrawInspector(const std::string& label, bool& remove) {
    ImGui::Text("Script : %s", label.c_str());
    ImGui::SameLine();
    // The flag is only ever raised here, so the caller has to clear it beforehand and carry out
    // the removal itself.
    if (ImGui::Button("X")) remove = true;

    for (auto& [variableName, variable] : typedVariables) {
        const char* id = variableName.c_str();
        bool changed = false;
        if (variable->IsType(ScriptTypeNames::kInt)) {
            changed = ImGui::InputInt(id, &ValueOf<int32_t>(*variable), 1, 100);
        } else if (variable->IsType(ScriptTypeNames::kDouble)) {
            changed = ImGui::InputDouble(id, &ValueOf<double>(*variable), 0.0, 0.0, "%f",
                                         ImGuiInputTextFlags_EnterReturnsTrue);
        } else if (variable->IsType(ScriptTypeNames::kBool)) {
            changed = ImGui::Checkbox(id, &ValueOf<bool>(*variable));
        } else if (variable->IsType(ScriptTypeNames::kString)) {
            char buffer[1024];
            std::string& text = ValueOf<std::string>(*variable);
            // InputText edits a fixed buffer, so at most 1023 bytes are copied and one is kept for
            // the terminating zero. A string of 2000 bytes is shown cut to 1023, and pressing
            // Enter stores that shorter text.
            const size_t n = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            if (ImGui::InputText(id, buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue)) {
                text = buffer;
                changed = true;
            }
        } else if (variable->IsType(ScriptTypeNames::kVector2)) {
            // ImGui reads and writes consecutive floats from this address, so x and the components
            // after it must lie next to each other in the vector types.
            changed = ImGui::InputFloat2(id, &ValueOf<VeltraMath::Vector2>(*variable).x);
        } else if (variable->IsType(ScriptTypeNames::kVector3)) {
            changed = ImGui::InputFloat3(id, &ValueOf<VeltraMath::Vector3>(*variable).x);
        } else if (variable->IsType(ScriptTypeNames::kVector4)) {
            changed = ImGui::InputFloat4(id, &ValueOf<VeltraMath::Vector4>(*variable).x);
        }
        // Written only on an edit. Writing on every frame would overwrite values the running
        // script has changed in its table with the older typed copies.
        if (changed) WriteToTable(*variable);
    }
}
