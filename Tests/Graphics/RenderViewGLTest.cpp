// Whole frames of the deferred render view on Mesa: small scenes of cubes, lights and cameras
// through the engine's frame (shadow pass, every view pass, composite), pixels read back from
// the view's finished image or the window. Each scene is a case a player would see. The suite
// name puts these tests under the engine's CTest lock (Tests/CMakeLists.txt).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/BaseMesh.h"
#include "Graphics/Camera.h"
#include "Graphics/LightData.h"
#include "Graphics/Material.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/StaticMeshRenderer.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"

using VeltraGraphics::Material;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraMath::Vector4;
using VeltraObject::Entity;
using VeltraObject::Handle;

namespace {

using Colour = std::array<int, 4>;

int Luminance(const Colour& c) { return c[0] + c[1] + c[2]; }

// A unit cube around the origin: 24 vertices, 12 triangles wound counter-clockwise from outside.
std::unique_ptr<MeshPart> MakeCube() {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        const Vector3 u = n.y != 0 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 v = VeltraMath::VMCross(n, u);
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            MeshVertex vertex;
            vertex.position = n * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]);
            vertex.uv = {0.5f * (c[0] + 1), 0.5f * (c[1] + 1)};
            vertex.normal = n;
            vertex.tangent = u;
            vertex.bitangent = v;
            vertices.push_back(vertex);
        }
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + i));
    }
    auto part = std::make_unique<MeshPart>(vertices, indices);
    part->buffer.Upload();
    return part;
}

// The engine started as the program starts it; views of `kSide` x `kSide` pixels.
class RenderEngineGLView : public VeltraTest::GLTest {
protected:
    static constexpr int kSide = 128;

    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::CopyGameAsset("Textures/Skybox");
        engine = RenderEngine::GetInstance();
        {
            VeltraTest::StreamCapture capture;
            engine->Initialise();
        }
        engine->windowWidth = 64.0f;
        engine->windowHeight = 64.0f;
        engine->ResizeFramebuffers(kSide, kSide);
        engine->bloom = false;
        engine->gamma = 2.2f;
        g_globalAmbientColour = Vector3(0.2f, 0.2f, 0.2f);
        cube = MakeCube();
    }
    void TearDown() override {
        for (auto& r : renderers) engine->renderers[static_cast<size_t>(r->slot)] = nullptr;
        renderers.clear();
        engine->views.clear();
        views.clear();
        g_globalAmbientColour = Vector3(0.2f, 0.2f, 0.2f);
        cube.reset();
        GLTest::TearDown();
    }

    struct Mesh {
        StaticMeshRenderer renderer;
        int32_t slot = -1;
    };

    static std::shared_ptr<Material> Matte(const Vector4& diffuse, int mode = Material::kOpaque) {
        auto material = std::make_shared<Material>("test");
        material->diffuse = diffuse;
        material->specular = Vector3(0, 0, 0);
        material->renderingMode = mode;
        return material;
    }

    // A box of the cube mesh at `centre` with `size`, on `layer`.
    StaticMeshRenderer& Box(const Vector3& centre, const Vector3& size, std::shared_ptr<Material> material,
                            int32_t layer = 1) {
        auto mesh = std::make_unique<Mesh>();
        VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
        Handle<Entity> e = factory->entityPool.GrabEntity();
        e.object->active = true;
        e.object->layer = layer;
        StaticMeshRenderer& r = mesh->renderer;
        r.owner = e;
        r.part = cube.get();
        r.material = std::move(material);
        r.model = Matrix4x4::Translation(centre) * Matrix4x4::Scale(size);
        r.bounds = VeltraPhysics::AABB(centre, size * 0.5f);
        mesh->slot = engine->RegisterRenderer(&r);
        renderers.push_back(std::move(mesh));
        return r;
    }

    // A view whose camera entity sits at `position` looking down -z: orthographic over +-4
    // (16 pixels a unit, x = 64 + 16 * wx), or a 60-degree perspective.
    RenderView& View(const Vector3& position, bool orthographic = true, float depth = 0.0f) {
        auto camera = std::make_unique<Camera>(position, position + Vector3(0, 0, -1), Vector3(0, 1, 0));
        if (orthographic) camera->SetToOrthographics(-4, 4, -4, 4, 0.1f, 100.0f);
        else camera->SetToProjection(60.0f, 1.0f, 0.1f, 100.0f);
        auto view = std::make_unique<RenderView>(camera.get());
        VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
        Handle<Entity> e = factory->entityPool.GrabEntity();
        e.object->active = true;
        factory->AddComponentToEntity(e, "Transform");
        e.object->GetTransform()->SetPositionV(position);
        view->owner = e;
        view->depth = depth;
        view->Init();
        engine->views.push_back(view.get());
        RenderView& result = *view;
        cameras.push_back(std::move(camera));
        views.push_back(std::move(view));
        return result;
    }

    void Frame(const std::vector<LightData>& lights = {}) {
        for (auto& r : renderers) engine->SubmitRenderer(r->slot);
        engine->lights = lights;
        engine->PrepareFrame();
        engine->ShadowPass();
        engine->Render();
        engine->EndFrame();
    }

    // One pixel of a view's finished image.
    Colour At(const RenderView& view, int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, view.outputTarget);
        const std::vector<unsigned char> px = ReadPixel(x, y);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return {px[0], px[1], px[2], px[3]};
    }
    static int Px(float world) { return static_cast<int>(64.0f + 16.0f * world); }

    static LightData Directional(const Vector3& direction, bool shadows) {
        LightData light;
        light.type = LightData::kDirectional;
        light.direction = direction;
        light.castShadows = shadows;
        return light;
    }

    RenderEngine* engine = nullptr;
    std::unique_ptr<MeshPart> cube;
    std::vector<std::unique_ptr<Mesh>> renderers;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<RenderView>> views;
};

