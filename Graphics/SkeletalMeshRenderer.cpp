/*
 * Draws one skinned sub-mesh in the pose its animator has reached. Update refreshes the world
 * matrix, advances an animator and copies its bones; UpdateViewPosition and the draw calls then
 * read those stored values, so Update has to come first in a frame. The draw calls expect their
 * shader to be the program in use already.
 */
#include "Graphics/SkeletalMeshRenderer.h"

#include <string>

#include "Components/SkeletalMeshComponent.h"
#include "Core/FrameTimer.h"
#include "Graphics/Animator.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/StaticMeshRenderer.h"
#include "Scene/Entity.h"

namespace {

// "gBones[i]" for every bone matrix of the pose.
void SetBoneUniforms(const VeltraGraphics::ShaderProgram& shader, const std::vector<VeltraMath::Matrix4x4>& bones) {
    // A pose of three matrices sets gBones[0] to gBones[2]. An empty pose sets nothing, and the
    // program then keeps whatever bone values an earlier draw left in it.
    for (size_t i = 0; i < bones.size(); ++i) {
        const std::string name = "gBones[" + std::to_string(i) + "]";
        shader.SetMatrix4(name.c_str(), bones[i]);
    }
}

} // namespace

SkeletalMeshRenderer::SkeletalMeshRenderer() {
    kind = kSkeletalMesh;
    flags = kCastsShadows | kDrawable;
}

SkeletalMeshRenderer::~SkeletalMeshRenderer() = default;

// The world matrix is refreshed first because ApplyComponentState transforms the bounds by it.
void SkeletalMeshRenderer::Update() {
    if (!part) return;
    OwnerWorldMatrix(owner, &model);
    SkeletalMeshComponent* component = owner.object ? owner.object->GetComponent<SkeletalMeshComponent>() : nullptr;
    if (component && component->mesh) {
        // The component's animator, then its bones follow the pose this renderer draws.
        component->animator.Update(FrameTimer::GetInstance()->dt);
        component->boneMatrices = component->animator.GetBoneMatrices();
        component->UpdateBones();
        SetBoneMatrices(component->boneMatrices);
        ApplyComponentState(component->mesh->aabb, component->castShadows);
        return;
    }
    // On this fallback path only the pose changes; the bounds and the shadow flag stay as they
    // were.
    if (!animator) return;
    animator->Update(FrameTimer::GetInstance()->dt);
    SetBoneMatrices(animator->GetBoneMatrices());
}

void SkeletalMeshRenderer::UpdateViewPosition(VeltraMath::Matrix4x4& view) { viewPosition = MeshViewPosition(view, model); }

void SkeletalMeshRenderer::SetBoneMatrices(const std::vector<VeltraMath::Matrix4x4>& bones) { boneMatrices = bones; }

void SkeletalMeshRenderer::ApplyComponentState(const VeltraPhysics::AABB& modelBounds, bool castShadows) {
    // The box is the mesh's own under the world matrix; the bone pose does not enter into it.
    bounds = modelBounds.Transformed(model);
    if (castShadows) flags |= kCastsShadows;
    else flags &= ~kCastsShadows;
}

void SkeletalMeshRenderer::Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool bindMaterial) {
    SetBoneUniforms(*shader, boneMatrices);
    shader->SetMatrix4("Model", model);
    // Set on every draw because uniforms persist in a program, and a static mesh drawn with the
    // same one leaves 0 here.
    shader->SetInt("IsSkeletalMesh", 1);
    if (material && bindMaterial) {
        material->Bind(*shader);
        ApplyMaterialCulling(*material);
    }
    DrawMeshPart(part);
}

void SkeletalMeshRenderer::DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram> shader) {
    SetBoneUniforms(*shader, boneMatrices);
    shader->SetMatrix4("Model", model);
    shader->SetInt("IsSkeletalMesh", 1);
    if (material) BindSimpleMaterial(*shader, *material);
    DrawMeshPart(part);
}
