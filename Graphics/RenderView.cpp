/*
 * Renders what one camera sees into the view's current target and owns the GL targets this takes.
 * Init loads the programs and creates the targets; on a resize the engine destroys and recreates
 * them in pairs. CollectRenderers files slots into queues, and Render looks each slot up again, so
 * a slot emptied in between is skipped. The passes form a chain: G-buffer, lighting, skybox,
 * transparency, outlines, particles, bloom, edge merge, post-process, canvases. Each reads
 * textures written earlier and relies on the depth, blend and mask state left behind, so their
 * order matters.
 */
#include "Graphics/RenderView.h"

#include <GL/glew.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "Core/AssetManager.h"
#include "Graphics/Camera.h"
#include "Graphics/CanvasRenderer.h"
#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/ShadowMap.h"
#include "Graphics/Texture.h"
#include "Scene/Entity.h"

using VeltraGraphics::ShaderProgram;
using VeltraMath::Vector3;

namespace {

void UseProgram(const std::shared_ptr<ShaderProgram>& program) {
    // Program 0 is legal for glUseProgram and just unbinds the current one, so a missing program
    // would otherwise show up as broken drawing rather than as an error at the pass that needs it.
    if (!program || program->GetProgram() == 0) throw std::runtime_error("Cannot bind unbuilt shader.");
    glUseProgram(program->GetProgram());
}

// A 2D texture of the given format with no data; filter and wrap as the target table sets them
// (wrap 0 leaves GL's default).
GLuint MakeTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type, GLenum filter,
                   GLenum wrap) {
    // The new texture stays bound on the active unit; CreateSSAOKernel relies on this to fill it.
    // Callers pass GL_NEAREST or GL_LINEAR: the texture has one level, and a mipmap filter would
    // make it incomplete.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    if (wrap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    }
    return texture;
}

// A framebuffer whose colour 0 is a new texture; reports an incomplete one.
void MakeColourTarget(int width, int height, GLenum internalFormat, GLenum format, GLenum type, GLenum filter,
                      GLenum wrap, GLuint* framebuffer, GLuint* texture) {
    // The framebuffer stays bound on return, and CreateOutlineBuffers uses that to add a depth
    // attachment. An incomplete target is printed and kept; nothing is thrown.
    glGenFramebuffers(1, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    *texture = MakeTexture(width, height, internalFormat, format, type, filter, wrap);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("ERROR::RenderView:: Framebuffer is not complete!\n");
}

// Setting each name to 0 makes a second call do nothing, so the Destroy methods may run before the
// first Create, or again from the destructor.
void DeleteTextures(std::initializer_list<uint32_t*> ids) {
    for (uint32_t* id : ids) {
        if (*id) glDeleteTextures(1, id);
        *id = 0;
    }
}

void DeleteFramebuffers(std::initializer_list<uint32_t*> ids) {
    for (uint32_t* id : ids) {
        if (*id) glDeleteFramebuffers(1, id);
        *id = 0;
    }
}

} // namespace

uint32_t RenderableRGB16F() {
    // A one-texel probe on the current context; cheap enough to repeat at every target creation.
    GLuint framebuffer = 0;
    // GL does not oblige a driver to render into RGB16F, so the format is tried and RGBA16F is the
    // fallback. The probe leaves framebuffer 0 and texture 0 bound; callers must ask before they
    // bind the framebuffer they are building.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLuint texture = MakeTexture(1, 1, GL_RGB16F, GL_RGB, GL_FLOAT, GL_NEAREST, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum format = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? GL_RGB16F : GL_RGBA16F;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    return format;
}

// Makes no GL objects for the targets: those wait for Init. The cube is read from disk here, and a
// missing model file makes the constructor throw. The shadow maps are the engine's own array, not
// a copy.
RenderView::RenderView(Camera* camera_) : camera(camera_) {
    RenderEngine* engine = RenderEngine::GetInstance();
    shadowMaps = engine->shadowMaps;
    // There are 10,000 slots, so a queue that holds each slot at most once never reallocates
    // during a frame.
    for (auto* queue : {&opaqueQueue, &transparentQueue, &canvasQueue, &outlineQueue, &particleQueue})
        queue->reserve(RenderEngine::kMaxRenderers);
    LoadStaticModel(cubeMesh, AssetManager::GetInstance()->root + "BasicModels/cube.fbx");
}

// Deletes GL objects, so the context must still be current. The screen quad is left alone because
// GetScreenQuadVAO shares one among all its callers.
RenderView::~RenderView() {
    DestroyPostProcessBuffers();
    DestroyGBuffer();
    DestroySSAOBuffers();
    DestroyTransparencyBuffers();
    DestroyOutlineBuffers();
    DeleteTextures({&skybox, &noiseTexture});
    cubeMesh.Release();
}

