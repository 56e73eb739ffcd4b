// The render engine on a real Mesa context: its start-up (programs, samplers, quads, shadow-map
// storage, uniform buffers), the light buffer's bytes, and frames that composite views of known
// colours into a small window. Every test here makes the engine's five 2048 x 2048 shadow maps;
// the suite name puts them under one CTest lock (Tests/CMakeLists.txt).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Input.h"
#include "Graphics/Camera.h"
#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Graphics/ShaderProgram.h"
#include "Platform/Window/VirtualKeys.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"

using VeltraMath::Vector3;
using VeltraMath::Vector4;
using VeltraObject::Entity;
using VeltraObject::Handle;

namespace {

// Reads a T at a byte offset. It copies with memcpy because the bytes need not be aligned for T
// and a pointer cast would break the aliasing rules. The offset is not checked against the size,
// so tests assert the size of a buffer before they read at fixed offsets.
template <class T>
T At(const std::vector<unsigned char>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// Returns the whole content of a buffer and leaves the target unbound. Only the general binding
// point is touched: the indexed bindings that shaders read from keep their buffers, so tests can
// check those after calling this.
std::vector<unsigned char> BufferBytes(GLenum target, GLuint buffer) {
    GLint size = 0;
    glBindBuffer(target, buffer);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    glGetBufferSubData(target, 0, size, bytes.data());
    glBindBuffer(target, 0);
    return bytes;
}

// Provides a GL context, the game's assets and an engine that has not been initialised yet. Tests
// use it directly when they need the engine in that state.
class RenderEngineGLBase : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // The assets are copied into the work folder before the engine is made, so they are in
        // place when Initialise builds its programs.
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::CopyGameAsset("Textures/Skybox");
        engine = RenderEngine::GetInstance();
    }
    RenderEngine* engine = nullptr;
};

// The engine started as the program starts it, in a 64 x 64 window.
class RenderEngineGL : public RenderEngineGLBase {
protected:
    void SetUp() override {
        RenderEngineGLBase::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check,
        // Initialise would run without the context or engine it needs.
        if (HasFatalFailure()) return;
        // The capture covers Initialise alone, so startup holds nothing that was printed earlier.
        VeltraTest::StreamCapture capture;
        engine->Initialise();
        startup = capture.Stdout();
        // Set after Initialise, so the letterbox is worked out for the small test window and not
        // for the default 1280 x 720.
        engine->windowWidth = 64.0f;
        engine->windowHeight = 64.0f;
    }
    void TearDown() override {
        // The tests register views that live on their own stack, and those are gone by now.
        // Emptying the list before the base teardown keeps the engine from following dangling
        // pointers.
        engine->views.clear();
        GLTest::TearDown();
    }

    // An active entity with a Transform at `position`, for a view's owner.
    Handle<Entity> CameraEntity(const Vector3& position) {
        VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
        Handle<Entity> e = factory->entityPool.GrabEntity();
        e.object->active = true;
        // The component has to be added before the next line, which reaches the position through
        // GetTransform.
        factory->AddComponentToEntity(e, "Transform");
        e.object->GetTransform()->SetPositionV(position);
        return e;
    }

    // Runs one whole frame. ShadowPass comes before Render because it uploads the light buffer
    // that the frame's lighting reads.
    void Frame() {
        engine->PrepareFrame();
        engine->ShadowPass();
        engine->Render();
        engine->EndFrame();
    }

    std::string startup;
};

} // namespace

