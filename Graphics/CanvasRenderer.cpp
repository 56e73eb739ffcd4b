/*
 * Renders one canvas's images, texts and lines into a floating-point texture of its own, which
 * Draw then lays over the screen as a quad. Update does the main work: it walks the owner's entity
 * tree, resolves each element's place, sorts by z and draws lines first, elements on top. Draw
 * shows what the last Update left in the texture, so Update has to come first in a frame. Elements
 * are gathered anew by each Update, while lines stay queued until their lifetime ends.
 */
#include "Graphics/CanvasRenderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "Components/Canvas.h"
#include "Components/UIImage.h"
#include "Components/UIRenderComponent.h"
#include "Components/UIText.h"
#include "Core/AssetManager.h"
#include "Core/FrameTimer.h"
#include "Core/Singleton.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/ShaderProgram.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::Vector4;
using VeltraObject::Entity;
using VeltraObject::Handle;

namespace {

// An initial reservation, not a limit: the line lists grow past it when needed.
constexpr size_t kLineCapacity = 200;

// Throws std::runtime_error for a null program or one whose GL name is 0, before any GL state is
// touched.
void MakeCurrent(const std::shared_ptr<VeltraGraphics::ShaderProgram>& program) {
    if (!program || program->GetProgram() == 0) throw std::runtime_error("Cannot bind unbuilt shader.");
    glUseProgram(program->GetProgram());
}

float SecondsSinceStart() { return FrameTimer::GetInstance()->GetTimeSinceStartMs() / 1000.0f; }

// The entity behind a handle, or null for the null handle or one the pool no longer vouches for.
Entity* EntityOf(const Handle<Entity>& handle) {
    // The null test comes first, so the pool is asked only about handles that hold an object.
    if (!handle.object) return nullptr;
    if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) return nullptr;
    return handle.object;
}

} // namespace

CanvasRenderer::CanvasRenderer(Canvas* owningCanvas) : canvas(owningCanvas) {
    kind = kCanvas;
    flags = 4;
    // Starting the clock here makes the first Update measure its gap from construction, not from
    // program start.
    lastUpdateTime = SecondsSinceStart();
    const std::string root = AssetManager::GetInstance()->root;
    ShaderCache* cache = ShaderCache::GetInstance();
    imageProgram = cache->Load("UIShader", root + "Shaders/UIImage.vert", root + "Shaders/UIImage.frag", "");
    textProgram = cache->Load("DebugFont", root + "Shaders/Text.vert", root + "Shaders/Text.frag", "");
    lineProgram = cache->Load("UILines", root + "Shaders/UILines.vert", root + "Shaders/UILines.frag", "");
    RenderEngine* engine = RenderEngine::GetInstance();
    CreateFramebuffer(engine->GetScreenWidth(), engine->GetScreenHeight());
    lines.reserve(kLineCapacity);
    survivingLines.reserve(kLineCapacity);
    // Two colours per line, one for each end.
    lineColours.reserve(2 * kLineCapacity);

    glGenVertexArrays(1, &lineVertexArray);
    glGenBuffers(1, &positionBuffer);
    glGenBuffers(1, &colourBuffer);
    glBindVertexArray(lineVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    // Room for one line: two positions of 12 bytes here, two colours of 16 bytes below. Update
    // replaces the storage with the size it needs, and the vertex array stays valid because the
    // buffer names don't change.
    glBufferData(GL_ARRAY_BUFFER, 24, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, colourBuffer);
    glBufferData(GL_ARRAY_BUFFER, 32, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Needs the GL context to be current. The shader programs came from the shared cache and are not
// deleted here.
CanvasRenderer::~CanvasRenderer() {
    if (lineVertexArray) glDeleteVertexArrays(1, &lineVertexArray);
    if (positionBuffer) glDeleteBuffers(1, &positionBuffer);
    if (colourBuffer) glDeleteBuffers(1, &colourBuffer);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colourTexture) glDeleteTextures(1, &colourTexture);
}

// Serves both first creation and resizing, since it deletes the old target before making the new
// one. It leaves framebuffer 0 bound, so a caller that wants to draw into the target binds it
// afterwards.
void CanvasRenderer::CreateFramebuffer(int32_t width, int32_t height) {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colourTexture) glDeleteTextures(1, &colourTexture);
    framebuffer = colourTexture = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    // A size below 0 is no texture size; it is taken as 0 (an incomplete target, reported below).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, std::max(width, 0), std::max(height, 0), 0, GL_RGBA, GL_FLOAT,
                 nullptr);
    // Without this the default minifying filter would expect mipmaps, and the texture, having only
    // level 0, could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fputs("ERROR::CanvasRenderer:: Framebuffer is not complete!\n", stdout);
        std::fflush(stdout);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Stores the size as requested, not as clamped, so that Update's comparison matches next time
    // and a negative size does not cause a rebuild on each call.
    targetWidth = width;
    targetHeight = height;
}

