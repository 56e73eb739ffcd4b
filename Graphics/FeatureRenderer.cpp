#include "Graphics/FeatureRenderer.h"

// The outline settings belong to the owning component; they start cleared here so that no
// renderer reads storage nobody wrote.
FeatureRenderer::FeatureRenderer() = default;

FeatureRenderer::~FeatureRenderer() = default;

void FeatureRenderer::Update() {}

void FeatureRenderer::UpdateViewPosition(VeltraMath::Matrix4x4&) {}

void FeatureRenderer::SetOwner(VeltraObject::Handle<VeltraObject::Entity> entity) { owner = entity; }
