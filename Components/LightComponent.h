#pragma once
// A light on an entity: one LightData record, handed to the render engine each frame by the
// scene (SubmitLight), and the inspector of the program-wide ambient colour.
//
// Level element: GlobalAmbient (r, g, b), LightType (type), Position, Direction, Ambient,
// Diffuse, Specular (x, y, z), then Constant, Linear, Quadratic, spotFallOff, innerAngle,
// outerAngle, CastShadows, Intensity, ShadowDepthBias, each in the attribute "value".
#include "Graphics/LightData.h"
#include "Scene/Component.h"

class LightComponent : public VeltraObject::Component {
public:
    LightComponent();

    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override {}
    // Position := the owner's Transform world position; unchanged without a Transform.
    void Update(float dt) override;
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;
    bool Equals(const VeltraObject::Component& other) const override;

    // Scripts (the fall-off setter keeps its one-'f' name).
    void SetType(int type) { light.type = type; }
    void SetColor(const VeltraMath::Vector3& colour) { light.diffuse = colour; }
    void SetDirection(const VeltraMath::Vector3& direction) { light.direction = direction; }
    void SetIntensity(float value) { light.intensity = value; }
    void SetSpotfallof(float value) { light.spotFallOff = value; }
    void SetInnerAngle(float degrees) { light.innerAngle = degrees; }
    void SetOuterAngle(float degrees) { light.outerAngle = degrees; }
    int GetType() const { return light.type; }
    VeltraMath::Vector3 GetColor() const { return light.diffuse; }
    float GetOuterAngle() const { return light.outerAngle; }
    float GetInnerAngle() const { return light.innerAngle; }
    float GetSpotfalloff() const { return light.spotFallOff; }
    float GetIntensity() const { return light.intensity; }

    LightData light;
};

// The scripts' SetGlobalAmbient.
void SetGlobalAmbient(const VeltraMath::Vector3& colour);

// The frame's hand-off of an entity's light (the scene's submission): Update(0), a copy of the
// record whose position and direction come from the owner's Transform (world position, world
// rotation applied to +Z) when it has one, appended to the engine's list while it holds fewer
// than 80. Lights past the 80th are not drawn; the first time that happens a console line says
// so. In the copy an inner angle wider than the outer one is narrowed to the outer one (the cone
// then has a hard edge), so the lighting never divides by a negative cone width; the
// component's own values stay as set.
void SubmitLight(LightComponent& component);