TEST_F(RenderEngineGL, InitialiseBuildsItsProgramsSamplersQuadShadowMapsAndBuffers) {
    EXPECT_EQ(startup.rfind("Render Engine Initialized\n", 0), 0u) << "printed first: " << startup;
    EXPECT_TRUE(engine->initialised);

    // Seventeen programs through the cache, in the table's order, each linked.
    const char* names[] = {"PostProcess",    "Blinn",          "GaussianBlur",         "UIShader",   "UIMerge",
                           "SolidColor",     "StencilOutline", "DeferredGPass",        "DeferredLightingPass",
                           "SSAO",           "SSAOBlur",       "EdgeDetection",        "EdgeMerge",  "ParticleShader",
                           "DepthMapVSM",    "DebugDepthMap",  "Skybox"};
    // Fatal, because the loop and the checks after it index the table up to 16.
    ASSERT_EQ(engine->programs.size(), 17u);
    for (size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(names[i]);
        // Loading by name has to give back the very same object, which shows that entry i was
        // registered in the cache under names[i] and was not built a second time.
        EXPECT_EQ(ShaderCache::GetInstance()->Load(names[i], "", "", ""), engine->programs[i]) << "shared by name";
        GLint linked = 0;
        glGetProgramiv(engine->programs[i]->GetProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
    }
    // The engine's named members are shortcuts into the table: index 4 is UIMerge, 2 is
    // GaussianBlur and 14 is DepthMapVSM. Reordering the table without adjusting them would break
    // these checks.
    EXPECT_EQ(engine->uiMergeProgram, engine->programs[4]);
    EXPECT_EQ(engine->blurProgram, engine->programs[2]);
    EXPECT_EQ(engine->depthMapProgram, engine->programs[14]);
    EXPECT_FALSE(engine->programs[13]->GetGeometryPath().empty()) << "the particle program has a geometry stage";
    for (const ComputeShader* c : {&ParticleSimulationShader, &ParticleEmitterShaders[0], &ParticleEmitterShaders[1]})
        EXPECT_NE(c->GetProgram(), 0u) << c->GetPath();

    // The samplers the views' lighting and occlusion passes expect.
    auto sampler = [](const std::shared_ptr<VeltraGraphics::ShaderProgram>& p, const char* name) {
        GLint v = -1;
        const GLint location = glGetUniformLocation(p->GetProgram(), name);
        // A uniform that is absent, or that the linker dropped as unused, yields -100, a value no
        // expected unit can equal, so the failure message tells it apart from a wrong unit.
        if (location < 0) return -100;
        glGetUniformiv(p->GetProgram(), location, &v);
        return v;
    };
    const auto& lighting = engine->programs[8];
    // Index 8 of the table is DeferredLightingPass. The shadow maps take consecutive units from 8,
    // so element 4 of the array sits at unit 12.
    const struct {
        const char* name;
        int unit;
    } lightingUnits[] = {{"gPosition", 0}, {"gNormal", 1},      {"gAlbedoSpec", 2},  {"gEmissive", 3},
                         {"gSpecularShininess", 4}, {"ssao", 6}, {"ShadowMap[0]", 8}, {"ShadowMap[4]", 12}};
    for (const auto& u : lightingUnits) EXPECT_EQ(sampler(lighting, u.name), u.unit) << u.name;
    // Index 9 is SSAO and index 10 is SSAOBlur.
    EXPECT_EQ(sampler(engine->programs[9], "texNoise"), 2);
    EXPECT_EQ(sampler(engine->programs[9], "gNormal"), 1);
    EXPECT_EQ(sampler(engine->programs[10], "ssaoInput"), 0);

    // Five complete 2048 x 2048 shadow maps, each sampled through its moments until blurred.
    for (const ShadowMap& map : engine->shadowMaps) {
        EXPECT_EQ(map.width, 2048);
        EXPECT_EQ(map.height, 2048);
        EXPECT_EQ(map.resultTexture, map.momentsTexture);
        glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        for (GLuint blur : map.blurFramebuffers) {
            glBindFramebuffer(GL_FRAMEBUFFER, blur);
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        }
        GLint w = 0, format = 0;
        glBindTexture(GL_TEXTURE_2D, map.momentsTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(w, 2048);
        EXPECT_EQ(format, GL_RGB16F);
        // Level 11 is the last one of a 2048 texture, since 2048 halved eleven times is 1. A level
        // without storage would report a width of 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 11, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, 1) << "the mipmap chain is allocated";
    }
    // Goes back to the window's framebuffer, so that nothing later draws into the last blur
    // target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The camera buffer (128 bytes) at binding 0, the light buffer (12,832 bytes) at binding 1.
    GLint camera = 0, lights = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &camera);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &lights);
    EXPECT_EQ(static_cast<GLuint>(camera), engine->cameraBuffer);
    EXPECT_EQ(static_cast<GLuint>(lights), engine->lightBuffer);
    // 128 bytes are two 4 x 4 float matrices of 64 bytes each: projection first, then view.
    EXPECT_EQ(BufferBytes(GL_UNIFORM_BUFFER, engine->cameraBuffer).size(), 128u);
    EXPECT_EQ(BufferBytes(GL_UNIFORM_BUFFER, engine->lightBuffer).size(), 12832u);
}

