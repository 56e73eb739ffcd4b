/*
 * Keeps an animated model, its part renderers, an animator and a set of bone entities in step. A
 * model arrives through SetMesh from a level element, a script or the inspector; AssignMesh then
 * refills the counts, material slots and bone matrices and hands the model to the animator. Update
 * copies boneMatrices into the bone entities' transforms, paired by index, so the order of bones
 * has to match the model's bone order. Start rebuilds that list from the owner's children, and
 * ApplyPose shows a still pose without waiting for a frame. Work shared with the static mesh
 * component goes through MeshComponentShared.
 */
#include "Components/SkeletalMeshComponent.h"

#include "Components/MeshComponentShared.h"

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

namespace Shared = MeshComponentShared;

namespace {

const char kOwner[] = "SkeletalMeshComponent";
// CreateBoneEntities writes this tag and BoneChildren looks for it. Nothing else marks a child as
// a bone, so any other child of the owner carrying the tag is taken for one.
const char kBoneTag[] = "Bone";
// The same text as the default of initialAnimationName in the header, so a new component's name
// matches this entry of the clip list.
const char kNoAnimation[] = "No Animation";

} // namespace

SkeletalMeshComponent::SkeletalMeshComponent() {
    typeName = "SkeletalMeshComponent";
    // The array has no initialiser in the class, so without this the slots would hold
    // indeterminate values when the renderers are first unregistered. -1 can never be a table
    // index.
    std::fill(std::begin(rendererSlots), std::end(rendererSlots), -1);
}

// The bone entities stay: they are children of the owner and go with the level.
SkeletalMeshComponent::~SkeletalMeshComponent() {
    UnregisterRenderers();
    bones.clear();
    boneMatrices.clear();
    // The animator was given a plain pointer by AssignMesh, so it has to let go before the shared
    // pointer below may free the model.
    animator.SetMesh(nullptr);
    for (auto& slot : materialSlots) slot.reset();
    mesh.reset();
}

void SkeletalMeshComponent::Initialise() {
    if (mesh) {
        // Unregistering first makes a repeated call harmless: Deserialise runs this after SetMesh,
        // and a second registration on top of the first would hold two engine slots per part.
        UnregisterRenderers();
        Shared::RegisterRenderers(*this);
    }
    // All 32 get the owner, not just the first partCount, so a later model with more parts needs
    // no second pass.
    for (SkeletalMeshRenderer& renderer : renderers) renderer.SetOwner(ownerHandle);
    animator.owner = ownerHandle;
}

void SkeletalMeshComponent::UnregisterRenderers() { Shared::UnregisterRenderers(*this); }

void SkeletalMeshComponent::ApplyMaterials() { Shared::ApplyMaterials(*this); }

// Builds a fresh list, so AssignMesh can return entities to the pool, which edits the owner's
// child list, while it loops over the result. Stale handles are dropped before their object is
// read; without an owner entity the list is empty.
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

