/*
 * Keeps one light record per component and copies it into the render engine's light list for the
 * frame. SubmitLight first calls Update to pull the position from the owner's Transform, then
 * works on a copy, so what it derives for drawing other than the position never reaches the saved
 * or inspected record. The same record is what the XML functions, Equals and the two inspectors
 * read and change. The ambient colour is different: it is one global shared by all lights, so an
 * edit or a load through one component changes it for the whole program.
 */
#include "Components/LightComponent.h"

#include <imgui.h>

#include "Core/Console.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Serialiser.h"
#include "Scene/Transform.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector3;

namespace {

// Null both for a component without an owner and for an owner without a Transform, so callers need
// one test to cover the two cases.
VeltraComponent::Transform* OwnerTransform(const LightComponent& component) {
    return component.ownerEntity ? component.ownerEntity->GetTransform() : nullptr;
}

// The order matters: the combo stores the chosen index straight into light.type, so "Directional"
// is 0, "Point" 1 and "Spotlight" 2. Moving an entry would change the meaning of saved levels. The
// array is static because the returned pointer is used after the function ends.
const char* const* TypeItems() {
    static const char* const items[] = {"Directional", "Point", "Spotlight"};
    return items;
}

// Set once and not cleared in this code, so a scene that stays over the limit prints one line and
// not one per frame.
bool g_overflowReported = false;

} // namespace

void SetGlobalAmbient(const Vector3& colour) { g_globalAmbientColour = colour; }

LightComponent::LightComponent() { typeName = "LightComponent"; }

void LightComponent::Update(float) {
    if (VeltraComponent::Transform* transform = OwnerTransform(*this)) {
        // Called for its side effect, the result is dropped. It has to come before
        // GetWorldPosition, which would otherwise be read from a transform not yet rebuilt.
        transform->GetWorldMatrix(); // rebuilds a stale transform
        light.position = transform->GetWorldPosition();
    }
}

void SubmitLight(LightComponent& component) {
    // Brings the Transform up to date as well as the position, so the world position and rotation
    // read below belong to this frame. The time step is unused, hence 0.
    component.Update(0.0f);
    LightData copy = component.light;
    if (VeltraComponent::Transform* transform = OwnerTransform(component)) {
        copy.position = transform->GetWorldPosition();
        const VeltraMath::Matrix4x4 rotation = transform->GetWorldRotationMatrix();
        // Elements 8 to 10 are the rotated Z axis. With no rotation they are 0, 0, 1, so the light
        // points along +Z. Without a Transform the copy keeps the direction stored in the
        // component.
        copy.direction = Vector3(rotation.m[8], rotation.m[9], rotation.m[10]);
    }
    // The inspector's sliders are independent, so inner 50 with outer 30 can be set; the copy then
    // goes out as 30 and 30.
    if (copy.innerAngle > copy.outerAngle) copy.innerAngle = copy.outerAngle;
    std::vector<LightData>& lights = RenderEngine::GetInstance()->lights;
    // Tested before the append: with 79 lights in the list the next one still fits as the 80th,
    // and the one after it falls through to the message. Which lights are dropped therefore
    // depends on submission order.
    if (lights.size() < static_cast<size_t>(RenderEngine::kMaxLights)) {
        lights.push_back(copy);
        return;
    }
    if (!g_overflowReported) {
        g_overflowReported = true;
        Console::GetInstance()->AddLine("More than 80 lights in a frame: the lights after the 80th are not drawn.");
    }
}