// Needs a current GL context and the engine's framebuffer size. Call it once per view: the Create
// methods overwrite the names they find without deleting them.
void RenderView::Init() {
    RenderEngine* engine = RenderEngine::GetInstance();
    const std::string root = AssetManager::GetInstance()->root;
    ShaderCache* cache = ShaderCache::GetInstance();
    auto load = [&](const char* name, const char* vertex, const char* fragment, const char* geometry = nullptr) {
        return cache->Load(name, root + vertex, root + fragment, geometry ? root + geometry : std::string());
    };
    postProcessProgram = load("PostProcess", "Shaders/Screen.vert", "Shaders/Screen.frag");
    blinnProgram = load("Blinn", "Shaders/Blinn.vert", "Shaders/Blinn.frag");
    blurProgram = load("GaussianBlur", "Shaders/Screen.vert", "Shaders/GaussianBlur.frag");
    depthMapProgram = load("DepthMap", "Shaders/DepthMap.vert", "Shaders/DepthMap.frag");
    debugDepthMapProgram = load("DebugDepthMap", "Shaders/Screen.vert", "Shaders/DepthMapDebug.frag");
    uiProgram = load("UIShader", "Shaders/UIImage.vert", "Shaders/UIImage.frag");
    uiMergeProgram = load("UIMerge", "Shaders/UIMerge.vert", "Shaders/UIMerge.frag");
    skyboxProgram = load("Skybox", "Shaders/Skybox.vert", "Shaders/Skybox.frag");
    outlineProgram = load("StencilOutline", "Shaders/StencilOutline.vert", "Shaders/StencilOutline.frag");
    particleProgram = load("ParticleShader", "Shaders/ParticleSystem.vert", "Shaders/ParticleSystem.frag",
                           "Shaders/ParticleSystem.geom");
    gPassProgram = load("DeferredGPass", "Shaders/DeferredGPass.vert", "Shaders/DeferredGPass.frag");
    lightingProgram = load("DeferredLightingPass", "Shaders/Screen.vert", "Shaders/DeferredLighting.frag");
    ssaoProgram = load("SSAO", "Shaders/Screen.vert", "Shaders/SSAO.frag");
    ssaoBlurProgram = load("SSAOBlur", "Shaders/Screen.vert", "Shaders/SSAOBlur.frag");

    // The kernel must exist and the deferred programs must be loaded before BindDeferredSamplers,
    // which uploads the kernel into the SSAO program.
    CreateSSAOKernel();
    BindDeferredSamplers();

    // The starting size comes from the engine, so a view made after a resize matches the others.
    // Later changes arrive through ResizeFramebuffers.
    const int width = static_cast<int>(engine->framebufferWidth);
    const int height = static_cast<int>(engine->framebufferHeight);
    CreatePostProcessBuffers(width, height);
    CreateGBuffer(width, height);
    CreateSSAOBuffers(width, height);
    screenQuad = GetScreenQuadVAO();

    const std::string faces = root + "Textures/Skybox/default_";
    skybox = LoadCubemap({faces + "right.dds", faces + "left.dds", faces + "top.dds", faces + "bottom.dds",
                          faces + "back.dds", faces + "front.dds"});
    // The constructor has already read the cube; the upload gives it the vertex array that
    // RenderSkybox checks for before it draws.
    cubeMesh.Upload();

    transparencyProgram = load("TransparencyLinkedListShader", "Shaders/Blinn.vert", "Shaders/oit_pass1.frag");
    transparencyResolveProgram =
        load("TransparencyLinkedListShaderFinal", "Shaders/Screen.vert", "Shaders/oit_pass2.frag");
    CreateTransparencyBuffers(width, height);
    edgeDetectionProgram = load("EdgeDetection", "Shaders/Screen.vert", "Shaders/EdgeDetection.frag");
    edgeMergeProgram = load("EdgeMerge", "Shaders/Screen.vert", "Shaders/EdgeMerge.frag");
    CreateOutlineBuffers(width, height);
}

