/*
 * Runs the frame, from submitted renderers and lights to the composed window image. Submitted slot
 * numbers are filed in lists by kind; PrepareFrame updates those renderers and gathers the scene
 * box, ShadowPass fits the shadow maps to that box and uploads the lights, and Render lets each
 * active view draw and then composes the views. EndFrame empties the lists for the next frame, so
 * it has to come last. The lists hold slots rather than pointers, and each use looks the slot up
 * again and skips it when it is empty. Initialise must have run, with a current GL context, before
 * the passes that draw.
 */
#include "Graphics/RenderEngine.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Components/CameraComponent.h"
#include "Core/AssetManager.h"
#include "Core/Input.h"
#include "Graphics/Camera.h"
#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderView.h"
#include "Graphics/ShaderProgram.h"
#include "Platform/Window/VirtualKeys.h"
#include "Scene/Component.h"
#include "Scene/Entity.h"
#include "Scene/Transform.h"

using VeltraGraphics::ShaderProgram;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

namespace {

// Six vertices (x, y, u, v) of the full-screen quad.
const float kScreenQuad[24] = {
    -1.0f, 1.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, 0.0f,
    -1.0f, 1.0f, 0.0f, 1.0f, 1.0f,  -1.0f, 1.0f, 0.0f, 1.0f, 1.0f,  1.0f, 1.0f,
};
// Six vertices (x, y, z, u, v) of the unit UI quad.
const float kUIQuad[30] = {
    -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, -0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f,
    -0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.5f,  -0.5f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f,  0.0f, 1.0f, 1.0f,
};

// A vertex array over a new static buffer: attribute 0 the position, attribute 2 the texture
// coordinate (two floats) after it.
void MakeQuad(const float* vertices, size_t bytes, int positionFloats, uint32_t* vao, uint32_t* vbo) {
    // Two position floats give a stride of 16 bytes with the texture coordinate at byte 8; three
    // give 20 and 12.
    const GLsizei stride = static_cast<GLsizei>((positionFloats + 2) * sizeof(float));
    glGenVertexArrays(1, vao);
    glGenBuffers(1, vbo);
    glBindVertexArray(*vao);
    glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, positionFloats, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(positionFloats * sizeof(float))));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Makes the program current; a program that was never built is a broken start-up.
void UseProgram(const std::shared_ptr<ShaderProgram>& program) {
    if (!program || program->GetProgram() == 0) throw std::runtime_error("Cannot bind unbuilt shader.");
    glUseProgram(program->GetProgram());
}

// Copies the raw bytes, so the offset needs no alignment. There is no range check: the caller
// keeps offset + sizeof(T) within the vector.
template <class T>
void Put(std::vector<unsigned char>& bytes, size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Writes 12 bytes and leaves the following 4 alone, so a scalar can fill the rest of a 16-byte
// row, as the spot fall-off at record offset 60 does after the colour at 48.
void PutVector3(std::vector<unsigned char>& bytes, size_t offset, const Vector3& v) {
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(bytes.data() + offset, f, sizeof(f));
}

} // namespace

RenderEngine::RenderEngine() {
    LoadOptions();
    // Reserved up front so that filling the lists up to these limits does not reallocate during a
    // frame; clear() in EndFrame keeps the capacity.
    opaqueList.reserve(kMaxRenderers);
    transparentList.reserve(kMaxRenderers);
    canvasList.reserve(kMaxRenderers);
    particleList.reserve(kMaxRenderers);
    views.reserve(kMaxViews);
    lights.reserve(kMaxLights);
    // Given its full size here because UploadLights writes by offset and does not grow it.
    lightStaging_.assign(kLightBufferBytes, 0);
}