TEST_F(RenderEngineGL, BothQuadsHoldTheirVerticesAtAttributesZeroAndTwo) {
    // The expected layout of three quads, each made of two triangles with six vertices. A vertex
    // is its position followed by a UV pair. The screen quads span -1 to 1, which is the whole
    // clip space, and the UI quad is a unit square centred on the origin. In all three, UV (0, 0)
    // is the lower left corner.
    const struct {
        GLuint vao;
        int positionFloats;
        std::vector<float> vertices;
    } quads[] = {
        {engine->screenQuadVAO, 2, {-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1}},
        {GetScreenQuadVAO(), 2, {-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1}},
        {GetUIQuadVAO(), 3, {-0.5f, 0.5f, 0, 0, 1, -0.5f, -0.5f, 0, 0, 0, 0.5f, -0.5f, 0, 1, 0,
                             -0.5f, 0.5f, 0, 0, 1, 0.5f,  -0.5f, 0, 1, 0, 0.5f,  0.5f,  0, 1, 1}},
    };
    EXPECT_EQ(GetScreenQuadVAO(), quads[1].vao) << "made once";
    EXPECT_EQ(GetUIQuadVAO(), quads[2].vao);
    EXPECT_NE(quads[0].vao, quads[1].vao) << "the engine's own quad";
    for (const auto& q : quads) {
        SCOPED_TRACE(q.vao);
        ASSERT_NE(q.vao, 0u);
        // Attribute queries answer for the bound vertex array, so it stays bound until they are
        // all done.
        glBindVertexArray(q.vao);
        GLint buffer = 0, size0 = 0, size2 = 0, stride = 0, enabled0 = 0, enabled2 = 0;
        void* offset2 = nullptr;
        // The buffer's name is taken from attribute 0, because the general GL_ARRAY_BUFFER binding
        // is not part of a vertex array's state.
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size0);
        glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size2);
        glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled0);
        glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled2);
        glGetVertexAttribPointerv(2, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset2);
        glBindVertexArray(0);
        EXPECT_TRUE(enabled0 && enabled2);
        EXPECT_EQ(size0, q.positionFloats);
        EXPECT_EQ(size2, 2);
        // For the UI quad this is (3 + 2) * 4 = 20 bytes with the UV at byte 12; for the screen
        // quads it is 16 bytes with the UV at byte 8.
        EXPECT_EQ(stride, static_cast<GLint>((q.positionFloats + 2) * sizeof(float)));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(offset2), q.positionFloats * sizeof(float));
        const std::vector<unsigned char> bytes = BufferBytes(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
        // Fatal, because the copy below would overrun stored if the buffer were larger than
        // expected.
        ASSERT_EQ(bytes.size(), q.vertices.size() * sizeof(float));
        std::vector<float> stored(q.vertices.size());
        std::memcpy(stored.data(), bytes.data(), bytes.size());
        EXPECT_EQ(stored, q.vertices);
    }
}

