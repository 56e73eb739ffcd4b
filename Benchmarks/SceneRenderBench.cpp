// The test level Tests/Fixtures/Levels/ShadowTest.xml (a floor, cubes and a ball, a shadow-casting
// sun, a point lamp, the skybox), with 50 skinned bars ("Models/bendy.fbx") added in a grid, each
// looping its "Bend" clip from the level's start, loaded by the scene manager and rendered by the engine's frame
// (scene update and submission, PrepareFrame, ShadowPass, Render, EndFrame) at 1280 x 720 and
// 640 x 360 on a Mesa context (SDL's offscreen driver).
//
// GPU time per pass comes from GL timestamp queries (glQueryCounter): one at the frame's start,
// one at each end of the engine's phases, and one at every change of the program in use, which
// is where a pass begins. A segment is named by its phase and the program it ran with
// ("view/DeferredGPass"); segments of one name in a frame add up. Counters are milliseconds per
// frame. The frame's GPU time runs from the first to the last stamp.
//
// BM_SkinnedMeshUpdates: the CPU time per frame of the 50 skinned meshes' updates as the frame runs
// them: each renderer's update (animator advance, pose, bone entities) and each component's own.
//
// Memory: the bytes of the view's render targets and transparency storage and of the five shadow
// maps, computed from each object's internal format and size as GL reports them (what the driver
// adds for alignment is not counted). Printed once per size.
//
// The level gains a canvas with 200 images (a quarter of them under another image) and 50 texts
// of 40 characters each, part of every frame. BM_CanvasUpdate times that canvas's update alone
// (layout, wrapping, line and element draws into its target) in main-thread CPU time; llvmpipe's
// rasteriser threads are not in that figure.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Components/CameraComponent.h"
#include "Components/Canvas.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/UIImage.h"
#include "Components/UIText.h"
#include "Core/AssetManager.h"
#include "Core/FrameTimer.h"
#include "Core/UserFolder.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Graphics/ShaderProgram.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Scene.h"
#include "Scene/SceneManager.h"

namespace {

// --- Timestamps at every program change.

struct Stamp {
    GLuint query;
    std::string label;
};

PFNGLUSEPROGRAMPROC g_realUseProgram = nullptr;
std::vector<Stamp>* g_stamps = nullptr;
std::vector<GLuint> g_freeQueries;
std::string g_phase = "frame";
std::map<GLuint, std::string> g_programNames;

void Mark(const std::string& label) {
    if (!g_stamps) return;
    GLuint query = 0;
    if (g_freeQueries.empty()) {
        glGenQueries(1, &query);
    } else {
        query = g_freeQueries.back();
        g_freeQueries.pop_back();
    }
    glQueryCounter(query, GL_TIMESTAMP);
    g_stamps->push_back({query, label});
}

void GLAPIENTRY TimedUseProgram(GLuint program) {
    g_realUseProgram(program);
    auto found = g_programNames.find(program);
    Mark(g_phase + "/" + (found == g_programNames.end() ? "program " + std::to_string(program) : found->second));
}

// --- Memory from formats and sizes.

size_t BytesPerTexel(GLint format) {
    switch (format) {
    case GL_R8: return 1;
    case GL_R16F: case GL_RG8: return 2;
    case GL_RGB8: return 3;
    case GL_RGBA8: case GL_R32F: case GL_R32UI: case GL_RG16F: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH24_STENCIL8: case GL_DEPTH_COMPONENT: return 4;
    case GL_RGB16F: return 6;
    case GL_RGBA16F: case GL_RG32F: return 8;
    case GL_RGB32F: return 12;
    case GL_RGBA32F: case GL_RGBA32UI: return 16;
    default: return 4;
    }
}

size_t TextureBytes(GLuint texture) {
    if (!texture || !glIsTexture(texture)) return 0;
    GLint width = 0, height = 0, format = 0, samples = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_SAMPLES, &samples);
    return static_cast<size_t>(width) * height * BytesPerTexel(format) * (samples > 1 ? samples : 1);
}

size_t RenderbufferBytes(GLuint renderbuffer) {
    if (!renderbuffer || !glIsRenderbuffer(renderbuffer)) return 0;
    GLint width = 0, height = 0, format = 0, samples = 0;
    glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_WIDTH, &width);
    glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_HEIGHT, &height);
    glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_SAMPLES, &samples);
    return static_cast<size_t>(width) * height * BytesPerTexel(format) * (samples > 1 ? samples : 1);
}

