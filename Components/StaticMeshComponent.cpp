/*
 * Keeps a static model, its part renderers and its material slots in step, and saves, loads and
 * edits them. Level elements, scripts and the inspector all change the model through SetMesh,
 * where null clears it and anything else goes through AssignMesh, which replaces all 32 material
 * slots. Because of that, materials chosen by name have to be applied after the model is set, and
 * Deserialise reads them in that order. ResolveModelPath turns the path from a level file into the
 * one the mesh cache is asked for, and the skeletal mesh component uses it too.
 */
#include "Components/StaticMeshComponent.h"

#include "Components/MeshComponentShared.h"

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

namespace Shared = MeshComponentShared;

namespace {

const char kOwner[] = "StaticMeshComponent";

void Report(const std::string& text) { Shared::Report(kOwner, text); }

} // namespace

StaticMeshComponent::StaticMeshComponent() {
    typeName = "StaticMeshComponent";
    // The class gives this array no initial values, and the first AssignMesh unregisters the
    // renderers before any of them has been given a slot.
    std::fill(std::begin(rendererSlots), std::end(rendererSlots), -1);
}

StaticMeshComponent::~StaticMeshComponent() {
    // Comes first, while the renderers, their slots and the model are all still in place.
    UnregisterRenderers();
    for (auto& slot : materialSlots) slot.reset();
    mesh.reset();
}

void StaticMeshComponent::Initialise() {
    // Covers renderers beyond partCount too, so the parts of a larger model set later already have
    // their owner.
    for (StaticMeshRenderer& renderer : renderers) renderer.SetOwner(ownerHandle);
}

void StaticMeshComponent::UnregisterRenderers() { Shared::UnregisterRenderers(*this); }

void StaticMeshComponent::ApplyMaterials() { Shared::ApplyMaterials(*this); }

// Null only unregisters the renderers. Otherwise every slot is rewritten: going from a model with
// five materials to one with two fills slots 0 and 1 and empties 2 to 31, including any chosen by
// name.
void StaticMeshComponent::AssignMesh(const MeshPtr& newMesh) {
    UnregisterRenderers();
    if (!newMesh) return;
    // Sets the counts the loop below depends on: materialCount decides which slots read from the
    // model's materials and which become null.
    Shared::TakeCounts(*this, kOwner, *newMesh);
    // The slots past the new model's materials are emptied: a material of the previous model
    // there would be drawn by a part whose index the new model leaves without a material.
    for (int i = 0; i < kMaxMaterials; ++i)
        materialSlots[i] = i < materialCount ? newMesh->materials[static_cast<size_t>(i)] : nullptr;
    // Follows the loop so that the slots already hold the new model's materials when the parts are
    // set up.
    Shared::TakeParts(*this, newMesh);
}

void StaticMeshComponent::SetMesh(const MeshPtr& newMesh) {
    if (!newMesh) {
        ClearMesh();
        return;
    }
    AssignMesh(newMesh);
    mesh = newMesh;
}

void StaticMeshComponent::ClearMesh() { Shared::ClearMesh(*this); }

std::string StaticMeshComponent::ModelPath() const { return mesh ? mesh->path : std::string(); }

// Splits the path at each '/' and refuses it if a whole segment is "..". For "Models\..\a.fbx",
// the segment at 0 is "Models", the next starts at 7 and is "..", so the result is empty.
// "Models/a..b.fbx" passes, because the dots are only part of a segment, while "a/../b" is refused
// although it would end up inside the folder.
std::string StaticMeshComponent::ResolveModelPath(const std::string& path) {
    std::string relative = path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    size_t start = 0;
    // Start may equal the size, which covers an empty path or a trailing '/' as one empty segment.
    // Beyond the size, compare would throw std::out_of_range; setting end to the size for the last
    // segment makes start size + 1 and ends the loop.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0) {
            Report("the model path \"" + path + "\" climbs out of the asset folder and is refused.");
            return std::string();
        }
        start = end + 1;
    }
    return Shared::kAssetRoot + relative;
}

void StaticMeshComponent::SetStaticMesh(const std::string& name) { SetMesh(MeshCache::GetInstance()->FindStaticMesh(name)); }

