#pragma once
// One camera's deferred pipeline and its finished image. The render engine fills its queues,
// updates its camera from the owner's transform, resets its transparency lists and calls
// Render, then composites the output texture into the window.
//
// Render, in order: camera buffer; G-buffer; lighting (variance shadow maps, light buffer,
// ambient with the occlusion value) into the HDR target; G-buffer depth copied into the HDR
// target; skybox (clear mode 1); per-pixel linked-list transparency; outline silhouettes;
// edge detection and its blur; particles; bloom; edge merge; post-process with gamma and HDR
// into the current target; the canvases on top; framebuffer 0.
//
// Every target has the engine's framebuffer size and is rebuilt, not resized, by the engine's
// ResizeFramebuffers through the Destroy/Create pairs below.
#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics/MeshBuffer.h"
#include "Scene/Handle.h"
#include "VeltraMath.h"

class Camera;
class ShadowMap;
namespace VeltraGraphics {
class ShaderProgram;
}

// The internal format used for the RGB16F targets: GL_RGB16F when this GL context can render into
// it (probed on the current context with a one-texel framebuffer), else GL_RGBA16F. GL 4.3 does
// not require RGB16F to be colour-renderable.
uint32_t RenderableRGB16F();

class RenderView {
public:
    static constexpr uint32_t kClearColourAndDepth = 0x4100; // GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
    static constexpr int kNodeBytesPerPixel = 80;              // five 16-byte nodes per pixel
    static constexpr int kKernelSize = 64;
    static constexpr int kNoiseSide = 4;

    // Loads the cube mesh of the skybox (throws when the model file is missing); no GL work.
    explicit RenderView(Camera* camera);
    ~RenderView();
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    // Programs, kernel and noise, samplers, every target at the engine's framebuffer size, the
    // skybox and the cube mesh upload. Needs a current GL context.
    void Init();
    // Files the renderers of one of the engine's lists into the queues by kind, only those whose
    // owner entity is on the culling layer.
    void CollectRenderers(const std::vector<int32_t>& list);
    // The view's frame into the current target (the engine points it at the output target).
    void Render();

    // Size-dependent target groups; each Destroy deletes its GL objects and zeroes the ids,
    // each Create makes them anew at the given size.
    void DestroyPostProcessBuffers();
    void CreatePostProcessBuffers(int width, int height);
    void DestroyGBuffer();
    void CreateGBuffer(int width, int height);
    void DestroySSAOBuffers();
    void CreateSSAOBuffers(int width, int height);
    void DestroyTransparencyBuffers();
    void CreateTransparencyBuffers(int width, int height);
    void DestroyOutlineBuffers();
    void CreateOutlineBuffers(int width, int height);

    // The occlusion kernel and the 4 x 4 rotation noise from one MT19937 seeded with 5489.
    void CreateSSAOKernel();
    // The lighting and occlusion programs' samplers and the kernel; throws on an unbuilt program.
    void BindDeferredSamplers();

    uint32_t GetOutputTexture() const { return outputTexture; }

    Camera* camera = nullptr;
    int32_t cullingLayer = 1;
    float depth = 0.0f;
    int32_t clearMode = 0; // 0 colour, 1 skybox
    VeltraMath::Vector4 clearColour{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t clearMaskChoice = 0;
    uint32_t currentTarget = 0;
    float ssaoBias = 2.0f;
    float ssaoRadius = 20.0f;
    float ssaoIntensity = 2.0f;
    std::vector<int32_t> opaqueQueue, transparentQueue, canvasQueue, outlineQueue, particleQueue;
    VeltraObject::Handle<VeltraObject::Entity> owner;
    ShadowMap* shadowMaps = nullptr;

    // Programs.
    std::shared_ptr<VeltraGraphics::ShaderProgram> postProcessProgram, blinnProgram, blurProgram, depthMapProgram,
        debugDepthMapProgram, uiProgram, uiMergeProgram, skyboxProgram, outlineProgram, particleProgram,
        gPassProgram, lightingProgram, ssaoProgram, ssaoBlurProgram, transparencyProgram,
        transparencyResolveProgram, edgeDetectionProgram, edgeMergeProgram;

    // Outline silhouettes and the edges found around them.
    uint32_t outlineTarget = 0, outlineTexture = 0, outlineDepthTexture = 0;
    uint32_t edgeTargets[2] = {0, 0};
    uint32_t edgeTextures[2] = {0, 0};
    uint32_t edgeResult = 0;
    // G-buffer: position, normal, albedo and specular intensity, emissive, specular and shininess.
    uint32_t gBuffer = 0;
    uint32_t gTextures[5] = {0, 0, 0, 0, 0};
    uint32_t gDepthTexture = 0;
    // HDR target: scene colour and bright colour, depth-stencil renderbuffer.
    uint32_t hdrTarget = 0;
    uint32_t hdrTextures[2] = {0, 0};
    uint32_t hdrDepthRenderbuffer = 0;
    uint32_t clearBits = kClearColourAndDepth;
    std::vector<VeltraMath::Vector3> kernel;
    std::vector<VeltraMath::Vector3> noise;
    uint32_t noiseTexture = 0;
    // Occlusion targets; nothing draws into them, so both are cleared to 1 (no occlusion) when made.
    uint32_t occlusionTarget = 0, occlusionTexture = 0;
    uint32_t occlusionBlurTarget = 0, occlusionBlurTexture = 0;
    // Transparency lists: per-pixel heads, the buffer that resets them, the node counter and storage.
    uint32_t headPointerTexture = 0;
    uint32_t clearBuffer = 0;
    uint32_t counterBuffer = 0;
    uint32_t nodeBuffer = 0;
    uint32_t nodeTexture = 0;
    MeshBuffer cubeMesh;
    uint32_t skybox = 0;
    // The finished image (RGBA8), the scene with its edges merged in, the bloom ping-pong.
    uint32_t outputTarget = 0, outputTexture = 0;
    uint32_t mergeTarget = 0, mergeTexture = 0;
    uint32_t bloomTargets[2] = {0, 0};
    uint32_t bloomTextures[2] = {0, 0};
    uint32_t screenQuad = 0;

private:
    void RenderLightingPass(int width, int height);
    void RenderSkybox();
    void RenderTransparency();
    void RenderOutlines();
    void RenderOutlineEdges();
    void RenderParticles();
    void RenderBloom();
    void RenderEdgeMerge();
    void RenderPostProcess(int width, int height);
    void RenderUI();
    void BindShadowMaps() const;
    void DrawQuad() const;
};