// Null only unregisters the renderers and leaves the counts, materials and animator as they are;
// SetMesh sends null to ClearMesh instead.
void SkeletalMeshComponent::AssignMesh(const MeshPtr& newMesh) {
    UnregisterRenderers();
    if (!newMesh) return;
    // Has to come before the material loop, which uses materialCount as its bound. If a level file
    // has named slot 0 and the model brings three materials, the loop fills slots 1 and 2 and
    // leaves slot 0.
    Shared::TakeCounts(*this, kOwner, *newMesh);
    // Only empty slots take the model's materials: one named by the level file stays.
    for (int i = 0; i < materialCount; ++i)
        if (!materialSlots[i]) materialSlots[i] = newMesh->materials[static_cast<size_t>(i)];
    Shared::TakeParts(*this, newMesh);

    // Identity until a pose is written, and sized by the model's bone count, which together with
    // the size of bones limits what UpdateBones writes.
    boneMatrices.assign(newMesh->boneCount, Matrix4x4::Identity());
    // Bone entities are replaced only if the component already holds some. On a first load bones
    // is empty, and finding or making them is left to Start.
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
    // A plain pointer that shares no ownership: the model has to be kept alive elsewhere for as
    // long as the animator uses it.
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

void SkeletalMeshComponent::ClearMesh() { Shared::ClearMesh(*this); }

// Appends to bones without clearing it, so callers must empty the list first, or the indices would
// no longer line up with boneMatrices.
void SkeletalMeshComponent::CreateBoneEntities() {
    if (!mesh || !ownerEntity) return;
    Factory* factory = Factory::GetInstance();
    // Both limits are needed, since boneCount and the number of boneInfos are separate values:
    // with a count of 40 and 38 infos, 38 entities are made.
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

// The index is not checked, so i must be below bones.size(). Null means the entity is gone, no
// longer alive, or has no Transform; callers skip that bone.
VeltraComponent::Transform* SkeletalMeshComponent::BoneTransform(size_t i) const {
    const Handle<Entity>& bone = bones[i];
    if (!Factory::GetInstance()->entityPool.IsValid(bone) || !bone.object->alive) return nullptr;
    return bone.object->GetTransform();
}

void SkeletalMeshComponent::Start() {
    animator.PlayWithCallback(initialAnimationName, initialAnimationSpeed, initialAnimationLoop, {});
    if (!mesh) return;
    // The list is rebuilt from the child entities, so bones that already stand under the owner are
    // reused instead of being created twice. Their child order becomes the bone index.
    bones.clear();
    Factory* factory = Factory::GetInstance();
    for (Handle<Entity> child : BoneChildren()) {
        if (child.IsNull()) continue;
        // A tagged child may lack a Transform, and UpdateBones would then have nowhere to write
        // its pose.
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
    // The two sizes can differ, as the children found by Start need not match the model's bone
    // count. With 30 children and 32 matrices, the last two matrices go nowhere.
    const size_t count = std::min(bones.size(), boneMatrices.size());
    for (size_t i = 0; i < count; ++i) {
        VeltraComponent::Transform* transform = BoneTransform(i);
        if (!transform) continue; // destroyed by a script: its slot may hold another entity now
        const Matrix4x4& m = boneMatrices[i];
        transform->localMatrix_ = m;
        // Elements 12 to 14 hold the translation. Only the position is copied out of the matrix;
        // rotation and scale reach the transform through localMatrix_ alone.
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
        // Only the first partCount renderers belong to the current model; the rest of the 32 stay
        // untouched.
        for (int i = 0; i < partCount; ++i) renderers[i].SetBoneMatrices(boneMatrices);
    }
    // Writes the new matrices into the bones first; the loop below then updates each bone's
    // Transform, which would otherwise wait for its next regular update.
    Update(0.0f);
    for (size_t i = 0; i < bones.size(); ++i)
        if (VeltraComponent::Transform* transform = BoneTransform(i)) transform->Update(0.0f);
}

std::string SkeletalMeshComponent::ModelPath() const { return mesh ? mesh->path : std::string(); }

// Asks the cache whether it holds the name before fetching it. The null for an empty or unknown
// name makes SetMesh clear the component.
SkeletalMeshComponent::MeshPtr SkeletalMeshComponent::FindSkeletalMesh(const std::string& name) {
    MeshCache* cache = MeshCache::GetInstance();
    if (name.empty() || !cache->HasSkeletal(name)) return nullptr;
    return cache->GetModel(name);
}

void SkeletalMeshComponent::SetSkeletalMesh(const std::string& name) { SetMesh(FindSkeletalMesh(name)); }

void SkeletalMeshComponent::SetSkeletalMeshMaterial(const std::string& materialName, int slot) {
    Shared::SetMaterial(*this, kOwner, materialName, slot);
}

std::string SkeletalMeshComponent::GetSkeletalMeshName() const { return mesh ? mesh->name : std::string(); }

std::string SkeletalMeshComponent::GetSkeletalMeshMaterialName(int slot) const {
    return Shared::MaterialName(*this, slot);
}

Vector3 SkeletalMeshComponent::GetSkeletalMeshCenter() const { return Shared::MeshCenter(*this); }

void SkeletalMeshComponent::SetSkeletalMeshOutline(bool value) { Shared::SetOutline(*this, value); }

void SkeletalMeshComponent::SetSkeletalMeshOutlineColor(const Vector4& colour) { Shared::SetOutlineColour(*this, colour); }

void SubmitSkeletalMesh(SkeletalMeshComponent& component) { Shared::Submit(component); }

void SkeletalMeshComponent::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = Shared::WriteHeader(document, parent, kOwner, visible, ModelPath());
    // No element means nothing is written for this component, so the animation settings are not
    // saved either.
    if (!component) return;
    Shared::WriteMaterials(document, component, materialSlots, materialCount);
    component->InsertEndChild(VeltraObject::Serialiser::AddElementWithAttribute(&document, "InitialAnimationName", "value",
                                                                                 initialAnimationName));
    component->InsertEndChild(WriteBoolProperty(&document, "InitialAnimationLoop", "value", initialAnimationLoop));
    tinyxml2::XMLElement* speed = document.NewElement("InitialAnimationSpeed");
    VeltraObject::SetXmlFloatAttribute(speed, "value", initialAnimationSpeed);
    component->InsertEndChild(speed);
    Shared::WriteOutline(document, component, outlineColour, outlineThickness, castShadows);
}

// The order matters. Materials are read first because AssignMesh fills only empty slots, and the
// animation settings are read before ApplyPose, which needs the clip name and speed as well as the
// model.
void SkeletalMeshComponent::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    // Without a Visible element the flag keeps its value, but an element whose value is missing or
    // unreadable hides the component.
    if (const tinyxml2::XMLElement* v = element->FirstChildElement("Visible")) visible = v->BoolAttribute("value", false);
    const int slots = Shared::ReadMaterials(kOwner, element, materialSlots);
    // A negative result leaves the count alone. If a model is loaded below, AssignMesh takes the
    // counts again from that model.
    if (slots >= 0) materialCount = slots;
    if (const tinyxml2::XMLElement* model = element->FirstChildElement("ModelFilePath")) {
        // Without a Path attribute the current mesh stays, unlike in the static mesh component,
        // which clears it first.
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
    Shared::ReadOutline(*this, element);
}

// A component of another type fails the cast and compares unequal. The speeds are compared
// exactly, without a tolerance.
bool SkeletalMeshComponent::Equals(const VeltraObject::Component& other) const {
    const auto* o = dynamic_cast<const SkeletalMeshComponent*>(&other);
    if (!o) return false;
    return Shared::SameMeshSettings(*this, *o) && initialAnimationName == o->initialAnimationName &&
           initialAnimationLoop == o->initialAnimationLoop && initialAnimationSpeed == o->initialAnimationSpeed;
}

void SkeletalMeshComponent::DrawInspector() {
    // Gives labels such as "Visible" an ID of their own, so they do not clash with another
    // component's widgets in the same window. It needs the matching PopID at the end, so an early
    // return must not be added between them.
    ImGui::PushID(kOwner);
    ImGui::Checkbox("Visible", &visible);
    std::string chosen;
    if (Shared::NameCombo("Skeletal Mesh", "No Mesh", MeshCache::GetInstance()->GetSkeletalMeshNames(),
                          GetSkeletalMeshName(), &chosen))
        SetMesh(FindSkeletalMesh(chosen));
    ImGui::Separator();
    if (mesh)
        Shared::DrawMaterialsAndOutline(
            *this, [this](const std::string& material, int slot) { SetSkeletalMeshMaterial(material, slot); });
    ImGui::Separator();
    std::vector<std::string> clips;
    if (mesh) {
        for (const auto& [name, info] : mesh->animationInfos) clips.push_back(name);
        // Sorted so that the list does not depend on the iteration order of animationInfos.
        std::sort(clips.begin(), clips.end());
    }
    bool changed = false;
    std::string clip;
    if (Shared::NameCombo("Initial Animation", kNoAnimation, clips, initialAnimationName, &clip)) {
        initialAnimationName = clip;
        changed = true;
    }
    // The |= operator evaluates its right side even if changed is already true, so the checkbox is
    // drawn every frame; a short-circuiting || would drop it.
    changed |= ImGui::Checkbox("Loop", &initialAnimationLoop);
    if (ImGui::DragFloat("Speed", &initialAnimationSpeed, 0.01f, 0.0f, 0.0f, "%.3f")) {
        // Equal limits of 0 and 0 mean no limits to DragFloat, so negative values are cut off
        // here: -0.01 becomes 0.
        if (initialAnimationSpeed < 0.0f) initialAnimationSpeed = 0.0f;
        changed = true;
    }
    if (changed) ApplyPose();
    ImGui::PopID();
}

void SkeletalMeshComponent::DrawMultiInspector(Selection& selection) {
    const std::vector<SkeletalMeshComponent*> meshes = Shared::SelectedComponents<SkeletalMeshComponent>(selection);
    // Also guards front() below, which is undefined on an empty vector.
    if (meshes.empty()) return;
    Shared::DrawMulti(meshes, "Skeletal Mesh", MeshCache::GetInstance()->GetSkeletalMeshNames(),
                      meshes.front()->GetSkeletalMeshName(), &SkeletalMeshComponent::FindSkeletalMesh,
                      [](SkeletalMeshComponent& m, const std::string& material, int slot) {
                          m.SetSkeletalMeshMaterial(material, slot);
                      });
}
