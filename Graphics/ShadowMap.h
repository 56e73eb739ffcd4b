#pragma once
// One variance shadow map: the depth pass target (moments colour, depth), the two blur targets
// of a directional light's moments, and the texture the views sample. Five live in the render
// engine, made once by RenderEngine::Initialise at 2048 x 2048; their size never follows the window.
#include <cstdint>

class ShadowMap {
public:
    static constexpr int kSize = 2048;

    // Creates the GL objects; false (and no blur targets) when the depth target is incomplete.
    bool Init();

    int32_t lightType = 0;
    uint32_t framebuffer = 0;
    uint32_t depthTexture = 0;
    uint32_t momentsTexture = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t blurFramebuffers[2] = {0, 0};
    uint32_t blurTextures[2] = {0, 0};
    uint32_t resultTexture = 0;
};