void RenderEngine::Initialise() {
    std::printf("Render Engine Initialized\n");
    std::fflush(stdout);
    const std::string root = AssetManager::GetInstance()->root;

    // The particle compute programs are members built directly, while the drawing programs below
    // come from the shared cache and are also kept in the programs list.
    ParticleSimulationShader.Load(root + "Shaders/ParticleSystem.comp");
    ParticleSimulationShader.Build();
    ParticleEmitterShaders[0].Load(root + "Shaders/ParticleEmitDefault.comp");
    ParticleEmitterShaders[0].Build();
    ParticleEmitterShaders[1].Load(root + "Shaders/ParticleEmitBoxVolume.comp");
    ParticleEmitterShaders[1].Build();

    ShaderCache* cache = ShaderCache::GetInstance();
    // A program without a geometry stage passes an empty path for it. The returned pointer lets a
    // caller keep the programs it uses by handle, as the blur, merge and depth programs are.
    auto load = [&](const char* name, const char* vertex, const char* fragment, const char* geometry = nullptr) {
        std::shared_ptr<ShaderProgram> program =
            cache->Load(name, root + vertex, root + fragment, geometry ? root + geometry : std::string());
        programs.push_back(program);
        return program;
    };
    // Emptied first so that running this again does not list programs twice.
    programs.clear();
    load("PostProcess", "Shaders/Screen.vert", "Shaders/Screen.frag");
    load("Blinn", "Shaders/Blinn.vert", "Shaders/Blinn.frag");
    blurProgram = load("GaussianBlur", "Shaders/Screen.vert", "Shaders/GaussianBlur.frag");
    load("UIShader", "Shaders/UIImage.vert", "Shaders/UIImage.frag");
    uiMergeProgram = load("UIMerge", "Shaders/UIMerge.vert", "Shaders/UIMerge.frag");
    load("SolidColor", "Shaders/SimpleColor.vert", "Shaders/SimpleColor.frag");
    load("StencilOutline", "Shaders/StencilOutline.vert", "Shaders/StencilOutline.frag");
    load("DeferredGPass", "Shaders/DeferredGPass.vert", "Shaders/DeferredGPass.frag");
    auto lighting = load("DeferredLightingPass", "Shaders/Screen.vert", "Shaders/DeferredLighting.frag");
    auto ssao = load("SSAO", "Shaders/Screen.vert", "Shaders/SSAO.frag");
    auto ssaoBlur = load("SSAOBlur", "Shaders/Screen.vert", "Shaders/SSAOBlur.frag");
    load("EdgeDetection", "Shaders/Screen.vert", "Shaders/EdgeDetection.frag");
    load("EdgeMerge", "Shaders/Screen.vert", "Shaders/EdgeMerge.frag");
    load("ParticleShader", "Shaders/ParticleSystem.vert", "Shaders/ParticleSystem.frag", "Shaders/ParticleSystem.geom");
    // Sampler uniforms are stored in the program object, so values set once at start-up remain
    // until something sets them again.
    SetDeferredSamplers(lighting, ssao, ssaoBlur);
    // ShadowPass draws its blur with this quad and Composite draws the views with it, so it must
    // exist before the first frame.
    CreateScreenQuad();
    depthMapProgram = load("DepthMapVSM", "Shaders/VSMDepth.vert", "Shaders/VSMDepth.frag");
    load("DebugDepthMap", "Shaders/Screen.vert", "Shaders/DepthMapDebug.frag");
    for (ShadowMap& map : shadowMaps) map.Init();
    load("Skybox", "Shaders/Skybox.vert", "Shaders/Skybox.frag");

    initialised = true;
    CreateUniformBuffers();
}

