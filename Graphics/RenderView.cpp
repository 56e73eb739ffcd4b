#include "Graphics/RenderView.h"

#include <GL/glew.h>

#include <cstdio>

#include "Graphics/Camera.h"
#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Entity.h"

RenderView::RenderView(Camera* camera_) : camera(camera_) {
    RenderEngine* engine = RenderEngine::GetInstance();
    shadowMaps = engine->shadowMaps;
    for (auto* queue : {&opaqueQueue, &transparentQueue, &canvasQueue, &outlineQueue, &particleQueue})
        queue->reserve(RenderEngine::kMaxRenderers);
}

RenderView::~RenderView() {
    DestroyPostProcessBuffers();
    DestroyTransparencyBuffers();
}

void RenderView::Init() {
    RenderEngine* engine = RenderEngine::GetInstance();
    const int width = static_cast<int>(engine->framebufferWidth);
    const int height = static_cast<int>(engine->framebufferHeight);
    CreatePostProcessBuffers(width, height);
    CreateTransparencyBuffers(width, height);
}

void RenderView::CollectRenderers(const std::vector<int32_t>& list) {
    RenderEngine* engine = RenderEngine::GetInstance();
    for (int32_t slot : list) {
        FeatureRenderer* renderer = engine->GetRenderer(slot);
        if (!renderer) continue;
        const VeltraObject::Entity& entity = renderer->owner.Get();
        if (entity.layer != cullingLayer) continue;
        FileByKind(*renderer, slot, {opaqueQueue, transparentQueue, canvasQueue, particleQueue});
    }
}

void RenderView::Render() {
    RenderEngine* engine = RenderEngine::GetInstance();
    const int width = static_cast<int>(engine->framebufferWidth);
    const int height = static_cast<int>(engine->framebufferHeight);

    // The camera buffer: the projection of the camera's mode, then its view.
    if (camera && engine->cameraBuffer) {
        const VeltraMath::Matrix4x4& projection =
            camera->projectionMode != Camera::kPerspective ? camera->orthographic : camera->perspective;
        glBindBuffer(GL_UNIFORM_BUFFER, engine->cameraBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, 64, projection.m);
        glBufferSubData(GL_UNIFORM_BUFFER, 64, 64, camera->view.m);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, currentTarget);
    glViewport(0, 0, width, height);
    glClearColor(clearColour.x, clearColour.y, clearColour.z, clearColour.w);
    glClear(clearBits);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderView::DestroyPostProcessBuffers() {
    if (outputTexture) glDeleteTextures(1, &outputTexture);
    if (outputTarget) glDeleteFramebuffers(1, &outputTarget);
    outputTexture = outputTarget = 0;
}

void RenderView::CreatePostProcessBuffers(int width, int height) {
    glGenFramebuffers(1, &outputTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, outputTarget);
    glGenTextures(1, &outputTexture);
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("ERROR::RenderView:: Framebuffer is not complete!\n");
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderView::DestroyTransparencyBuffers() {
    if (headPointerTexture) glDeleteTextures(1, &headPointerTexture);
    if (nodeTexture) glDeleteTextures(1, &nodeTexture);
    uint32_t buffers[3] = {clearBuffer, counterBuffer, nodeBuffer};
    for (uint32_t& b : buffers)
        if (b) glDeleteBuffers(1, &b);
    headPointerTexture = nodeTexture = clearBuffer = counterBuffer = nodeBuffer = 0;
}

void RenderView::CreateTransparencyBuffers(int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);

    glGenTextures(1, &headPointerTexture);
    glBindTexture(GL_TEXTURE_2D, headPointerTexture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32UI, width, height);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Every head starts as the empty-list mark, all bits set.
    const std::vector<uint32_t> heads(pixels, 0xFFFFFFFFu);
    glGenBuffers(1, &clearBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, clearBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(pixels * sizeof(uint32_t)), heads.data(),
                 GL_STATIC_COPY);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    glGenBuffers(1, &counterBuffer);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counterBuffer);
    glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof(uint32_t), nullptr, GL_DYNAMIC_COPY);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);

    glGenBuffers(1, &nodeBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, nodeBuffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(pixels * kNodeBytesPerPixel), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glGenTextures(1, &nodeTexture);
    glBindTexture(GL_TEXTURE_BUFFER, nodeTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, nodeBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
}
