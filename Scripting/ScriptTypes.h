#pragma once
// Typed copies of the variables a script exposes: the engine writes them to level files and reads
// them back without looking into Lua. Each holds its type's short name ("int", "Vector3", ...), the
// variable name and the value; the run-time type names are fixed texts of the level-file format.
#include <cstdint>
#include <string>

#include "VeltraMath.h"

class ScriptTypes {
public:
    ScriptTypes(std::string shortTypeName, std::string variableName)
        : typeName(std::move(shortTypeName)), variableName(std::move(variableName)) {}
    ScriptTypes(const ScriptTypes&) = delete;
    ScriptTypes& operator=(const ScriptTypes&) = delete;

    // The virtual interface, in this order.
    virtual ~ScriptTypes() = default;
    // The address of the held value.
    virtual void* GetValue() = 0;
    // Copies a value of the subclass's kind from `value`.
    virtual void SetValue(const void* value) = 0;
    // Whether `name` is the subclass's run-time type name.
    virtual bool IsType(const std::string& name) const = 0;
    // The run-time type name the level file uses ("int", "class VeltraMath::Vector3", ...).
    virtual std::string GetTypeName() const = 0;

    std::string typeName;      // the short name: "int", "double", "bool", "string", "Vector2", ...
    std::string variableName;
};

// The run-time type names of the level-file format.
namespace ScriptTypeNames {
inline constexpr const char* kInt = "int";
inline constexpr const char* kBool = "bool";
inline constexpr const char* kDouble = "double";
inline constexpr const char* kString =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >";
inline constexpr const char* kVector2 = "class VeltraMath::Vector2";
inline constexpr const char* kVector3 = "class VeltraMath::Vector3";
inline constexpr const char* kVector4 = "class VeltraMath::Vector4";
} // namespace ScriptTypeNames

template <class T>
struct ScriptTypeTraits;
template <> struct ScriptTypeTraits<int32_t> { static constexpr const char* kName = ScriptTypeNames::kInt; };
template <> struct ScriptTypeTraits<bool> { static constexpr const char* kName = ScriptTypeNames::kBool; };
template <> struct ScriptTypeTraits<double> { static constexpr const char* kName = ScriptTypeNames::kDouble; };
template <> struct ScriptTypeTraits<std::string> { static constexpr const char* kName = ScriptTypeNames::kString; };
template <> struct ScriptTypeTraits<VeltraMath::Vector2> { static constexpr const char* kName = ScriptTypeNames::kVector2; };
template <> struct ScriptTypeTraits<VeltraMath::Vector3> { static constexpr const char* kName = ScriptTypeNames::kVector3; };
template <> struct ScriptTypeTraits<VeltraMath::Vector4> { static constexpr const char* kName = ScriptTypeNames::kVector4; };

// One typed variable holding a T (value-initialised: 0, false, "", zero vectors).
template <class T>
class ScriptTypesOf final : public ScriptTypes {
public:
    using ScriptTypes::ScriptTypes;

    void* GetValue() override { return &value; }
    void SetValue(const void* v) override { value = *static_cast<const T*>(v); }
    bool IsType(const std::string& name) const override { return name == ScriptTypeTraits<T>::kName; }
    std::string GetTypeName() const override { return ScriptTypeTraits<T>::kName; }

    T value{};
};

using ScriptTypes_int = ScriptTypesOf<int32_t>;
using ScriptTypes_bool = ScriptTypesOf<bool>;
using ScriptTypes_double = ScriptTypesOf<double>;
using ScriptTypes_string = ScriptTypesOf<std::string>;
using ScriptTypes_Vector2 = ScriptTypesOf<VeltraMath::Vector2>;
using ScriptTypes_Vector3 = ScriptTypesOf<VeltraMath::Vector3>;
using ScriptTypes_Vector4 = ScriptTypesOf<VeltraMath::Vector4>;

// A new typed variable for a short type name ("int", "bool", "double", "string", "Vector2",
// "Vector3", "Vector4"), owned by the caller; null for any other name.
ScriptTypes* CreateScriptType(const std::string& typeName, const std::string& variableName);