// The samplers of the lighting and occlusion programs, as every view sets them; the occlusion
// kernel belongs to the views.
void RenderEngine::SetDeferredSamplers(const std::shared_ptr<ShaderProgram>& lighting,
                                       const std::shared_ptr<ShaderProgram>& ssao,
                                       const std::shared_ptr<ShaderProgram>& ssaoBlur) {
    UseProgram(lighting);
    // A sampler's value is a texture unit number, so whoever draws with this program has to bind
    // each texture to the unit given here.
    lighting->SetInt("gPosition", 0);
    lighting->SetInt("gNormal", 1);
    lighting->SetInt("gAlbedoSpec", 2);
    lighting->SetInt("gEmissive", 3);
    lighting->SetInt("gSpecularShininess", 4);
    lighting->SetInt("ssao", 6);
    for (int i = 0; i < kShadowMapCount; ++i) {
        const std::string name = "ShadowMap[" + std::to_string(i) + "]";
        // The shadow maps take consecutive units from 8 upwards, clear of the units used above:
        // ShadowMap[2] reads unit 10.
        lighting->SetInt(name.c_str(), 8 + i);
    }
    UseProgram(ssao);
    ssao->SetInt("gPosition", 0);
    ssao->SetInt("gNormal", 1);
    ssao->SetInt("texNoise", 2);
    UseProgram(ssaoBlur);
    ssaoBlur->SetInt("ssaoInput", 0);
    glUseProgram(0);
}

void RenderEngine::CreateScreenQuad() {
    MakeQuad(kScreenQuad, sizeof(kScreenQuad), 2, &screenQuadVAO, &screenQuadVBO);
}

