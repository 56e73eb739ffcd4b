/*
 * Writes and reads the rectangle and colour that UI elements keep in a level file. WriteRect
 * builds a Component element with AddFloats and returns it so the caller can add its own children;
 * ReadRect takes the same four children back through FloatAttribute. The element and attribute
 * names in the two must stay the same, or saved values are lost on loading.
 */
#include "Components/UIElementShared.h"

#include "Scene/XmlUtils.h"

namespace UIElementShared {

float FloatAttribute(const tinyxml2::XMLElement* element, const char* name) {
    // The query's result is ignored: on failure this starting value is what comes back.
    float value = 0.0f;
    VeltraObject::QueryXmlFloatAttribute(element, name, &value);
    return value;
}

tinyxml2::XMLElement* AddFloats(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component, const char* name,
                                std::initializer_list<std::pair<const char*, float>> values) {
    // The document owns the new element, so nobody has to delete it.
    tinyxml2::XMLElement* child = document.NewElement(name);
    for (const auto& [attribute, value] : values) VeltraObject::SetXmlFloatAttribute(child, attribute, value);
    component->InsertEndChild(child);
    return child;
}

tinyxml2::XMLElement* WriteRect(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* typeName,
                                const UIRenderComponent& rect, const VeltraMath::Vector4& colour) {
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", typeName);
    parent->InsertEndChild(component);
    AddFloats(document, component, "Position", {{"x", rect.position.x}, {"y", rect.position.y}, {"z", rect.position.z}});
    AddFloats(document, component, "Size", {{"x", rect.size.x}, {"y", rect.size.y}});
    AddFloats(document, component, "Rotation", {{"x", rect.rotation.x}, {"y", rect.rotation.y}, {"z", rect.rotation.z}});
    // The colour vector's x, y, z and w are stored as r, g, b and a.
    AddFloats(document, component, "Color", {{"r", colour.x}, {"g", colour.y}, {"b", colour.z}, {"a", colour.w}});
    return component;
}

// A missing element keeps the current value, but a missing attribute inside a present one reads as
// 0: a Size with only x = 200 gives (200, 0), and a Color without a gets alpha 0.
void ReadRect(const tinyxml2::XMLElement* element, UIRenderComponent& rect, VeltraMath::Vector4& colour) {
    using VeltraMath::Vector2;
    using VeltraMath::Vector3;
    if (const auto* e = element->FirstChildElement("Position"))
        rect.position = Vector3(FloatAttribute(e, "x"), FloatAttribute(e, "y"), FloatAttribute(e, "z"));
    if (const auto* e = element->FirstChildElement("Size")) rect.size = Vector2(FloatAttribute(e, "x"), FloatAttribute(e, "y"));
    if (const auto* e = element->FirstChildElement("Rotation"))
        rect.rotation = Vector3(FloatAttribute(e, "x"), FloatAttribute(e, "y"), FloatAttribute(e, "z"));
    if (const auto* e = element->FirstChildElement("Color"))
        colour = VeltraMath::Vector4(FloatAttribute(e, "r"), FloatAttribute(e, "g"), FloatAttribute(e, "b"),
                                     FloatAttribute(e, "a"));
}

} // namespace UIElementShared