const Vector4 kWhite(1, 1, 1, 1);

} // namespace

// A floor facing the camera, a box above it and a light slanting along +x: the box's shadow
// falls on the floor to its right. The floor there is darker than the open floor on either side
// and than the same spot with the box not casting.
TEST_F(RenderEngineGLView, AFaceInAnotherObjectsShadowIsDarkerThanTheSameFaceLit) {
    RenderView& view = View(Vector3(0, 0, 10));
    Box(Vector3(0, 0, 0), Vector3(8, 8, 1), Matte(kWhite));                         // floor, top at z 0.5
    StaticMeshRenderer& box = Box(Vector3(-1.5f, 0, 3), Vector3(1, 1, 1), Matte(kWhite));
    const std::vector<LightData> lights = {Directional(Vector3(1, 0, -1), true)};
    Frame(lights);

    EXPECT_EQ(engine->shadowMapCount, 1u);
    // The box spans x -2 ... -1 at z 2.5 ... 3.5: its shadow on the floor spans about x 0 ... 2.
    const Colour shadowed = At(view, Px(1.0f), Px(0));
    const Colour openLeft = At(view, Px(-3.0f), Px(0));
    const Colour openRight = At(view, Px(3.2f), Px(0));
    const Colour besideShadow = At(view, Px(1.0f), Px(2.0f)); // same x, above the shadow band
    EXPECT_GT(Luminance(openLeft), Luminance(shadowed) + 60) << "left of the box";
    EXPECT_GT(Luminance(openRight), Luminance(shadowed) + 60) << "right of the shadow";
    EXPECT_GT(Luminance(besideShadow), Luminance(shadowed) + 60);
    EXPECT_NEAR(Luminance(openLeft), Luminance(openRight), 6) << "the open floor is evenly lit";
    EXPECT_GT(Luminance(shadowed), 0) << "the ambient light remains in the shadow";

    // Without the box as a caster the same spot is lit like the open floor.
    box.flags &= ~FeatureRenderer::kCastsShadows;
    Frame(lights);
    EXPECT_NEAR(Luminance(At(view, Px(1.0f), Px(0))), Luminance(openLeft), 6);

    // Without the light's shadows no map is used.
    std::vector<LightData> plain = lights;
    plain[0].castShadows = false;
    box.flags |= FeatureRenderer::kCastsShadows;
    Frame(plain);
    EXPECT_EQ(engine->shadowMapCount, 0u);
    EXPECT_NEAR(Luminance(At(view, Px(1.0f), Px(0))), Luminance(openLeft), 6);
}

