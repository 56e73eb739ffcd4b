#include "Components/StaticMeshComponent.h"

#include <imgui.h>

#include <algorithm>
#include <stdexcept>

#include "Core/Console.h"
#include "Core/Singleton.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Serialiser.h"
#include "Scene/Transform.h"
#include "Scene/XmlUtils.h"

using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace {

const char kAssetRoot[] = "Assets/";

void Report(const std::string& text) { Console::GetInstance()->AddLine("StaticMeshComponent: " + text); }

bool ValidSlot(int slot) {
    if (slot >= 0 && slot < StaticMeshComponent::kMaxMaterials) return true;
    Report("material slot " + std::to_string(slot) + " is refused; the slots are 0 to 31.");
    return false;
}

StaticMeshComponent* SelectedMesh(VeltraObject::Handle<VeltraObject::Entity>& handle) {
    if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object->GetComponent<StaticMeshComponent>();
}

// The mesh combo: "No Mesh" then the cache's static mesh names; the chosen name, or null.
bool MeshCombo(const std::string& current, std::string* chosen) {
    std::vector<std::string> names = MeshCache::GetInstance()->GetStaticMeshNames();
    names.insert(names.begin(), "No Mesh");
    bool picked = false;
    if (ImGui::BeginCombo("Static Mesh", current.empty() ? "No Mesh" : current.c_str())) {
        for (const std::string& name : names) {
            if (ImGui::Selectable(name.c_str(), name == current)) {
                *chosen = name;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

// The combo of slot i over the material cache's names; the chosen name, or false.
bool MaterialCombo(int slot, const std::string& current, std::string* chosen) {
    bool picked = false;
    ImGui::PushID(slot);
    const std::string label = "Material" + std::to_string(slot);
    if (ImGui::BeginCombo(label.c_str(), current.c_str())) {
        for (const std::string* name : MaterialCache::GetInstance()->GetNames()) {
            if (ImGui::Selectable(name->c_str(), *name == current)) {
                *chosen = *name;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    return picked;
}

} // namespace

StaticMeshComponent::StaticMeshComponent() {
    typeName = "StaticMeshComponent";
    std::fill(std::begin(rendererSlots), std::end(rendererSlots), -1);
}

StaticMeshComponent::~StaticMeshComponent() {
    UnregisterRenderers();
    for (auto& slot : materialSlots) slot.reset();
    mesh.reset();
}

void StaticMeshComponent::Initialise() {
    for (StaticMeshRenderer& renderer : renderers) renderer.SetOwner(ownerHandle);
}

void StaticMeshComponent::UnregisterRenderers() {
    if (!Veltra::Singleton<RenderEngine>::Exists()) return;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < partCount; ++i) {
        const int32_t slot = rendererSlots[i];
        rendererSlots[i] = -1;
        if (slot < 0 || slot >= RenderEngine::kMaxRenderers) continue;
        // Only our own entry: a slot taken by another renderer since is left alone.
        if (engine->renderers[static_cast<size_t>(slot)] == &renderers[i]) engine->renderers[static_cast<size_t>(slot)] = nullptr;
    }
}

void StaticMeshComponent::ApplyMaterials() {
    if (!mesh) return;
    for (int i = 0; i < partCount; ++i) {
        const unsigned index = mesh->parts[static_cast<size_t>(i)].first;
        renderers[i].material = index < static_cast<unsigned>(kMaxMaterials) ? materialSlots[index] : nullptr;
    }
}

void StaticMeshComponent::AssignMesh(const MeshPtr& newMesh) {
    UnregisterRenderers();
    if (!newMesh) return;
    const size_t parts = newMesh->parts.size();
    const size_t materials = newMesh->materials.size();
    if (parts > static_cast<size_t>(kMaxParts) || materials > static_cast<size_t>(kMaxMaterials))
        Report("the model " + newMesh->path + " has " + std::to_string(parts) + " parts and " +
               std::to_string(materials) + " materials; only the first 32 of each are used.");
    partCount = static_cast<int>(std::min(parts, static_cast<size_t>(kMaxParts)));
    materialCount = static_cast<int>(std::min(materials, static_cast<size_t>(kMaxMaterials)));
    // The slots past the new model's materials are emptied: a material of the previous model
    // there would be drawn by a part whose index the new model leaves without a material.
    for (int i = 0; i < kMaxMaterials; ++i)
        materialSlots[i] = i < materialCount ? newMesh->materials[static_cast<size_t>(i)] : nullptr;
    for (int i = 0; i < partCount; ++i) renderers[i].part = &newMesh->parts[static_cast<size_t>(i)].second;
    mesh = newMesh;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < partCount; ++i) rendererSlots[i] = engine->RegisterRenderer(&renderers[i]);
    ApplyMaterials();
    for (int i = 0; i < partCount; ++i) renderers[i].outline = outline;
}

void StaticMeshComponent::SetMesh(const MeshPtr& newMesh) {
    if (!newMesh) {
        ClearMesh();
        return;
    }
    AssignMesh(newMesh);
    mesh = newMesh;
}

void StaticMeshComponent::ClearMesh() {
    UnregisterRenderers();
    mesh.reset();
    partCount = 0;
    materialCount = 0;
}

std::string StaticMeshComponent::ModelPath() const { return mesh ? mesh->path : std::string(); }

std::string StaticMeshComponent::ResolveModelPath(const std::string& path) {
    std::string relative = path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0) {
            Report("the model path \"" + path + "\" climbs out of the asset folder and is refused.");
            return std::string();
        }
        start = end + 1;
    }
    return kAssetRoot + relative;
}

void StaticMeshComponent::SetStaticMesh(const std::string& name) { SetMesh(MeshCache::GetInstance()->FindStaticMesh(name)); }

void StaticMeshComponent::SetStaticMeshMaterial(const std::string& materialName, int slot) {
    if (!ValidSlot(slot)) return;
    std::shared_ptr<VeltraGraphics::Material> material = MaterialCache::GetInstance()->Find(materialName);
    if (!material) throw std::out_of_range("invalid unordered_map<K, T> key");
    materialSlots[slot] = material;
    ApplyMaterials();
}

std::string StaticMeshComponent::GetStaticMeshName() const { return mesh ? mesh->name : std::string(); }

std::string StaticMeshComponent::GetStaticMeshMaterialName(int slot) const {
    if (slot < 0 || slot >= materialCount || !materialSlots[slot]) return std::string();
    return materialSlots[slot]->name;
}

Vector3 StaticMeshComponent::GetMeshCenter() const {
    if (!mesh) return Vector3(0.0f, 0.0f, 0.0f);
    VeltraMath::Matrix4x4 world = VeltraMath::Matrix4x4::Identity();
    if (ownerEntity)
        if (VeltraComponent::Transform* transform = ownerEntity->GetTransform()) world = transform->GetWorldMatrix();
    const VeltraPhysics::AABB box = mesh->aabb.Transformed(world);
    return Vector3(box.centre[0], box.centre[1], box.centre[2]);
}

void StaticMeshComponent::SetStaticMeshOutline(bool value) {
    outline = value;
    for (int i = 0; i < partCount; ++i) renderers[i].outline = value;
}

void StaticMeshComponent::SetStaticMeshOutlineColor(const Vector4& colour) {
    outlineColour = colour;
    for (int i = 0; i < partCount; ++i) renderers[i].outlineColour = colour;
}

void SubmitStaticMesh(StaticMeshComponent& component) {
    if (!component.visible || !component.mesh) return;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < component.partCount; ++i) engine->SubmitRenderer(component.rendererSlots[i]);
}

void StaticMeshComponent::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    const std::string path = ModelPath();
    if (path.compare(0, sizeof kAssetRoot - 1, kAssetRoot) != 0) return;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", "StaticMeshComponent");
    parent->InsertEndChild(component);
    component->InsertEndChild(WriteBoolProperty(&document, "Visible", "value", visible));
    component->InsertEndChild(
        VeltraObject::Serialiser::AddElementWithAttribute(&document, "ModelFilePath", "Path", path.substr(sizeof kAssetRoot - 1)));
    tinyxml2::XMLElement* materials = document.NewElement("Materials");
    const size_t count = std::min(mesh->materials.size(), static_cast<size_t>(kMaxMaterials));
    materials->SetAttribute("slots", static_cast<unsigned>(count));
    for (size_t i = 0; i < count; ++i) {
        tinyxml2::XMLElement* slot = document.NewElement(("Material" + std::to_string(i)).c_str());
        slot->SetAttribute("name", materialSlots[i] ? materialSlots[i]->name.c_str() : "");
        materials->InsertEndChild(slot);
    }
    component->InsertEndChild(materials);
    component->InsertEndChild(
        VeltraObject::Serialiser::AddVector4Element(&document, outlineColour, "OutlineColor", "r", "g", "b", "a"));
    tinyxml2::XMLElement* thickness = document.NewElement("OutlineThickness");
    VeltraObject::SetXmlFloatAttribute(thickness, "value", outlineThickness);
    component->InsertEndChild(thickness);
    component->InsertEndChild(WriteBoolProperty(&document, "CastShadows", "value", castShadows));
}

void StaticMeshComponent::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    if (const tinyxml2::XMLElement* v = element->FirstChildElement("Visible")) visible = v->BoolAttribute("value", false);
    if (const tinyxml2::XMLElement* model = element->FirstChildElement("ModelFilePath")) {
        ClearMesh();
        if (const char* path = model->Attribute("Path")) {
            const std::string resolved = ResolveModelPath(path);
            MeshPtr loaded = resolved.empty() ? nullptr : MeshCache::GetInstance()->GetStaticMesh(resolved);
            if (loaded) SetMesh(loaded);
            else ClearMesh();
        }
        Initialise();
    }
    if (const tinyxml2::XMLElement* materials = element->FirstChildElement("Materials")) {
        unsigned slots = materials->UnsignedAttribute("slots", 0);
        if (slots > static_cast<unsigned>(kMaxMaterials)) {
            Report("a Materials element names " + std::to_string(slots) + " slots; only 32 are read.");
            slots = kMaxMaterials;
        }
        materialCount = static_cast<int>(slots);
        for (const auto& [index, child] : VeltraObject::IndexedChildElements(materials, "Material", materialCount)) {
            const char* name = child->Attribute("name");
            std::shared_ptr<VeltraGraphics::Material> material =
                MaterialCache::GetInstance()->Find(name ? name : "");
            if (material) materialSlots[index] = material;
            else Report(std::string("no material is named \"") + (name ? name : "") + "\"; slot " + std::to_string(index) +
                        " keeps its material.");
        }
        ApplyMaterials();
    }
    VeltraObject::Serialiser::ReadVector4(element, &outlineColour, "OutlineColor", "r", "g", "b", "a");
    XmlReadFloatValue(element, "OutlineThickness", &outlineThickness);
    for (int i = 0; i < partCount; ++i) {
        renderers[i].outlineColour = outlineColour;
        renderers[i].outlineThickness = outlineThickness;
    }
    ReadBoolProperty(element, &castShadows, "CastShadows");
}

