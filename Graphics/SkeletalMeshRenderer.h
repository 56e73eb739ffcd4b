#pragma once
// The feature renderer of one sub-mesh of a skinned model: like the static one, plus the bone
// matrices of the current pose, which it sets as "gBones[i]" before every draw.
#include <memory>
#include <vector>

#include "Graphics/FeatureRenderer.h"
#include "VeltraMath.h"

struct MeshPart;
namespace VeltraGraphics {
class Animator;
}

class SkeletalMeshRenderer : public FeatureRenderer {
public:
    SkeletalMeshRenderer(); // kind 1, flags 3, no part, no bones, model identity
    ~SkeletalMeshRenderer() override;

    // Nothing without a part; otherwise the world matrix from the owner's Transform, then the
    // owner's skeletal mesh component (with a mesh): one advance of its animator by the frame
    // time, its pose into the component's bone matrices and bone entities and into this
    // renderer, then the bounds and shadow flag. Without such a component, the `animator`
    // pointer (when set) is advanced and drawn the same way. Every renderer of a model advances
    // the shared animator, so a model of n parts advances it n times per drawn frame.
    void Update() override;
    void UpdateViewPosition(VeltraMath::Matrix4x4& view) override;
    // The bone matrices, "Model", "IsSkeletalMesh" 1, then as the static renderer.
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool bindMaterial) override;
    void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram> shader) override;
    void ReservedHook() override {}

    // The update's last steps, from the skeletal mesh component: its bone matrices, then the
    // world bounds and the shadow flag as for the static renderer.
    void SetBoneMatrices(const std::vector<VeltraMath::Matrix4x4>& bones);
    void ApplyComponentState(const VeltraPhysics::AABB& modelBounds, bool castShadows);

    const MeshPart* part = nullptr; // owned by the model
    VeltraMath::Matrix4x4 model = VeltraMath::Matrix4x4::Identity();
    std::vector<VeltraMath::Matrix4x4> boneMatrices;
    // The animator of the skeletal mesh component that owns this renderer (not owned).
    VeltraGraphics::Animator* animator = nullptr;
};