// A spot light shining down at a slant past a box: the box's shadow on the floor is darker than
// the floor beside it inside the same cone (the spot map is sampled as depth).
TEST_F(RenderEngineGLView, ASpotLightCastsTheShadowOfABox) {
    RenderView& view = View(Vector3(0, 0, 10));
    Box(Vector3(0, 0, 0), Vector3(8, 8, 1), Matte(kWhite));
    Box(Vector3(-2, 0, 4), Vector3(1, 1, 1), Matte(kWhite));
    LightData spot;
    spot.type = LightData::kSpot;
    spot.position = Vector3(-4, 0, 8);
    spot.direction = Vector3(4, 0, -8);
    spot.diffuse = Vector3(1, 1, 1);
    spot.linear = spot.quadratic = 0.0f;
    spot.innerAngle = 35.0f;
    spot.outerAngle = 40.0f;
    spot.castShadows = true;
    Frame({spot});
    ASSERT_EQ(engine->shadowMapCount, 1u);
    // The ray from the light through the box's centre meets the floor near x -0.25.
    const int shadowed = Luminance(At(view, Px(-0.25f), Px(0)));
    for (auto [x, y] : {std::pair{-0.25f, 2.0f}, std::pair{-0.25f, -2.0f}, std::pair{1.5f, 0.0f}})
        EXPECT_GT(Luminance(At(view, Px(x), Px(y))), shadowed + 100) << x << "," << y;
}

// A point light just above the floor's left side: the floor grows darker with distance from it.
TEST_F(RenderEngineGLView, APointLightFallsOffWithDistance) {
    RenderView& view = View(Vector3(0, 0, 10));
    Box(Vector3(0, 0, 0), Vector3(8, 8, 1), Matte(kWhite));
    g_globalAmbientColour = Vector3(0, 0, 0);
    LightData lamp;
    lamp.type = LightData::kPoint;
    lamp.position = Vector3(-3, 0, 1.5f);
    lamp.diffuse = Vector3(1, 1, 1);
    lamp.castShadows = true; // a point light takes no map
    Frame({lamp});
    EXPECT_EQ(engine->shadowMapCount, 0u);

    int previous = 1 << 20;
    for (float x : {-3.0f, -1.5f, 0.0f, 1.5f, 3.0f}) {
        const int here = Luminance(At(view, Px(x), Px(0)));
        EXPECT_LT(here, previous) << "x " << x;
        previous = here;
    }
    EXPECT_GT(Luminance(At(view, Px(-3.0f), Px(0))), 500) << "bright under the light";
    // Points at the same distance are equally lit (pixels 64 + k and 63 - k mirror each other).
    EXPECT_NEAR(Luminance(At(view, Px(-3.0f), 64 + 24)), Luminance(At(view, Px(-3.0f), 63 - 24)), 3);
}

