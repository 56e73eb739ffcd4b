/*
 * Keeps a camera's settings consistent between the component, its Camera and its RenderView.
 * Projection values arrive from setters, inspector widgets or a level element and pass the Accept
 * checks where a range applies; the setters then update Camera and component together, while
 * Deserialise fills the component's fields first and pushes them into the Camera in one go. Clear,
 * culling and SSAO settings live directly in the RenderView. The render engine's list holds a
 * plain pointer to that RenderView, a member of the component, so a component must stay at the
 * same address between Initialise and its destruction.
 */
#include "Components/CameraComponent.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/Console.h"
#include "Core/Singleton.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Serialiser.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector2;
using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

// Single-precision machine epsilon. The inspectors treat a slider value below it as zero or less
// and replace it with a small positive one.
constexpr float kEpsilon = 1.1920929e-7f;

void Refuse(const std::string& what) { Console::GetInstance()->AddLine("CameraComponent: " + what); }

std::string Text(float value) { return VeltraObject::FormatXmlFloat(value); }

// The new element belongs to the document's memory but is not yet in the tree; the caller sets its
// attribute and inserts it.
tinyxml2::XMLElement* ValueElement(tinyxml2::XMLDocument& document, const char* name) {
    return document.NewElement(name);
}

// A child's "val" as float; a child without a readable one gives 0.
bool ReadFloatVal(const tinyxml2::XMLElement* element, const char* name, float* out) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    // A missing child leaves *out untouched, so the caller's current value survives. That differs
    // from a child with an unreadable number, which writes 0 and still returns true.
    if (!child) return false;
    float value = 0.0f;
    if (!VeltraObject::QueryXmlFloatAttribute(child, "val", &value)) value = 0.0f;
    *out = value;
    return true;
}

// The camera component of an entity in the selection, or null.
CameraComponent* SelectedCamera(VeltraObject::Handle<VeltraObject::Entity>& handle) {
    // A selection can outlive its entities, so the pool has to confirm the handle before its
    // object is dereferenced.
    if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object->GetComponent<CameraComponent>();
}

const char* const* ClearModeItems() {
    static const char* const items[] = {"Colour", "Skybox"};
    return items;
}
// The position in this list is the choice that ClearBitsOf switches on, so the two must be changed
// together.
const char* const* ClearMaskItems() {
    static const char* const items[] = {"Colour", "Depth", "Colour and Depth"};
    return items;
}
const char* const* ProjectionItems() {
    static const char* const items[] = {"Perspective", "Orthographic"};
    return items;
}

// Turns the clear mask choice into the view's clear bits. The default branch serves choice 2,
// where 0x4100 is 0x4000 and 0x100 combined, and also takes any number outside the list.
uint32_t ClearBitsOf(int choice) {
    switch (choice) {
    case 0: return 0x4000;
    case 1: return 0x100;
    default: return 0x4100;
    }
}

} // namespace

// The view is given the camera's address. The camera is declared before the view in the class, so
// it is built first and destroyed last; swapping the two declarations would break that.
CameraComponent::CameraComponent()
    : camera(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f)), renderView(&camera) {
    typeName = "CameraComponent";
}

CameraComponent::~CameraComponent() {
    // At shutdown the engine may be gone already. Then there is no list to leave, and Exists finds
    // that out without asking for the instance.
    if (!Veltra::Singleton<RenderEngine>::Exists()) return;
    std::vector<RenderView*>& views = RenderEngine::GetInstance()->views;
    auto found = std::find(views.begin(), views.end(), &renderView);
    // A component that was never initialised is not in the list, and erasing end() would be
    // undefined.
    if (found != views.end()) views.erase(found);
}

void CameraComponent::Initialise() {
    std::vector<RenderView*>& views = RenderEngine::GetInstance()->views;
    // A second Initialise would make the view's GL objects anew and list it twice.
    if (std::find(views.begin(), views.end(), &renderView) != views.end()) {
        // The owner is refreshed even on a repeated call, since the handle may have been set or
        // changed after the first one.
        renderView.owner = ownerHandle;
        return;
    }
    // Init comes before the view is listed, so the engine never finds a view there whose GL
    // objects are not made.
    renderView.Init();
    renderView.owner = ownerHandle;
    views.push_back(&renderView);
}

bool CameraComponent::AcceptFOV(float degrees) {
    if (std::isfinite(degrees) && degrees > 0.0f && degrees < 180.0f) return true;
    Refuse("a field of view of " + Text(degrees) + " degrees is refused; it must lie between 0 and 180.");
    return false;
}