void RenderEngine::CreateUniformBuffers() {
    glGenBuffers(1, &cameraBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, cameraBuffer);
    // A null source only allocates the storage; its contents are undefined until something is
    // written to it.
    glBufferData(GL_UNIFORM_BUFFER, kCameraBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    // Shaders reach the buffer through the indexed binding point, 0 for the camera and 1 for the
    // lights. Clearing the general binding at the end does not undo these.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, cameraBuffer);
    glGenBuffers(1, &lightBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, lightBuffer);
    glBufferData(GL_UNIFORM_BUFFER, kLightBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, lightBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// --- Renderers.

int32_t RenderEngine::RegisterRenderer(FeatureRenderer* renderer) {
    // Searches in a circle, testing each slot once. With a start of 3 it goes from 3 to the last
    // slot and then through 0, 1 and 2.
    for (int i = rendererSearchStart; i < rendererSearchStart + kMaxRenderers; ++i) {
        const int slot = i % kMaxRenderers;
        if (!renderers[static_cast<size_t>(slot)]) {
            // The slot holds a plain pointer, so the renderer must outlive its stay in the table.
            renderers[static_cast<size_t>(slot)] = renderer;
            return slot;
        }
    }
    // The table is full. GetRenderer answers null for -1, so submitting this value later does
    // nothing.
    return -1;
}

// Null covers both a slot out of range and an empty one, which is why callers make one test before
// use.
FeatureRenderer* RenderEngine::GetRenderer(int32_t slot) const {
    if (slot < 0 || slot >= kMaxRenderers) return nullptr;
    return renderers[static_cast<size_t>(slot)];
}

void RenderEngine::SubmitRenderer(int32_t slot) {
    // An empty or foreign slot has no kind to file it by.
    const FeatureRenderer* renderer = GetRenderer(slot);
    if (!renderer) return;
    // The order of the four lists tells FileByKind which is which. A submission lasts one frame,
    // since EndFrame clears them all.
    FileByKind(*renderer, slot, {opaqueList, transparentList, canvasList, particleList});
}

// --- Frame.

void RenderEngine::PrepareFrame() {
    // Tells whether this frame has already replaced last frame's box. The opaque list goes first
    // because it is the one that can start a new box; transparent renderers just extend what is
    // there.
    bool replaced = false;
    for (int32_t slot : opaqueList) {
        FeatureRenderer* renderer = GetRenderer(slot);
        if (!renderer) continue;
        // Runs before the bounds are read, so that the box is built from this frame's state.
        renderer->Update();
        renderer->updated = true;
        if (renderer->flags & FeatureRenderer::kDrawable) {
            // The first drawable of the frame starts the box; a frame without one keeps last frame's.
            if (!replaced) sceneBounds = renderer->bounds;
            else sceneBounds.Merge(renderer->bounds);
            replaced = true;
        }
    }
    for (int32_t slot : transparentList) {
        FeatureRenderer* renderer = GetRenderer(slot);
        if (!renderer) continue;
        renderer->Update();
        renderer->updated = true;
        if (renderer->flags == FeatureRenderer::kDrawable) sceneBounds.Merge(renderer->bounds);
    }
    // Canvas and particle renderers are updated but do not widen the box, so the shadow maps are
    // not fitted to them.
    for (const std::vector<int32_t>* list : {&canvasList, &particleList}) {
        for (int32_t slot : *list) {
            FeatureRenderer* renderer = GetRenderer(slot);
            if (!renderer) continue;
            renderer->Update();
            renderer->updated = true;
        }
    }
}

// PrepareFrame keeps the old box when no opaque renderer is drawable, so dropping it takes this
// explicit call.
void RenderEngine::ResetSceneBounds() { sceneBounds = VeltraPhysics::AABB(); }

// Up to five shadow-casting lights get a map each, in list order: light-space matrices fitted to
// the scene bounds, the casters' depth and moments, a blur of directional moments. Ends with the
// light upload, once each light's shadow slot for the frame is known.
void RenderEngine::ShadowPass() {
    shadowMapCount = 0;
    glEnable(GL_DEPTH_TEST);
    // glClear leaves the depth buffer untouched while depth writes are off, so they are enabled
    // before the maps are cleared.
    glDepthMask(GL_TRUE);
    UseProgram(depthMapProgram);

    const Vector3 c = sceneBounds.centre;
    const Vector3 h = sceneBounds.halfExtents;
    Vector3 corners[8];
    // Bits 0, 1 and 2 of i choose the sign on x, y and z: i = 5 (binary 101) gives +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3(c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z));

    for (LightData& light : lights) {
        if (!light.castShadows) continue;
        // Reset before the tests below, so that a light which leaves the loop early does not keep
        // last frame's slot.
        light.shadowSlot = -1;
        // A light without a direction has no basis to look along: it casts no shadow.
        if (light.type != LightData::kPoint && !light.HasShadowBasis()) continue;
        light.ComputeShadowView(c);
        // Point lights, and lights that come after the maps have run out, get their shadow view
        // computed but keep slot -1.
        if (shadowMapCount == kShadowMapCount || light.type == LightData::kPoint) continue;
        light.shadowSlot = static_cast<int>(shadowMapCount);

        // Start values beyond any expected coordinate, so the first corner replaces both. Corners
        // whose x runs from -4 to 6 end with low.x = -4 and high.x = 6.
        Vector3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (const Vector3& corner : corners) {
            const VeltraMath::Vector4 p = light.lightSpaceMatrices[2] * VeltraMath::Vector4(corner.x, corner.y, corner.z, 1.0f);
            const float q[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], q[a]);
                high[a] = std::max(high[a], q[a]);
            }
        }
        // The box spanned by the transformed corners sets the projection, so the map's resolution
        // goes to the scene. It has to come before lightSpaceMatrices[1] is used for the casters.
        light.ComputeShadowProjection(low.x, high.x, low.y, high.y, low.z, high.z);

        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glViewport(0, 0, ShadowMap::kSize, ShadowMap::kSize);
        ShadowMap& map = shadowMaps[shadowMapCount];
        // Framebuffer 0 is the window, so a map that was not initialised stops here instead of
        // being drawn there.
        if (map.framebuffer == 0 || map.depthTexture == 0) throw std::runtime_error("Expression asserted and crashed!");
        glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
        // The unblurred moments are the result by default; the blur loop replaces them for
        // directional lights.
        map.resultTexture = map.momentsTexture;
        glClear(GL_DEPTH_BUFFER_BIT);
        // Texels no caster covers read as the far plane (unoccluded), not as last frame's casters.
        const float far[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // glClearBufferfv takes its own value and ignores glClearColor, so the moments become 1
        // while the clear colour stays black.
        glClearBufferfv(GL_COLOR, 0, far);
        glEnable(GL_CULL_FACE);
        depthMapProgram->SetMatrix4("LightSpaceMatrix", light.lightSpaceMatrices[1]);
        for (const std::vector<int32_t>* list : {&opaqueList, &transparentList})
            for (int32_t slot : *list) {
                // Transparent renderers cast as well, as long as they carry the flag.
                FeatureRenderer* renderer = GetRenderer(slot);
                if (renderer && (renderer->flags & FeatureRenderer::kCastsShadows)) renderer->DrawSimple(depthMapProgram);
            }
        // The blur loop walks the maps and not the lights, so the type has to be noted on the map.
        map.lightType = light.type;
        // Counted after the map is drawn, so until here the count is also the index of the map in
        // use.
        ++shadowMapCount;
    }

    UseProgram(blurProgram);
    glActiveTexture(GL_TEXTURE0);
    blurProgram->SetInt("Image", 0);
    glBindVertexArray(screenQuadVAO);
    // The quad must reach every texel whatever depth is stored, so the test is off for the blur.
    glDisable(GL_DEPTH_TEST);
    for (uint32_t i = 0; i < shadowMapCount; ++i) {
        ShadowMap& map = shadowMaps[i];
        if (map.lightType != LightData::kDirectional || !map.blurFramebuffers[0]) continue;
        blurProgram->SetInt("Image", 0);
        glActiveTexture(GL_TEXTURE0);
        // The blur is split into two one-dimensional passes: horizontal from the moments into
        // target 1, then the other direction from texture 1 into target 0. Two targets are needed
        // because reading a texture while drawing into it is undefined.
        glBindFramebuffer(GL_FRAMEBUFFER, map.blurFramebuffers[1]);
        blurProgram->SetInt("Horizontal", 1);
        glBindTexture(GL_TEXTURE_2D, map.momentsTexture);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindFramebuffer(GL_FRAMEBUFFER, map.blurFramebuffers[0]);
        blurProgram->SetInt("Horizontal", 0);
        glBindTexture(GL_TEXTURE_2D, map.blurTextures[1]);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        map.resultTexture = map.blurTextures[0];
    }
    glEnable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    UploadLights();
}

void RenderEngine::UploadLights() {
    // Lights past the limit are left out, which also keeps the writes below inside the staging
    // buffer.
    const size_t count = std::min(lights.size(), static_cast<size_t>(kMaxLights));
    std::vector<unsigned char>& bytes = lightStaging_;
    Put(bytes, 0, static_cast<int32_t>(count));
    // The count fills bytes 0 to 3 and the ambient colour starts at 16, because a three-component
    // vector in a std140 block is aligned to 16 bytes. These offsets have to match the block in
    // the shaders.
    PutVector3(bytes, 16, g_globalAmbientColour);
    for (size_t i = 0; i < count; ++i) {
        const LightData& light = lights[i];
        // Record i starts at the record offset plus i record lengths. The fields below use bytes 0
        // to 143 of it, the last 64 being the matrix.
        const size_t at = kLightRecordOffset + kLightRecordBytes * i;
        Put(bytes, at + 0, static_cast<int32_t>(light.type));
        Put(bytes, at + 4, light.constant);
        Put(bytes, at + 8, light.linear);
        Put(bytes, at + 12, light.quadratic);
        PutVector3(bytes, at + 16, light.position);
        PutVector3(bytes, at + 32, light.direction);
        // Intensity is multiplied in here and has no field of its own in the record.
        PutVector3(bytes, at + 48, light.diffuse * light.intensity);
        Put(bytes, at + 60, light.spotFallOff);
        // The angles are held in degrees and sent in radians; the factor is pi / 180, so 30
        // becomes about 0.5236.
        Put(bytes, at + 64, light.innerAngle * 0.017453292f);
        Put(bytes, at + 68, light.outerAngle * 0.017453292f);
        // A slot of -1 means the light has no shadow map this frame.
        Put(bytes, at + 72, static_cast<int32_t>(light.shadowSlot));
        Put(bytes, at + 76, light.shadowDepthBias);
        // The same matrix the casters were drawn with, so lookups in the shader match the map.
        std::memcpy(bytes.data() + at + 80, light.lightSpaceMatrices[1].m, 64);
    }
    // One write of the header and the records in use; records past the count keep what they held.
    glBindBuffer(GL_UNIFORM_BUFFER, lightBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(kLightRecordOffset + kLightRecordBytes * count),
                    bytes.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

bool RenderEngine::ViewIsActive(const RenderView& view) const {
    // Tested before Get, so a view without an owner is inactive and its owner is not dereferenced.
    if (view.owner.IsNull()) return false;
    const VeltraObject::Entity& entity = view.owner.Get();
    if (!entity.active) return false;
    // The camera's own flag, not the Component base's.
    if (const CameraComponent* camera = entity.GetComponent<CameraComponent>()) return camera->cameraActive;
    // An active entity without a camera component counts as active.
    return true;
}

// The camera follows its entity: eye at the translation, front along -Z, up along +Y, right
// along +X of the world matrix (not normalised).
void RenderEngine::UpdateViewFromOwner(RenderView& view) const {
    VeltraComponent::Transform* transform = view.owner.Get().GetTransform();
    // Without a transform or a camera, the view keeps the values it had.
    if (!transform || !view.camera) return;
    const Matrix4x4 w = transform->GetWorldMatrix();
    Camera& camera = *view.camera;
    camera.position = Vector3(w.m[12], w.m[13], w.m[14]);
    camera.front = Vector3(-w.m[8], -w.m[9], -w.m[10]);
    camera.up = Vector3(w.m[4], w.m[5], w.m[6]);
    camera.right = Vector3(w.m[0], w.m[1], w.m[2]);
    // LookAt takes a target point and not a direction. An unrotated entity at (0, 2, 5) has front
    // (0, 0, -1) and so looks at (0, 2, 4).
    camera.view = Matrix4x4::LookAt(camera.position, camera.position + camera.front, camera.up);
}

// Every list head back to the empty mark (one buffer-to-texture copy), the node storage and
// heads bound to their image units, the node counter at binding 0 set to zero.
void RenderEngine::ResetTransparency(RenderView& view) const {
    if (!view.headPointerTexture) return;
    glBindImageTexture(0, view.nodeTexture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32UI);
    // While this buffer is bound, the null pointer passed to glTexSubImage2D means offset 0 in it.
    // The buffer must hold 4 bytes for each framebuffer pixel.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, view.clearBuffer);
    glBindTexture(GL_TEXTURE_2D, view.headPointerTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(framebufferWidth),
                    static_cast<GLsizei>(framebufferHeight), GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindImageTexture(1, view.headPointerTexture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    // Left bound, it would turn the pointers of later texture uploads into offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // glBindBufferBase also sets the general binding of the target, which is what glBufferSubData
    // below writes through.
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, view.counterBuffer);
    const uint32_t zero = 0;
    glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof(zero), &zero);
}

void RenderEngine::Render() {
    Input* input = Input::GetInstance();
    // Steps by 0.1 on each frame in which the key reads as pressed, with VK_PRIOR winning over
    // VK_NEXT. The clamp then holds the value between 1 and 4.
    if (input->pressed[Platform::VK_PRIOR]) gamma += 0.1f;
    else if (input->pressed[Platform::VK_NEXT]) gamma -= 0.1f;
    gamma = std::clamp(gamma, 1.0f, 4.0f);

    // Depths are read for all active views before the sort, so a change of camera depth takes
    // effect in this same frame.
    for (RenderView* view : views) {
        if (!ViewIsActive(*view)) continue;
        view->CollectRenderers(opaqueList);
        view->CollectRenderers(transparentList);
        view->CollectRenderers(canvasList);
        view->CollectRenderers(particleList);
        UpdateViewFromOwner(*view);
        if (const CameraComponent* camera = view->owner.Get().GetComponent<CameraComponent>()) view->depth = camera->depth;
    }
    SortRenderViewsByDepth(views);

    for (RenderView* view : views) {
        if (!ViewIsActive(*view)) continue;
        // Done per view, just before it draws: a renderer can be queued in several views, and
        // computing this for all views beforehand would leave it with the last camera's result.
        if (view->camera) {
            for (const std::vector<int32_t>* queue : {&view->opaqueQueue, &view->transparentQueue, &view->particleQueue})
                for (int32_t slot : *queue)
                    if (FeatureRenderer* renderer = GetRenderer(slot)) renderer->UpdateViewPosition(view->camera->view);
        }
        view->currentTarget = view->outputTarget;
        ResetTransparency(*view);
        view->Render();
        // Emptied after drawing so that the next frame's collection does not add to old entries.
        view->opaqueQueue.clear();
        view->transparentQueue.clear();
        view->outlineQueue.clear();
        view->canvasQueue.clear();
        view->particleQueue.clear();
    }
    Composite();
}

// The views' images into the window, inside the letterbox viewport, in depth order: a view of
// greater depth is blended over those before it.
void RenderEngine::Composite() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(compositeViewport[0], compositeViewport[1], compositeViewport[2], compositeViewport[3]);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // glClear is not limited by the viewport, so the bars outside the letterbox are blacked out
    // too.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The quads overlap completely and depend on drawing order, so depth plays no part here.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // A view pixel with alpha 0.25 gives a quarter of its colour and keeps three quarters of what
    // lies beneath.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    UseProgram(uiMergeProgram);
    uiMergeProgram->SetInt("CurrentTexture", 0);
    glBindVertexArray(screenQuadVAO);
    for (RenderView* view : views) {
        if (!ViewIsActive(*view)) continue;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Unit 0 is selected last because the merge program samples it, and the view's image must
        // be bound there.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, view->outputTexture);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void RenderEngine::EndFrame() {
    // The flags are reset before the lists are cleared, since the lists tell which renderers were
    // updated.
    for (const std::vector<int32_t>* list : {&opaqueList, &transparentList, &canvasList, &particleList})
        for (int32_t slot : *list)
            if (FeatureRenderer* renderer = GetRenderer(slot)) renderer->updated = false;
    opaqueList.clear();
    transparentList.clear();
    canvasList.clear();
    particleList.clear();
    // Lights last one frame as well and have to be added again for the next.
    lights.clear();
}

// Ascending order: depths 5, 0 and 1 become 0, 1 and 5, so the greatest is composed last.
// std::sort is not stable, so views of equal depth may come in either order.
void RenderEngine::SortRenderViewsByDepth(std::vector<RenderView*>& list) {
    std::sort(list.begin(), list.end(), [](const RenderView* a, const RenderView* b) { return a->depth < b->depth; });
}

// Built on the first call, which needs a current GL context, and reused afterwards. It is separate
// from the engine's own quad, and since vertex arrays are not shared between contexts, the id
// holds for the context of that first call.
uint32_t GetScreenQuadVAO() {
    static uint32_t vao = 0, vbo = 0;
    if (!vao) MakeQuad(kScreenQuad, sizeof(kScreenQuad), 2, &vao, &vbo);
    return vao;
}

uint32_t GetUIQuadVAO() {
    static uint32_t vao = 0, vbo = 0;
    // Three position floats here, matching the x, y, z, u, v rows of the UI quad.
    if (!vao) MakeQuad(kUIQuad, sizeof(kUIQuad), 3, &vao, &vbo);
    return vao;
}