void LightComponent::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    using VeltraObject::Serialiser;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", "LightComponent");
    parent->InsertEndChild(component);
    // The shared colour is written into each light's element, so a level with three lights holds
    // it three times.
    component->InsertEndChild(Serialiser::AddVector3Element(&document, g_globalAmbientColour, "GlobalAmbient", "r", "g", "b"));
    tinyxml2::XMLElement* type = document.NewElement("LightType");
    type->SetAttribute("type", light.type);
    component->InsertEndChild(type);
    const std::pair<const char*, const Vector3*> vectors[] = {{"Position", &light.position}, {"Direction", &light.direction},
                                                              {"Ambient", &light.ambient},   {"Diffuse", &light.diffuse},
                                                              {"Specular", &light.specular}};
    // The colours are saved under x, y, z like the positions; only GlobalAmbient uses r, g, b.
    // Deserialise asks for the same attribute names, so the two must change together.
    for (const auto& [name, v] : vectors) component->InsertEndChild(Serialiser::AddVector3Element(&document, *v, name, "x", "y", "z"));
    auto addFloat = [&](const char* name, float value) {
        tinyxml2::XMLElement* child = document.NewElement(name);
        VeltraObject::SetXmlFloatAttribute(child, "value", value);
        component->InsertEndChild(child);
    };
    addFloat("Constant", light.constant);
    addFloat("Linear", light.linear);
    addFloat("Quadratic", light.quadratic);
    addFloat("spotFallOff", light.spotFallOff);
    addFloat("innerAngle", light.innerAngle);
    addFloat("outerAngle", light.outerAngle);
    component->InsertEndChild(WriteBoolProperty(&document, "CastShadows", "value", light.castShadows));
    addFloat("Intensity", light.intensity);
    addFloat("ShadowDepthBias", light.shadowDepthBias);
}

void LightComponent::Deserialise(tinyxml2::XMLElement* element) {
    using VeltraObject::Serialiser;
    // A null element leaves the record and the shared ambient colour as they were.
    if (!element) return;
    // Overwrites the program-wide colour, so when several lights are loaded the last one carrying
    // this element decides it.
    Serialiser::ReadVector3(element, &g_globalAmbientColour, "GlobalAmbient", "r", "g", "b");
    // Without the element the type stays; with the element but no readable "type" attribute it
    // becomes 0, the directional type.
    if (const tinyxml2::XMLElement* type = element->FirstChildElement("LightType")) light.type = type->IntAttribute("type", 0);
    Serialiser::ReadVector3(element, &light.position, "Position", "x", "y", "z");
    Serialiser::ReadVector3(element, &light.direction, "Direction", "x", "y", "z");
    Serialiser::ReadVector3(element, &light.ambient, "Ambient", "x", "y", "z");
    Serialiser::ReadVector3(element, &light.diffuse, "Diffuse", "x", "y", "z");
    Serialiser::ReadVector3(element, &light.specular, "Specular", "x", "y", "z");
    XmlReadFloatValue(element, "Constant", &light.constant);
    XmlReadFloatValue(element, "Linear", &light.linear);
    XmlReadFloatValue(element, "Quadratic", &light.quadratic);
    XmlReadFloatValue(element, "spotFallOff", &light.spotFallOff);
    XmlReadFloatValue(element, "innerAngle", &light.innerAngle);
    XmlReadFloatValue(element, "outerAngle", &light.outerAngle);
    ReadBoolProperty(element, &light.castShadows, "CastShadows");
    XmlReadFloatValue(element, "Intensity", &light.intensity);
    XmlReadFloatValue(element, "ShadowDepthBias", &light.shadowDepthBias);
}

bool LightComponent::Equals(const VeltraObject::Component& other) const {
    // The cast gives null for a component of another type, which then counts as different instead
    // of being misread as a light.
    const auto* o = dynamic_cast<const LightComponent*>(&other);
    if (!o) return false;
    const LightData& a = light;
    const LightData& b = o->light;
    // Exact comparison without a tolerance, so values that differ by a rounding step are unequal.
    // Position is included, and Update overwrites it from the Transform, so otherwise identical
    // lights standing in different places compare as different.
    auto same = [](const Vector3& x, const Vector3& y) { return x.x == y.x && x.y == y.y && x.z == y.z; };
    return a.type == b.type && same(a.position, b.position) && same(a.direction, b.direction) &&
           same(a.ambient, b.ambient) && same(a.diffuse, b.diffuse) && same(a.specular, b.specular) &&
           a.constant == b.constant && a.linear == b.linear && a.quadratic == b.quadratic &&
           a.spotFallOff == b.spotFallOff && a.innerAngle == b.innerAngle && a.outerAngle == b.outerAngle &&
           a.castShadows == b.castShadows && a.intensity == b.intensity;
}