bool CameraComponent::AcceptAspectRatio(float value) {
    // With no upper limit to compare against, isfinite is what keeps infinity out; NaN would
    // already fail the comparison.
    if (std::isfinite(value) && value > 0.0f) return true;
    Refuse("an aspect ratio of " + Text(value) + " is refused; it must be above 0.");
    return false;
}

// The planes are judged as a pair because each is valid only relative to the other. The comparison
// is strict: 0.3 and 0.3 would leave no depth range and is refused.
bool CameraComponent::AcceptPlanes(float n, float f) {
    if (std::isfinite(n) && std::isfinite(f) && n > 0.0f && n < f) return true;
    Refuse("near plane " + Text(n) + " and far plane " + Text(f) +
           " are refused; the near plane must be above 0 and below the far plane.");
    return false;
}

void CameraComponent::SetProjectionMode(int mode) {
    // The mode is written straight into the camera's field, so the matrix has to be rebuilt by an
    // explicit call.
    camera.projectionMode = mode;
    camera.UpdatePerspective();
    projectionMode = mode;
}

// Checked against the far plane in force now, so the order of calls matters when both planes move.
// Going from 0.3 and 10000 to 20000 and 50000 needs SetFarPlane first; the near plane alone would
// be refused because 20000 is not below 10000.
void CameraComponent::SetNearPlane(float value) {
    if (!AcceptPlanes(value, farPlane)) return;
    camera.SetNear(value);
    nearPlane = value;
}

// The mirror case of SetNearPlane: going from 0.3 and 10000 down to 0.1 and 0.2 needs the near
// plane first, as a far plane of 0.2 is not above 0.3.
void CameraComponent::SetFarPlane(float value) {
    if (!AcceptPlanes(nearPlane, value)) return;
    camera.SetFar(value);
    farPlane = value;
}

void CameraComponent::SetAspectRatio(float value) {
    if (!AcceptAspectRatio(value)) return;
    camera.SetAspectRatio(value);
    aspectRatio = value;
}

void CameraComponent::SetFOV(float degrees) {
    if (!AcceptFOV(degrees)) return;
    camera.SetFOV(degrees);
    fieldOfView = degrees;
}

// Transforms the point by view and then projection, divides by w and scales by half the
// framebuffer size. With a width of 1920, x / w = 0.5 becomes 480 pixels right of the centre.
Vector2 CameraComponent::GetWorldToScreen(const Vector3& p) const {
    const VeltraMath::Matrix4x4& projection =
        camera.projectionMode == Camera::kPerspective ? camera.perspective : camera.orthographic;
    const VeltraMath::Matrix4x4 m = projection * camera.view;
    // The matrix is stored by columns, so a row's factors lie four apart and e[12] to e[15] hold
    // the translation. The row for z is left out because the result has no depth.
    const float* e = m.m;
    const float x = e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12];
    const float y = e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13];
    float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    if (w == 0.0f) w = 1e-6f;
    const RenderEngine* engine = RenderEngine::GetInstance();
    return Vector2(x / w * engine->framebufferWidth * 0.5f, y / w * engine->framebufferHeight * 0.5f);
}

// Does no checking of its own: the fields must already hold accepted values, which Deserialise
// sees to before it calls this.
void CameraComponent::PushProjectionToCamera() {
    camera.projectionMode = projectionMode;
    camera.UpdatePerspective();
    camera.SetFOV(fieldOfView);
    camera.SetAspectRatio(aspectRatio);
    // Between this call and the next the camera may pair a new near plane with its old far plane;
    // the matrix is right once SetFar has rebuilt it.
    camera.SetNear(nearPlane);
    camera.SetFar(farPlane);
}

// Deserialise looks the children up by name, so names and the "val" attribute must match there,
// while the order of the children is free.
void CameraComponent::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", "CameraComponent");
    parent->InsertEndChild(component);
    auto addInt = [&](const char* name, int value) {
        tinyxml2::XMLElement* child = ValueElement(document, name);
        child->SetAttribute("val", value);
        component->InsertEndChild(child);
    };
    auto addFloat = [&](const char* name, float value) {
        tinyxml2::XMLElement* child = ValueElement(document, name);
        VeltraObject::SetXmlFloatAttribute(child, "val", value);
        component->InsertEndChild(child);
    };
    addInt("Active", cameraActive ? 1 : 0);
    {
        tinyxml2::XMLElement* child = ValueElement(document, "Layer");
        // Written unsigned so that the whole 32-bit pattern survives: a layer of -1 is saved as
        // 4294967295, and the cast in Deserialise turns it back into -1.
        child->SetAttribute("val", static_cast<unsigned>(renderView.cullingLayer));
        component->InsertEndChild(child);
    }
    addFloat("Depth", depth);
    addInt("ClearMode", renderView.clearMode);
    component->InsertEndChild(
        VeltraObject::Serialiser::AddVector4Element(&document, renderView.clearColour, "ClearColor", "r", "g", "b", "a"));
    addInt("ProjectionMode", projectionMode);
    addFloat("FOV", fieldOfView);
    addFloat("AspectRatio", aspectRatio);
    addFloat("NearZ", nearPlane);
    addFloat("FarZ", farPlane);
    addFloat("SSAOBias", renderView.ssaoBias);
    addFloat("SSAORadius", renderView.ssaoRadius);
    addFloat("SSAOIntensity", renderView.ssaoIntensity);
}

