/*
 * Manages a canvas's rectangle, order and render mode, and lends its renderer to the render engine
 * through a numbered slot. Initialise obtains the slot, SubmitCanvas passes it on for an active
 * canvas, and the destructor empties it. The engine keeps a plain pointer to the renderer inside
 * the canvas, so a canvas must not move in memory while registered. Sizes and render modes from
 * level elements and inspectors pass the same checks, and a refused one leaves the previous value
 * standing.
 */
#include "Components/Canvas.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Core/Console.h"
#include "Core/Singleton.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// Upper bound for the slots that the destructor will clear; a number at or above it is ignored
// there.
constexpr int32_t kMaxRendererSlot = 10000;

void PrintRenderModeError() {
    std::fputs("Error: attempting to set canvas render mode to invalid value\n", stdout);
    std::fflush(stdout);
}

// The position in the list is the render mode itself, so its two entries must match the range 0 to
// 1 that SetRenderMode accepts.
const char* const* RenderModeItems() {
    static const char* const items[] = {"Screen Space - Overlay", "Custom Rect"};
    return items;
}

// A child's attribute as float: false when the child is missing; a missing attribute gives 0.
bool ReadFloat(const tinyxml2::XMLElement* child, const char* name, float* out) {
    if (!child) return false;
    float value = 0.0f;
    if (!VeltraObject::QueryXmlFloatAttribute(child, name, &value)) value = 0.0f;
    *out = value;
    return true;
}

Canvas* SelectedCanvas(VeltraObject::Handle<VeltraObject::Entity>& handle) {
    // The pool confirms the handle first, because the selected entity may have been destroyed
    // since.
    if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object->GetComponent<Canvas>();
}

} // namespace

Canvas::Canvas() : renderer(this) { typeName = "Canvas"; }

Canvas::~Canvas() {
    // Only an entry that still holds this renderer is cleared: a slot reused since is not ours.
    if (rendererSlot >= 0 && rendererSlot < kMaxRendererSlot && Veltra::Singleton<RenderEngine>::Exists()) {
        RenderEngine* engine = RenderEngine::GetInstance();
        if (static_cast<size_t>(rendererSlot) < engine->renderers.size() &&
            engine->renderers[static_cast<size_t>(rendererSlot)] == &renderer)
            engine->renderers[static_cast<size_t>(rendererSlot)] = nullptr;
    }
}

void Canvas::Initialise() {
    RenderEngine* engine = RenderEngine::GetInstance();
    // A second Initialise keeps the slot it has rather than taking a second one.
    if (rendererSlot == -1 || engine->GetRenderer(rendererSlot) != &renderer)
        rendererSlot = engine->RegisterRenderer(&renderer);
    renderer.SetOwner(ownerHandle);
}

void Canvas::AddLine(const Vector3& from, const Vector3& to, const Vector4& colourFrom, const Vector4& colourTo,
                     float lifetime) {
    renderer.AddLine(from, to, colourFrom, colourTo, lifetime);
}

// Judges both sides together, so 800 x 0 is refused as a whole. isfinite is needed for infinity,
// which would pass the test against 0.
bool Canvas::AcceptSize(const Vector2& value) {
    if (std::isfinite(value.x) && std::isfinite(value.y) && value.x > 0.0f && value.y > 0.0f) return true;
    Console::GetInstance()->AddLine("Canvas: a size of " + VeltraObject::FormatXmlFloat(value.x) + " x " +
                                    VeltraObject::FormatXmlFloat(value.y) +
                                    " is refused; both sides must be above 0.");
    return false;
}

void Canvas::SetCanvasSize(const Vector2& value) {
    if (AcceptSize(value)) size = value;
}

void Canvas::SetRenderMode(int32_t mode) {
    // The unsigned cast tests both ends at once: -1 turns into 4294967295 and is refused just like
    // 2.
    if (static_cast<uint32_t>(mode) > 1u) {
        PrintRenderModeError();
        return;
    }
    renderMode = mode;
}

void Canvas::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", "Canvas");
    parent->InsertEndChild(component);
    // Inserts the child before its attributes are set and returns it, so one call can be chained
    // or kept for several attributes.
    auto add = [&](const char* name) {
        tinyxml2::XMLElement* child = document.NewElement(name);
        component->InsertEndChild(child);
        return child;
    };
    add("Active")->SetAttribute("value", canvasActive);
    add("RenderMode")->SetAttribute("value", renderMode);
    add("Order")->SetAttribute("value", order);
    tinyxml2::XMLElement* sizeElement = add("Size");
    VeltraObject::SetXmlFloatAttribute(sizeElement, "x", size.x);
    VeltraObject::SetXmlFloatAttribute(sizeElement, "y", size.y);
    tinyxml2::XMLElement* rect = add("RectPosition");
    VeltraObject::SetXmlFloatAttribute(rect, "x", position.x);
    VeltraObject::SetXmlFloatAttribute(rect, "y", position.y);
    VeltraObject::SetXmlFloatAttribute(rect, "z", position.z);
}

