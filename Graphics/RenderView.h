#pragma once
// One camera's view of the scene and its finished image. The render engine fills its queues,
// updates its camera from the owner's transform, resets its transparency lists and calls
// Render, then composites the output texture into the window.
//
// This form carries what the engine drives: the queues, the owner and depth, the camera, the
// output target and the transparency storage that the engine resets each frame, and a Render
// that writes the camera buffer and clears the output target with the view's clear colour.
// The deferred passes write into the same output target.
#include <cstdint>
#include <vector>

#include "Scene/Handle.h"
#include "VeltraMath.h"

class Camera;
class ShadowMap;

class RenderView {
public:
    static constexpr uint32_t kClearColourAndDepth = 0x4100; // GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
    static constexpr int kNodeBytesPerPixel = 80;              // five 16-byte nodes per pixel

    explicit RenderView(Camera* camera);
    ~RenderView();
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    // The size-dependent targets at the engine's framebuffer size. Needs a current GL context.
    void Init();
    // Files the renderers of one of the engine's lists into the queues by kind, only those whose
    // owner entity is on the culling layer.
    void CollectRenderers(const std::vector<int32_t>& list);
    // The view's frame into the current target (the engine points it at the output target).
    void Render();

    // Size-dependent target groups; each Destroy deletes its GL objects and zeroes the ids.
    void DestroyPostProcessBuffers();
    void CreatePostProcessBuffers(int width, int height);
    void DestroyTransparencyBuffers();
    void CreateTransparencyBuffers(int width, int height);

    uint32_t GetOutputTexture() const { return outputTexture; }

    Camera* camera = nullptr;
    int32_t cullingLayer = 1;
    float depth = 0.0f;
    int32_t clearMode = 0;
    VeltraMath::Vector4 clearColour{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t currentTarget = 0;
    std::vector<int32_t> opaqueQueue, transparentQueue, canvasQueue, outlineQueue, particleQueue;
    VeltraObject::Handle<VeltraObject::Entity> owner;
    ShadowMap* shadowMaps = nullptr;
    uint32_t clearBits = kClearColourAndDepth;
    // Transparency lists: per-pixel heads, the buffer that resets them, the node counter and storage.
    uint32_t headPointerTexture = 0;
    uint32_t clearBuffer = 0;
    uint32_t counterBuffer = 0;
    uint32_t nodeBuffer = 0;
    uint32_t nodeTexture = 0;
    // The finished image (RGBA8).
    uint32_t outputTarget = 0;
    uint32_t outputTexture = 0;
};