// Works as a partial update: a setting whose child is missing keeps its present value, so an
// element with a few children changes just those.
void CameraComponent::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    if (const tinyxml2::XMLElement* c = element->FirstChildElement("Active")) cameraActive = c->BoolAttribute("val", false);
    if (const tinyxml2::XMLElement* c = element->FirstChildElement("Layer"))
        renderView.cullingLayer = static_cast<int32_t>(c->UnsignedAttribute("val", 0));
    ReadFloatVal(element, "Depth", &depth);
    if (const tinyxml2::XMLElement* c = element->FirstChildElement("ClearMode")) renderView.clearMode = c->IntAttribute("val", 0);
    VeltraObject::Serialiser::ReadVector4(element, &renderView.clearColour, "ClearColor", "r", "g", "b", "a");
    if (const tinyxml2::XMLElement* c = element->FirstChildElement("ProjectionMode"))
        projectionMode = c->IntAttribute("val", 0);

    // The projection values are checked before they are taken; a refused one keeps its value.
    float value = 0.0f;
    // The scratch value is used only when the read succeeded, since && stops otherwise. A level
    // with a field of view of 200 leaves the old one in place, and so does an unreadable number,
    // which is read as 0 and refused.
    if (ReadFloatVal(element, "FOV", &value) && AcceptFOV(value)) fieldOfView = value;
    if (ReadFloatVal(element, "AspectRatio", &value) && AcceptAspectRatio(value)) aspectRatio = value;
    // Both planes start from the current values and are read before they are tested. A file with
    // just one is checked against the plane already set, and a file with both is free of the call
    // order that the setters need.
    float n = nearPlane, f = farPlane;
    const bool hasNear = ReadFloatVal(element, "NearZ", &n);
    const bool hasFar = ReadFloatVal(element, "FarZ", &f);
    if ((hasNear || hasFar) && AcceptPlanes(n, f)) {
        nearPlane = n;
        farPlane = f;
    }
    // Runs after the last projection field is settled, and also when none changed, so camera and
    // component agree on return.
    PushProjectionToCamera();

    ReadFloatVal(element, "SSAOBias", &renderView.ssaoBias);
    ReadFloatVal(element, "SSAORadius", &renderView.ssaoRadius);
    ReadFloatVal(element, "SSAOIntensity", &renderView.ssaoIntensity);
}

// Compares the component's own projection copies, not the camera's. Floats must match exactly, and
// a component of another type is unequal because the cast gives null.
bool CameraComponent::Equals(const VeltraObject::Component& other) const {
    const auto* o = dynamic_cast<const CameraComponent*>(&other);
    if (!o) return false;
    const Vector4& a = renderView.clearColour;
    const Vector4& b = o->renderView.clearColour;
    return cameraActive == o->cameraActive && renderView.cullingLayer == o->renderView.cullingLayer &&
           depth == o->depth && renderView.clearMode == o->renderView.clearMode && a.x == b.x && a.y == b.y &&
           a.z == b.z && a.w == b.w && projectionMode == o->projectionMode && fieldOfView == o->fieldOfView &&
           aspectRatio == o->aspectRatio && nearPlane == o->nearPlane && farPlane == o->farPlane;
}