void LightComponent::DrawInspector() {
    ImGui::PushID("Light");
    ImGui::Combo("Type", &light.type, TypeItems(), 3);
    ImGui::InputFloat("Intensity", &light.intensity, 0.0f, 0.0f, "%f");
    // The widget edits three floats starting at x, which relies on x, y and z lying next to each
    // other in Vector3.
    ImGui::ColorEdit3("Global Ambient Color", &g_globalAmbientColour.x);
    ImGui::ColorEdit3("Color", &light.diffuse.x);
    if (light.type == LightData::kSpot) {
        ImGui::SliderFloat("Spot Falloff", &light.spotFallOff, 0.0f, 1.0f, "%.3f");
        ImGui::SliderFloat("Inner Angle", &light.innerAngle, 0.1f, 80.0f, "%.3f");
        ImGui::SliderFloat("Outer Angle", &light.outerAngle, 0.1f, 90.0f, "%.3f");
    }
    ImGui::Checkbox("Cast Shadows", &light.castShadows);
    ImGui::InputFloat("Shadow Map Depth Bias", &light.shadowDepthBias, 0.0f, 0.0f, "%f");
    ImGui::PopID();
}

void LightComponent::DrawMultiInspector(Selection& selection) {
    LightComponent* first = nullptr;
    std::vector<LightComponent*> lights;
    for (auto& handle : selection) {
        // A selection can hold handles whose entity is gone; the pool is asked before
        // handle.object is touched.
        if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) continue;
        if (LightComponent* l = handle.object->GetComponent<LightComponent>()) {
            if (!first) first = l;
            lights.push_back(l);
        }
    }
    // Leaves before PushID, so the ImGui ID stack stays balanced when no selected entity has a
    // light.
    if (!first) return;
    auto each = [&](auto apply) {
        for (LightComponent* l : lights) apply(l->light);
    };
    ImGui::PushID("Light");
    // Each widget works on a local copy of the first light's value and writes to the others only
    // when it reports an edit. Lights with intensities 1 and 5 both show as 1, and keep their own
    // values until the field is changed.
    int type = first->light.type;
    if (ImGui::Combo("Type", &type, TypeItems(), 3)) each([&](LightData& d) { d.type = type; });
    float intensity = first->light.intensity;
    if (ImGui::InputFloat("Intensity", &intensity, 0.0f, 0.0f, "%f")) each([&](LightData& d) { d.intensity = intensity; });
    Vector3 direction = first->light.direction;
    // This sets the stored direction, which SubmitLight replaces in its copy for a light whose
    // owner has a Transform.
    if (ImGui::InputFloat3("Direction", &direction.x, "%.2f")) each([&](LightData& d) { d.direction = direction; });
    // Edited in place without the loop, since there is only one ambient colour to change.
    ImGui::InputFloat3("Global Ambient Color", &g_globalAmbientColour.x, "%.2f");
    Vector3 diffuse = first->light.diffuse;
    if (ImGui::InputFloat3("Diffuse Color", &diffuse.x, "%.2f")) each([&](LightData& d) { d.diffuse = diffuse; });
    // The first light alone decides whether the cone sliders appear, but an edit goes to all
    // selected lights, whatever their type. The type combo above has already been applied, so
    // switching to a spotlight shows the sliders in the same frame.
    if (first->light.type == LightData::kSpot) {
        float falloff = first->light.spotFallOff;
        if (ImGui::SliderFloat("Spot Falloff", &falloff, 0.0f, 1.0f, "%.3f")) each([&](LightData& d) { d.spotFallOff = falloff; });
        float inner = first->light.innerAngle;
        if (ImGui::SliderFloat("Inner Angle", &inner, 0.1f, 80.0f, "%.3f")) each([&](LightData& d) { d.innerAngle = inner; });
        float outer = first->light.outerAngle;
        if (ImGui::SliderFloat("Outer Angle", &outer, 0.1f, 90.0f, "%.3f")) each([&](LightData& d) { d.outerAngle = outer; });
    }
    ImGui::PopID();
}
