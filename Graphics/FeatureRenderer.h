#pragma once
// The plug-in through which the render pipeline draws what belongs to a scene. A drawing
// component owns its renderers, registers each in the render engine's table and keeps the slot;
// the scenes submit the slots every frame and the engine files them by kind. A renderer never
// picks its passes: its kind, its flags and its material's rendering mode do.
#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics/Material.h"
#include "Physics/CollisionShapes.h"
#include "Scene/Handle.h"
#include "VeltraMath.h"

namespace VeltraGraphics {
class ShaderProgram;
}

class FeatureRenderer {
public:
    // Kinds.
    static constexpr int kStaticMesh = 0;
    static constexpr int kSkeletalMesh = 1;
    static constexpr int kCanvas = 2;
    static constexpr int kParticleSystem = 3;
    // Flag bits.
    static constexpr int kCastsShadows = 1;
    static constexpr int kDrawable = 2; // drawn by the G-buffer and transparency passes; grows the scene bounds

    FeatureRenderer();
    FeatureRenderer(const FeatureRenderer&) = default;
    FeatureRenderer& operator=(const FeatureRenderer&) = default;

    // Slot 0.
    virtual ~FeatureRenderer();
    // Slot 1: once per frame for every submitted renderer, before the shadow pass and the views.
    virtual void Update();
    // Slot 2: once per view for the renderers of its opaque, transparent and particle queues.
    virtual void UpdateViewPosition(VeltraMath::Matrix4x4& view);
    // Slot 3: draws with the program the pass has in use.
    virtual void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool bindMaterial) = 0;
    // Slot 4: geometry only (shadow and outline passes).
    virtual void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram> shader) = 0;
    // Slot 5: nothing calls it; every renderer implements it as empty.
    virtual void ReservedHook() = 0;
    // Slot 6.
    virtual void SetOwner(VeltraObject::Handle<VeltraObject::Entity> entity);

    bool outline = false;
    float outlineThickness = 0.0f;
    VeltraMath::Vector4 outlineColour;
    VeltraObject::Handle<VeltraObject::Entity> owner;
    bool updated = false;
    int32_t flags = 0;
    int32_t kind = 0;
    std::shared_ptr<VeltraGraphics::Material> material;
    VeltraMath::Vector3 viewPosition;
    VeltraPhysics::AABB bounds;
};

// Where a submitted slot is filed: by its renderer's kind, and for meshes by their material's
// rendering mode. The engine files the frame's submissions with it and each view its own queues.
struct RendererLists {
    std::vector<int32_t>& opaque;
    std::vector<int32_t>& transparent;
    std::vector<int32_t>& canvas;
    std::vector<int32_t>& particle;
};
void FileByKind(const FeatureRenderer& renderer, int32_t slot, RendererLists lists);
