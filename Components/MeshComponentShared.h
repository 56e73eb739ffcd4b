#pragma once
// What the static and the skeletal mesh components share: the same fields (renderers,
// rendererSlots, materialSlots, partCount, materialCount, mesh, outline settings), so the
// logic over them is written once here as templates over the component type. `owner` is the
// component's type name, the prefix of its console lines.
#include <string>
#include <vector>

#include <imgui.h>
#include <tinyxml2.h>

#include <algorithm>

#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Core/Singleton.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Serialiser.h"
#include "Scene/Transform.h"
#include "Scene/XmlUtils.h"

namespace MeshComponentShared {

inline constexpr char kAssetRoot[] = "Assets/";
inline constexpr int kMaxSlots = 32;

void Report(const char* owner, const std::string& text);
// A slot index 0..31, or false with a console line.
bool ValidSlot(const char* owner, int slot);
// A combo over `names` with `first` in front; the chosen name, or false.
bool NameCombo(const char* label, const char* first, std::vector<std::string> names, const std::string& current,
               std::string* chosen);
// The combo of slot i over the material cache's names; the chosen name, or false.
bool MaterialCombo(int slot, const std::string& current, std::string* chosen);
// The material cache's material, or std::out_of_range as a missing map key.
std::shared_ptr<VeltraGraphics::Material> FindMaterialOrThrow(const std::string& name);
// The console line for a model with more parts or materials than the slots hold.
void ReportOversize(const char* owner, const VeltraGraphics::BaseMesh& mesh);
// Component, Visible and ModelFilePath of a model under "Assets/"; null for one elsewhere.
tinyxml2::XMLElement* WriteHeader(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* owner,
                                  bool visible, const std::string& path);
void WriteMaterials(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component,
                    const std::shared_ptr<VeltraGraphics::Material>* slots, int count);
void WriteOutline(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* component, const VeltraMath::Vector4& colour,
                  float thickness, bool castShadows);
// Reads Materials into `slots`; the slot count read, or -1 without the element.
int ReadMaterials(const char* owner, const tinyxml2::XMLElement* element,
                  std::shared_ptr<VeltraGraphics::Material>* slots);
bool SameColour(const VeltraMath::Vector4& a, const VeltraMath::Vector4& b);

template <class C> void UnregisterRenderers(C& c) {
    if (!Veltra::Singleton<RenderEngine>::Exists()) return;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < c.partCount; ++i) {
        const int32_t slot = c.rendererSlots[i];
        c.rendererSlots[i] = -1;
        if (slot < 0 || slot >= RenderEngine::kMaxRenderers) continue;
        // Only our own entry: a slot taken by another renderer since is left alone.
        if (engine->renderers[static_cast<size_t>(slot)] == &c.renderers[i])
            engine->renderers[static_cast<size_t>(slot)] = nullptr;
    }
}

template <class C> void RegisterRenderers(C& c) {
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < c.partCount; ++i) c.rendererSlots[i] = engine->RegisterRenderer(&c.renderers[i]);
}

template <class C> void ApplyMaterials(C& c) {
    if (!c.mesh) return;
    for (int i = 0; i < c.partCount; ++i) {
        const unsigned index = c.mesh->parts[static_cast<size_t>(i)].first;
        c.renderers[i].material = index < static_cast<unsigned>(kMaxSlots) ? c.materialSlots[index] : nullptr;
    }
}

// The part and material counts of a new model, capped at the slots (with a console line).
template <class C> void TakeCounts(C& c, const char* owner, const VeltraGraphics::BaseMesh& mesh) {
    ReportOversize(owner, mesh);
    c.partCount = static_cast<int>(std::min(mesh.parts.size(), static_cast<size_t>(kMaxSlots)));
    c.materialCount = static_cast<int>(std::min(mesh.materials.size(), static_cast<size_t>(kMaxSlots)));
}

// The parts of the model into the renderers, registered, with their materials and outline.
template <class C> void TakeParts(C& c, const typename C::MeshPtr& newMesh) {
    for (int i = 0; i < c.partCount; ++i) c.renderers[i].part = &newMesh->parts[static_cast<size_t>(i)].second;
    c.mesh = newMesh;
    RegisterRenderers(c);
    ApplyMaterials(c);
    for (int i = 0; i < c.partCount; ++i) c.renderers[i].outline = c.outline;
}

template <class C> void ClearMesh(C& c) {
    UnregisterRenderers(c);
    c.mesh.reset();
    c.partCount = 0;
    c.materialCount = 0;
}

template <class C> void SetMaterial(C& c, const char* owner, const std::string& materialName, int slot) {
    if (!ValidSlot(owner, slot)) return;
    c.materialSlots[slot] = FindMaterialOrThrow(materialName);
    ApplyMaterials(c);
}

template <class C> std::string MaterialName(const C& c, int slot) {
    if (slot < 0 || slot >= c.materialCount || !c.materialSlots[slot]) return std::string();
    return c.materialSlots[slot]->name;
}