// A lifetime of -1 or less keeps the line in the queue without end; a greater one is in seconds of
// frame time. The line is first drawn by the next Update.
void CanvasRenderer::AddLine(const Vector3& from, const Vector3& to, const Vector4& colourFrom, const Vector4& colourTo,
                             float lifetime) {
    CanvasLine line;
    line.from = from;
    line.to = to;
    line.lifetime = lifetime;
    line.elapsed = 0.0f;
    line.colourFrom = colourFrom;
    line.colourTo = colourTo;
    lines.push_back(line);
}

// Adds only the direct parent's position. The gathering methods offset an element before
// descending to its children, so the parent's value already carries its own ancestors' offsets: a
// parent resolved at x = 100 moves a child at 20 to 120. The first component found decides, in the
// order text, image, canvas.
void CanvasRenderer::OffsetByParent(UIRenderComponent& element, const Entity& entity) {
    const Entity* parent = EntityOf(entity.GetParent());
    if (!parent) return;
    if (UIText* text = parent->GetComponent<UIText>()) element.absolutePosition += text->absolutePosition;
    else if (UIImage* image = parent->GetComponent<UIImage>()) element.absolutePosition += image->absolutePosition;
    else if (Canvas* c = parent->GetComponent<Canvas>()) element.absolutePosition += c->position;
}

// Calls back into the two gathering methods, which makes the walk recursive and depth first. A
// child with neither an image nor a text ends its branch, and its descendants are not visited.
void CanvasRenderer::GatherChildren(const Entity& entity, int32_t w, int32_t h) {
    // A copy: a script may not reparent during the walk, but the list must not move under us.
    const std::vector<Handle<Entity>> children = entity.children;
    for (const Handle<Entity>& child : children) {
        const Entity* e = EntityOf(child);
        if (!e) continue;
        if (e->GetComponent<UIImage>()) GatherImages(child, w, h);
        if (e->GetComponent<UIText>()) GatherTexts(child, w, h);
    }
}

// Does nothing for a stale handle or an entity without an image, so callers may try it on any
// child. The canvas size and the target size in pixels both go into resolving the rectangle, so
// the canvas pointer must be valid.
void CanvasRenderer::GatherImages(Handle<Entity> handle, int32_t w, int32_t h) {
    Entity* entity = EntityOf(handle);
    if (!entity) return;
    UIImage* image = entity->GetComponent<UIImage>();
    if (!image) return;
    image->NormaliseRect(canvas->size.x, canvas->size.y);
    image->ResolveRect(w, h);
    // A borrowed pointer: the offset added next is seen through it, and Update empties the list
    // before it returns.
    elements.push_back(image);
    OffsetByParent(*image, *entity);
    GatherChildren(*entity, w, h);
}

// The text counterpart of GatherImages, with the same order of steps: resolve, queue, offset, then
// descend.
void CanvasRenderer::GatherTexts(Handle<Entity> handle, int32_t w, int32_t h) {
    Entity* entity = EntityOf(handle);
    if (!entity) return;
    UIText* text = entity->GetComponent<UIText>();
    if (!text) return;
    text->NormaliseRect(canvas->size.x, canvas->size.y);
    text->ResolveRect(w, h);
    elements.push_back(text);
    OffsetByParent(*text, *entity);
    GatherChildren(*entity, w, h);
}