// A spot light straight down onto the floor with a 15-degree cone: inside its circle the floor
// is lit, outside it has only the ambient colour, as with no light at all.
TEST_F(RenderEngineGLView, ASpotLightLightsInsideItsConeOnly) {
    RenderView& view = View(Vector3(0, 0, 10));
    Box(Vector3(0, 0, 0), Vector3(8, 8, 1), Matte(kWhite));
    Frame();
    const int ambientOnly = Luminance(At(view, Px(3.0f), Px(0)));

    LightData spot;
    spot.type = LightData::kSpot;
    spot.position = Vector3(0, 0, 5);
    spot.direction = Vector3(0, 0, -1);
    spot.diffuse = Vector3(1, 1, 1);
    spot.linear = spot.quadratic = 0.0f;
    spot.innerAngle = 10.0f;
    spot.outerAngle = 15.0f;   // radius about 1.2 on the floor 4.5 below
    spot.castShadows = true;    // and a map of its own, sampled as depth
    Frame({spot});
    EXPECT_EQ(engine->shadowMapCount, 1u);
    EXPECT_EQ(engine->shadowMaps[0].lightType, LightData::kSpot);
    const int centre = Luminance(At(view, Px(0), Px(0)));
    EXPECT_GT(centre, ambientOnly + 200);
    EXPECT_GT(Luminance(At(view, Px(0.5f), Px(-0.5f))), ambientOnly + 200);
    for (auto [x, y] : {std::pair{2.0f, 0.0f}, std::pair{0.0f, -2.0f}, std::pair{-3.0f, 3.0f}})
        EXPECT_NEAR(Luminance(At(view, Px(x), Px(y))), ambientOnly, 3) << x << "," << y;
}

// A half-transparent blue box in front of an opaque red one blends over it; where it has nothing
// behind it, it blends over the clear colour. The camera sees two faces of the box (front and
// back, no culling for transparency): 0.75 blue, 0.25 of what lies behind.
TEST_F(RenderEngineGLView, ATransparentBoxBlendsOverAnOpaqueOne) {
    RenderView& view = View(Vector3(0, 0, 10));
    g_globalAmbientColour = Vector3(1, 1, 1);
    engine->gamma = 1.0f;
    Box(Vector3(-1, 0, 0), Vector3(2, 2, 1), Matte(Vector4(1, 0, 0, 1)));
    Box(Vector3(1, 0, 2), Vector3(4, 2, 1), Matte(Vector4(0, 0, 1, 0.5f), Material::kTransparent));
    Frame();
    const Colour over = At(view, Px(-0.5f), Px(0));  // blue over red
    const Colour alone = At(view, Px(2.5f), Px(0));  // blue over the black clear colour
    const Colour red = At(view, Px(-1.5f), Px(0.0f)); // left of the blue box: red only
    EXPECT_NEAR(over[0], 64, 4);
    EXPECT_NEAR(over[2], 191, 4);
    EXPECT_NEAR(alone[0], 0, 2);
    EXPECT_NEAR(alone[2], 191, 4);
    EXPECT_NEAR(red[0], 255, 2);
    EXPECT_NEAR(red[2], 0, 2);
}

// Two half-transparent boxes over each other blend by depth, not by submission order: the
// nearer one's colour dominates. Each box shows two faces: the far box leaves 0.75 of its colour,
// the near one 0.75 of its own over 0.25 of that.
TEST_F(RenderEngineGLView, TwoTransparentBoxesBlendInDepthOrder) {
    RenderView& view = View(Vector3(0, 0, 10));
    g_globalAmbientColour = Vector3(1, 1, 1);
    engine->gamma = 1.0f;
    StaticMeshRenderer& green = Box(Vector3(0, 0, 2), Vector3(2, 2, 0.2f), Matte(Vector4(0, 1, 0, 0.5f), 1));
    StaticMeshRenderer& blue = Box(Vector3(0, 0, 1), Vector3(2, 2, 0.2f), Matte(Vector4(0, 0, 1, 0.5f), 1));
    Frame();
    Colour c = At(view, Px(0), Px(0));
    EXPECT_NEAR(c[1], 191, 4);
    EXPECT_NEAR(c[2], 48, 4);
    EXPECT_GT(c[3], 200) << "nearly opaque where four faces cover";

    // The boxes swap depths; the submission order stays.
    green.model = Matrix4x4::Translation(Vector3(0, 0, 1)) * Matrix4x4::Scale(Vector3(2, 2, 0.2f));
    blue.model = Matrix4x4::Translation(Vector3(0, 0, 2)) * Matrix4x4::Scale(Vector3(2, 2, 0.2f));
    Frame();
    c = At(view, Px(0), Px(0));
    EXPECT_NEAR(c[1], 48, 4);
    EXPECT_NEAR(c[2], 191, 4);
}