template <class C> VeltraMath::Vector3 MeshCenter(const C& c) {
    if (!c.mesh) return VeltraMath::Vector3(0.0f, 0.0f, 0.0f);
    VeltraMath::Matrix4x4 world = VeltraMath::Matrix4x4::Identity();
    if (c.ownerEntity)
        if (VeltraComponent::Transform* transform = c.ownerEntity->GetTransform()) world = transform->GetWorldMatrix();
    const VeltraPhysics::AABB box = c.mesh->aabb.Transformed(world);
    return VeltraMath::Vector3(box.centre[0], box.centre[1], box.centre[2]);
}

template <class C> void SetOutline(C& c, bool value) {
    c.outline = value;
    for (int i = 0; i < c.partCount; ++i) c.renderers[i].outline = value;
}

template <class C> void SetOutlineColour(C& c, const VeltraMath::Vector4& colour) {
    c.outlineColour = colour;
    for (int i = 0; i < c.partCount; ++i) c.renderers[i].outlineColour = colour;
}

template <class C> void Submit(C& c) {
    if (!c.visible || !c.mesh) return;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < c.partCount; ++i) engine->SubmitRenderer(c.rendererSlots[i]);
}

// OutlineColor, OutlineThickness (into the renderers) and CastShadows.
template <class C> void ReadOutline(C& c, tinyxml2::XMLElement* element) {
    VeltraObject::Serialiser::ReadVector4(element, &c.outlineColour, "OutlineColor", "r", "g", "b", "a");
    XmlReadFloatValue(element, "OutlineThickness", &c.outlineThickness);
    for (int i = 0; i < c.partCount; ++i) {
        c.renderers[i].outlineColour = c.outlineColour;
        c.renderers[i].outlineThickness = c.outlineThickness;
    }
    ReadBoolProperty(element, &c.castShadows, "CastShadows");
}

// Visible, model path, material slots and outline of two components of one type.
template <class C> bool SameMeshSettings(const C& a, const C& b) {
    if (a.visible != b.visible || a.ModelPath() != b.ModelPath() || a.materialCount != b.materialCount) return false;
    for (int i = 0; i < kMaxSlots; ++i)
        if (a.materialSlots[i] != b.materialSlots[i]) return false;
    return SameColour(a.outlineColour, b.outlineColour) && a.outlineThickness == b.outlineThickness;
}

// The material combos of a component with a mesh, then its shadow and outline settings.
template <class C, class SetMat> void DrawMaterialsAndOutline(C& c, SetMat setMaterial) {
    for (int i = 0; i < c.materialCount; ++i) {
        std::string material;
        if (MaterialCombo(i, MaterialName(c, i), &material)) setMaterial(material, i);
    }
    ImGui::Separator();
    ImGui::Checkbox("Cast Shadows", &c.castShadows);
    if (ImGui::Checkbox("Outline", &c.outline)) SetOutline(c, c.outline);
    if (ImGui::ColorEdit4("Outline Color", &c.outlineColour.x)) SetOutlineColour(c, c.outlineColour);
    if (ImGui::DragFloat("Outline Thickness", &c.outlineThickness, 1.0f, 0.0f, 0.0f, "%.3f"))
        for (int i = 0; i < c.partCount; ++i) c.renderers[i].outlineThickness = c.outlineThickness;
}

// The distinct components of type C on the selected entities, in selection order.
template <class C, class Sel> std::vector<C*> SelectedComponents(Sel& selection) {
    std::vector<C*> found;
    for (auto& handle : selection) {
        if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) continue;
        if (C* m = handle.object->template GetComponent<C>())
            if (std::find(found.begin(), found.end(), m) == found.end()) found.push_back(m);
    }
    return found;
}

// The multi-inspector: Visible, the mesh combo and the material combos of the first
// component, each applied to all of them.
template <class C, class Find, class SetMat>
void DrawMulti(const std::vector<C*>& meshes, const char* label, const std::vector<std::string>& names,
               const std::string& current, Find find, SetMat setMaterial) {
    C* first = meshes.front();
    ImGui::PushID(first->typeName.c_str());
    bool visibleValue = first->visible;
    if (ImGui::Checkbox("Visible", &visibleValue))
        for (C* m : meshes) m->visible = visibleValue;
    std::string chosen;
    if (NameCombo(label, "No Mesh", names, current, &chosen)) {
        typename C::MeshPtr found = find(chosen);
        for (C* m : meshes) m->SetMesh(found);
    }
    if (first->mesh) {
        for (int i = 0; i < first->materialCount; ++i) {
            std::string material;
            if (MaterialCombo(i, MaterialName(*first, i), &material))
                for (C* m : meshes) setMaterial(*m, material, i);
        }
    }
    ImGui::PopID();
}

} // namespace MeshComponentShared