void CanvasRenderer::Update() {
    RenderEngine* engine = RenderEngine::GetInstance();
    // 1. Time.
    const float now = SecondsSinceStart();
    // Real time since this renderer's previous Update, used only to detect a long gap. Line ages
    // advance by the frame timer's dt instead.
    const float delta = now - lastUpdateTime;
    lastUpdateTime = now;

    // 2. Resize.
    const int32_t w = static_cast<int32_t>(engine->framebufferWidth);
    const int32_t h = static_cast<int32_t>(engine->framebufferHeight);
    if (w != targetWidth || h != targetHeight) CreateFramebuffer(w, h);

    // 3-5. Sort key, layout walk, draw order.
    const Entity* ownerEntity = EntityOf(owner);
    // Without a living owner nothing is gathered and the sort key keeps its last value, but the
    // target is still cleared and queued lines are still drawn.
    if (ownerEntity) {
        if (const Canvas* c = ownerEntity->GetComponent<Canvas>()) sortKey = c->order;
        const std::vector<Handle<Entity>> children = ownerEntity->children;
        for (const Handle<Entity>& child : children) {
            const Entity* e = EntityOf(child);
            // Skipping an inactive child skips its whole subtree too, because descendants are
            // reached only through it.
            if (!e || !e->IsActiveEntity()) continue;
            GatherImages(child, w, h);
            GatherTexts(child, w, h);
        }
    }
    SortCanvasElements(elements);

    // 6. GL state.
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilMask(0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Elements sit at z >= 0, in front of the projection's near plane: clamp depth instead of
    // clipping. The target has no depth buffer; the draw order comes from the sort alone.
    glEnable(GL_DEPTH_CLAMP);

    // 7. Projection: screen pixels from the centre, y up.
    const float fw = engine->framebufferWidth, fh = engine->framebufferHeight;
    // A 1920 x 1080 framebuffer gives x from -960 to 960 and y from -540 to 540, with (0, 0) in
    // the middle.
    const Matrix4x4 projection = Matrix4x4::Orthographic(-fw / 2, fw / 2, -fh / 2, fh / 2, 0.1f, 100.0f);
    const Matrix4x4 view = Matrix4x4::Identity();
    glViewport(0, 0, targetWidth, targetHeight);
    // Zero alpha leaves pixels that no line or element covers fully transparent in the texture.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // 8. Lines: a timed line is dropped after a long gap, or once it outlived its lifetime.
    survivingLines.clear();
    lineSegments.clear();
    lineColours.clear();
    const float frameTime = FrameTimer::GetInstance()->dt;
    for (CanvasLine& line : lines) {
        // The age is tested after the line is queued for drawing, so the frame in which it expires
        // still shows it. With a lifetime of 0.03 and a dt of 0.016, the ages 0.016 and 0.032 give
        // two drawn frames.
        const bool timed = line.lifetime > -1.0f;
        if (timed && delta > kMaxLineGap) continue;
        lineSegments.push_back({line.from, line.to});
        lineColours.push_back(line.colourFrom);
        lineColours.push_back(line.colourTo);
        line.elapsed += frameTime;
        if (!(timed && line.elapsed > line.lifetime)) survivingLines.push_back(line);
    }

    // 9. One upload and one draw call for all lines.
    glBindVertexArray(lineVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    // Uploads the segments as raw bytes, so Segment must stay two packed vectors of three floats
    // to match the 12-byte stride set in the constructor.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineSegments.size() * sizeof(Segment)), lineSegments.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, colourBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineColours.size() * sizeof(Vector4)), lineColours.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    MakeCurrent(lineProgram);
    lineProgram->SetMatrix4("Projection", projection);
    lineProgram->SetMatrix4("View", view);
    lineProgram->SetFloat("GammaValue", engine->gamma);
    glLineWidth(5.0f);
    // Each segment supplies two vertices. With no lines the upload is empty and the draw is
    // skipped.
    if (!lineSegments.empty()) glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(2 * lineSegments.size()));
    glBindVertexArray(0);
    glLineWidth(1.0f);
    // The survivors become the queue for the next Update; swapping keeps both allocations for
    // reuse.
    lines.swap(survivingLines);

    // 10. Programs.
    MakeCurrent(imageProgram);
    imageProgram->SetMatrix4("Projection", projection);
    imageProgram->SetMatrix4("View", view);
    imageProgram->SetFloat("GammaValue", engine->gamma);
    MakeCurrent(textProgram);
    // The text program spells its matrix uniforms in lower case, unlike the image and line
    // programs.
    textProgram->SetMatrix4("projection", projection);
    textProgram->SetMatrix4("view", view);
    textProgram->SetFloat("GammaValue", engine->gamma);

    // 11. Elements, in sorted order.
    for (UIRenderComponent* element : elements) {
        // The program is bound again per element because images and texts can alternate in z
        // order; grouping them by program would break the blending order.
        if (element->kind == UIRenderComponent::kImage) {
            MakeCurrent(imageProgram);
            element->Draw(imageProgram);
        } else if (element->kind == UIRenderComponent::kText) {
            MakeCurrent(textProgram);
            element->Draw(textProgram);
        }
    }

    // 12.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_BLEND);
    // Drops the borrowed component pointers, so none outlives this call and the next walk starts
    // empty.
    elements.clear();
}

// With a null shader the quad is drawn by whichever program is current. The sampler is set to 0 to
// match the texture unit activated next, and six vertices make the two triangles of the quad.
void CanvasRenderer::Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool) {
    if (shader) shader->SetInt("ScreenTexture", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glBindVertexArray(GetScreenQuadVAO());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

// Lower z is drawn first and so ends up underneath. The sort is stable, so elements of equal z
// keep the order of the walk, a parent before its children: z values 2, 0, 2 become 0, then the
// two 2s as they were.
void SortCanvasElements(std::vector<UIRenderComponent*>& elements) {
    std::stable_sort(elements.begin(), elements.end(),
                     [](const UIRenderComponent* a, const UIRenderComponent* b) { return a->position.z < b->position.z; });
}

// Sorts slots by descending key, so keys 1, 5, 3 come out as 5, 3, 1 and equal keys keep their
// order. The key is copied from the canvas in Update, so a changed order counts only after that.
void SortCanvasRenderersByDepth(std::vector<int32_t>& queue) {
    RenderEngine* engine = RenderEngine::GetInstance();
    auto keyOf = [engine](int32_t slot) {
        const auto* renderer = dynamic_cast<const CanvasRenderer*>(engine->GetRenderer(slot));
        // A slot that holds no canvas renderer sorts as key 0 instead of failing.
        return renderer ? renderer->sortKey : 0;
    };
    std::stable_sort(queue.begin(), queue.end(), [&](int32_t a, int32_t b) { return keyOf(a) > keyOf(b); });
}