// An opaque renderer without the drawable flag is neither drawn nor outlined; an outlined
// transparent one is drawn into the lists and outlined too.
TEST_F(RenderEngineGLView, OnlyDrawableRenderersAreDrawnAndOutlinedTransparentOnesToo) {
    RenderView& view = View(Vector3(0, 0, 10));
    g_globalAmbientColour = Vector3(1, 1, 1);
    StaticMeshRenderer& hidden = Box(Vector3(-2, 0, 0), Vector3(2, 2, 1), Matte(kWhite)); // pixels 16 ... 47
    hidden.flags = FeatureRenderer::kCastsShadows;
    hidden.outline = true;
    hidden.outlineColour = Vector4(1, 0, 1, 1);
    StaticMeshRenderer& glass = Box(Vector3(2, 0, 0), Vector3(2, 2, 1), Matte(Vector4(0, 0, 1, 0.5f), 1)); // 80 ... 111
    glass.outline = true;
    glass.outlineColour = Vector4(0, 1, 0, 1);
    Frame();
    EXPECT_EQ(Luminance(At(view, 32, 64)), 0) << "not drawn";
    EXPECT_EQ(Luminance(At(view, 15, 64)), 0) << "not outlined";
    const Colour inside = At(view, 96, 64);
    EXPECT_GT(inside[2], 150) << "the glass in the lists";
    const Colour rim = At(view, 96, 80); // one pixel above the glass
    EXPECT_GT(rim[1], 60) << "its green outline";
    EXPECT_LT(rim[0], 10);
}

// Eight transparent layers over every pixel need more nodes than the storage holds (five a
// pixel): the fragments past its end are dropped, and no pixel shows anything but the layers'
// own blue, however many of its fragments were kept.
TEST_F(RenderEngineGLView, TransparencyPastTheNodeStorageDropsFragmentsWithoutGarbage) {
    RenderView& view = View(Vector3(0, 0, 10));
    g_globalAmbientColour = Vector3(1, 1, 1);
    engine->gamma = 1.0f;
    for (float z : {0.0f, 1.0f, 2.0f, 3.0f})
        Box(Vector3(0, 0, z), Vector3(9, 9, 0.2f), Matte(Vector4(0, 0, 1, 0.5f), Material::kTransparent));
    Frame();
    uint32_t used = 0;
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, view.counterBuffer);
    glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &used);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
    EXPECT_GT(used, static_cast<uint32_t>(kSide * kSide * 5)) << "the storage overflowed";
    std::vector<unsigned char> image(static_cast<size_t>(kSide * kSide * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, view.outputTarget);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int lit = 0;
    for (size_t i = 0; i < image.size(); i += 4) {
        ASSERT_EQ(image[i], 0) << "pixel " << i / 4;
        ASSERT_EQ(image[i + 1], 0) << "pixel " << i / 4;
        if (image[i + 2] > 100) ++lit;
    }
    EXPECT_GT(lit, kSide * kSide / 2) << "most pixels keep some of their layers";
}

