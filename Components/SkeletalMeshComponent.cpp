#include "Components/SkeletalMeshComponent.h"

#include <imgui.h>

#include <algorithm>
#include <stdexcept>

#include "Components/StaticMeshComponent.h"
#include "Core/Console.h"
#include "Core/Log.h"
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

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::Vector4;
using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;

namespace {

const char kAssetRoot[] = "Assets/";
const char kBoneTag[] = "Bone";
const char kNoAnimation[] = "No Animation";

void Report(const std::string& text) { Console::GetInstance()->AddLine("SkeletalMeshComponent: " + text); }

bool ValidSlot(int slot) {
    if (slot >= 0 && slot < SkeletalMeshComponent::kMaxMaterials) return true;
    Report("material slot " + std::to_string(slot) + " is refused; the slots are 0 to 31.");
    return false;
}

SkeletalMeshComponent* SelectedMesh(Handle<Entity>& handle) {
    if (!Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object->GetComponent<SkeletalMeshComponent>();
}

// A combo over `names` with `first` in front; the chosen name, or false.
bool NameCombo(const char* label, const char* first, std::vector<std::string> names, const std::string& current,
               std::string* chosen) {
    names.insert(names.begin(), first);
    bool picked = false;
    if (ImGui::BeginCombo(label, current.empty() ? first : current.c_str())) {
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

SkeletalMeshComponent::SkeletalMeshComponent() {
    typeName = "SkeletalMeshComponent";
    std::fill(std::begin(rendererSlots), std::end(rendererSlots), -1);
}

// The bone entities stay: they are children of the owner and go with the level.
SkeletalMeshComponent::~SkeletalMeshComponent() {
    UnregisterRenderers();
    bones.clear();
    boneMatrices.clear();
    animator.SetMesh(nullptr);
    for (auto& slot : materialSlots) slot.reset();
    mesh.reset();
}

void SkeletalMeshComponent::Initialise() {
    if (mesh) {
        UnregisterRenderers();
        RenderEngine* engine = RenderEngine::GetInstance();
        for (int i = 0; i < partCount; ++i) rendererSlots[i] = engine->RegisterRenderer(&renderers[i]);
    }
    for (SkeletalMeshRenderer& renderer : renderers) renderer.SetOwner(ownerHandle);
    animator.owner = ownerHandle;
}

void SkeletalMeshComponent::UnregisterRenderers() {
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

void SkeletalMeshComponent::ApplyMaterials() {
    if (!mesh) return;
    for (int i = 0; i < partCount; ++i) {
        const unsigned index = mesh->parts[static_cast<size_t>(i)].first;
        renderers[i].material = index < static_cast<unsigned>(kMaxMaterials) ? materialSlots[index] : nullptr;
    }
}

std::vector<Handle<Entity>> SkeletalMeshComponent::BoneChildren() const {
    std::vector<Handle<Entity>> found;
    if (!ownerEntity) return found;
    for (const Handle<Entity>& child : ownerEntity->children) {
        if (child.IsNull()) {
            found.push_back(child); // the caller decides what a null entry means
            continue;
        }
        if (Factory::GetInstance()->entityPool.IsValid(child) && child.object->tag == kBoneTag) found.push_back(child);
    }
    return found;
}

void SkeletalMeshComponent::AssignMesh(const MeshPtr& newMesh) {
    UnregisterRenderers();
    if (!newMesh) return;
    const size_t parts = newMesh->parts.size();
    const size_t materials = newMesh->materials.size();
    if (parts > static_cast<size_t>(kMaxParts) || materials > static_cast<size_t>(kMaxMaterials))
        Report("the model " + newMesh->path + " has " + std::to_string(parts) + " parts and " +
               std::to_string(materials) + " materials; only the first 32 of each are used.");
    partCount = static_cast<int>(std::min(parts, static_cast<size_t>(kMaxParts)));
    materialCount = static_cast<int>(std::min(materials, static_cast<size_t>(kMaxMaterials)));
    // Only empty slots take the model's materials: one named by the level file stays.
    for (int i = 0; i < materialCount; ++i)
        if (!materialSlots[i]) materialSlots[i] = newMesh->materials[static_cast<size_t>(i)];
    for (int i = 0; i < partCount; ++i) renderers[i].part = &newMesh->parts[static_cast<size_t>(i)].second;
    mesh = newMesh;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < partCount; ++i) rendererSlots[i] = engine->RegisterRenderer(&renderers[i]);
    ApplyMaterials();
    for (int i = 0; i < partCount; ++i) renderers[i].outline = outline;

    boneMatrices.assign(newMesh->boneCount, Matrix4x4::Identity());
    if (!bones.empty()) {
        VeltraObject::EntityPool& pool = Factory::GetInstance()->entityPool;
        for (const Handle<Entity>& bone : BoneChildren()) {
            // ReturnEntity also takes the bone out of the owner's child list; a null entry is
            // skipped with an empty log line.
            if (bone.IsNull()) {
                Log::GetInstance()->WriteLine("");
                continue;
            }
            pool.ReturnEntity(bone);
        }
        bones.clear();
        CreateBoneEntities();
    }
    animator.SetMesh(newMesh.get());
}

void SkeletalMeshComponent::SetMesh(const MeshPtr& newMesh) {
    if (!newMesh) {
        ClearMesh();
        return;
    }
    AssignMesh(newMesh);
    mesh = newMesh;
}

void SkeletalMeshComponent::ClearMesh() {
    UnregisterRenderers();
    mesh.reset();
    partCount = 0;
    materialCount = 0;
}

void SkeletalMeshComponent::CreateBoneEntities() {
    if (!mesh || !ownerEntity) return;
    Factory* factory = Factory::GetInstance();
    for (unsigned i = 0; i < mesh->boneCount && i < mesh->boneInfos.size(); ++i) {
        Handle<Entity> bone = factory->entityPool.GrabEntity();
        bone.object->name = mesh->boneInfos[i].name;
        bone.object->tag = kBoneTag;
        factory->AddComponentToEntity(bone, "Transform");
        if (VeltraComponent::Transform* transform = bone.object->GetTransform()) transform->localMatrixFrozen_ = true;
        ownerEntity->SetChild(bone);
        bones.push_back(bone);
    }
}

VeltraComponent::Transform* SkeletalMeshComponent::BoneTransform(size_t i) const {
    const Handle<Entity>& bone = bones[i];
    if (!Factory::GetInstance()->entityPool.IsValid(bone) || !bone.object->alive) return nullptr;
    return bone.object->GetTransform();
}

void SkeletalMeshComponent::Start() {
    animator.PlayWithCallback(initialAnimationName, initialAnimationSpeed, initialAnimationLoop, {});
    if (!mesh) return;
    bones.clear();
    Factory* factory = Factory::GetInstance();
    for (Handle<Entity> child : BoneChildren()) {
        if (child.IsNull()) continue;
        if (!child.object->GetTransform()) factory->AddComponentToEntity(child, "Transform");
        if (VeltraComponent::Transform* transform = child.object->GetTransform()) transform->localMatrixFrozen_ = true;
        bones.push_back(child);
    }
    if (bones.empty()) CreateBoneEntities();
}

void SkeletalMeshComponent::Update(float) {
    if (mesh) UpdateBones();
}

void SkeletalMeshComponent::UpdateBones() {
    const size_t count = std::min(bones.size(), boneMatrices.size());
    for (size_t i = 0; i < count; ++i) {
        VeltraComponent::Transform* transform = BoneTransform(i);
        if (!transform) continue; // destroyed by a script: its slot may hold another entity now
        const Matrix4x4& m = boneMatrices[i];
        transform->localMatrix_ = m;
        transform->localPosition_ = Vector3(m[12], m[13], m[14]);
        transform->SetDirty();
        transform->localMatrixFrozen_ = true;
    }
}

void SkeletalMeshComponent::ApplyPose() {
    // The renderers refresh the bone matrices only while drawn, so the pose is copied here
    // too: the bones and the next draw show it without a frame having run.
    if (animator.SetToPoseTime(initialAnimationName, initialAnimationSpeed)) {
        boneMatrices = animator.GetBoneMatrices();
        for (int i = 0; i < partCount; ++i) renderers[i].SetBoneMatrices(boneMatrices);
    }
    Update(0.0f);
    for (size_t i = 0; i < bones.size(); ++i)
        if (VeltraComponent::Transform* transform = BoneTransform(i)) transform->Update(0.0f);
}

std::string SkeletalMeshComponent::ModelPath() const { return mesh ? mesh->path : std::string(); }

SkeletalMeshComponent::MeshPtr SkeletalMeshComponent::FindSkeletalMesh(const std::string& name) {
    MeshCache* cache = MeshCache::GetInstance();
    if (name.empty() || !cache->HasSkeletal(name)) return nullptr;
    return cache->GetModel(name);
}

void SkeletalMeshComponent::SetSkeletalMesh(const std::string& name) { SetMesh(FindSkeletalMesh(name)); }

void SkeletalMeshComponent::SetSkeletalMeshMaterial(const std::string& materialName, int slot) {
    if (!ValidSlot(slot)) return;
    std::shared_ptr<VeltraGraphics::Material> material = MaterialCache::GetInstance()->Find(materialName);
    if (!material) throw std::out_of_range("invalid unordered_map<K, T> key");
    materialSlots[slot] = material;
    ApplyMaterials();
}

std::string SkeletalMeshComponent::GetSkeletalMeshName() const { return mesh ? mesh->name : std::string(); }

std::string SkeletalMeshComponent::GetSkeletalMeshMaterialName(int slot) const {
    if (slot < 0 || slot >= materialCount || !materialSlots[slot]) return std::string();
    return materialSlots[slot]->name;
}

Vector3 SkeletalMeshComponent::GetSkeletalMeshCenter() const {
    if (!mesh) return Vector3(0.0f, 0.0f, 0.0f);
    Matrix4x4 world = Matrix4x4::Identity();
    if (ownerEntity)
        if (VeltraComponent::Transform* transform = ownerEntity->GetTransform()) world = transform->GetWorldMatrix();
    const VeltraPhysics::AABB box = mesh->aabb.Transformed(world);
    return Vector3(box.centre[0], box.centre[1], box.centre[2]);
}

void SkeletalMeshComponent::SetSkeletalMeshOutline(bool value) {
    outline = value;
    for (int i = 0; i < partCount; ++i) renderers[i].outline = value;
}

void SkeletalMeshComponent::SetSkeletalMeshOutlineColor(const Vector4& colour) {
    outlineColour = colour;
    for (int i = 0; i < partCount; ++i) renderers[i].outlineColour = colour;
}

void SubmitSkeletalMesh(SkeletalMeshComponent& component) {
    if (!component.visible || !component.mesh) return;
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int i = 0; i < component.partCount; ++i) engine->SubmitRenderer(component.rendererSlots[i]);
}

void SkeletalMeshComponent::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    const std::string path = ModelPath();
    if (path.compare(0, sizeof kAssetRoot - 1, kAssetRoot) != 0) return;
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", "SkeletalMeshComponent");
    parent->InsertEndChild(component);
    component->InsertEndChild(WriteBoolProperty(&document, "Visible", "value", visible));
    component->InsertEndChild(
        VeltraObject::Serialiser::AddElementWithAttribute(&document, "ModelFilePath", "Path", path.substr(sizeof kAssetRoot - 1)));
    tinyxml2::XMLElement* materials = document.NewElement("Materials");
    materials->SetAttribute("slots", static_cast<unsigned>(materialCount));
    for (int i = 0; i < materialCount; ++i) {
        tinyxml2::XMLElement* slot = document.NewElement(("Material" + std::to_string(i)).c_str());
        slot->SetAttribute("name", materialSlots[i] ? materialSlots[i]->name.c_str() : "");
        materials->InsertEndChild(slot);
    }
    component->InsertEndChild(materials);
    component->InsertEndChild(VeltraObject::Serialiser::AddElementWithAttribute(&document, "InitialAnimationName", "value",
                                                                                 initialAnimationName));
    component->InsertEndChild(WriteBoolProperty(&document, "InitialAnimationLoop", "value", initialAnimationLoop));
    tinyxml2::XMLElement* speed = document.NewElement("InitialAnimationSpeed");
    VeltraObject::SetXmlFloatAttribute(speed, "value", initialAnimationSpeed);
    component->InsertEndChild(speed);
    component->InsertEndChild(
        VeltraObject::Serialiser::AddVector4Element(&document, outlineColour, "OutlineColor", "r", "g", "b", "a"));
    tinyxml2::XMLElement* thickness = document.NewElement("OutlineThickness");
    VeltraObject::SetXmlFloatAttribute(thickness, "value", outlineThickness);
    component->InsertEndChild(thickness);
    component->InsertEndChild(WriteBoolProperty(&document, "CastShadows", "value", castShadows));
}

void SkeletalMeshComponent::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    if (const tinyxml2::XMLElement* v = element->FirstChildElement("Visible")) visible = v->BoolAttribute("value", false);
    if (const tinyxml2::XMLElement* materials = element->FirstChildElement("Materials")) {
        unsigned slots = materials->UnsignedAttribute("slots", 0);
        if (slots > static_cast<unsigned>(kMaxMaterials)) {
            Report("a Materials element names " + std::to_string(slots) + " slots; only 32 are read.");
            slots = kMaxMaterials;
        }
        materialCount = static_cast<int>(slots);
        for (const auto& [index, child] : VeltraObject::IndexedChildElements(materials, "Material", materialCount)) {
            const char* name = child->Attribute("name");
            std::shared_ptr<VeltraGraphics::Material> material = MaterialCache::GetInstance()->Find(name ? name : "");
            if (material) materialSlots[index] = material;
            else Report(std::string("no material is named \"") + (name ? name : "") + "\"; slot " + std::to_string(index) +
                        " keeps its material.");
        }
    }
    if (const tinyxml2::XMLElement* model = element->FirstChildElement("ModelFilePath")) {
        if (const char* path = model->Attribute("Path")) {
            const std::string resolved = StaticMeshComponent::ResolveModelPath(path);
            MeshPtr loaded = resolved.empty() ? nullptr : MeshCache::GetInstance()->GetSkeletalMesh(resolved);
            if (loaded) SetMesh(loaded);
            else ClearMesh();
        }
        Initialise();
    }
    VeltraObject::Serialiser::ReadStringAttribute(element, &initialAnimationName, "InitialAnimationName", "value");
    ReadBoolProperty(element, &initialAnimationLoop, "InitialAnimationLoop");
    XmlReadFloatValue(element, "InitialAnimationSpeed", &initialAnimationSpeed);
    ApplyPose();
    VeltraObject::Serialiser::ReadVector4(element, &outlineColour, "OutlineColor", "r", "g", "b", "a");
    XmlReadFloatValue(element, "OutlineThickness", &outlineThickness);
    for (int i = 0; i < partCount; ++i) {
        renderers[i].outlineColour = outlineColour;
        renderers[i].outlineThickness = outlineThickness;
    }
    ReadBoolProperty(element, &castShadows, "CastShadows");
}

bool SkeletalMeshComponent::Equals(const VeltraObject::Component& other) const {
    const auto* o = dynamic_cast<const SkeletalMeshComponent*>(&other);
    if (!o) return false;
    if (visible != o->visible || ModelPath() != o->ModelPath() || materialCount != o->materialCount) return false;
    for (int i = 0; i < kMaxMaterials; ++i)
        if (materialSlots[i] != o->materialSlots[i]) return false;
    return initialAnimationName == o->initialAnimationName && initialAnimationLoop == o->initialAnimationLoop &&
           initialAnimationSpeed == o->initialAnimationSpeed && outlineColour.x == o->outlineColour.x &&
           outlineColour.y == o->outlineColour.y && outlineColour.z == o->outlineColour.z &&
           outlineColour.w == o->outlineColour.w && outlineThickness == o->outlineThickness;
}

void SkeletalMeshComponent::DrawInspector() {
    ImGui::PushID("SkeletalMeshComponent");
    ImGui::Checkbox("Visible", &visible);
    std::string chosen;
    if (NameCombo("Skeletal Mesh", "No Mesh", MeshCache::GetInstance()->GetSkeletalMeshNames(), GetSkeletalMeshName(),
                  &chosen))
        SetMesh(FindSkeletalMesh(chosen));
    ImGui::Separator();
    if (mesh) {
        for (int i = 0; i < materialCount; ++i) {
            std::string material;
            if (MaterialCombo(i, GetSkeletalMeshMaterialName(i), &material)) SetSkeletalMeshMaterial(material, i);
        }
        ImGui::Separator();
        ImGui::Checkbox("Cast Shadows", &castShadows);
        if (ImGui::Checkbox("Outline", &outline)) SetSkeletalMeshOutline(outline);
        if (ImGui::ColorEdit4("Outline Color", &outlineColour.x)) SetSkeletalMeshOutlineColor(outlineColour);
        if (ImGui::DragFloat("Outline Thickness", &outlineThickness, 1.0f, 0.0f, 0.0f, "%.3f"))
            for (int i = 0; i < partCount; ++i) renderers[i].outlineThickness = outlineThickness;
    }
    ImGui::Separator();
    std::vector<std::string> clips;
    if (mesh) {
        for (const auto& [name, info] : mesh->animationInfos) clips.push_back(name);
        std::sort(clips.begin(), clips.end());
    }
    bool changed = false;
    std::string clip;
    if (NameCombo("Initial Animation", kNoAnimation, clips, initialAnimationName, &clip)) {
        initialAnimationName = clip;
        changed = true;
    }
    changed |= ImGui::Checkbox("Loop", &initialAnimationLoop);
    if (ImGui::DragFloat("Speed", &initialAnimationSpeed, 0.01f, 0.0f, 0.0f, "%.3f")) {
        if (initialAnimationSpeed < 0.0f) initialAnimationSpeed = 0.0f;
        changed = true;
    }
    if (changed) ApplyPose();
    ImGui::PopID();
}

void SkeletalMeshComponent::DrawMultiInspector(Selection& selection) {
    std::vector<SkeletalMeshComponent*> meshes;
    for (auto& handle : selection)
        if (SkeletalMeshComponent* m = SelectedMesh(handle))
            if (std::find(meshes.begin(), meshes.end(), m) == meshes.end()) meshes.push_back(m);
    if (meshes.empty()) return;
    SkeletalMeshComponent* first = meshes.front();
    ImGui::PushID("SkeletalMeshComponent");
    bool visibleValue = first->visible;
    if (ImGui::Checkbox("Visible", &visibleValue))
        for (SkeletalMeshComponent* m : meshes) m->visible = visibleValue;
    std::string chosen;
    if (NameCombo("Skeletal Mesh", "No Mesh", MeshCache::GetInstance()->GetSkeletalMeshNames(),
                  first->GetSkeletalMeshName(), &chosen)) {
        MeshPtr found = FindSkeletalMesh(chosen);
        for (SkeletalMeshComponent* m : meshes) m->SetMesh(found);
    }
    if (first->mesh) {
        for (int i = 0; i < first->materialCount; ++i) {
            std::string material;
            if (MaterialCombo(i, first->GetSkeletalMeshMaterialName(i), &material))
                for (SkeletalMeshComponent* m : meshes) m->SetSkeletalMeshMaterial(material, i);
        }
    }
    ImGui::PopID();
}
