#pragma once
// The root of a screen-space UI: the entity's children carry UIImage and UIText components laid
// out in this canvas's units, whose size always spans the whole screen. Owns the renderer that
// lays out and draws that UI every frame while the canvas is active.
//
// Level element: children Active ("value"), RenderMode ("value"), Order ("value"), Size (x, y),
// RectPosition (x, y, z). A missing element keeps the field; a present element without its
// attribute sets the field to false or 0. Rotation is not saved.
//
// A canvas made other than from a level (or from an element without Active or Order) is active
// with Order 0. A canvas size must be positive and finite in both components: a size that is
// not is refused with a console line from a level file, a script or the inspector, and the
// previous size stays.
#include <cstdint>

#include "Graphics/CanvasRenderer.h"
#include "Scene/Component.h"
#include "Scene/ComponentPool.h"
#include "VeltraMath.h"

class Canvas : public VeltraObject::Component {
public:
    static constexpr int32_t kScreenSpaceOverlay = 0;
    static constexpr int32_t kCustomRect = 1;

    Canvas();
    // Out of the engine's renderer table first, so the engine never holds a destroyed renderer.
    ~Canvas() override;

    void RegisterProperties() override {}
    void Initialise() override;
    void Start() override {}
    void Update(float) override {}
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;

    void AddLine(const VeltraMath::Vector3& from, const VeltraMath::Vector3& to, const VeltraMath::Vector4& colourFrom,
                 const VeltraMath::Vector4& colourTo, float lifetime);
    // Scripts.
    VeltraMath::Vector2 GetCanvasSize() const { return size; }
    void SetCanvasSize(const VeltraMath::Vector2& value);
    void SetActive(bool value) { canvasActive = value; }
    bool GetActive() const { return canvasActive; }
    // 0 or 1; anything else prints the error line and keeps the mode.
    void SetRenderMode(int32_t mode);

    // Whether a size may become the canvas's; false with a console line.
    static bool AcceptSize(const VeltraMath::Vector2& value);

    // Fields, in this order. `canvasActive` is the canvas's own flag, separate from the
    // Component base's `active`: submission looks at this one.
    VeltraMath::Vector3 position{0.0f, 0.0f, 0.0f};
    VeltraMath::Vector2 size{100.0f, 100.0f};
    VeltraMath::Vector3 rotation{0.0f, 0.0f, 0.0f};
    bool canvasActive = true;
    int32_t order = 0;
    int32_t renderMode = kScreenSpaceOverlay;
    CanvasRenderer renderer;
    int32_t rendererSlot = -1;
};

// The entity's canvas renderer into this frame's submissions when the canvas is active.
void SubmitCanvas(Canvas& canvas);
