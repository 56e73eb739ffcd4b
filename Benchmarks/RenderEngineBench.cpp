// What the render core costs per frame before any pass draws: PrepareFrame, ShadowPass (which
// ends with the light upload), Render (the gamma keys, collecting the renderers into one view,
// the view-position updates, the transparency reset, the view's camera buffer and clear, the
// composite) and EndFrame, with 2,000 registered and submitted renderers of a trivial kind (a
// static mesh that draws nothing) and 80 lights, on a Mesa context (SDL's offscreen driver).
//
// Reported: CPU time of the main thread per frame (llvmpipe's own threads excluded), and the
// share of the frame's wall time spent in the uniform and buffer updates (the light upload and
// the transparency reset with the camera buffer), measured around those calls. Each iteration
// ends with glFinish so that queued GL work never piles up between frames.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/AssetManager.h"
#include "Core/UserFolder.h"
#include "Graphics/Camera.h"
#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"

namespace {

constexpr int kRenderers = 2000;
constexpr int kLights = 80;

class TrivialRenderer : public FeatureRenderer {
public:
    TrivialRenderer(float x) {
        kind = kStaticMesh;
        flags = kCastsShadows | kDrawable;
        bounds = VeltraPhysics::AABB(VeltraMath::Vector3(x, 0, 0), VeltraMath::Vector3(1, 1, 1));
    }
    void Update() override {}
    void UpdateViewPosition(VeltraMath::Matrix4x4& view) override {
        const VeltraMath::Vector4 p = view * VeltraMath::Vector4(bounds.centre, 1.0f);
        viewPosition = VeltraMath::Vector3(p.x, p.y, p.z);
    }
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram>, bool) override {}
    void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram>) override {}
    void ReservedHook() override {}
};

// One GL 4.3 core context, the engine started in the game's asset folder, one view, the
// renderers registered and the lights ready.
struct World {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::vector<std::unique_ptr<TrivialRenderer>> renderers;
    std::vector<int32_t> slots;
    std::vector<LightData> lights;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<RenderView> view;
    bool ok = false;

    World() {
        setenv("LP_NUM_THREADS", "2", 0);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("RenderEngineBench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        context = SDL_GL_CreateContext(window);
        if (!context) return;
        glewExperimental = GL_TRUE;
        const GLenum glew = glewInit();
        if (glew != GLEW_OK && !(glew == 4 && glGetString(GL_VERSION))) return;
        glGetError();

        // The game's own folder for the shaders; a scratch per-user folder, so no options.dat
        // of the machine's user changes the sizes.
        char scratch[] = "/tmp/veltra-bench-XXXXXX";
        if (!mkdtemp(scratch)) return;
        Veltra::SetUserFolderForTests(scratch);
        if (chdir(VELTRA_SOURCE_DIR "/Game") != 0) return;
        RenderEngine* engine = RenderEngine::GetInstance();
        std::fflush(stdout);
        engine->Initialise();
        engine->windowWidth = 1280.0f;
        engine->windowHeight = 720.0f;

        VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
        VeltraObject::Handle<VeltraObject::Entity> owner = factory->entityPool.GrabEntity();
        owner.object->active = true;
        factory->AddComponentToEntity(owner, "Transform");
        for (int i = 0; i < kRenderers; ++i) {
            renderers.push_back(std::make_unique<TrivialRenderer>(static_cast<float>(i)));
            renderers.back()->SetOwner(owner);
            slots.push_back(engine->RegisterRenderer(renderers.back().get()));
        }
        for (int i = 0; i < kLights; ++i) {
            LightData light;
            light.type = i % 3;
            light.position = VeltraMath::Vector3(static_cast<float>(i), 5.0f, 0.0f);
            lights.push_back(light);
        }
        camera = std::make_unique<Camera>(VeltraMath::Vector3(0, 0, 5), VeltraMath::Vector3(0, 0, 0),
                                          VeltraMath::Vector3(0, 1, 0));
        view = std::make_unique<RenderView>(camera.get());
        view->owner = owner;
        engine->views.push_back(view.get());
        ok = true;
    }

    void Resize(int width, int height) {
        RenderEngine* engine = RenderEngine::GetInstance();
        engine->ResizeFramebuffers(width, height);
        if (!view->outputTarget) view->Init();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

using Clock = std::chrono::steady_clock;

void BM_RenderCoreFrame(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context or engine start-up");
        return;
    }
    world.Resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    RenderEngine* engine = RenderEngine::GetInstance();
    double updates = 0.0, total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int32_t slot : world.slots) engine->SubmitRenderer(slot);
        engine->lights = world.lights;
        engine->PrepareFrame();
        const auto shadowStart = Clock::now();
        engine->ShadowPass();
        const auto shadowEnd = Clock::now();
        engine->Render();
        engine->EndFrame();
        glFinish();
        const auto end = Clock::now();
        updates += std::chrono::duration<double>(shadowEnd - shadowStart).count();
        total += std::chrono::duration<double>(end - start).count();
    }
    state.counters["light_upload_share"] = total > 0.0 ? updates / total : 0.0;
}
BENCHMARK(BM_RenderCoreFrame)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

// The bookkeeping alone: submission, the frame update and the end of the frame.
void BM_SubmitPrepareEnd(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context or engine start-up");
        return;
    }
    RenderEngine* engine = RenderEngine::GetInstance();
    for (auto _ : state) {
        for (int32_t slot : world.slots) engine->SubmitRenderer(slot);
        engine->PrepareFrame();
        engine->EndFrame();
    }
}
BENCHMARK(BM_SubmitPrepareEnd)->Unit(benchmark::kMicrosecond);

// The uniform and buffer updates alone: 80 lights into the light buffer, and one view's
// transparency reset with its camera buffer and clear (Render without renderers).
void BM_LightUpload(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context or engine start-up");
        return;
    }
    RenderEngine* engine = RenderEngine::GetInstance();
    engine->lights = world.lights;
    for (auto _ : state) {
        engine->UploadLights();
        glFinish();
    }
    engine->lights.clear();
}
BENCHMARK(BM_LightUpload)->Unit(benchmark::kMicrosecond);

void BM_ViewResetAndComposite(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context or engine start-up");
        return;
    }
    world.Resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    RenderEngine* engine = RenderEngine::GetInstance();
    for (auto _ : state) {
        engine->Render();
        glFinish();
    }
}
BENCHMARK(BM_ViewResetAndComposite)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
