#pragma once
// The rectangle every UI element shares: position, size, rotation and scale in the canvas's
// units (x, y from the screen centre, y up; z orders the draw, larger on top), and the screen
// rectangle the canvas layout derives from them each frame. Layout order per element and frame:
// NormaliseRect with the canvas size, ResolveRect with the screen size, then the walk adds the
// parent's absolute position.
#include <memory>

#include "VeltraMath.h"

namespace VeltraGraphics {
class ShaderProgram;
}

class UIRenderComponent {
public:
    enum Kind : int32_t { kImage = 0, kText = 1 };

    virtual ~UIRenderComponent() = default;
    virtual void ResolveRect(int32_t screenWidth, int32_t screenHeight) = 0;
    // The program is current; every call draws.
    virtual void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram> program) = 0;
    // A canvas dimension of 0 (or less) leaves the relative values 0 rather than dividing by it.
    virtual void NormaliseRect(float canvasWidth, float canvasHeight);

    // Fields, in this order.
    VeltraMath::Vector3 position{0.0f, 0.0f, 0.0f};
    VeltraMath::Vector2 size{100.0f, 100.0f};
    VeltraMath::Vector3 rotation{0.0f, 0.0f, 0.0f};
    VeltraMath::Vector2 scale{1.0f, 1.0f};
    int32_t kind = kImage;
    VeltraMath::Vector2 relativePosition{0.0f, 0.0f};
    VeltraMath::Vector2 relativeSize{1.0f, 1.0f};
    VeltraMath::Vector2 absoluteSize{0.0f, 0.0f};
    VeltraMath::Vector3 absolutePosition{0.0f, 0.0f, 0.0f};
};
