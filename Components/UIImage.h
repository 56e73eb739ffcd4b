#pragma once
// A UI rectangle drawn as a coloured quad, textured when a sprite is set; clickable images can
// be picked. Sits on an entity below a Canvas entity; the canvas renderer lays it out and draws
// it with the "UIShader" program.
//
// Level element: Position (x, y, z), Size (x, y), Rotation (x, y, z), Color (r, g, b, a),
// Clickable ("clickable", a number), Sprite ("name", a cached texture's name or empty).
// Scale is not saved.
//
// The absolute z: ResolveRect sets it to the image's own position z, and the layout then adds
// the parent's absolute z, so it is the sum of the z values up the tree and stays the same from
// frame to frame (it never accumulates across frames).
#include <memory>
#include <string>

#include "Components/UIRenderComponent.h"
#include "Scene/Component.h"
#include "Scene/ComponentPool.h"

namespace VeltraGraphics {
class Texture;
}
class Canvas;

class UIImage : public VeltraObject::Component, public UIRenderComponent {
public:
    UIImage();
    ~UIImage() override;

    void RegisterProperties() override;
    void Initialise() override {}
    void Start() override {}
    void Update(float) override {}
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;

    void ResolveRect(int32_t screenWidth, int32_t screenHeight) override;
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> program) override;

    // Scripts.
    void SetUIImageColor(const VeltraMath::Vector4& value) { colour = value; }
    VeltraMath::Vector4 GetUIImageColor() const { return colour; }
    void SetUIImagePosition(const VeltraMath::Vector3& value) { position = value; }
    VeltraMath::Vector3 GetUIImagePosition() const { return position; }
    void SetUIImageSize(const VeltraMath::Vector2& value) { size = value; }
    VeltraMath::Vector2 GetUIImageSize() const { return size; }
    void SetUIImageRotation(const VeltraMath::Vector3& value) { rotation = value; }
    VeltraMath::Vector3 GetUIImageRotation() const { return rotation; }
    // A non-empty name takes the cached texture of that name (none when it is not cached); an
    // empty name clears the sprite.
    void SetUIImageSpriteName(const std::string& name);
    std::string GetUIImageSpriteName() const;
    // From screen pixels (centre origin, y up) through the canvas above the image and its
    // renderer's target size. With no canvas above (or a target of size 0) only z is set and a
    // console line says so: there is no unit system to convert x and y into.
    void SetUIImageAbsolutePosition(float x, float y, float z);
    VeltraMath::Vector3 GetUIImageAbsolutePosition() const { return absolutePosition; }
    VeltraMath::Vector2 GetUIImageAbsoluteSize() const { return absoluteSize; }
    void SetClickable(bool value) { clickable = value; }
    bool IsClickable() const { return clickable; }

    // Fields, in this order.
    VeltraMath::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::shared_ptr<VeltraGraphics::Texture> sprite;
    bool clickable = true;
};

namespace VeltraObject {
// The first Canvas on the owner's ancestors, starting at the owner's parent; null when none.
Canvas* FindCanvasInParents(const Component& component);
} // namespace VeltraObject