void RenderView::CreateSSAOKernel() {
    // The fixed seed gives the same kernel and noise in every run and every view.
    std::mt19937 generator(5489u);
    // Maps the 32-bit output onto 0 to 1. The division is done in double; the conversion to float
    // can round the largest values up to exactly 1.
    auto uniform = [&generator] { return static_cast<float>(static_cast<double>(generator()) / 4294967296.0); };
    kernel.clear();
    kernel.reserve(kKernelSize);
    for (int i = 0; i < kKernelSize; ++i) {
        // Each component is drawn in its own statement to fix the order of the random numbers,
        // which is unspecified among the arguments of a call. z is never negative, so the samples
        // fill the half space around +z.
        const float x = 2.0f * uniform() - 1.0f;
        const float y = 2.0f * uniform() - 1.0f;
        const float z = uniform();
        Vector3 v = Vector3(x, y, z).Normalised();
        v = v * uniform();
        // The scale is 0.1 + 0.9 s squared, which gathers the samples near the origin: the first
        // is scaled by 0.1, the middle one (s = 0.5) by 0.325, and the last by almost 1.
        const float s = static_cast<float>(i) / static_cast<float>(kKernelSize);
        v = v * ((1.0f - s * s) * 0.1f + s * s * 1.0f);
        kernel.push_back(v);
    }
    noise.clear();
    std::vector<float> texels;
    for (int i = 0; i < kNoiseSide * kNoiseSide; ++i) {
        // The noise vectors lie in the xy plane. They are stored twice: as vectors in the member
        // and as packed floats for the upload.
        const float x = 2.0f * uniform() - 1.0f;
        const float y = 2.0f * uniform() - 1.0f;
        noise.emplace_back(x, y, 0.0f);
        texels.insert(texels.end(), {x, y, 0.0f});
    }
    // Running this again replaces the texture, so the previous one is deleted first to avoid a
    // leak.
    if (noiseTexture) glDeleteTextures(1, &noiseTexture);
    noiseTexture = MakeTexture(kNoiseSide, kNoiseSide, GL_RGB16F, GL_RGB, GL_FLOAT, GL_NEAREST, GL_REPEAT);
    // Fills the texture MakeTexture left bound. GL_REPEAT lets the small pattern tile when it is
    // sampled outside 0 to 1.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kNoiseSide, kNoiseSide, GL_RGB, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Sampler values belong to the program object and survive a change of program, so setting them
// once is enough. The numbers must agree with the units RenderLightingPass binds: 0 to 4 for the
// G-buffer and 6 for occlusion.
void RenderView::BindDeferredSamplers() {
    UseProgram(lightingProgram);
    lightingProgram->SetInt("gPosition", 0);
    lightingProgram->SetInt("gNormal", 1);
    lightingProgram->SetInt("gAlbedoSpec", 2);
    lightingProgram->SetInt("gEmissive", 3);
    lightingProgram->SetInt("gSpecularShininess", 4);
    lightingProgram->SetInt("ssao", 6);
    // ShadowMap[0] to ShadowMap[4] take units 8 to 12, the same 8 + i that BindShadowMaps uses.
    // All five are set, even if fewer maps are in use.
    for (int i = 0; i < RenderEngine::kShadowMapCount; ++i)
        lightingProgram->SetInt(("ShadowMap[" + std::to_string(i) + "]").c_str(), 8 + i);
    UseProgram(ssaoProgram);
    ssaoProgram->SetInt("gPosition", 0);
    ssaoProgram->SetInt("gNormal", 1);
    ssaoProgram->SetInt("texNoise", 2);
    for (size_t i = 0; i < kernel.size(); ++i)
        ssaoProgram->SetVector3(("Samples[" + std::to_string(i) + "]").c_str(), kernel[i]);
    UseProgram(ssaoBlurProgram);
    ssaoBlurProgram->SetInt("ssaoInput", 0);
    glUseProgram(0);
}

// Adds to the queues without clearing them, so what an earlier call filed stays until something
// else removes it.
void RenderView::CollectRenderers(const std::vector<int32_t>& list) {
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int32_t slot : list) {
        FeatureRenderer* renderer = engine->GetRenderer(slot);
        if (!renderer) continue;
        const VeltraObject::Entity& entity = renderer->owner.Get();
        // The layer is compared for equality and is not a bit mask: a view shows exactly one
        // layer.
        if (entity.layer != cullingLayer) continue;
        FileByKind(*renderer, slot, {opaqueQueue, transparentQueue, canvasQueue, particleQueue});
    }
}

// --- Targets.

void RenderView::DestroyPostProcessBuffers() {
    DeleteTextures({&outputTexture, &mergeTexture, &bloomTextures[0], &bloomTextures[1], &hdrTextures[0],
                    &hdrTextures[1]});
    DeleteFramebuffers({&outputTarget, &mergeTarget, &bloomTargets[0], &bloomTargets[1], &hdrTarget});
    // Renderbuffers have their own delete call, so this one cannot go through the helpers above;
    // it follows the same rule of zeroing the name.
    if (hdrDepthRenderbuffer) glDeleteRenderbuffers(1, &hdrDepthRenderbuffer);
    hdrDepthRenderbuffer = 0;
}

