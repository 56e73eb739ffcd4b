#pragma once
// The renderer's shared state and its frame. The engine holds the display mode and the
// framebuffer size, the 10,000-slot table of every FeatureRenderer the components register, this
// frame's submitted renderers (by kind and material mode) and lights, the camera and light
// uniform buffers (bindings 0 and 1), the five shadow maps, the screen quad, gamma and bloom.
//
// The main loop calls, once per frame and in this order: PrepareFrame, ShadowPass, Render,
// EndFrame. Start-up calls InitDisplay (display modes and window placement), Initialise (GL
// resources) and SetResolution with the selected index. The constructor runs before the GL
// context exists: it reads "options.dat" and does no GL work.
//
// Sizes that reach GL allocations (ResizeFramebuffers, ResizeApplication, the options file) are
// accepted from 1 to the GL limits (texture, renderbuffer and viewport size, and the texture
// buffer that holds a view's transparency nodes); others are refused with a console line and
// change nothing. A resolution index outside the list is refused the same way.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Core/Singleton.h"
#include "Graphics/LightData.h"
#include "Graphics/ShadowMap.h"
#include "Physics/CollisionShapes.h"
#include "Platform/Window/WinTypes.h"

class Application;
class FeatureRenderer;
class RenderView;
namespace VeltraGraphics {
class ShaderProgram;
}

// A display mode; Lua's "GraphicsResolution".
struct Resolution {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Resolution& other) const { return width == other.width && height == other.height; }
};

class RenderEngine {
    VELTRA_SINGLETON(RenderEngine)
public:
    static constexpr int kMaxRenderers = 10000;
    static constexpr int kMaxLights = 80;
    static constexpr int kShadowMapCount = 5;
    static constexpr int kMaxViews = 128;
    static constexpr int kCameraBufferBytes = 128;
    static constexpr int kLightBufferBytes = 12832;
    static constexpr int kLightRecordOffset = 32;
    static constexpr int kLightRecordBytes = 144;
    // The largest window or framebuffer side accepted before GL can be asked for its limits.
    static constexpr int kMaxSurfaceSide = 16384;
    static constexpr int kMinResolutionWidth = 1024;

    // --- Start-up.
    // Reads "options.dat" (size, fullscreen, gamma); called by the constructor.
    void LoadOptions();
    // Display modes (filtered, de-duplicated, sorted, printed), the selected one, and the
    // window's placement from the options; the first run goes fullscreen at the desktop size.
    void InitDisplay(Application& application);
    // GL resources: compute programs, the programs of every pass, samplers, the screen quad,
    // the shadow maps, the uniform buffers. Prints "Render Engine Initialized".
    void Initialise();

    // --- Frame.
    void PrepareFrame();
    void ShadowPass();
    void Render();
    void EndFrame();
    // A level's renderers start a box of their own: the scene manager calls this when it unloads
    // the level, so the next level's shadows are never fitted to the old level's geometry.
    void ResetSceneBounds();
    // The light list into the light buffer (std140; count, ambient, then 144-byte records).
    void UploadLights();

    // --- Renderers. A component frees its slot by writing null into it.
    int32_t RegisterRenderer(FeatureRenderer* renderer);
    void SubmitRenderer(int32_t slot);
    // The renderer in a slot, or null for -1, an out-of-range or an empty slot.
    FeatureRenderer* GetRenderer(int32_t slot) const;

