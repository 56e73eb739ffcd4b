#pragma once
// The plain light record: what a light component holds, what the scenes hand to the render
// engine each frame (a copy), what the shadow pass fills in and what the light buffer carries.
#include "VeltraMath.h"

struct LightData {
    static constexpr int kDirectional = 0;
    static constexpr int kPoint = 1;
    static constexpr int kSpot = 2;

    int type = kDirectional;
    VeltraMath::Vector3 position{0.0f, 0.0f, 0.0f};
    VeltraMath::Vector3 direction{0.0f, 0.0f, 1.0f};
    VeltraMath::Vector3 ambient{0.0f, 0.0f, 0.0f};
    VeltraMath::Vector3 diffuse{0.5f, 0.5f, 0.5f};
    VeltraMath::Vector3 specular{1.0f, 1.0f, 1.0f};
    float constant = 1.0f;
    float linear = 0.09f;
    float quadratic = 0.032f;
    float spotFallOff = 1.0f;
    float innerAngle = 12.5f; // degrees
    float outerAngle = 45.0f; // degrees
    float intensity = 1.0f;
    bool castShadows = false;
    float shadowDepthBias = 0.0f;
    // Written by the shadow pass; the second is the light-space matrix the light buffer carries.
    VeltraMath::Matrix4x4 lightSpaceMatrices[4];
    int shadowSlot = -1;

    // The shadow pass's light space. ComputeShadowView fills the first, third (fitting) and
    // fourth (look-at) matrices around the scene centre; a point light is left as it is.
    // ComputeShadowProjection fills the second from the scene box measured in light space.
    void ComputeShadowView(const VeltraMath::Vector3& sceneCentre);
    void ComputeShadowProjection(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    // Whether the light has an orientation basis to cast shadows with (a non-zero direction).
    bool HasShadowBasis() const;
};

// One ambient colour for the whole program, uploaded with the light count.
inline VeltraMath::Vector3 g_globalAmbientColour{0.2f, 0.2f, 0.2f};
