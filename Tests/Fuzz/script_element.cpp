// A script's element of a level file ("Script" with its "Variable<i>" children): the bytes are
// parsed as XML and the first "Script" element (else the root) is applied to a script that has a
// typed variable of every kind. What was applied must survive the writer and a second read.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "FuzzSupport.h"
#include "Scripting/Script.h"
#include "Scripting/ScriptManager.h"
#include "Scripting/ScriptTypes.h"

namespace {

// The variables, named as the seeds name them.
const char* const kVariables[][2] = {{"int", "count"},        {"double", "speed"},   {"bool", "open"},
                                     {"string", "label"},     {"Vector2", "offset"}, {"Vector3", "target"},
                                     {"Vector4", "colour"}};

std::unique_ptr<Script> MakeScript(lua_State* state) {
    auto script = std::make_unique<Script>("Fuzz", state);
    script->table = VeltraLua::LuaRef::newTable(state);
    for (const auto& [type, name] : kVariables) script->typedVariables[name] = CreateScriptType(type, name);
    return script;
}

template <class T>
const T& Value(Script& script, const char* name) {
    return *static_cast<T*>(script.typedVariables.at(name)->GetValue());
}

bool SameDouble(double a, double b) { return a == b || (a != a && b != b); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    ScriptManager::GetInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* state = ScriptManager::GetInstance()->GetState();
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) return 0;
    const tinyxml2::XMLElement* element = document.FirstChildElement("Script");
    if (!element) element = document.RootElement();
    if (!element) return 0;

    std::unique_ptr<Script> first = MakeScript(state);
    first->Deserialise(element);

    // Written out and read back: the exactly written kinds come back exactly.
    tinyxml2::XMLDocument written;
    tinyxml2::XMLElement* component = written.NewElement("Component");
    written.InsertEndChild(component);
    first->Serialise(written, component);
    tinyxml2::XMLPrinter printer;
    written.Print(&printer);
    tinyxml2::XMLDocument reread;
    if (reread.Parse(printer.CStr()) != tinyxml2::XML_SUCCESS) std::abort();
    std::unique_ptr<Script> second = MakeScript(state);
    second->Deserialise(reread.FirstChildElement("Component")->FirstChildElement("Script"));

    if (Value<int32_t>(*first, "count") != Value<int32_t>(*second, "count")) std::abort();
    if (!SameDouble(Value<double>(*first, "speed"), Value<double>(*second, "speed"))) std::abort();
    if (Value<bool>(*first, "open") != Value<bool>(*second, "open")) std::abort();
    // The XML reader turns a carriage return into a line feed; other text comes back as it was.
    const std::string& label = Value<std::string>(*first, "label");
    if (label.find('\r') == std::string::npos && label != Value<std::string>(*second, "label")) std::abort();

    first.reset();
    second.reset();
    ScriptManager::GetInstance()->CollectGarbage();
    VeltraFuzz::QuietConsole();
    return 0;
}
