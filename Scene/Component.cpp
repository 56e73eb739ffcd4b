/*
 * Implements the reflection behind components: the Set overloads record the address and tag of a
 * member in a table ordered by name, and saving, loading and comparing walk that table and cast
 * each entry back to its real type. The table holds no values, so reads and writes go straight to
 * the component's own members. A member has to be registered through Set before those walks, or
 * they pass over it. The last two functions turn C++ type information into the names components
 * are known by.
 */
#include "Scene/Component.h"

#include <cxxabi.h>
#include <imgui.h>

#include <cstdlib>

#include "Scene/Serialiser.h"
#include "Scene/XmlUtils.h"

namespace ComponentData {

namespace {
// Every later static_cast trusts that T, type and storage agree, since nothing checks them at run
// time. A new member type needs a Set overload here and a case in ValueEquals, Serialise and
// Deserialise.
template <class T>
void Store(Properties& properties, const std::string& name, T& member, int type, ModelBase::Storage storage) {
    auto model = std::make_shared<Model<T>>();
    model->member = &member;
    model->type = type;
    model->storage = storage;
    properties[name] = std::move(model);
}

// Reads either kind of member tagged Vector3Type. The tag cannot tell them apart, so storage picks
// the cast, and an Angles value is converted on return.
VeltraMath::Vector3 AsVector3(const ModelBase& m) {
    if (m.storage == ModelBase::Storage::Angles) return static_cast<const Model<VeltraMath::Angles>&>(m).Value();
    return static_cast<const Model<VeltraMath::Vector3>&>(m).Value();
}
} // namespace

using S = ModelBase::Storage;
void Set(Properties& p, const std::string& n, bool& m) { Store(p, n, m, Bool, S::Bool); }
void Set(Properties& p, const std::string& n, int& m) { Store(p, n, m, Int, S::Int); }
void Set(Properties& p, const std::string& n, float& m) { Store(p, n, m, Float, S::Float); }
void Set(Properties& p, const std::string& n, unsigned int& m) { Store(p, n, m, UnsignedInt, S::UnsignedInt); }
void Set(Properties& p, const std::string& n, VeltraMath::Vector2& m) { Store(p, n, m, Vector2Type, S::Vector2); }
void Set(Properties& p, const std::string& n, VeltraMath::Vector3& m) { Store(p, n, m, Vector3Type, S::Vector3); }
void Set(Properties& p, const std::string& n, VeltraMath::Vector4& m) { Store(p, n, m, Vector4Type, S::Vector4); }
// Sharing the Vector3 tag sends angles through the same x, y, z cases as vectors; only storage
// records the difference.
void Set(Properties& p, const std::string& n, VeltraMath::Angles& m) { Store(p, n, m, Vector3Type, S::Angles); }
void Set(Properties& p, const std::string& n, std::string& m) { Store(p, n, m, String, S::String); }

bool ValueEquals(const ModelBase& a, const ModelBase& b) {
    // This test also protects the casts below, which choose the type of both sides from a's tag
    // alone.
    if (a.type != b.type) return false;
    switch (a.type) {
    case Bool: return static_cast<const Model<bool>&>(a).Value() == static_cast<const Model<bool>&>(b).Value();
    case Int: return static_cast<const Model<int>&>(a).Value() == static_cast<const Model<int>&>(b).Value();
    case Float: return static_cast<const Model<float>&>(a).Value() == static_cast<const Model<float>&>(b).Value();
    case UnsignedInt:
        return static_cast<const Model<unsigned>&>(a).Value() == static_cast<const Model<unsigned>&>(b).Value();
    case Vector2Type: {
        const auto& u = static_cast<const Model<VeltraMath::Vector2>&>(a).Value();
        const auto& v = static_cast<const Model<VeltraMath::Vector2>&>(b).Value();
        return u.x == v.x && u.y == v.y;
    }
    case Vector3Type: {
        // One side may be Angles and the other Vector3, so both are brought to Vector3 before
        // comparing.
        const VeltraMath::Vector3 u = AsVector3(a), v = AsVector3(b);
        return u.x == v.x && u.y == v.y && u.z == v.z;
    }
    case Vector4Type: {
        const auto& u = static_cast<const Model<VeltraMath::Vector4>&>(a).Value();
        const auto& v = static_cast<const Model<VeltraMath::Vector4>&>(b).Value();
        return u.x == v.x && u.y == v.y && u.z == v.z && u.w == v.w;
    }
    case String:
        return static_cast<const Model<std::string>&>(a).Value() == static_cast<const Model<std::string>&>(b).Value();
    default: return false;
    }
}

} // namespace ComponentData