// With clear mode 1 the skybox fills the background and stays behind geometry.
TEST_F(RenderEngineGLView, TheSkyboxShowsBehindGeometryAndNotInFront) {
    RenderView& view = View(Vector3(0, 0, 10), false);
    Box(Vector3(0, 0, 0), Vector3(2, 2, 2), Matte(Vector4(1, 0, 0, 1)));
    const std::vector<LightData> lights = {Directional(Vector3(0, 0, -1), false)};
    view.clearColour = Vector4(0, 0, 0, 1);
    Frame(lights);
    const Colour boxPlain = At(view, 64, 64);
    const Colour backgroundPlain = At(view, 4, 120);
    view.clearMode = 1;
    Frame(lights);
    const Colour boxSky = At(view, 64, 64);
    const Colour backgroundSky = At(view, 4, 120);
    EXPECT_EQ(Luminance(backgroundPlain), 0);
    EXPECT_GT(Luminance(backgroundSky), 30) << "the skybox fills the background";
    EXPECT_EQ(boxSky, boxPlain) << "the box stays in front of the skybox";
    EXPECT_GT(boxSky[0], 150);
}

// A glowing box blooms into the pixels around it only with the engine's bloom flag on.
TEST_F(RenderEngineGLView, BloomSpreadsABrightSurfaceOnlyWhenOn) {
    RenderView& view = View(Vector3(0, 0, 10));
    auto glowing = Matte(Vector4(0, 0, 0, 1));
    glowing->emissive = Vector3(4, 4, 4);
    Box(Vector3(0, 0, 0), Vector3(2, 2, 1), glowing); // pixels 48 ... 79
    engine->bloom = false;
    Frame();
    const int off = Luminance(At(view, 45, 64));
    engine->bloom = true;
    Frame();
    const int on = Luminance(At(view, 45, 64));
    EXPECT_EQ(off, 0);
    EXPECT_GT(on, 30) << "three pixels from the box";
    EXPECT_EQ(Luminance(At(view, 10, 64)), 0) << "far from it";
}

// Raising the gamma brightens the image of the same scene.
TEST_F(RenderEngineGLView, RaisingTheGammaBrightensTheImage) {
    RenderView& view = View(Vector3(0, 0, 10));
    Box(Vector3(0, 0, 0), Vector3(8, 8, 1), Matte(Vector4(0.6f, 0.6f, 0.6f, 1)));
    const std::vector<LightData> lights = {Directional(Vector3(0.5f, 0, -1), false)};
    int previous = -1;
    for (float gamma : {1.0f, 1.8f, 2.6f}) {
        engine->gamma = gamma;
        Frame(lights);
        const int here = Luminance(At(view, 64, 64));
        EXPECT_GT(here, previous + 10) << "gamma " << gamma;
        previous = here;
    }
}

