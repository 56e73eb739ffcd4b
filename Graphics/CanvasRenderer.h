#pragma once
// Draws one canvas's UI into its own RGBA16F colour texture once per frame (Update, from the
// engine's frame preparation), and pastes that texture over a view's finished image (Draw, from
// the view's UI pass).
//
// Update: resize the target when the engine's size changed; copy the canvas's Order into the
// sort key; lay out the images and texts below the canvas entity (only its direct children are
// tested for their active flag; an entity with both an image and a text is walked by both
// walks); sort them by position z, stable, larger z on top; draw the lines at width 5, then the
// elements in sorted order.
//
// Canvases are composited in descending order of the sort key, compared as signed integers, so
// the canvas with the lowest Order (a negative one included) lies on top; picking uses the same
// signed order.
#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics/FeatureRenderer.h"
#include "VeltraMath.h"

class Canvas;
class UIRenderComponent;

// One UI line in screen pixels; a lifetime of -1 or less is permanent.
struct CanvasLine {
    VeltraMath::Vector3 from{0.0f, 0.0f, 0.0f};
    VeltraMath::Vector3 to{0.0f, 0.0f, 0.0f};
    float lifetime = 0.0f;
    float elapsed = 0.0f;
    VeltraMath::Vector4 colourFrom{1.0f, 1.0f, 1.0f, 1.0f};
    VeltraMath::Vector4 colourTo{1.0f, 1.0f, 1.0f, 1.0f};
};

class CanvasRenderer : public FeatureRenderer {
public:
    // Timed lines pending on an Update that comes later than this after the previous one are
    // dropped undrawn.
    static constexpr float kMaxLineGap = 0.05f;

    explicit CanvasRenderer(Canvas* canvas);
    ~CanvasRenderer() override;
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    void Update() override;
    void UpdateViewPosition(VeltraMath::Matrix4x4&) override {}
    // Pastes the canvas texture over the whole target with the screen quad; the caller has made
    // the program current and set blending.
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> shader, bool bindMaterial) override;
    void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram>) override {}
    void ReservedHook() override {}

    // Rebuilds the target at this size (a failure to complete it is printed and drawing goes on).
    void CreateFramebuffer(int32_t width, int32_t height);
    void AddLine(const VeltraMath::Vector3& from, const VeltraMath::Vector3& to, const VeltraMath::Vector4& colourFrom,
                 const VeltraMath::Vector4& colourTo, float lifetime);
    // The layout walks: the entity's element is laid out and listed, then its children.
    void GatherImages(VeltraObject::Handle<VeltraObject::Entity> entity, int32_t screenWidth, int32_t screenHeight);
    void GatherTexts(VeltraObject::Handle<VeltraObject::Entity> entity, int32_t screenWidth, int32_t screenHeight);

    // Fields, in this order.
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    int32_t sortKey = 0;
    Canvas* canvas = nullptr;
    float lastUpdateTime = 0.0f;
    std::vector<CanvasLine> lines;
    std::vector<CanvasLine> survivingLines;
    struct Segment {
        VeltraMath::Vector3 from, to;
    };
    std::vector<Segment> lineSegments;
    std::vector<VeltraMath::Vector4> lineColours;
    uint32_t lineVertexArray = 0;
    uint32_t positionBuffer = 0;
    uint32_t colourBuffer = 0;
    std::vector<UIRenderComponent*> elements;
    std::shared_ptr<VeltraGraphics::ShaderProgram> imageProgram;
    std::shared_ptr<VeltraGraphics::ShaderProgram> textProgram;
    std::shared_ptr<VeltraGraphics::ShaderProgram> lineProgram;
    uint32_t framebuffer = 0;
    uint32_t colourTexture = 0;

private:
    // Adds the parent's absolute position: a text parent first, then an image, then a canvas.
    static void OffsetByParent(UIRenderComponent& element, const VeltraObject::Entity& entity);
    void GatherChildren(const VeltraObject::Entity& entity, int32_t screenWidth, int32_t screenHeight);
};

// Ascending by position z; equal z keeps the walk's order.
void SortCanvasElements(std::vector<UIRenderComponent*>& elements);
// A view's canvas queue in descending order of the canvas renderers' sort keys (signed), equal
// keys in queue order. A slot that holds no canvas renderer counts as key 0.
void SortCanvasRenderersByDepth(std::vector<int32_t>& queue);
