// The engine's shadow pass on Mesa: which lights get which of the five maps, what each map is
// sampled as, what uncovered texels and the border read as, and that every RGB16F target is
// complete (or made RGBA16F where it would not be). The suite name puts these tests under the
// engine's CTest lock (Tests/CMakeLists.txt).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Graphics/Camera.h"
#include "Graphics/LightData.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"

using VeltraMath::Vector3;

namespace {

class RenderEngineGLShadow : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::CopyGameAsset("Textures/Skybox");
        engine = RenderEngine::GetInstance();
        VeltraTest::StreamCapture capture;
        engine->Initialise();
        engine->sceneBounds = VeltraPhysics::AABB(Vector3(0, 0, 0), Vector3(5, 1, 5));
    }
    void TearDown() override {
        engine->lights.clear();
        engine->views.clear();
        GLTest::TearDown();
    }

    static LightData Caster(int type, const Vector3& direction, bool shadows = true) {
        LightData light;
        light.type = type;
        light.direction = direction;
        light.position = Vector3(0, 20, 0);
        light.castShadows = shadows;
        return light;
    }

    // The moments at one texel of a map's moments attachment.
    std::array<float, 4> Moments(const ShadowMap& map, int x, int y) {
        std::array<float, 4> value{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, map.framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, value.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return value;
    }

    RenderEngine* engine = nullptr;
};

} // namespace

// In list order the first five shadow-casting spot or directional lights take maps 0 to 4; a
// sixth gets -1; a point light, a light without a direction and a light that casts no shadow
// use up none (the last keeps the slot it was submitted with).
TEST_F(RenderEngineGLShadow, TheFirstFiveCastersInListOrderTakeTheFiveMaps) {
    const Vector3 down(0.3f, -1, 0.2f);
    std::vector<LightData> lights = {
        Caster(LightData::kDirectional, down), Caster(LightData::kPoint, down), Caster(LightData::kSpot, {0, -1, 0}),
        Caster(LightData::kDirectional, {0, 0, 0}), Caster(LightData::kDirectional, down, false),
        Caster(LightData::kDirectional, down), Caster(LightData::kDirectional, down), Caster(LightData::kSpot, down),
        Caster(LightData::kDirectional, down)};
    lights[4].shadowSlot = 3;
    engine->lights = lights;
    EXPECT_NO_THROW(engine->ShadowPass());
    const int expected[] = {0, -1, 1, -1, 3, 2, 3, 4, -1};
    for (size_t i = 0; i < lights.size(); ++i) EXPECT_EQ(engine->lights[i].shadowSlot, expected[i]) << "light " << i;
    EXPECT_EQ(engine->shadowMapCount, 5u);
    const int types[] = {LightData::kDirectional, LightData::kSpot, LightData::kDirectional, LightData::kDirectional,
                         LightData::kSpot};
    for (int i = 0; i < 5; ++i) {
        const ShadowMap& map = engine->shadowMaps[i];
        EXPECT_EQ(map.lightType, types[i]) << "map " << i;
        // A directional map is sampled blurred, a spot map as raw depth (its result stays the moments).
        EXPECT_EQ(map.resultTexture, types[i] == LightData::kDirectional ? map.blurTextures[0] : map.momentsTexture)
            << "map " << i;
    }
    // The light buffer carries the slots.
    std::vector<int32_t> slot(1);
    glBindBuffer(GL_UNIFORM_BUFFER, engine->lightBuffer);
    glGetBufferSubData(GL_UNIFORM_BUFFER, RenderEngine::kLightRecordOffset + RenderEngine::kLightRecordBytes * 7 + 72, 4,
                       slot.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_EQ(slot[0], 4);
}

// A map that no caster covers reads as the far plane, unoccluded: cleared moments and a border
// of 1, not the default border of 0 or the casters of an earlier frame.
TEST_F(RenderEngineGLShadow, UncoveredTexelsAndTheBorderReadAsTheFarPlane) {
    const ShadowMap& map = engine->shadowMaps[0];
    glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
    const float stale[4] = {0.2f, 0.04f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, stale); // an earlier frame's caster everywhere
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    engine->lights = {Caster(LightData::kSpot, {0, -1, 0})}; // no renderer submitted: nothing drawn
    engine->ShadowPass();
    ASSERT_EQ(engine->shadowMapCount, 1u);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1024, 1024}, std::pair{2047, 5}}) {
        const std::array<float, 4> m = Moments(map, x, y);
        EXPECT_EQ(m[0], 1.0f) << x << "," << y;
        EXPECT_EQ(m[1], 1.0f) << x << "," << y;
    }
    float border[4] = {0, 0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, map.momentsTexture);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (float b : border) EXPECT_EQ(b, 1.0f);
}

// GL 4.3 does not require RGB16F to be colour-renderable. Every RGB16F target (the moments and
// blur textures of the maps, the G-buffer's normal and emissive, bloom) uses it where the context
// renders into it and RGBA16F where not; either way every framebuffer is complete.
TEST_F(RenderEngineGLShadow, EveryRGB16FTargetIsCompleteOnThisDriver) {
    const GLenum format = RenderableRGB16F();
    RecordProperty("RGB16F renderable", format == GL_RGB16F ? "yes" : "no, RGBA16F used");
    auto complete = [](GLuint framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return status == GL_FRAMEBUFFER_COMPLETE;
    };
    auto internalFormat = [](GLuint texture) {
        GLint f = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
        glBindTexture(GL_TEXTURE_2D, 0);
        return static_cast<GLenum>(f);
    };
    for (const ShadowMap& map : engine->shadowMaps) {
        EXPECT_TRUE(complete(map.framebuffer));
        EXPECT_TRUE(complete(map.blurFramebuffers[0]));
        EXPECT_TRUE(complete(map.blurFramebuffers[1]));
        EXPECT_EQ(internalFormat(map.momentsTexture), format);
        EXPECT_EQ(internalFormat(map.blurTextures[1]), format);
    }
    engine->ResizeFramebuffers(32, 32);
    Camera camera(Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0));
    RenderView view(&camera);
    VeltraTest::StreamCapture capture;
    view.Init();
    EXPECT_EQ(capture.Stdout().find("incomplete"), std::string::npos) << capture.Stdout();
    EXPECT_EQ(capture.Stdout().find("not complete"), std::string::npos) << capture.Stdout();
    EXPECT_TRUE(complete(view.gBuffer));
    EXPECT_TRUE(complete(view.bloomTargets[0]));
    EXPECT_EQ(internalFormat(view.gTextures[1]), format);
    EXPECT_EQ(internalFormat(view.gTextures[3]), format);
    EXPECT_EQ(internalFormat(view.bloomTextures[0]), format);
}