namespace VeltraObject {

namespace {
// Gives the hook pointer something callable from the start, answering false.
bool NoInspectorHook() { return false; }
} // namespace

bool (*Component::InspectorHookEnabled)() = &NoInspectorHook;

void Component::DrawInspector() {
    // The type name scopes the ImGui ids, so equal labels in components of different types do not
    // clash. Each PushID needs its PopID, so no early return may come between them.
    ImGui::PushID(typeName.c_str());
    for (auto& widget : widgets) widget(this);
    // The order matters: the function pointer is tested before it is called, and inspectorHook is
    // tested last because calling an empty std::function throws.
    if (InspectorHookEnabled && InspectorHookEnabled() && inspectorHook) inspectorHook();
    ImGui::PopID();
}

void Component::DrawMultiInspector(Selection& selection) {
    ImGui::PushID(typeName.c_str());
    for (auto& widget : multiWidgets) widget(selection);
    ImGui::PopID();
}

// Builds one Component element with a child per registered property, in name order because the
// table is a std::map. An Int named Count holding 3, for instance, becomes a child Count whose
// value attribute is 3.
void Component::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    using namespace ComponentData;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", typeName.c_str());
    for (const auto& [name, model] : properties) {
        tinyxml2::XMLElement* child = nullptr;
        switch (model->type) {
        case Bool:
            child = WriteBoolProperty(&document, name.c_str(), "value", static_cast<Model<bool>&>(*model).Value());
            break;
        case Int:
            child = document.NewElement(name.c_str());
            child->SetAttribute("value", static_cast<Model<int>&>(*model).Value());
            break;
        case Float:
            child = document.NewElement(name.c_str());
            SetXmlFloatAttribute(child, "value", static_cast<Model<float>&>(*model).Value());
            break;
        case UnsignedInt:
            child = document.NewElement(name.c_str());
            child->SetAttribute("value", static_cast<Model<unsigned>&>(*model).Value());
            break;
        case Vector2Type: {
            const auto& v = static_cast<Model<VeltraMath::Vector2>&>(*model).Value();
            child = document.NewElement(name.c_str());
            SetXmlFloatAttribute(child, "x", v.x);
            SetXmlFloatAttribute(child, "y", v.y);
            break;
        }
        case Vector3Type:
            child = Serialiser::AddVector3Element(&document, ComponentData::AsVector3(*model), name, "x", "y", "z");
            break;
        case Vector4Type:
            child = Serialiser::AddVector4Element(&document, static_cast<Model<VeltraMath::Vector4>&>(*model).Value(),
                                                  name, "x", "y", "z", "w");
            break;
        case String:
            // The property name is passed twice, and Deserialise does the same for strings; the
            // two calls must stay matched or saved text is not found again.
            child = Serialiser::AddElementWithAttribute(&document, name, name,
                                                        static_cast<Model<std::string>&>(*model).Value());
            break;
        default: break;
        }
        if (child) component->InsertEndChild(child);
    }
    // With no parent the element stays unlinked, but the document that created it still owns its
    // memory.
    if (parent) parent->InsertEndChild(component);
}