void RenderView::CreatePostProcessBuffers(int width, int height) {
    MakeColourTarget(width, height, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_CLAMP_TO_EDGE, &outputTarget,
                     &outputTexture);
    // Floating point keeps colours brighter than 1 through the edge merge, so that the
    // post-process pass still has them. The output target above stores 8 bits per channel.
    MakeColourTarget(width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_LINEAR, GL_CLAMP_TO_EDGE, &mergeTarget,
                     &mergeTexture);
    // Asked once for both bloom targets. The GL_RGB upload format fits either answer, since no
    // pixels are passed.
    const GLenum rgb16f = RenderableRGB16F();
    for (int i = 0; i < 2; ++i)
        MakeColourTarget(width, height, rgb16f, GL_RGB, GL_FLOAT, GL_LINEAR, GL_CLAMP_TO_EDGE, &bloomTargets[i],
                         &bloomTextures[i]);

    // The HDR target: scene colour and bright colour, both drawn into.
    glGenFramebuffers(1, &hdrTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, hdrTarget);
    // Texture 0 takes the lit scene and goes on to the edge merge; texture 1 takes the bright
    // parts and is the source of the bloom blur.
    for (int i = 0; i < 2; ++i) {
        hdrTextures[i] = MakeTexture(width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_LINEAR, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, hdrTextures[i], 0);
    }
    glGenRenderbuffers(1, &hdrDepthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, hdrDepthRenderbuffer);
    // The same format as the G-buffer's depth texture. Render copies that depth here with a blit,
    // and GL refuses a depth blit between different formats.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, hdrDepthRenderbuffer);
    const GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // The draw buffer list is stored with the framebuffer, and a new one writes to attachment 0
    // alone; without this call the bright texture would receive nothing.
    glDrawBuffers(2, drawBuffers);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("ERROR::RenderView:: Framebuffer is not complete!\n");
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderView::DestroyGBuffer() {
    DeleteTextures({&gTextures[0], &gTextures[1], &gTextures[2], &gTextures[3], &gTextures[4], &gDepthTexture});
    DeleteFramebuffers({&gBuffer});
}

void RenderView::CreateGBuffer(int width, int height) {
    // Asked before the G-buffer is bound, because the probe resets the framebuffer binding.
    const GLenum rgb16f = RenderableRGB16F();
    // The index is the attachment number and also the texture unit in the lighting pass, where 0
    // is read as gPosition. Changing the order here means changing BindDeferredSamplers and
    // whatever the G-pass shader writes.
    const GLenum formats[5] = {GL_RGBA32F, rgb16f, GL_RGBA16F, rgb16f, GL_RGBA16F};
    const GLenum layouts[5] = {GL_RGBA, GL_RGB, GL_RGBA, GL_RGB, GL_RGBA};
    glGenFramebuffers(1, &gBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, gBuffer);
    GLenum drawBuffers[5];
    for (int i = 0; i < 5; ++i) {
        // Nearest filtering returns each texel as stored; a linear filter would mix the positions
        // and normals of neighbouring surfaces.
        gTextures[i] = MakeTexture(width, height, formats[i], layouts[i], GL_FLOAT, GL_NEAREST, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, gTextures[i], 0);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    glDrawBuffers(5, drawBuffers);
    // Depth is a texture here and not a renderbuffer, because RenderOutlineEdges samples it as the
    // scene depth.
    gDepthTexture =
        MakeTexture(width, height, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, gDepthTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("Deferred Shading FBO incomplete\n");
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderView::DestroySSAOBuffers() {
    DeleteTextures({&occlusionTexture, &occlusionBlurTexture});
    DeleteFramebuffers({&occlusionTarget, &occlusionBlurTarget});
}

void RenderView::CreateSSAOBuffers(int width, int height) {
    MakeColourTarget(width, height, GL_RED, GL_RED, GL_FLOAT, GL_NEAREST, GL_CLAMP_TO_EDGE, &occlusionTarget,
                     &occlusionTexture);
    MakeColourTarget(width, height, GL_RED, GL_RED, GL_FLOAT, GL_NEAREST, 0, &occlusionBlurTarget,
                     &occlusionBlurTexture);
    // No pass renders occlusion: the lighting pass samples 1 (nothing occluded) here.
    const float none[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // New texture storage has undefined contents, so the clear must be repeated at each creation,
    // including after a resize. The lighting pass reads the blurred texture.
    for (GLuint target : {occlusionTarget, occlusionBlurTarget}) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glClearBufferfv(GL_COLOR, 0, none);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderView::DestroyTransparencyBuffers() {
    if (headPointerTexture) glDeleteTextures(1, &headPointerTexture);
    if (nodeTexture) glDeleteTextures(1, &nodeTexture);
    uint32_t buffers[3] = {clearBuffer, counterBuffer, nodeBuffer};
    // Like the helpers, this skips names that are 0. The loop works on copies, so the members
    // themselves are zeroed below.
    for (uint32_t& b : buffers)
        if (b) glDeleteBuffers(1, &b);
    headPointerTexture = nodeTexture = clearBuffer = counterBuffer = nodeBuffer = 0;
}

void RenderView::CreateTransparencyBuffers(int width, int height) {
    // 64-bit sizes: width x height x 80 passes 2^32 on large screens.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);

    glGenTextures(1, &headPointerTexture);
    glBindTexture(GL_TEXTURE_2D, headPointerTexture);
    // Storage made this way is immutable: it cannot be given a new size, so a resize has to delete
    // the texture and make another.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32UI, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Every head starts as the empty-list mark, all bits set.
    const std::vector<uint32_t> heads(pixels, 0xFFFFFFFFu);
    // Holds one 32-bit word per pixel, laid out like the head texture, so the GPU can refill all
    // heads with the empty mark without another upload from memory.
    glGenBuffers(1, &clearBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, clearBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(pixels * sizeof(uint32_t)), heads.data(),
                 GL_STATIC_COPY);
    // Must be unbound: while a pixel unpack buffer is bound, GL takes the null data pointer in
    // MakeTexture as an offset into that buffer and would read from it.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    glGenBuffers(1, &counterBuffer);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counterBuffer);
    // One 32-bit counter. No data is given, so its value is undefined until something writes it.
    glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof(uint32_t), nullptr, GL_DYNAMIC_COPY);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);

    glGenBuffers(1, &nodeBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, nodeBuffer);
    // At 1920 x 1080 this is 2,073,600 x 80 = 165,888,000 bytes.
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(pixels * kNodeBytesPerPixel), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glGenTextures(1, &nodeTexture);
    glBindTexture(GL_TEXTURE_BUFFER, nodeTexture);
    // One RGBA32UI texel is 16 bytes, so a pixel's share is five texels. GL limits the texels a
    // buffer texture can address, which is why AcceptSurfaceSize bounds the pixel count.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, nodeBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
}

void RenderView::DestroyOutlineBuffers() {
    DeleteTextures({&outlineTexture, &outlineDepthTexture, &edgeTextures[0], &edgeTextures[1]});
    DeleteFramebuffers({&outlineTarget, &edgeTargets[0], &edgeTargets[1]});
    // This is a second name for one of the edge textures just deleted, so it is cleared and not
    // deleted again.
    edgeResult = 0;
}

void RenderView::CreateOutlineBuffers(int width, int height) {
    MakeColourTarget(width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_CLAMP_TO_EDGE, &outlineTarget,
                     &outlineTexture);
    outlineDepthTexture =
        MakeTexture(width, height, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, 0);
    // Attaches to the outline framebuffer that MakeColourTarget left bound. Its completeness check
    // ran before the depth existed, so the check is repeated.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, outlineDepthTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("ERROR::RenderView:: Framebuffer is not complete!\n");
    for (int i = 0; i < 2; ++i)
        MakeColourTarget(width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_CLAMP_TO_EDGE, &edgeTargets[i],
                         &edgeTextures[i]);
    // Gives the edge merge a valid texture even before the first edge pass has run.
    edgeResult = edgeTextures[0];
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// --- The frame.

void RenderView::DrawQuad() const {
    // Two triangles. The caller sets the program, textures, target and depth state beforehand.
    glBindVertexArray(screenQuad);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// Unit 8 + i: a directional light's blurred moments, a spot light's depth.
void RenderView::BindShadowMaps() const {
    const RenderEngine* engine = RenderEngine::GetInstance();
    if (!shadowMaps) return;
    // Units past the current count keep whatever was bound to them before.
    for (uint32_t i = 0; i < engine->shadowMapCount && i < RenderEngine::kShadowMapCount; ++i) {
        const ShadowMap& map = shadowMaps[i];
        glActiveTexture(GL_TEXTURE8 + i);
        glBindTexture(GL_TEXTURE_2D, map.lightType == LightData::kDirectional ? map.resultTexture : map.depthTexture);
    }
    // Back to unit 0, so that a later glBindTexture does not replace the last shadow map.
    glActiveTexture(GL_TEXTURE0);
}

// Expects Init to have run and the queues to be filled. The outline queue is the exception: the
// opaque and transparent passes add to it as they draw.
void RenderView::Render() {
    RenderEngine* engine = RenderEngine::GetInstance();
    const int width = static_cast<int>(engine->framebufferWidth);
    const int height = static_cast<int>(engine->framebufferHeight);

    // 1. The camera buffer: the projection of the camera's mode, then its view.
    if (camera && engine->cameraBuffer) {
        // Any mode other than kPerspective uses the orthographic matrix. The two 64-byte matrices
        // fill the 128-byte buffer, projection at 0 and view at 64, and this order must match the
        // uniform block in the shaders.
        const VeltraMath::Matrix4x4& projection =
            camera->projectionMode != Camera::kPerspective ? camera->orthographic : camera->perspective;
        glBindBuffer(GL_UNIFORM_BUFFER, engine->cameraBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, 64, projection.m);
        glBufferSubData(GL_UNIFORM_BUFFER, 64, 64, camera->view.m);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }

    // 2-3. G-buffer.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, width, height);
    // The G-buffer stores data, not colours to mix: with blending on, positions and normals would
    // be combined with what is already there.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, gBuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    UseProgram(gPassProgram);
    for (int32_t slot : opaqueQueue) {
        FeatureRenderer* renderer = engine->GetRenderer(slot);
        // The slot is looked up again because its component may have emptied it since it was
        // queued. The outline flag is read at the same point, so a renderer that is not drawable
        // gets no outline.
        if (!renderer || !(renderer->flags & FeatureRenderer::kDrawable)) continue;
        if (renderer->outline) outlineQueue.push_back(slot);
        renderer->Draw(gPassProgram, true);
    }

    // 4. Lighting.
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    RenderLightingPass(width, height);

    // 5. The G-buffer's depth under the lit image, for the passes that follow.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hdrTarget);
    // A depth blit needs GL_NEAREST and cannot scale to a multisampled target; here both
    // rectangles have the same size. Without this copy the skybox, transparency and particles
    // would be tested against the empty depth left by the lighting clear.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, hdrTarget);

    // 6-7. Skybox.
    if (clearMode == 1) RenderSkybox();
    // RenderSkybox leaves the comparison at GL_LEQUAL. Setting it here covers the path with a
    // skybox and the one without.
    glDepthFunc(GL_LESS);

    // 8. Transparency.
    if (!transparentQueue.empty()) RenderTransparency();

    // 9-10. Outlines and their edges.
    RenderOutlines();
    RenderOutlineEdges();

    // 11. Particles.
    RenderParticles();

    // 12-13. Bloom, edge merge.
    RenderBloom();
    // The merge reads the HDR scene colour, so everything that should appear in it, particles
    // included, has to be drawn by now. Bloom comes from the bright texture and joins in the
    // post-process.
    RenderEdgeMerge();

    // 14-15. Post-process into the current target, canvases on top.
    RenderPostProcess(width, height);
    RenderUI();

    // 16.
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderView::RenderLightingPass(int width, int height) {
    (void)width;
    (void)height;
    RenderEngine* engine = RenderEngine::GetInstance();
    glBindFramebuffer(GL_FRAMEBUFFER, hdrTarget);
    glClearColor(clearColour.x, clearColour.y, clearColour.z, clearColour.w);
    // This clears both colour attachments to the clear colour, so the separate clear of attachment
    // 1 has to come after it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The bright attachment holds only what is bright: the clear colour is not bloom.
    const float nothing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 1, nothing);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The G-buffer goes to units 0 to 4 in attachment order, as the sampler numbers set by
    // BindDeferredSamplers expect.
    for (int i = 0; i < 5; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, gTextures[i]);
    }
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, occlusionBlurTexture);
    BindShadowMaps();
    UseProgram(lightingProgram);
    lightingProgram->SetVector3("ViewPos", camera ? camera->position : Vector3());
    lightingProgram->SetFloat("GammaValue", engine->gamma);
    glDepthMask(GL_FALSE);
    DrawQuad();
    // The mask must be back on before the next depth clear, because glClear leaves depth untouched
    // while the mask is off.
    glDepthMask(GL_TRUE);
}

void RenderView::RenderSkybox() {
    // The lighting pass turned the depth test off. Culling goes off because the camera sits inside
    // the cube and sees its inner faces.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Lets a fragment at exactly the cleared depth of 1.0 through; GL_LESS would reject it and
    // leave the background empty there.
    glDepthFunc(GL_LEQUAL);
    UseProgram(skyboxProgram);
    skyboxProgram->SetInt("Skybox", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skybox);
    // The vertex array is 0 until the cube is uploaded, and then nothing is drawn. Indexed meshes
    // use 16-bit indices; without indices the vertex count is used.
    if (cubeMesh.vao) {
        glBindVertexArray(cubeMesh.vao);
        if (cubeMesh.indexed && cubeMesh.indexCount)
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cubeMesh.indexCount), GL_UNSIGNED_SHORT, nullptr);
        else
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(cubeMesh.vertexBufferData.vertexCount));
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// Works in two steps: the first draws the geometry with the program that builds the per-pixel
// lists, the second draws one quad that resolves them into the HDR target bound by Render.
void RenderView::RenderTransparency() {
    RenderEngine* engine = RenderEngine::GetInstance();
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // Surfaces are tested against the opaque depth but do not write their own, so one transparent
    // layer does not remove another behind it, whatever the drawing order.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);
    UseProgram(transparencyProgram);
    BindShadowMaps();
    // Unlike the lighting program, this one gets its shadow samplers every frame; the units are
    // the same 8 + i.
    for (uint32_t i = 0; i < engine->shadowMapCount && i < RenderEngine::kShadowMapCount; ++i)
        transparencyProgram->SetInt(("ShadowMap[" + std::to_string(i) + "]").c_str(), 8 + static_cast<int>(i));
    transparencyProgram->SetInt("useNormalMap", 1);
    transparencyProgram->SetFloat("GammaValue", engine->gamma);
    transparencyProgram->SetVector3("ViewPos", camera ? camera->position : Vector3());
    for (int32_t slot : transparentQueue) {
        FeatureRenderer* renderer = engine->GetRenderer(slot);
        if (!renderer || !(renderer->flags & FeatureRenderer::kDrawable)) continue;
        if (renderer->outline) outlineQueue.push_back(slot);
        renderer->Draw(transparencyProgram, true);
    }
    // The resolve reads what the build wrote through images and the counter.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_ATOMIC_COUNTER_BARRIER_BIT);

    glEnable(GL_BLEND);
    // Result = source x alpha + scene x (1 - alpha): with an alpha of 0.25 three quarters of the
    // opaque image remain.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The lists hold only fragments that passed the depth test when they were built; the
    // full-screen quad itself must not be tested, or geometry nearer than its depth hides them.
    glDisable(GL_DEPTH_TEST);
    UseProgram(transparencyResolveProgram);
    transparencyResolveProgram->SetFloat("GammaValue", engine->gamma);
    glDepthMask(GL_FALSE);
    DrawQuad();
    // Writing is switched back on for RenderOutlines, whose depth clear comes before its own call
    // to glDepthMask.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
}

// Must follow the opaque and transparent passes, which fill the outline queue. It draws even with
// an empty queue: the clear removes the last frame's silhouettes, which the edge pass would
// otherwise find again.
void RenderView::RenderOutlines() {
    RenderEngine* engine = RenderEngine::GetInstance();
    glBindFramebuffer(GL_FRAMEBUFFER, outlineTarget);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Depth is written so that the outline depth map holds the silhouettes' depth: the edge pass
    // compares it with the scene's to tell an outline hidden behind other geometry.
    glDepthMask(GL_TRUE);
    UseProgram(outlineProgram);
    for (int32_t slot : outlineQueue) {
        FeatureRenderer* renderer = engine->GetRenderer(slot);
        if (!renderer) continue;
        // Set before each draw because the colour belongs to the renderer and the program is
        // shared by all of them.
        outlineProgram->SetVector4("OutlineColor", renderer->outlineColour);
        renderer->DrawSimple(outlineProgram);
    }
    glDepthMask(GL_TRUE);
    // The edge passes that follow draw full-screen quads, which need no depth test.
    glDisable(GL_DEPTH_TEST);
}

void RenderView::RenderOutlineEdges() {
    // Detects edges into target 0, then blurs horizontally into target 1 and vertically back into
    // target 0. The two textures alternate because reading a texture while rendering into it is
    // undefined in GL.
    glBindFramebuffer(GL_FRAMEBUFFER, edgeTargets[0]);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, outlineTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gDepthTexture);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, outlineDepthTexture);
    UseProgram(edgeDetectionProgram);
    edgeDetectionProgram->SetInt("outlineObjectsTex", 0);
    edgeDetectionProgram->SetInt("sceneDepthMap", 1);
    edgeDetectionProgram->SetInt("outlineDepthMap", 2);
    DrawQuad();

    UseProgram(blurProgram);
    // Unit 2 is still active from the bindings above; the blur samples unit 0, so it must be
    // selected before the texture is bound.
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, edgeTargets[1]);
    blurProgram->SetInt("Image", 0);
    blurProgram->SetInt("Horizontal", 1);
    glBindTexture(GL_TEXTURE_2D, edgeTextures[0]);
    DrawQuad();
    glBindFramebuffer(GL_FRAMEBUFFER, edgeTargets[0]);
    blurProgram->SetInt("Image", 0);
    blurProgram->SetInt("Horizontal", 0);
    glBindTexture(GL_TEXTURE_2D, edgeTextures[1]);
    DrawQuad();
    // The vertical blur ended in texture 0, which is what the edge merge picks up.
    edgeResult = edgeTextures[0];
}

