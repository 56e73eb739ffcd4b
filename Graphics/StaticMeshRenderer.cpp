/*
 * Holds the mesh drawing helpers that the skinned renderer also uses, and the renderer of one
 * static sub-mesh. Update copies the owner's world matrix into the renderer and derives the world
 * bounds from it; the view position and the draw calls then work from that stored matrix. Uniforms
 * are set on the shader passed in, which must already be in use.
 */
#include "Graphics/StaticMeshRenderer.h"

#include <GL/glew.h>

#include "Components/StaticMeshComponent.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/Texture.h"
#include "Scene/Entity.h"
#include "Scene/Transform.h"

// Elements 12 to 14 hold the translation. With an identity view and a model moved to (2, 0, -5)
// the result is (2, 0, -5).
VeltraMath::Vector3 MeshViewPosition(const VeltraMath::Matrix4x4& view, const VeltraMath::Matrix4x4& model) {
    const VeltraMath::Matrix4x4 viewModel = view * model;
    return {viewModel[12], viewModel[13], viewModel[14]};
}

// Both cases set the state explicitly, so a non-opaque material does not leave culling off for the
// next opaque one.
void ApplyMaterialCulling(const VeltraGraphics::Material& material) {
    if (material.renderingMode != VeltraGraphics::Material::kOpaque) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
}

void DrawMeshPart(const MeshPart* part) {
    if (!part) return;
    const MeshBuffer& buffer = part->buffer;
    if (buffer.vao == 0) return;
    glBindVertexArray(buffer.vao);
    // The null pointer is an offset of 0 into the index buffer recorded in the vertex array, not
    // client memory.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(buffer.indexCount), GL_UNSIGNED_SHORT, nullptr);
}

bool OwnerWorldMatrix(const VeltraObject::Handle<VeltraObject::Entity>& owner, VeltraMath::Matrix4x4* out) {
    if (!owner.object) return false;
    VeltraComponent::Transform* transform = owner.object->GetTransform();
    if (!transform) return false;
    *out = transform->GetWorldMatrix();
    return true;
}

// Without a diffuse map, unit 0 keeps its previous texture, and a textureWeight of 0 tells the
// shader that no map was supplied.
void BindSimpleMaterial(const VeltraGraphics::ShaderProgram& shader, const VeltraGraphics::Material& material) {
    if (material.diffuseMap) material.diffuseMap->Bind(0);
    ApplyMaterialCulling(material);
    shader.SetInt("diffuseMap1", 0);
    shader.SetVector4("diffuse", material.diffuse);
    shader.SetFloat("textureWeight", material.diffuseMap ? 1.0f : 0.0f);
}

StaticMeshRenderer::StaticMeshRenderer() {
    kind = kStaticMesh;
    flags = kCastsShadows | kDrawable;
}

StaticMeshRenderer::~StaticMeshRenderer() = default;

// An owner without a Transform leaves the last world matrix in place, and the bounds are still
// computed from it.
void StaticMeshRenderer::Update() {
    OwnerWorldMatrix(owner, &model);
    if (!owner.object) return;
    const StaticMeshComponent* component = owner.object->GetComponent<StaticMeshComponent>();
    if (!component || !component->mesh) return;
    ApplyComponentState(component->mesh->aabb, component->castShadows);
}

void StaticMeshRenderer::UpdateViewPosition(VeltraMath::Matrix4x4& view) { viewPosition = MeshViewPosition(view, model); }

void StaticMeshRenderer::ApplyComponentState(const VeltraPhysics::AABB& modelBounds, bool castShadows) {
    bounds = modelBounds.Transformed(model);
    // Only the shadow bit is cleared: flags of 3 become 2, so the renderer stays drawable.
    if (castShadows) flags |= kCastsShadows;
    else flags &= ~kCastsShadows;
}

void StaticMeshRenderer::Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool bindMaterial) {
    shader->SetMatrix4("Model", model);
    shader->SetInt("IsSkeletalMesh", 0);
    // With bindMaterial false the culling state is left as the caller set it.
    if (material && bindMaterial) {
        material->Bind(*shader);
        ApplyMaterialCulling(*material);
    }
    DrawMeshPart(part);
}

void StaticMeshRenderer::DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram> shader) {
    shader->SetMatrix4("Model", model);
    shader->SetInt("IsSkeletalMesh", 0);
    if (material) BindSimpleMaterial(*shader, *material);
    DrawMeshPart(part);
}