void StaticMeshComponent::SetStaticMeshMaterial(const std::string& materialName, int slot) {
    Shared::SetMaterial(*this, kOwner, materialName, slot);
}

std::string StaticMeshComponent::GetStaticMeshName() const { return mesh ? mesh->name : std::string(); }

std::string StaticMeshComponent::GetStaticMeshMaterialName(int slot) const { return Shared::MaterialName(*this, slot); }

Vector3 StaticMeshComponent::GetMeshCenter() const { return Shared::MeshCenter(*this); }

void StaticMeshComponent::SetStaticMeshOutline(bool value) { Shared::SetOutline(*this, value); }

void StaticMeshComponent::SetStaticMeshOutlineColor(const Vector4& colour) { Shared::SetOutlineColour(*this, colour); }

void SubmitStaticMesh(StaticMeshComponent& component) { Shared::Submit(component); }

void StaticMeshComponent::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = Shared::WriteHeader(document, parent, kOwner, visible, ModelPath());
    if (!component) return;
    // Reads mesh directly, relying on WriteHeader having returned null for the empty path of a
    // component without a mesh. The count comes from the model, not from materialCount, and is cut
    // to the slots there are: 40 materials write 32.
    Shared::WriteMaterials(document, component, materialSlots,
                           static_cast<int>(std::min(mesh->materials.size(), static_cast<size_t>(kMaxMaterials))));
    Shared::WriteOutline(document, component, outlineColour, outlineThickness, castShadows);
}

void StaticMeshComponent::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    if (const tinyxml2::XMLElement* v = element->FirstChildElement("Visible")) visible = v->BoolAttribute("value", false);
    if (const tinyxml2::XMLElement* model = element->FirstChildElement("ModelFilePath")) {
        // Cleared before the path is looked at, so an element without a Path attribute leaves the
        // component without a mesh instead of keeping the old one.
        ClearMesh();
        if (const char* path = model->Attribute("Path")) {
            const std::string resolved = ResolveModelPath(path);
            MeshPtr loaded = resolved.empty() ? nullptr : MeshCache::GetInstance()->GetStaticMesh(resolved);
            if (loaded) SetMesh(loaded);
            else ClearMesh();
        }
        Initialise();
    }
    // Has to follow the model, since SetMesh overwrites every slot and would wipe out the names
    // read here.
    const int slots = Shared::ReadMaterials(kOwner, element, materialSlots);
    if (slots >= 0) {
        // The file's count replaces the model's, and ApplyMaterials then passes the changed slots
        // on. A negative result skips both, so the model's own materials stay.
        materialCount = slots;
        ApplyMaterials();
    }
    Shared::ReadOutline(*this, element);
}

bool StaticMeshComponent::Equals(const VeltraObject::Component& other) const {
    const auto* o = dynamic_cast<const StaticMeshComponent*>(&other);
    return o && Shared::SameMeshSettings(*this, *o);
}

void StaticMeshComponent::DrawInspector() {
    ImGui::PushID(kOwner);
    ImGui::Checkbox("Visible", &visible);
    std::string chosen;
    if (Shared::NameCombo("Static Mesh", "No Mesh", MeshCache::GetInstance()->GetStaticMeshNames(), GetStaticMeshName(),
                          &chosen))
        SetMesh(MeshCache::GetInstance()->FindStaticMesh(chosen));
    ImGui::Separator();
    if (mesh)
        Shared::DrawMaterialsAndOutline(
            *this, [this](const std::string& material, int slot) { SetStaticMeshMaterial(material, slot); });
    ImGui::PopID();
}

void StaticMeshComponent::DrawMultiInspector(Selection& selection) {
    const std::vector<StaticMeshComponent*> meshes = Shared::SelectedComponents<StaticMeshComponent>(selection);
    // With nothing selected, front() below would be undefined.
    if (meshes.empty()) return;
    Shared::DrawMulti(
        meshes, "Static Mesh", MeshCache::GetInstance()->GetStaticMeshNames(), meshes.front()->GetStaticMeshName(),
        [](const std::string& name) { return MeshCache::GetInstance()->FindStaticMesh(name); },
        [](StaticMeshComponent& m, const std::string& material, int slot) { m.SetStaticMeshMaterial(material, slot); });
}
