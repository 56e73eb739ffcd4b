#pragma once
// The feature renderer of one sub-mesh of a static model. Its mesh component owns it, registers
// it with the render engine and gives it the part, the material, the outline settings and the
// owner entity.
#include <memory>

#include "Graphics/FeatureRenderer.h"
#include "VeltraMath.h"

struct MeshPart;

// View position of a mesh renderer: the translation column of view x model.
VeltraMath::Vector3 MeshViewPosition(const VeltraMath::Matrix4x4& view, const VeltraMath::Matrix4x4& model);

// Face culling for a material's rendering mode: on for opaque (0), off for any other mode.
void ApplyMaterialCulling(const VeltraGraphics::Material& material);

// Binds the part's vertex array and draws its triangles (16-bit indices). A missing part or
// one that was never uploaded draws nothing.
void DrawMeshPart(const MeshPart* part);

// The world matrix of the owner's Transform into `out`; false (out untouched) without one.
bool OwnerWorldMatrix(const VeltraObject::Handle<VeltraObject::Entity>& owner, VeltraMath::Matrix4x4* out);

// The geometry passes' material uniforms: the diffuse map on unit 0 when there is one, the
// culling of the rendering mode, "diffuseMap1" 0, "diffuse", and "textureWeight" 1 with a
// diffuse map, else 0.
void BindSimpleMaterial(const VeltraGraphics::ShaderProgram& shader, const VeltraGraphics::Material& material);

class StaticMeshRenderer : public FeatureRenderer {
public:
    StaticMeshRenderer(); // kind 0, flags 3, model identity
    ~StaticMeshRenderer() override;

    // World matrix from the owner's Transform, when it has one.
    void Update() override;
    void UpdateViewPosition(VeltraMath::Matrix4x4& view) override;
    // "Model", "IsSkeletalMesh" 0; with a material and bindMaterial: the material's uniforms
    // and the culling of its rendering mode; then the triangles.
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool bindMaterial) override;
    // Geometry for the shadow and outline passes: "Model", "IsSkeletalMesh", and with a
    // material its diffuse map on unit 0, "diffuseMap1" 0, "diffuse", "textureWeight".
    void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram> shader) override;
    void ReservedHook() override {}

    // What the update takes from the mesh component: the world bounds are the model's box
    // under the world matrix, and flags bit 0 follows the component's cast-shadows flag.
    void ApplyComponentState(const VeltraPhysics::AABB& modelBounds, bool castShadows);

    const MeshPart* part = nullptr; // owned by the model
    VeltraMath::Matrix4x4 model = VeltraMath::Matrix4x4::Identity();
};
