/*
 * Turns a script variable's short type name into the matching ScriptTypesOf object by exact,
 * case-sensitive comparison: "Vector3" gives an object holding a zero vector, while "Int" or the
 * run-time name "class VeltraMath::Vector3" gives null.
 */
#include "Scripting/ScriptTypes.h"

ScriptTypes* CreateScriptType(const std::string& typeName, const std::string& variableName) {
    if (typeName == "int") return new ScriptTypes_int(typeName, variableName);
    if (typeName == "bool") return new ScriptTypes_bool(typeName, variableName);
    if (typeName == "double") return new ScriptTypes_double(typeName, variableName);
    if (typeName == "string") return new ScriptTypes_string(typeName, variableName);
    if (typeName == "Vector2") return new ScriptTypes_Vector2(typeName, variableName);
    if (typeName == "Vector3") return new ScriptTypes_Vector3(typeName, variableName);
    if (typeName == "Vector4") return new ScriptTypes_Vector4(typeName, variableName);
    return nullptr;
}