size_t BufferBytes(GLuint buffer) {
    if (!buffer || !glIsBuffer(buffer)) return 0;
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
    return static_cast<size_t>(size);
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void PrintMemory(const RenderView& v, const RenderEngine& engine, int width, int height) {
    std::vector<std::pair<std::string, size_t>> groups;
    auto textures = [](std::initializer_list<GLuint> ids) {
        size_t sum = 0;
        for (GLuint id : ids) sum += TextureBytes(id);
        return sum;
    };
    groups.push_back({"G-buffer", textures({v.gTextures[0], v.gTextures[1], v.gTextures[2], v.gTextures[3],
                                            v.gTextures[4], v.gDepthTexture})});
    groups.push_back({"HDR target", textures({v.hdrTextures[0], v.hdrTextures[1]}) + RenderbufferBytes(v.hdrDepthRenderbuffer)});
    groups.push_back({"occlusion", textures({v.occlusionTexture, v.occlusionBlurTexture})});
    groups.push_back({"transparency", textures({v.headPointerTexture}) + BufferBytes(v.clearBuffer) +
                                          BufferBytes(v.counterBuffer) + BufferBytes(v.nodeBuffer)});
    groups.push_back({"outline and edges", textures({v.outlineTexture, v.outlineDepthTexture, v.edgeTextures[0],
                                                     v.edgeTextures[1], v.edgeResult})});
    groups.push_back({"bloom", textures({v.bloomTextures[0], v.bloomTextures[1]})});
    groups.push_back({"merge and output", textures({v.mergeTexture, v.outputTexture})});
    size_t view = 0;
    for (const auto& [name, bytes] : groups) view += bytes;
    size_t shadows = 0;
    for (const ShadowMap& map : engine.shadowMaps)
        shadows += textures({map.depthTexture, map.momentsTexture, map.blurTextures[0], map.blurTextures[1]});
    std::printf("Memory at %d x %d:\n", width, height);
    for (const auto& [name, bytes] : groups) std::printf("  %-18s %8.2f MiB\n", name.c_str(), MiB(bytes));
    std::printf("  %-18s %8.2f MiB\n", "view total", MiB(view));
    std::printf("  %-18s %8.2f MiB (five maps)\n", "shadow maps", MiB(shadows));
    std::fflush(stdout);
}

// --- The canvas.

using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;

Handle<Entity> AddEntity(VeltraScene::Scene& scene, const Handle<Entity>& parent, const std::string& type,
                         const std::string& children) {
    Factory* factory = Factory::GetInstance();
    Handle<Entity> e = factory->entityPool.GrabEntity();
    e.object->active = true;
    e.object->name = type;
    factory->AddComponentToEntity(e, "Transform");
    if (parent.object) parent.object->AddChild(e);
    tinyxml2::XMLDocument document;
    const std::string xml = "<Component Name=\"" + type + "\">" + children + "</Component>";
    document.Parse(xml.c_str());
    factory->DeserialiseComponent(document.RootElement(), type, e);
    scene.entities.push_back(e);
    return e;
}

std::string F(float v) { return std::to_string(v); }

Canvas* g_canvas = nullptr;

// 200 images on a 20 x 10 grid (every fourth one under the image before it), 50 texts of 40
// characters in two columns, and one permanent line.
void AddCanvas(VeltraScene::Scene& scene) {
    Handle<Entity> root =
        AddEntity(scene, {}, "Canvas", "<Active value=\"1\"/><Order value=\"0\"/><Size x=\"100\" y=\"100\"/>");
    g_canvas = root.object->GetComponent<Canvas>();
    Handle<Entity> previous;
    for (int i = 0; i < 200; ++i) {
        const bool nested = i % 4 == 3 && previous.object;
        const float x = nested ? 1.0f : -47.5f + 5.0f * static_cast<float>(i % 20);
        const float y = nested ? 1.0f : 45.0f - 10.0f * static_cast<float>(i / 20);
        previous = AddEntity(scene, nested ? previous : root, "UIImage",
                             "<Position x=\"" + F(x) + "\" y=\"" + F(y) + "\" z=\"" + F(static_cast<float>(i % 7)) +
                                 "\"/><Size x=\"4\" y=\"8\"/><Color r=\"0.2\" g=\"0.6\" b=\"1\" a=\"0.5\"/>");
    }
    const std::string forty = "Kelpmoor tide forty characters of text.."; // 40 characters
    for (int i = 0; i < 50; ++i) {
        const float x = i < 25 ? -25.0f : 25.0f;
        const float y = 48.0f - 4.0f * static_cast<float>(i % 25);
        AddEntity(scene, root, "UIText",
                  "<Position x=\"" + F(x) + "\" y=\"" + F(y) + "\" z=\"8\"/><Size x=\"48\" y=\"4\"/>"
                  "<Color r=\"1\" g=\"1\" b=\"1\" a=\"1\"/><Text string=\"" + forty + "\"/><FontSize value=\"3\"/>"
                  "<AlignmentX mode=\"" + std::to_string(i % 3) + "\"/><AlignmentY mode=\"1\"/><Outline value=\"1\"/>");
    }
    const VeltraMath::Vector4 white(1, 1, 1, 1);
    g_canvas->AddLine(VeltraMath::Vector3(-600, -340, 0), VeltraMath::Vector3(600, -340, 0), white, white, -1.0f);
}

// --- The engine and the level.

constexpr int kSkinnedMeshes = 50;

// The shadow test level with the skinned bars added to its scene, written to `path`.
bool WriteSkinnedLevel(const std::string& path) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(VELTRA_SOURCE_DIR "/Tests/Fixtures/Levels/ShadowTest.xml") != tinyxml2::XML_SUCCESS) return false;
    tinyxml2::XMLElement* scene = document.RootElement() ? document.RootElement()->FirstChildElement("Scene") : nullptr;
    if (!scene) return false;
    for (int i = 0; i < kSkinnedMeshes; ++i) {
        const float x = -9.0f + 2.0f * static_cast<float>(i % 10);
        const float z = -4.0f + 2.0f * static_cast<float>(i / 10);
        const std::string text =
            "<Entity Name=\"Skinned" + std::to_string(i) + "\" Tag=\"Default\" ComponentCount=\"2\" Status=\"true\">"
            "<Component Name=\"Transform\"><localPosition_ x=\"" + std::to_string(x) + "\" y=\"0.2\" z=\"" +
            std::to_string(z) + "\"/><localRotation_ x=\"0\" y=\"0\" z=\"0\"/><localScale_ x=\"0.5\" y=\"0.5\" z=\"0.5\"/>"
            "</Component><Component Name=\"SkeletalMeshComponent\"><Visible value=\"1\"/>"
            "<ModelFilePath Path=\"/Models/bendy.fbx\"/><InitialAnimationName value=\"Bend\"/>"
            "<InitialAnimationLoop value=\"1\"/><InitialAnimationSpeed value=\"1\"/><CastShadows value=\"1\"/>"
            "</Component></Entity>";
        tinyxml2::XMLDocument entity;
        if (entity.Parse(text.c_str()) != tinyxml2::XML_SUCCESS) return false;
        scene->InsertEndChild(entity.RootElement()->DeepClone(&document));
    }
    return document.SaveFile(path.c_str()) == tinyxml2::XML_SUCCESS;
}