void RenderView::RenderParticles() {
    RenderEngine* engine = RenderEngine::GetInstance();
    glBindFramebuffer(GL_FRAMEBUFFER, hdrTarget);
    // Particles are tested against the depth copied from the G-buffer, so solid geometry hides
    // them. They write no depth themselves, so one particle does not cut a hole in another.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int32_t slot : particleQueue)
        if (FeatureRenderer* renderer = engine->GetRenderer(slot)) renderer->Draw(particleProgram, true);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void RenderView::RenderBloom() {
    UseProgram(blurProgram);
    glActiveTexture(GL_TEXTURE0);
    blurProgram->SetInt("Image", 0);
    // Bright scene to bloom 1, bloom 1 to bloom 0, bloom 0 to bloom 1, bloom 1 to bloom 0: two
    // full blurs. The pass count must stay even, because RenderPostProcess reads bloom texture 0.
    const GLuint sources[4] = {hdrTextures[1], bloomTextures[1], bloomTextures[0], bloomTextures[1]};
    for (int pass = 0; pass < 4; ++pass) {
        const bool horizontal = pass % 2 == 0;
        // The bloom targets have no depth attachment, so the depth test RenderParticles left on
        // rejects nothing here.
        glBindFramebuffer(GL_FRAMEBUFFER, bloomTargets[horizontal ? 1 : 0]);
        blurProgram->SetInt("Horizontal", horizontal ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, sources[pass]);
        DrawQuad();
    }
}

void RenderView::RenderEdgeMerge() {
    // Stays off for the rest of the frame's quads. The post-process target may carry a depth
    // buffer, which could otherwise reject the quad.
    glDisable(GL_DEPTH_TEST);
    // Goes to a target of its own because the pass samples the HDR scene colour and cannot write
    // into it as well.
    glBindFramebuffer(GL_FRAMEBUFFER, mergeTarget);
    UseProgram(edgeMergeProgram);
    edgeMergeProgram->SetInt("normalTex", 0);
    edgeMergeProgram->SetInt("edgeTex", 1);
    edgeMergeProgram->SetFloat("GammaValue", RenderEngine::GetInstance()->gamma);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hdrTextures[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, edgeResult);
    DrawQuad();
    glActiveTexture(GL_TEXTURE0);
}

void RenderView::RenderPostProcess(int width, int height) {
    RenderEngine* engine = RenderEngine::GetInstance();
    glBindFramebuffer(GL_FRAMEBUFFER, currentTarget);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The bits come from the view; with none set, the call clears nothing and the target keeps its
    // contents.
    glClear(clearBits);
    UseProgram(postProcessProgram);
    postProcessProgram->SetInt("ScreenTexture", 0);
    postProcessProgram->SetInt("BloomBlur", 1);
    postProcessProgram->SetFloat("GammaValue", engine->gamma);
    postProcessProgram->SetInt("HDR", 1);
    // The switch affects just this combination; RenderBloom does its four passes either way.
    postProcessProgram->SetInt("Bloom", engine->bloom ? 1 : 0);
    postProcessProgram->SetInt("SSAODebug", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mergeTexture);
    glActiveTexture(GL_TEXTURE1);
    // Read here, after RenderBloom has finished its last vertical pass into it.
    glBindTexture(GL_TEXTURE_2D, bloomTextures[0]);
    DrawQuad();
    glActiveTexture(GL_TEXTURE0);
}

// Canvases land on the finished image without bloom or edges, the lowest Order last (on top).
void RenderView::RenderUI() {
    RenderEngine* engine = RenderEngine::GetInstance();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    UseProgram(postProcessProgram);
    // Uses the same program as the post-process, so its Bloom value is overwritten;
    // RenderPostProcess sets it again before its next quad.
    postProcessProgram->SetInt("Bloom", 0);
    postProcessProgram->SetInt("HDR", 1);
    postProcessProgram->SetFloat("GammaValue", engine->gamma);
    // Sorts the queue itself, since later draws cover earlier ones: there is no depth test at this
    // stage.
    SortCanvasRenderersByDepth(canvasQueue);
    for (int32_t slot : canvasQueue)
        if (FeatureRenderer* renderer = engine->GetRenderer(slot)) renderer->Draw(postProcessProgram, true);
    // CollectRenderers just appends, so the slots are dropped once drawn; a canvas left here would
    // be drawn again next time.
    canvasQueue.clear();
    glDisable(GL_BLEND);
}