bool StaticMeshComponent::Equals(const VeltraObject::Component& other) const {
    const auto* o = dynamic_cast<const StaticMeshComponent*>(&other);
    if (!o) return false;
    if (visible != o->visible || ModelPath() != o->ModelPath() || materialCount != o->materialCount) return false;
    for (int i = 0; i < kMaxMaterials; ++i)
        if (materialSlots[i] != o->materialSlots[i]) return false;
    return outlineColour.x == o->outlineColour.x && outlineColour.y == o->outlineColour.y &&
           outlineColour.z == o->outlineColour.z && outlineColour.w == o->outlineColour.w &&
           outlineThickness == o->outlineThickness;
}

void StaticMeshComponent::DrawInspector() {
    ImGui::PushID("StaticMeshComponent");
    ImGui::Checkbox("Visible", &visible);
    std::string chosen;
    if (MeshCombo(GetStaticMeshName(), &chosen)) SetMesh(MeshCache::GetInstance()->FindStaticMesh(chosen));
    ImGui::Separator();
    if (mesh) {
        for (int i = 0; i < materialCount; ++i) {
            std::string material;
            if (MaterialCombo(i, GetStaticMeshMaterialName(i), &material)) SetStaticMeshMaterial(material, i);
        }
        ImGui::Separator();
        ImGui::Checkbox("Cast Shadows", &castShadows);
        if (ImGui::Checkbox("Outline", &outline)) SetStaticMeshOutline(outline);
        if (ImGui::ColorEdit4("Outline Color", &outlineColour.x)) SetStaticMeshOutlineColor(outlineColour);
        if (ImGui::DragFloat("Outline Thickness", &outlineThickness, 1.0f, 0.0f, 0.0f, "%.3f"))
            for (int i = 0; i < partCount; ++i) renderers[i].outlineThickness = outlineThickness;
    }
    ImGui::PopID();
}

void StaticMeshComponent::DrawMultiInspector(Selection& selection) {
    std::vector<StaticMeshComponent*> meshes;
    for (auto& handle : selection)
        if (StaticMeshComponent* m = SelectedMesh(handle))
            if (std::find(meshes.begin(), meshes.end(), m) == meshes.end()) meshes.push_back(m);
    if (meshes.empty()) return;
    StaticMeshComponent* first = meshes.front();
    ImGui::PushID("StaticMeshComponent");
    bool visibleValue = first->visible;
    if (ImGui::Checkbox("Visible", &visibleValue))
        for (StaticMeshComponent* m : meshes) m->visible = visibleValue;
    std::string chosen;
    if (MeshCombo(first->GetStaticMeshName(), &chosen)) {
        MeshPtr found = MeshCache::GetInstance()->FindStaticMesh(chosen);
        for (StaticMeshComponent* m : meshes) m->SetMesh(found);
    }
    if (first->mesh) {
        for (int i = 0; i < first->materialCount; ++i) {
            std::string material;
            if (MaterialCombo(i, first->GetStaticMeshMaterialName(i), &material))
                for (StaticMeshComponent* m : meshes) m->SetStaticMeshMaterial(material, i);
        }
    }
    ImGui::PopID();
}