// Expects the Component element itself and looks children up by property name, so their order in
// the file is irrelevant and children that match no property are ignored.
void Component::Deserialise(tinyxml2::XMLElement* element) {
    using namespace ComponentData;
    if (!element) return;
    for (const auto& [name, model] : properties) {
        switch (model->type) {
        case Bool: ReadBoolProperty(element, &static_cast<Model<bool>&>(*model).Value(), name.c_str()); break;
        case Int:
            // A missing child, or a value that does not parse as an integer, leaves the member at
            // its present value.
            if (const auto* child = element->FirstChildElement(name.c_str()))
                child->QueryIntAttribute("value", &static_cast<Model<int>&>(*model).Value());
            break;
        case Float: XmlReadFloatValue(element, name.c_str(), &static_cast<Model<float>&>(*model).Value()); break;
        case UnsignedInt:
            if (const auto* child = element->FirstChildElement(name.c_str()))
                child->QueryUnsignedAttribute("value", &static_cast<Model<unsigned>&>(*model).Value());
            break;
        case Vector2Type:
            if (const auto* child = element->FirstChildElement(name.c_str())) {
                auto& v = static_cast<Model<VeltraMath::Vector2>&>(*model).Value();
                // y is attempted only once x has been read.
                if (QueryXmlFloatAttribute(child, "x", &v.x)) QueryXmlFloatAttribute(child, "y", &v.y);
            }
            break;
        case Vector3Type:
            if (model->storage == ModelBase::Storage::Angles) {
                auto& a = static_cast<Model<VeltraMath::Angles>&>(*model).Value();
                // ReadVector3 needs a Vector3 to write to, so the angles pass through a temporary.
                // It starts from the current angles, so they are what gets assigned back if
                // nothing is read.
                VeltraMath::Vector3 v = a;
                Serialiser::ReadVector3(element, &v, name, "x", "y", "z");
                a = v;
            } else {
                Serialiser::ReadVector3(element, &static_cast<Model<VeltraMath::Vector3>&>(*model).Value(), name, "x",
                                        "y", "z");
            }
            break;
        case Vector4Type:
            Serialiser::ReadVector4(element, &static_cast<Model<VeltraMath::Vector4>&>(*model).Value(), name, "x", "y",
                                    "z", "w");
            break;
        case String:
            Serialiser::ReadStringAttribute(element, &static_cast<Model<std::string>&>(*model).Value(), name, name);
            break;
        default: break;
        }
    }
}

// Both maps are sorted by name, so they can be walked in step, and the size test keeps b from
// running past its end. Tables with the names A, B and A, C differ at the second pair. Only
// registered members count: typeName and active are not compared, and two components with empty
// tables are equal.
bool Component::Equals(const Component& other) const {
    if (properties.size() != other.properties.size()) return false;
    auto a = properties.begin();
    auto b = other.properties.begin();
    for (; a != properties.end(); ++a, ++b) {
        if (a->first != b->first) return false;
        if (!ComponentData::ValueEquals(*a->second, *b->second)) return false;
    }
    return true;
}

// Under the Itanium ABI type.name() is mangled, such as N15VeltraComponent9TransformE, which gives
// "class VeltraComponent::Transform". If demangling fails the mangled name is used instead. The
// prefix is added to structs too.
std::string RuntimeTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    // __cxa_demangle returns a malloc'd buffer that the caller must free; freeing null after a
    // failure does nothing.
    std::free(demangled);
    return "class " + name;
}

// The colon is tried first: "class VeltraComponent::Transform" has its last one at index 22, so
// the text from 23, "Transform", is returned. Without a colon, "class Foo" is cut after the space
// at index 5, giving "Foo".
std::string GetComponentTypeName(const std::string& runtimeTypeName) {
    const size_t colon = runtimeTypeName.rfind(':');
    if (colon != std::string::npos) return runtimeTypeName.substr(colon + 1);
    const size_t space = runtimeTypeName.find(' ');
    if (space != std::string::npos) return runtimeTypeName.substr(space + 1);
    return runtimeTypeName;
}

} // namespace VeltraObject
