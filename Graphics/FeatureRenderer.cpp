#include "Graphics/FeatureRenderer.h"

// The outline settings belong to the owning component; they start cleared here so that no
// renderer reads storage nobody wrote.
FeatureRenderer::FeatureRenderer() = default;

FeatureRenderer::~FeatureRenderer() = default;

void FeatureRenderer::Update() {}

void FeatureRenderer::UpdateViewPosition(VeltraMath::Matrix4x4&) {}

void FeatureRenderer::SetOwner(VeltraObject::Handle<VeltraObject::Entity> entity) { owner = entity; }

void FileByKind(const FeatureRenderer& renderer, int32_t slot, RendererLists lists) {
    switch (renderer.kind) {
    case FeatureRenderer::kStaticMesh:
    case FeatureRenderer::kSkeletalMesh:
        if (renderer.material && renderer.material->renderingMode == VeltraGraphics::Material::kTransparent)
            lists.transparent.push_back(slot);
        else
            lists.opaque.push_back(slot);
        break;
    case FeatureRenderer::kCanvas:
        lists.canvas.push_back(slot);
        break;
    case FeatureRenderer::kParticleSystem:
        lists.particle.push_back(slot);
        break;
    default:
        break;
    }
}