// An outlined box shows the outline colour just outside its silhouette, not inside it and not
// far from it; a box without the flag shows none.
TEST_F(RenderEngineGLView, AnOutlinedMeshShowsItsOutlineColourAtItsSilhouette) {
    RenderView& view = View(Vector3(0, 0, 10));
    g_globalAmbientColour = Vector3(1, 1, 1);
    StaticMeshRenderer& box = Box(Vector3(0, 0, 0), Vector3(2, 2, 2), Matte(kWhite)); // pixels 48 ... 79
    box.outline = true;
    box.outlineColour = Vector4(1, 0, 1, 1);
    Frame();
    const Colour rim = At(view, 47, 64);     // one pixel left of the silhouette
    const Colour top = At(view, 64, 80);     // one pixel above it
    const Colour inside = At(view, 64, 64);
    const Colour far = At(view, 20, 64);
    for (const Colour& c : {rim, top}) {
        EXPECT_GT(c[0], 60);
        EXPECT_GT(c[2], 60);
        EXPECT_LT(c[1], 10) << "magenta";
    }
    EXPECT_EQ(inside[0], inside[1]) << "the box's own white";
    EXPECT_EQ(Luminance(far), 0);
    // The silhouette's depth is in the outline depth map, for the edge pass to compare.
    std::vector<uint32_t> depths(static_cast<size_t>(kSide * kSide), 0);
    glBindTexture(GL_TEXTURE_2D, view.outlineDepthTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depths.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_LT(depths[64 * kSide + 64] >> 8, 0xFFFFFFu) << "written inside the silhouette";
    EXPECT_EQ(depths[64 * kSide + 20] >> 8, 0xFFFFFFu) << "cleared outside";

    box.outline = false;
    Frame();
    EXPECT_EQ(Luminance(At(view, 47, 64)), 0);
}

// Two cameras on two culling layers composite by depth in the window: the deeper view is
// blended over the other, so its box covers, and its transparent background lets the other
// view's box show; swapping depths puts the opaque view on top.
TEST_F(RenderEngineGLView, TwoCamerasCompositeByDepth) {
    engine->ResizeFramebuffers(64, 64);
    g_globalAmbientColour = Vector3(1, 1, 1);
    RenderView& back = View(Vector3(0, 0, 10), true, 0.0f);
    RenderView& front = View(Vector3(0, 0, 10), true, 1.0f);
    back.clearColour = Vector4(0, 0, 0, 1);
    front.clearColour = Vector4(0, 0, 0, 0);
    front.cullingLayer = 2;
    Box(Vector3(-2, 0, 0), Vector3(2, 2, 1), Matte(Vector4(1, 0, 0, 1)));           // layer 1: back view
    Box(Vector3(2, 0, 0), Vector3(2, 2, 1), Matte(Vector4(0, 1, 0, 1)), 2);         // layer 2: front view
    Box(Vector3(0, -3, 0), Vector3(2, 1, 1), Matte(Vector4(0, 0, 1, 1)), 3);        // no view's layer
    Frame();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // 64 x 64: 8 pixels a unit, x = 32 + 8 * wx.
    std::vector<unsigned char> px = ReadPixel(32 - 16, 32);
    EXPECT_GT(px[0], 200) << "the back view's red box through the front view's clear background";
    EXPECT_LT(px[1], 10);
    px = ReadPixel(32 + 16, 32);
    EXPECT_GT(px[1], 200) << "the front view's green box";
    EXPECT_LT(px[0], 10);
    px = ReadPixel(32, 32 - 24);
    EXPECT_LT(px[2], 10) << "a box on layer 3 is in no view";

    front.depth = -1.0f;
    front.clearColour = Vector4(0, 0, 0, 1);
    back.clearColour = Vector4(0, 0, 0, 0);
    Frame();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    px = ReadPixel(32 - 16, 32);
    EXPECT_GT(px[0], 200) << "the back view is now on top";
    px = ReadPixel(32 + 16, 32);
    EXPECT_GT(px[1], 200) << "the other view's box shows through the top view's clear background";
}

// A resize rebuilds every target at the new size, complete, and the next frame renders there.
TEST_F(RenderEngineGLView, AResizeRebuildsEveryTargetAtTheNewSize) {
    RenderView& view = View(Vector3(0, 0, 10));
    Box(Vector3(0, 0, 0), Vector3(2, 2, 2), Matte(kWhite)).outline = true;
    Frame({Directional(Vector3(0, 0, -1), true)});
    engine->ResizeFramebuffers(96, 48);

    auto size = [](GLuint texture) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glBindTexture(GL_TEXTURE_2D, 0);
        return std::pair{w, h};
    };
    const std::vector<std::pair<const char*, GLuint>> textures = {
        {"gPosition", view.gTextures[0]}, {"gNormal", view.gTextures[1]}, {"gAlbedoSpec", view.gTextures[2]},
        {"gEmissive", view.gTextures[3]}, {"gSpecularShininess", view.gTextures[4]}, {"G depth", view.gDepthTexture},
        {"HDR colour", view.hdrTextures[0]}, {"HDR bright", view.hdrTextures[1]}, {"occlusion", view.occlusionTexture},
        {"occlusion blur", view.occlusionBlurTexture}, {"outline", view.outlineTexture},
        {"outline depth", view.outlineDepthTexture}, {"edge A", view.edgeTextures[0]}, {"edge B", view.edgeTextures[1]},
        {"output", view.outputTexture}, {"merge", view.mergeTexture}, {"bloom 0", view.bloomTextures[0]},
        {"bloom 1", view.bloomTextures[1]}, {"heads", view.headPointerTexture}};
    for (const auto& [name, texture] : textures) {
        ASSERT_NE(texture, 0u) << name;
        EXPECT_EQ(size(texture), (std::pair{96, 48})) << name;
    }
    GLint w = 0, h = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, view.hdrDepthRenderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    EXPECT_EQ(std::pair(w, h), (std::pair{96, 48})) << "HDR depth";
    GLint bytes = 0;
    glBindBuffer(GL_TEXTURE_BUFFER, view.nodeBuffer);
    glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 96 * 48 * 80);
    for (GLuint fb : {view.gBuffer, view.hdrTarget, view.occlusionTarget, view.occlusionBlurTarget, view.outlineTarget,
                      view.edgeTargets[0], view.edgeTargets[1], view.outputTarget, view.mergeTarget,
                      view.bloomTargets[0], view.bloomTargets[1]}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE)) << fb;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The next frame draws at the new size: the box at the centre (48, 24), none at the sides.
    Frame({Directional(Vector3(0, 0, -1), true)});
    EXPECT_GT(Luminance(At(view, 48, 24)), 100);
    EXPECT_EQ(Luminance(At(view, 2, 24)), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The occlusion kernel comes from MT19937 seeded 5489 (its first four draws are 3499211612,
// 581869302, 3890346734, 3586334585); every view holds the same kernel and noise, and the
// occlusion value the lighting samples at unit 6 means no occlusion.
TEST_F(RenderEngineGLView, TheKernelNoiseAndOcclusionValueAreThoseOfTheSeededGenerator) {
    RenderView& a = View(Vector3(0, 0, 10));
    RenderView& b = View(Vector3(0, 0, 10));
    ASSERT_EQ(a.kernel.size(), 64u);
    EXPECT_NEAR(a.kernel[0].x, 0.03975f, 1e-4f);
    EXPECT_NEAR(a.kernel[0].y, -0.04604f, 1e-4f);
    EXPECT_NEAR(a.kernel[0].z, 0.05720f, 1e-4f);
    for (size_t i = 0; i < a.kernel.size(); ++i) {
        const float s = static_cast<float>(i) / 64.0f;
        EXPECT_LE(a.kernel[i].Length(), 0.1f + 0.9f * s * s + 1e-5f) << i;
        EXPECT_GE(a.kernel[i].z, 0.0f) << i;
        EXPECT_EQ(a.kernel[i], b.kernel[i]) << i;
    }
    ASSERT_EQ(a.noise.size(), 16u);
    std::vector<float> texels(48, -9.0f);
    glBindTexture(GL_TEXTURE_2D, a.noiseTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(a.noise[i], b.noise[i]);
        EXPECT_NEAR(texels[i * 3 + 0], a.noise[i].x, 1e-3f);
        EXPECT_NEAR(texels[i * 3 + 1], a.noise[i].y, 1e-3f);
        EXPECT_EQ(texels[i * 3 + 2], 0.0f);
    }
    std::vector<float> occlusion(static_cast<size_t>(kSide * kSide), 0.0f);
    glBindTexture(GL_TEXTURE_2D, a.occlusionBlurTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, occlusion.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (float v : occlusion) ASSERT_EQ(v, 1.0f);
    // The lighting program samples it at unit 6, the kernel reaches the occlusion program.
    GLint unit = -1;
    glGetUniformiv(a.lightingProgram->GetProgram(), glGetUniformLocation(a.lightingProgram->GetProgram(), "ssao"), &unit);
    EXPECT_EQ(unit, 6);
}