TEST_F(RenderEngineGL, LightsArePackedAtTheirStd140Offsets) {
    // This global outlives the test, so it is put back to 0.2 at the end. An assertion that ends
    // the test early skips that step.
    g_globalAmbientColour = Vector3(0.1f, 0.2f, 0.3f);
    LightData sun;
    sun.type = LightData::kDirectional;
    sun.direction = Vector3(0, -1, 0);
    sun.diffuse = Vector3(0.5f, 0.25f, 1.0f);
    sun.intensity = 2.0f;
    sun.shadowSlot = 3;
    sun.shadowDepthBias = 0.005f;
    // Sixteen different values, so that a transposed or shifted matrix cannot pass unnoticed.
    for (int i = 0; i < 16; ++i) sun.lightSpaceMatrices[1].m[i] = static_cast<float>(i + 1);
    sun.lightSpaceMatrices[0].m[0] = 99.0f; // only the second matrix travels
    LightData lamp;
    lamp.type = LightData::kPoint;
    lamp.position = Vector3(1, 2, 3);
    lamp.constant = 1.5f;
    lamp.linear = 0.25f;
    lamp.quadratic = 0.125f;
    LightData spot;
    spot.type = LightData::kSpot;
    spot.spotFallOff = 0.75f;
    spot.innerAngle = 30.0f;
    spot.outerAngle = 45.0f;
    engine->lights = {sun, lamp, spot};
    // ShadowPass alone uploads the lights, so no view and no full frame is needed here.
    engine->ShadowPass();
    std::vector<unsigned char> b = BufferBytes(GL_UNIFORM_BUFFER, engine->lightBuffer);
    ASSERT_EQ(b.size(), 12832u);
    // The light count comes first. The ambient colour follows at byte 16 and not at 4, because
    // std140 aligns a vec3 to 16 bytes.
    EXPECT_EQ(At<int32_t>(b, 0), 3);
    EXPECT_EQ(At<float>(b, 16), 0.1f);
    EXPECT_EQ(At<float>(b, 20), 0.2f);
    EXPECT_EQ(At<float>(b, 24), 0.3f);
    // Records start at byte 32 and are 144 bytes apart, which puts the three lights at 32, 176 and
    // 320.
    const size_t r0 = 32, r1 = 32 + 144, r2 = 32 + 288;
    EXPECT_EQ(At<int32_t>(b, r0), 0);
    // The sun sets no attenuation, so these three are the defaults of LightData.
    EXPECT_EQ(At<float>(b, r0 + 4), 1.0f);
    EXPECT_EQ(At<float>(b, r0 + 8), 0.09f);
    EXPECT_EQ(At<float>(b, r0 + 12), 0.032f);
    EXPECT_EQ(At<float>(b, r0 + 36), -1.0f) << "direction y";
    // The intensity is multiplied in before the upload: (0.5, 0.25, 1) times 2 gives (1, 0.5, 2).
    EXPECT_EQ(At<float>(b, r0 + 48), 1.0f) << "diffuse x intensity";
    EXPECT_EQ(At<float>(b, r0 + 52), 0.5f);
    EXPECT_EQ(At<float>(b, r0 + 56), 2.0f);
    EXPECT_EQ(At<int32_t>(b, r0 + 72), 3);
    EXPECT_EQ(At<float>(b, r0 + 76), 0.005f);
    // The matrix occupies bytes 80 to 143 and so closes the 144-byte record.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(At<float>(b, r0 + 80 + 4 * i), float(i + 1)) << "matrix element " << i;
    EXPECT_EQ(At<int32_t>(b, r1), 1);
    EXPECT_EQ(At<float>(b, r1 + 4), 1.5f);
    EXPECT_EQ(At<float>(b, r1 + 8), 0.25f);
    EXPECT_EQ(At<float>(b, r1 + 12), 0.125f);
    EXPECT_EQ(At<float>(b, r1 + 16), 1.0f);
    EXPECT_EQ(At<float>(b, r1 + 20), 2.0f);
    EXPECT_EQ(At<float>(b, r1 + 24), 3.0f);
    // The lamp has no shadow slot, which is stored as -1, so that slot 0 remains a valid value.
    EXPECT_EQ(At<int32_t>(b, r1 + 72), -1);
    EXPECT_EQ(At<int32_t>(b, r2), 2);
    EXPECT_EQ(At<float>(b, r2 + 60), 0.75f);
    // The angles are set in degrees and stored in radians: 30 becomes about 0.5236 and 45 about
    // 0.7854.
    EXPECT_FLOAT_EQ(At<float>(b, r2 + 64), 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(At<float>(b, r2 + 68), 45.0f * 0.017453292f);
    // No shadow map is counted, although the sun names slot 3; the slot is copied into the record
    // as given.
    EXPECT_EQ(engine->shadowMapCount, 0u);

    // Fewer lights next frame: the count drops, the records past it keep what they held.
    engine->lights = {lamp};
    engine->ShadowPass();
    std::vector<unsigned char> next = BufferBytes(GL_UNIFORM_BUFFER, engine->lightBuffer);
    EXPECT_EQ(At<int32_t>(next, 0), 1);
    EXPECT_EQ(At<int32_t>(next, r0), 1);
    // 288 bytes are the second and third records. Shaders therefore have to go by the count, since
    // old lights remain in the buffer behind it.
    EXPECT_EQ(std::memcmp(next.data() + r1, b.data() + r1, 288), 0);

    // At most 80 lights reach the buffer.
    engine->lights.assign(90, lamp);
    engine->ShadowPass();
    next = BufferBytes(GL_UNIFORM_BUFFER, engine->lightBuffer);
    // The count is clamped together with the records: 90 lights are reported as 80, and the last
    // one, index 79, starts at byte 11,408.
    EXPECT_EQ(At<int32_t>(next, 0), 80);
    EXPECT_EQ(At<int32_t>(next, 32 + 79 * 144), 1);
    g_globalAmbientColour = Vector3(0.2f, 0.2f, 0.2f);
}

TEST_F(RenderEngineGL, TwoViewsCompositeInDepthOrderIntoTheLetterbox) {
    // A 32 x 16 framebuffer in the 64 x 64 window: the viewport is (0, 16, 64, 32).
    engine->ResizeFramebuffers(32, 16);
    // The 2:1 image fills the window's width of 64 and takes 32 rows, which leaves (64 - 32) / 2 =
    // 16 rows above and below. The pixel positions further down depend on this, so the check is
    // fatal.
    ASSERT_EQ(engine->compositeViewport[1], 16);
    Camera cameraA(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    Camera cameraB(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    Camera cameraC(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    RenderView top(&cameraA), bottom(&cameraB), hidden(&cameraC);
    // A view with a greater depth is composited later and so lies on top.
    top.depth = 1.0f;
    top.clearColour = Vector4(0, 1, 0, 0.5f); // half-transparent green
    bottom.depth = 0.0f;
    bottom.clearColour = Vector4(1, 0, 0, 1); // opaque red
    hidden.depth = 2.0f;
    hidden.clearColour = Vector4(0, 0, 1, 1);
    top.owner = CameraEntity(Vector3(1, 2, 3));
    bottom.owner = CameraEntity(Vector3(0, 0, 7));
    hidden.owner = CameraEntity(Vector3(0, 0, 0));
    hidden.owner.object->active = false; // an inactive camera entity is neither rendered nor composited
    // The views are registered out of depth order on purpose, so that the sorted list checked
    // below must be the engine's work.
    for (RenderView* v : {&top, &hidden, &bottom}) {
        v->Init();
        engine->views.push_back(v);
    }
    Frame();

    EXPECT_EQ(engine->views, (std::vector<RenderView*>{&bottom, &top, &hidden})) << "sorted by depth";
    // Each rendered view's camera follows its entity.
    EXPECT_EQ(cameraA.position, Vector3(1, 2, 3));
    // The entity was only moved, not rotated, so its camera still looks along -z.
    EXPECT_EQ(cameraA.front, Vector3(0, 0, -1));
    EXPECT_EQ(cameraB.position, Vector3(0, 0, 7));
    EXPECT_EQ(engine->views[1]->currentTarget, top.outputTarget);
    EXPECT_EQ(hidden.currentTarget, 0u) << "never rendered";
    // The camera buffer holds the last rendered view's projection and view.
    const std::vector<unsigned char> cam = BufferBytes(GL_UNIFORM_BUFFER, engine->cameraBuffer);
    // Views are rendered in depth order, so the top view comes last and its camera's matrices are
    // the ones left in the buffer.
    EXPECT_EQ(std::memcmp(cam.data(), cameraA.perspective.m, 64), 0);
    EXPECT_EQ(std::memcmp(cam.data() + 64, cameraA.view.m, 64), 0);

    // Reads come from the window itself, where the composite ends up, and not from a view's own
    // target.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Inside the letterbox: green at half alpha over red.
    for (auto [x, y] : {std::pair{32, 32}, std::pair{1, 17}, std::pair{62, 46}}) {
        const std::vector<unsigned char> px = ReadPixel(x, y);
        // Half of the green plus half of the red underneath gives about 128 in both channels; the
        // tolerance of 2 allows for rounding. Besides the centre, the points lie close to two
        // opposite corners of the viewport, whose rows are 16 to 47.
        EXPECT_NEAR(px[0], 128, 2) << x << "," << y;
        EXPECT_NEAR(px[1], 128, 2);
        EXPECT_EQ(px[2], 0) << "the hidden view's blue is not composited";
    }
    // Outside: cleared to black (the window's surface has no alpha to read back).
    for (auto [x, y] : {std::pair{32, 5}, std::pair{32, 60}}) {
        const std::vector<unsigned char> px = ReadPixel(x, y);
        // Rows 5 and 60 lie in the two bars, which cover rows 0 to 15 and 48 to 63.
        EXPECT_EQ(std::vector<unsigned char>(px.begin(), px.begin() + 3), (std::vector<unsigned char>{0, 0, 0}))
            << x << "," << y;
    }
    // Compositing has to hand the state back, with depth testing on and blending off, or the next
    // frame's passes would start with the wrong settings.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Swapping the depths puts the red view on top: it covers the green one.
    top.depth = -1.0f;
    // The list is sorted again in each frame, so a changed depth takes effect without registering
    // the views anew.
    Frame();
    const std::vector<unsigned char> px = ReadPixel(32, 32);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(engine->views.front(), &top);
}

TEST_F(RenderEngineGL, TheViewsTransparencyListsAreResetEveryFrame) {
    // 8 x 4 gives 32 pixels, which is why the arrays of heads below have 32 entries.
    engine->ResizeFramebuffers(8, 4);
    Camera camera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    RenderView view(&camera);
    view.owner = CameraEntity(Vector3(0, 0, 0));
    view.Init();
    engine->views.push_back(&view);
    // Dirty heads and counter, as a transparency pass leaves them.
    std::vector<uint32_t> dirty(32, 5u);
    glBindTexture(GL_TEXTURE_2D, view.headPointerTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 4, GL_RED_INTEGER, GL_UNSIGNED_INT, dirty.data());
    const uint32_t used = 17;
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, view.counterBuffer);
    glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &used);
    Frame();
    // Filled with 0 beforehand, so a read that returns nothing cannot pass for the reset value.
    std::vector<uint32_t> heads(32, 0);
    glBindTexture(GL_TEXTURE_2D, view.headPointerTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, heads.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (uint32_t h : heads) EXPECT_EQ(h, 0xFFFFFFFFu);
    // The counter has to go from 17 back to 0 along with the heads.
    EXPECT_EQ(At<uint32_t>(BufferBytes(GL_ATOMIC_COUNTER_BUFFER, view.counterBuffer), 0), 0u);
    GLint image = 0;
    // These binding points are the ones left after the frame: the heads at image unit 1, the nodes
    // at image unit 0 and the counter at atomic binding 0.
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 1, &image);
    EXPECT_EQ(static_cast<GLuint>(image), view.headPointerTexture);
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &image);
    EXPECT_EQ(static_cast<GLuint>(image), view.nodeTexture);
    GLint counter = 0;
    glGetIntegeri_v(GL_ATOMIC_COUNTER_BUFFER_BINDING, 0, &counter);
    EXPECT_EQ(static_cast<GLuint>(counter), view.counterBuffer);
    EXPECT_TRUE(view.opaqueQueue.empty() && view.canvasQueue.empty()) << "emptied after the view's frame";
}

TEST_F(RenderEngineGL, AResizeRebuildsEveryViewsTargetsAtTheNewSize) {
    // The first size differs from the second in both width and height, so targets left at the old
    // size would fail either check.
    engine->ResizeFramebuffers(16, 8);
    Camera camera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    RenderView view(&camera);
    view.Init();
    // The engine finds the views to rebuild through this list, so the view has to be in it before
    // the second resize.
    engine->views.push_back(&view);
    engine->ResizeFramebuffers(40, 24);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, view.outputTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 24);
    glBindTexture(GL_TEXTURE_2D, view.headPointerTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 40);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The node storage grows with the pixel count: 40 * 24 * 80 is 76,800 bytes. The clear buffer
    // holds 4 bytes for each pixel, 3,840 in all.
    EXPECT_EQ(BufferBytes(GL_TEXTURE_BUFFER, view.nodeBuffer).size(), 40u * 24u * 80u);
    EXPECT_EQ(BufferBytes(GL_PIXEL_UNPACK_BUFFER, view.clearBuffer).size(), 40u * 24u * 4u);
    glBindFramebuffer(GL_FRAMEBUFFER, view.outputTarget);
    // A complete framebuffer shows that the new textures were attached again after the rebuild.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderEngineGL, GammaFollowsThePageKeysAndStaysWithinOneToFour) {
    Input* input = Input::GetInstance();
    // A key moves gamma by 0.1, and the page-up key wins if both are down. The result is then
    // limited to 1 to 4, even without a key: 5 drops to 4, 0.5 rises to 1, and 4 with the key held
    // stays at 4.
    const struct {
        float before;
        bool up, down;
        float after;
    } cases[] = {{2.2f, true, false, 2.3f}, {2.2f, false, true, 2.1f}, {2.2f, true, true, 2.3f},
                 {5.0f, false, false, 4.0f}, {0.5f, false, false, 1.0f}, {4.0f, true, false, 4.0f},
                 {1.0f, false, true, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        engine->gamma = c.before;
        input->pressed[Platform::VK_PRIOR] = c.up;
        input->pressed[Platform::VK_NEXT] = c.down;
        // Render alone handles the keys and the limits, so the other steps of a frame are not
        // needed.
        engine->Render();
        EXPECT_FLOAT_EQ(engine->gamma, c.after);
    }
    // The input object is shared, so the keys are released for whatever runs after this test.
    input->pressed[Platform::VK_PRIOR] = input->pressed[Platform::VK_NEXT] = false;
}

// Without its composite program the frame cannot end: the start-up's error.
TEST_F(RenderEngineGLBase, RenderBeforeInitialiseIsAnUnbuiltShader) {
    // The base fixture never calls Initialise, so the programs do not exist and binding one
    // throws.
    try {
        engine->Render();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot bind unbuilt shader.");
    }
    // The exception leaves Render partway through, before it can restore its state. This sets by
    // hand what a finished frame leaves behind: depth testing on and blending off.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}