// Fields whose child is missing keep their value, with the render mode as the exception: it starts
// from 0 here and is applied in any case.
void Canvas::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("Active")) {
        bool value = false;
        if (child->QueryBoolAttribute("value", &value) != tinyxml2::XML_SUCCESS) value = false;
        canvasActive = value;
    }
    int32_t mode = 0;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("RenderMode"))
        if (child->QueryIntAttribute("value", &mode) != tinyxml2::XML_SUCCESS) mode = 0;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("Order")) {
        int32_t value = 0;
        if (child->QueryIntAttribute("value", &value) != tinyxml2::XML_SUCCESS) value = 0;
        order = value;
    }
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("Size")) {
        Vector2 value;
        // ReadFloat writes 0 for a missing attribute, so a Size element with only x = 800 gives
        // 800 x 0, which SetCanvasSize refuses; the old size stays, including its x.
        ReadFloat(child, "x", &value.x);
        ReadFloat(child, "y", &value.y);
        SetCanvasSize(value);
    }
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("RectPosition")) {
        ReadFloat(child, "x", &position.x);
        ReadFloat(child, "y", &position.y);
        ReadFloat(child, "z", &position.z);
    }
    // Goes through the setter, so a mode of 5 in a level prints the error and leaves the current
    // mode unchanged.
    SetRenderMode(mode);
}

void Canvas::DrawInspector() {
    ImGui::PushID("Canvas");
    ImGui::Checkbox("Active", &canvasActive);
    int mode = renderMode;
    if (ImGui::Combo("Render Mode", &mode, RenderModeItems(), 2)) SetRenderMode(mode);
    ImGui::DragFloat3("Position", &position.x, 1.0f, 0.0f, 0.0f, "%.3f");
    // Edited as a copy, because dragging a side to 0 or below must not reach the real size before
    // it is checked.
    Vector2 edited = size;
    if (ImGui::DragFloat2("Size", &edited.x, 1.0f, 0.0f, 0.0f, "%.3f")) SetCanvasSize(edited);
    ImGui::DragFloat3("Rotation", &rotation.x, 1.0f, 0.0f, 0.0f, "%.3f");
    int value = order;
    // Stepping down from 0 gives -1, which is put back to 0.
    if (ImGui::InputInt("Order in Layer", &value, 1, 100)) order = value < 0 ? 0 : value;
    ImGui::PopID();
}

void Canvas::DrawMultiInspector(Selection& selection) {
    // Collected once, so the handles are checked a single time and the loops below work on
    // pointers known to be non-null.
    std::vector<Canvas*> canvases;
    for (auto& handle : selection)
        if (Canvas* c = SelectedCanvas(handle)) canvases.push_back(c);
    if (canvases.empty()) return;
    const Canvas& first = *canvases.front();
    // True as soon as one canvas disagrees with the first, whose values are the ones shown.
    auto differs = [&](auto get) {
        for (const Canvas* c : canvases)
            if (!(get(*c) == get(first))) return true;
        return false;
    };
    // A field whose value differs between the canvases is shown as mixed.
    auto mixed = [](bool on) {
        if (on) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
        return on;
    };
    auto endMixed = [](bool on) {
        if (on) ImGui::PopItemFlag();
    };

    ImGui::PushID("Canvas");
    bool m = mixed(differs([](const Canvas& c) { return c.canvasActive; }));
    bool activeValue = first.canvasActive;
    if (ImGui::Checkbox("Active", &activeValue))
        for (Canvas* c : canvases) c->canvasActive = activeValue;
    // Uses the flag saved before the widget ran. After an edit the canvases agree, so asking again
    // would give false and leave the pushed flag behind.
    endMixed(m);

    m = mixed(differs([](const Canvas& c) { return c.renderMode; }));
    int mode = first.renderMode;
    if (ImGui::Combo("Render Mode", &mode, RenderModeItems(), 2))
        for (Canvas* c : canvases) c->SetRenderMode(mode);
    endMixed(m);

    m = mixed(differs([](const Canvas& c) { return c.position.x; }) || differs([](const Canvas& c) { return c.position.y; }) ||
              differs([](const Canvas& c) { return c.position.z; }));
    Vector3 p = first.position;
    // The whole vector is copied, not just the dragged axis. With canvases at (0, 0, 0) and (50,
    // 20, 0), dragging x to 5 puts both at (5, 0, 0).
    if (ImGui::DragFloat3("Position", &p.x, 1.0f, 0.0f, 0.0f, "%.3f"))
        for (Canvas* c : canvases) c->position = p;
    endMixed(m);

    m = mixed(differs([](const Canvas& c) { return c.size.x; }) || differs([](const Canvas& c) { return c.size.y; }));
    Vector2 s = first.size;
    // Checked once here and then assigned directly, so a refused size prints one console line
    // instead of one per canvas.
    if (ImGui::DragFloat2("Size", &s.x, 1.0f, 0.0f, 0.0f, "%.3f") && AcceptSize(s))
        for (Canvas* c : canvases) c->size = s;
    endMixed(m);

    m = mixed(differs([](const Canvas& c) { return c.rotation.x; }) || differs([](const Canvas& c) { return c.rotation.y; }) ||
              differs([](const Canvas& c) { return c.rotation.z; }));
    Vector3 r = first.rotation;
    if (ImGui::DragFloat3("Rotation", &r.x, 1.0f, 0.0f, 0.0f, "%.3f"))
        for (Canvas* c : canvases) c->rotation = r;
    endMixed(m);

    m = mixed(differs([](const Canvas& c) { return c.order; }));
    int value = first.order;
    if (ImGui::InputInt("Order in Layer", &value, 1, 100))
        for (Canvas* c : canvases) c->order = value < 0 ? 0 : value;
    endMixed(m);
    ImGui::PopID();
}

// Hands the canvas's slot to the engine. An inactive canvas is skipped, and so is one without a
// slot, because -1 is no valid index.
void SubmitCanvas(Canvas& canvas) {
    if (!canvas.canvasActive || canvas.rendererSlot == -1) return;
    RenderEngine::GetInstance()->SubmitRenderer(canvas.rendererSlot);
}