struct World {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ok = false;
    std::vector<SkeletalMeshComponent*> skinned;

    World() {
        setenv("LP_NUM_THREADS", "8", 0);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("SceneRenderBench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return;
        context = SDL_GL_CreateContext(window);
        if (!context) return;
        glewExperimental = GL_TRUE;
        const GLenum glew = glewInit();
        if (glew != GLEW_OK && !(glew == 4 && glGetString(GL_VERSION))) return;
        glGetError();

        char scratch[] = "/tmp/veltra-bench-XXXXXX";
        if (!mkdtemp(scratch)) return;
        Veltra::SetUserFolderForTests(scratch);
        if (chdir(VELTRA_SOURCE_DIR "/Game") != 0) return;
        RenderEngine* engine = RenderEngine::GetInstance();
        engine->Initialise();
        engine->windowWidth = 1280.0f;
        engine->windowHeight = 720.0f;
        engine->ResizeFramebuffers(1280, 720);
        AssetManager* assets = AssetManager::GetInstance();
        assets->LoadDirectory("", assets->rootRegistry);

        const std::string level = std::string(scratch) + "/SkinnedShadowTest.xml";
        if (!WriteSkinnedLevel(level)) return;
        SceneManager* scenes = SceneManager::GetInstance();
        scenes->windowActive = true;
        scenes->LoadLevel("SkinnedShadowTest");
        scenes->levelPath = level;
        scenes->Update(0.016f);
        if (engine->views.empty() || !scenes->activeScene.object) return;
        for (VeltraObject::EntitySlot& slot : VeltraObject::Factory::GetInstance()->entityPool.Slots())
            if (slot.inUse)
                if (SkeletalMeshComponent* mesh = slot.entity.GetComponent<SkeletalMeshComponent>()) skinned.push_back(mesh);
        if (skinned.size() != static_cast<size_t>(kSkinnedMeshes)) return;
        for (SkeletalMeshComponent* mesh : skinned)
            if (!mesh->mesh || !mesh->animator.IsPlayingAnimation() || mesh->bones.size() != mesh->mesh->boneCount) return;
        AddCanvas(*scenes->activeScene.object);
        if (!g_canvas) return;

        const char* names[] = {"PostProcess", "Blinn", "GaussianBlur", "UIShader", "UIMerge", "SolidColor",
                               "StencilOutline", "DeferredGPass", "DeferredLightingPass", "SSAO", "SSAOBlur",
                               "EdgeDetection", "EdgeMerge", "ParticleShader", "DepthMapVSM", "DebugDepthMap",
                               "Skybox", "DepthMap", "DebugFont", "UILines", "TransparencyLinkedListShader",
                               "TransparencyLinkedListShaderFinal"};
        for (const char* name : names)
            if (auto program = ShaderCache::GetInstance()->Load(name, "", "", "")) g_programNames[program->GetProgram()] = name;
        g_realUseProgram = glUseProgram;
        glUseProgram = TimedUseProgram;
        ok = true;
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void Frame(std::vector<Stamp>& stamps) {
    RenderEngine* engine = RenderEngine::GetInstance();
    g_stamps = &stamps;
    g_phase = "scene";
    Mark("scene/update");
    SceneManager::GetInstance()->Update(0.016f);
    g_phase = "prepare";
    Mark("prepare/renderer updates");
    engine->PrepareFrame();
    g_phase = "shadow";
    Mark("shadow/start");
    engine->ShadowPass();
    g_phase = "view";
    Mark("view/start");
    engine->Render();
    g_phase = "end";
    Mark("end/frame end");
    engine->EndFrame();
    Mark("end/done");
    g_stamps = nullptr;
}

void BM_ShadowTestLevelFrame(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context, engine start-up or level");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    RenderEngine* engine = RenderEngine::GetInstance();
    engine->windowWidth = static_cast<float>(width);
    engine->windowHeight = static_cast<float>(height);
    engine->ResizeFramebuffers(width, height);
    static std::map<std::pair<int, int>, bool> printed;
    if (!printed[{width, height}]) {
        printed[{width, height}] = true;
        PrintMemory(*engine->views.front(), *engine, width, height);
    }

    std::map<std::string, double> totals; // nanoseconds over all frames
    double frameTotal = 0.0;
    std::vector<Stamp> stamps;
    for (auto _ : state) {
        stamps.clear();
        Frame(stamps);
        glFinish();
        std::vector<GLuint64> times(stamps.size());
        for (size_t i = 0; i < stamps.size(); ++i) glGetQueryObjectui64v(stamps[i].query, GL_QUERY_RESULT, &times[i]);
        for (size_t i = 0; i + 1 < stamps.size(); ++i)
            totals[stamps[i].label] += static_cast<double>(times[i + 1] - times[i]);
        if (!times.empty()) frameTotal += static_cast<double>(times.back() - times.front());
        for (const Stamp& s : stamps) g_freeQueries.push_back(s.query);
    }
    const double frames = static_cast<double>(state.iterations());
    for (const auto& [label, ns] : totals)
        if (ns / frames >= 1e4) state.counters[label] = ns / frames / 1e6; // segments of 0.01 ms and more
    state.counters["frame_gpu_ms"] = frameTotal / frames / 1e6;
}
// The canvas update alone, at the engine's size, as the frame preparation runs it.
void BM_CanvasUpdate(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context, engine start-up or level");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    RenderEngine* engine = RenderEngine::GetInstance();
    engine->windowWidth = static_cast<float>(width);
    engine->windowHeight = static_cast<float>(height);
    engine->ResizeFramebuffers(width, height);
    g_canvas->renderer.Update();
    glFinish();
    for (auto _ : state) g_canvas->renderer.Update();
    glFinish();
    state.counters["elements"] = static_cast<double>(200 + 50);
}
BENCHMARK(BM_CanvasUpdate)->Args({1280, 720})->Args({640, 360})->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK(BM_ShadowTestLevelFrame)->Args({1280, 720})->Args({640, 360})->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SkinnedMeshUpdates(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("no GL 4.3 context, engine start-up or level");
        return;
    }
    FrameTimer::GetInstance()->dt = 0.016f;
    for (auto _ : state) {
        for (SkeletalMeshComponent* mesh : world.skinned) {
            for (int i = 0; i < mesh->partCount; ++i) mesh->renderers[i].Update();
            mesh->Update(0.016f);
        }
    }
    state.counters["meshes"] = static_cast<double>(world.skinned.size());
}
BENCHMARK(BM_SkinnedMeshUpdates)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
