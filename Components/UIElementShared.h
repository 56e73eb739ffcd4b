#pragma once
// What the UI image and the UI text share: the float attributes of their elements, the
// Component element with its rectangle and colour, and the walk over a selection.
#include <initializer_list>
#include <string>
#include <utility>

#include <tinyxml2.h>

#include "Components/UIRenderComponent.h"
#include "Scene/Entity.h"

namespace UIElementShared {

// The attribute as a float; 0 when it is missing or not a number.
float FloatAttribute(const tinyxml2::XMLElement* element, const char* name);
// A child element `name` of `component` with the float attributes `values`.
tinyxml2::XMLElement* AddFloats(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component, const char* name,
                                std::initializer_list<std::pair<const char*, float>> values);
// The Component element named `typeName` under `parent`, with Position, Size, Rotation and Color.
tinyxml2::XMLElement* WriteRect(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* typeName,
                                const UIRenderComponent& rect, const VeltraMath::Vector4& colour);
// Position, Size, Rotation and Color, each where its element stands.
void ReadRect(const tinyxml2::XMLElement* element, UIRenderComponent& rect, VeltraMath::Vector4& colour);

// The first C of the selection, or null.
template <class C, class Sel> C* FirstSelected(Sel& selection) {
    for (auto& handle : selection)
        if (C* c = handle.object ? handle.object->template GetComponent<C>() : nullptr) return c;
    return nullptr;
}

// `apply` for every C of the selection.
template <class C, class Sel, class F> void EachSelected(Sel& selection, F apply) {
    for (auto& handle : selection)
        if (C* c = handle.object ? handle.object->template GetComponent<C>() : nullptr) apply(*c);
}

} // namespace UIElementShared