    // --- Display modes, window and framebuffer size.
    void SetResolution(int32_t index);
    int32_t GetSelectedResolutionIndex() const { return selectedResolution; }
    Resolution GetResolution(int32_t index) const;
    int32_t GetNumberOfResolutions() const { return static_cast<int32_t>(resolutions.size()); }
    int32_t GetScreenWidth() const { return screenWidth; }
    int32_t GetScreenHeight() const { return screenHeight; }
    void SetFullscreen(bool on);
    void ResizeApplication(int32_t width, int32_t height);
    void ResizeFramebuffers(int32_t width, int32_t height);
    // The list of display modes the game offers, from what the platform reports (InitDisplay's
    // steps 2 and 3): at least 1024 wide, 16:10, 16:9, 4:3 or 5:4, each size once, sorted.
    static std::vector<Resolution> SupportedResolutions();
    static void SortResolutions(std::vector<Resolution>& list);
    static void SortRenderViewsByDepth(std::vector<RenderView*>& list);
    // "options.dat" in the per-user folder.
    static std::string OptionsFilePath();
    // A valid options file is a few dozen bytes: readers take at most this much of it.
    static constexpr size_t kMaxOptionsFileBytes = 4096;

    // Fields, in this order.
    bool optionsLoaded = false;
    int32_t selectedResolution = 0;
    std::vector<Resolution> resolutions;
    Platform::HWND window = nullptr;
    uint32_t cameraBuffer = 0;
    uint32_t lightBuffer = 0;
    bool initialised = false;
    uint32_t screenQuadVAO = 0;
    uint32_t screenQuadVBO = 0;
    VeltraPhysics::AABB sceneBounds;
    uint32_t shadowMapCount = 0;
    ShadowMap shadowMaps[kShadowMapCount];
    // Every program Initialise loads, in load order, and the three the engine draws with.
    std::vector<std::shared_ptr<VeltraGraphics::ShaderProgram>> programs;
    std::shared_ptr<VeltraGraphics::ShaderProgram> depthMapProgram;
    std::shared_ptr<VeltraGraphics::ShaderProgram> blurProgram;
    std::shared_ptr<VeltraGraphics::ShaderProgram> uiMergeProgram;
    float windowWidth = 1280.0f;
    float windowHeight = 720.0f;
    float framebufferWidth = 1280.0f;
    float framebufferHeight = 720.0f;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    float aspect = 1280.0f / 720.0f;
    bool fullscreen = false;
    int32_t compositeViewport[4] = {0, 0, 0, 0};
    float gamma = 2.2f;
    bool bloom = true;
    int32_t rendererSearchStart = 0;
    std::array<FeatureRenderer*, kMaxRenderers> renderers{};
    std::vector<RenderView*> views;
    std::vector<int32_t> opaqueList, transparentList, canvasList, particleList;
    std::vector<LightData> lights;

private:
    RenderEngine();
    ~RenderEngine() = default;

    // False, with a console line naming `operation`, when width x height cannot be a window or
    // a set of render targets.
    bool AcceptSurfaceSize(const char* operation, int64_t width, int64_t height) const;
    bool ViewIsActive(const RenderView& view) const;
    void UpdateViewFromOwner(RenderView& view) const;
    void ResetTransparency(RenderView& view) const;
    void Composite();
    void SetDeferredSamplers(const std::shared_ptr<VeltraGraphics::ShaderProgram>& lighting,
                             const std::shared_ptr<VeltraGraphics::ShaderProgram>& ssao,
                             const std::shared_ptr<VeltraGraphics::ShaderProgram>& ssaoBlur);
    void CreateScreenQuad();
    void CreateUniformBuffers();

    std::vector<unsigned char> lightStaging_; // the light buffer's packed bytes, reused every frame
};

// The full-screen quad (x, y, u, v; attributes 0 and 2) and the unit UI quad at +-0.5
// (x, y, z, u, v; attributes 0 and 2), each made on its first call and kept for the run.
uint32_t GetScreenQuadVAO();
uint32_t GetUIQuadVAO();

class MeshBuffer;
// Reads a model file (triangulated, flipped texture coordinates) into one buffer: every mesh of
// the node tree, depth first, with position, normal and the first texture coordinates. Throws
// std::runtime_error "ERROR::ASSIMP::" + the importer's message when the file cannot be read.
// The buffer is not uploaded.
void LoadStaticModel(MeshBuffer& out, const std::string& path);