// Plain settings are edited in place. Projection settings are edited through a local copy and a
// setter, so a refused value never reaches the field and the widget shows the old number again on
// the next frame.
void CameraComponent::DrawInspector() {
    ImGui::PushID("Camera Settings");
    ImGui::Checkbox("Active", &cameraActive);
    ImGui::Combo("Clear Mode", &renderView.clearMode, ClearModeItems(), 2);
    // ImGui writes four floats starting at this address, which relies on x, y, z and w lying next
    // to each other.
    ImGui::ColorEdit4("Clear Color", &renderView.clearColour.x);
    if (ImGui::Combo("Clear Mask", &renderView.clearMaskChoice, ClearMaskItems(), 3))
        renderView.clearBits = ClearBitsOf(renderView.clearMaskChoice);
    ImGui::InputInt("Culling Layer", &renderView.cullingLayer, 1, 100);
    ImGui::DragFloat("Depth", &depth, 0.1f, 0.0f, 0.0f, "%.3f");
    int mode = projectionMode;
    if (ImGui::Combo("Projection Mode", &mode, ProjectionItems(), 2)) SetProjectionMode(mode);
    float fov = fieldOfView;
    // A value typed into an ImGui slider can lie outside its range. Zero or less becomes 0.001,
    // which SetFOV accepts; 200 goes through unchanged and is refused there.
    if (ImGui::SliderFloat("Field Of View", &fov, 5.0f, 170.0f, "%.3f\xC2\xB0")) SetFOV(fov < kEpsilon ? 0.001f : fov);
    float aspect = aspectRatio;
    if (ImGui::SliderFloat("Aspect Ratio", &aspect, 1.0f, 2.5f, "%f")) SetAspectRatio(aspect < kEpsilon ? 0.1f : aspect);
    float n = nearPlane;
    if (ImGui::InputFloat("Near Plane", &n, 0.0f, 0.0f, "%.2f")) SetNearPlane(n);
    float f = farPlane;
    if (ImGui::InputFloat("Far Plane", &f, 0.0f, 0.0f, "%.2f")) SetFarPlane(f);
    ImGui::Separator();
    ImGui::InputFloat("SSAO Bias", &renderView.ssaoBias, 0.01f, 0.0f, "%f");
    ImGui::InputFloat("SSAO Radius", &renderView.ssaoRadius, 0.1f, 0.0f, "%f");
    ImGui::InputFloat("SSAO Intensity", &renderView.ssaoIntensity, 0.1f, 0.0f, "%f");
    ImGui::PopID();
}

void CameraComponent::DrawMultiInspector(Selection& selection) {
    // The first camera of the selection shows the values; an edit goes into every camera.
    CameraComponent* first = nullptr;
    // Stops at the first handle that yields a camera; dead handles and entities without a camera
    // are passed over.
    for (auto& handle : selection)
        if ((first = SelectedCamera(handle))) break;
    if (!first) return;
    // Applies an edit to the selected cameras, checking the handles again on each pass. The edit
    // runs at once, so the callers' lambdas can capture locals by reference.
    auto each = [&](auto apply) {
        for (auto& handle : selection)
            if (CameraComponent* c = SelectedCamera(handle)) apply(*c);
    };
    ImGui::PushID("Camera Settings");
    bool active = first->cameraActive;
    if (ImGui::Checkbox("Active", &active)) each([&](CameraComponent& c) { c.cameraActive = active; });
    int layer = first->renderView.cullingLayer;
    if (ImGui::InputInt("Culling Layer", &layer, 1, 100)) each([&](CameraComponent& c) { c.renderView.cullingLayer = layer; });
    float depthValue = first->depth;
    if (ImGui::DragFloat("Depth", &depthValue, 0.1f, 0.0f, 0.0f, "%.3f"))
        each([&](CameraComponent& c) { c.depth = depthValue; });
    int mode = first->projectionMode;
    if (ImGui::Combo("Projection Mode", &mode, ProjectionItems(), 2))
        each([&](CameraComponent& c) { c.SetProjectionMode(mode); });
    float fov = first->fieldOfView;
    if (ImGui::SliderFloat("Field Of View", &fov, 5.0f, 170.0f, "%.3f\xC2\xB0")) {
        // Adjusted once before it is handed out, so the cameras all receive the same value.
        if (fov < kEpsilon) fov = 0.001f;
        each([&](CameraComponent& c) { c.SetFOV(fov); });
    }
    float aspect = first->aspectRatio;
    if (ImGui::SliderFloat("Aspect Ratio", &aspect, 1.0f, 2.5f, "%f")) {
        if (aspect < kEpsilon) aspect = 0.1f;
        each([&](CameraComponent& c) { c.SetAspectRatio(aspect); });
    }
    float n = first->nearPlane;
    // Each camera checks the value against its own far plane. A near plane of 50 is taken by a
    // camera whose far plane is 100 and refused, with a console line, by one whose far plane is
    // 20.
    if (ImGui::InputFloat("Near Plane", &n, 0.0f, 0.0f, "%.2f")) each([&](CameraComponent& c) { c.SetNearPlane(n); });
    float f = first->farPlane;
    if (ImGui::InputFloat("Far Plane", &f, 0.0f, 0.0f, "%.2f")) each([&](CameraComponent& c) { c.SetFarPlane(f); });
    ImGui::PopID();
}
