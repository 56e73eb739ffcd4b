// The exposed-variable scan of a script's text: the bytes become a ".lua" file and are scanned.
// Every record must carry a type the scan can deduce again from its literal, and a typed variable
// must be makeable for it.
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Scripting/ExposedVariables.h"
#include "Scripting/Script.h"
#include "Scripting/ScriptTypes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VeltraFuzz::WriteFile("Assets/Scripts/Fuzz.lua", data, size);
    Script script("Fuzz", nullptr);
    if (ParseExposedVariables("Assets/Scripts/Fuzz.lua", script) != 1) std::abort();
    for (const ExposedVariable& v : script.exposedVariables) {
        std::string typeName;
        if (DeduceScriptType(v.literal, typeName) != 1 || typeName != v.typeName) std::abort();
        std::unique_ptr<ScriptTypes> typed(CreateScriptType(v.typeName, v.name));
        if (!typed || typed->variableName != v.name) std::abort();
    }
    // The type deduction on the raw text as one literal.
    std::string typeName;
    const std::string literal(reinterpret_cast<const char*>(data), size);
    const int result = DeduceScriptType(literal, typeName);
    if (result != 1 && result != 8) std::abort();
    return 0;
}
