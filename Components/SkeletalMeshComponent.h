#pragma once
// Draws an animated, skinned model: one SkeletalMeshRenderer per part of the model, registered
// in the render engine's table like the static mesh component's, plus the animator that plays
// the model's clips and one child entity per bone (tagged "Bone") whose transform follows the
// pose, so that other entities can be attached to bones.
//
// Level element (written only for a model under "Assets/"): Visible (value), ModelFilePath
// (Path), Materials (slots; children Material0, Material1, ... with name), InitialAnimationName,
// InitialAnimationLoop, InitialAnimationSpeed (value), OutlineColor (r, g, b, a),
// OutlineThickness (value), CastShadows (value). Materials are read before the model, and a
// new model fills only the slots that are still empty, so the named materials stay.
//
// Bones are held by entity handle: a bone entity destroyed by a script is skipped by the next
// update instead of writing into its slot's next occupant. The bone entities are children of
// the owner and are not returned to the pool when the component goes (they go with the level).
// Limits and bad input as for the static mesh component: 32 parts, 32 materials, slot indices
// 0..31, model paths that climb out of the asset folder are refused.
#include <memory>
#include <string>
#include <vector>

#include "Graphics/Animator.h"
#include "Graphics/SkeletalMeshRenderer.h"
#include "Scene/Component.h"
#include "Scene/Handle.h"

namespace VeltraComponent {
class Transform;
}
namespace VeltraGraphics {
class BaseMesh;
class Material;
}

class SkeletalMeshComponent : public VeltraObject::Component {
public:
    static constexpr int kMaxParts = 32;
    static constexpr int kMaxMaterials = 32;
    using MeshPtr = std::shared_ptr<VeltraGraphics::BaseMesh>;

    SkeletalMeshComponent();
    ~SkeletalMeshComponent() override;

    void RegisterProperties() override {}
    // With a mesh, each renderer in use holds exactly one engine slot; then the owner handle
    // into all 32 renderers and the animator.
    void Initialise() override;
    // Plays the initial animation, then takes the owner's "Bone" children as the bones (or
    // makes them when there are none).
    void Start() override;
    void Update(float dt) override;
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;
    bool Equals(const VeltraObject::Component& other) const override;

    // Mesh operations.
    void AssignMesh(const MeshPtr& newMesh);
    void SetMesh(const MeshPtr& newMesh);
    void ClearMesh();
    void UnregisterRenderers();
    void ApplyMaterials();
    // The bone matrices into the bone entities' transforms (local matrix frozen).
    void UpdateBones();
    void CreateBoneEntities();
    // Poses the model at time = the initial animation's speed (seconds) of the initial clip.
    void ApplyPose();

    // Scripts.
    void SetSkeletalMesh(const std::string& name);
    void SetSkeletalMeshMaterial(const std::string& materialName, int slot);
    std::string GetSkeletalMeshName() const;
    std::string GetSkeletalMeshMaterialName(int slot) const;
    int GetSkeletalMeshMaterialCount() const { return materialCount; }
    VeltraMath::Vector3 GetSkeletalMeshCenter() const;
    void SetSkeletalMeshOutline(bool value);
    bool GetSkeletalMeshOutline() const { return outline; }
    void SetSkeletalMeshOutlineColor(const VeltraMath::Vector4& colour);
    VeltraGraphics::Animator& GetSkeletalMeshAnimator() { return animator; }
    void SkeletalSetVisible(bool value) { visible = value; }

    // The model's file path, or "" without a mesh.
    std::string ModelPath() const;
    // The skeletal model the cache holds under `name`, or null.
    static MeshPtr FindSkeletalMesh(const std::string& name);

    // Fields, in this order.
    bool visible = true;
    bool castShadows = true;
    bool outline = false;
    VeltraMath::Vector4 outlineColour{1.0f, 0.8f, 0.0f, 1.0f};
    float outlineThickness = 1.0f;
    MeshPtr mesh;
    int partCount = 0;
    int materialCount = 0;
    SkeletalMeshRenderer renderers[kMaxParts];
    int32_t rendererSlots[kMaxParts];
    std::shared_ptr<VeltraGraphics::Material> materialSlots[kMaxMaterials];
    VeltraGraphics::Animator animator;
    std::vector<VeltraMath::Matrix4x4> boneMatrices;
    std::vector<VeltraObject::Handle<VeltraObject::Entity>> bones;
    std::string initialAnimationName = "No Animation";
    bool initialAnimationLoop = false;
    float initialAnimationSpeed = 1.0f;

private:
    // The transform of bone i when its entity is still the one the handle was made for.
    VeltraComponent::Transform* BoneTransform(size_t i) const;
    // The owner's children tagged "Bone", in child order.
    std::vector<VeltraObject::Handle<VeltraObject::Entity>> BoneChildren() const;
};

// The scene's submission: a visible component with a mesh submits its renderer slots in order.
void SubmitSkeletalMesh(SkeletalMeshComponent& component);
