// The camera component: defaults, its level element, equality, the projection setters and the
// values they refuse, world-to-screen, the camera pool's flag, and (on Mesa) its render view's
// place in the engine's list.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>

#include "ComponentTestSupport.h"
#include "Audio/SoundSystem.h"
#include "Components/CameraComponent.h"
#include "Graphics/RenderEngine.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"

using VeltraMath::Vector2;
using VeltraMath::Vector3;

namespace ComponentTest {
namespace {

// Camera components straight from their pool (no GL: the view is built, not initialised).
class CameraComponentTest : public ::testing::Test {
protected:
    void SetUp() override { VeltraTest::CopyGameAsset("BasicModels"); }
    // Every component grabbed through Make goes back to its pool here, so tests needn't return
    // anything themselves. Pointers from Make or Read must not be used after this point.
    void TearDown() override {
        for (ComponentHandle& h : handles_) Factory::GetInstance()->ReturnComponent(h);
    }
    // The handle is stored so that TearDown can return it. The caller gets the component pointer
    // held in the handle, not a pointer into the vector, so further calls may grow handles_
    // without upsetting earlier results.
    CameraComponent* Make() {
        handles_.push_back(Factory::GetInstance()->GrabComponent("CameraComponent"));
        return static_cast<CameraComponent*>(handles_.back().component);
    }
    // Wraps the child elements in a Component element and calls Deserialise on a pooled camera
    // directly, with no entity and no Initialise. The document is local and dies on return, while
    // the component lives until TearDown. The parse check is an EXPECT because gtest's ASSERT
    // macros need a function returning void.
    CameraComponent* Read(const std::string& children) {
        CameraComponent* c = Make();
        tinyxml2::XMLDocument document;
        const std::string xml = "<Component Name=\"CameraComponent\">" + children + "</Component>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        c->Deserialise(document.RootElement());
        return c;
    }
    std::vector<ComponentHandle> handles_;
};

TEST_F(CameraComponentTest, DefaultsAndTheCameraKeepsItsOwnNearPlaneUntilWritten) {
    CameraComponent* c = Make();
    EXPECT_TRUE(c->cameraActive);
    EXPECT_EQ(c->projectionMode, 0);
    EXPECT_EQ(c->nearPlane, 0.3f);
    EXPECT_EQ(c->farPlane, 10000.0f);
    EXPECT_EQ(c->aspectRatio, 1.7777f);
    EXPECT_EQ(c->depth, 0.0f);
    EXPECT_EQ(c->fieldOfView, 60.0f);
    // The near plane exists twice, in the component (0.3) and in its inner camera (0.1). The two
    // differ until Deserialise or an accepted setter copies the component's value across.
    EXPECT_EQ(c->camera.nearPlane, 0.1f);
    // The view points at the component's own camera instead of holding a copy, so what the setters
    // write to the camera is what the view sees.
    EXPECT_EQ(c->renderView.camera, &c->camera);
    EXPECT_EQ(c->renderView.cullingLayer, 1);
    EXPECT_EQ(c->renderView.clearBits, 0x4100u);
    EXPECT_EQ(c->typeName, "CameraComponent");
}

TEST_F(CameraComponentTest, WritesItsChildrenInOrderAndReadsThemBack) {
    CameraComponent* c = Make();
    c->cameraActive = false;
    c->renderView.cullingLayer = 3;
    c->depth = 2.5f;
    c->renderView.clearMode = 1;
    c->renderView.clearColour = VeltraMath::Vector4(0.25f, 0.5f, 0.75f, 1.0f);
    c->SetFOV(45.0f);
    c->SetNearPlane(1.5f);
    c->renderView.ssaoBias = 0.5f;
    // The whole text is compared, so the order of the children and the number format count as part
    // of the level format. The aspect ratio reads 1.7776999 because 1.7777f has no exact float
    // value and is printed with eight significant digits. The SSAO radius and intensity were not
    // set above and show their defaults.
    EXPECT_EQ(WriteComponent(*c),
              "<Component Name=\"CameraComponent\"><Active val=\"0\"/><Layer val=\"3\"/><Depth val=\"2.5\"/>"
              "<ClearMode val=\"1\"/><ClearColor r=\"0.25\" g=\"0.5\" b=\"0.75\" a=\"1\"/><ProjectionMode val=\"0\"/>"
              "<FOV val=\"45\"/><AspectRatio val=\"1.7776999\"/><NearZ val=\"1.5\"/><FarZ val=\"10000\"/>"
              "<SSAOBias val=\"0.5\"/><SSAORadius val=\"20\"/><SSAOIntensity val=\"2\"/></Component>");

    tinyxml2::XMLDocument document;
    // This is an ASSERT because a failed parse would leave no usable root element for Deserialise
    // below.
    ASSERT_EQ(document.Parse(WriteComponent(*c).c_str()), tinyxml2::XML_SUCCESS);
    CameraComponent* copy = Make();
    copy->Deserialise(document.RootElement());
    EXPECT_TRUE(copy->Equals(*c));
    // Equals does not look at the SSAO values, so the bias needs its own check. The inner camera
    // is checked as well, to show that reading fills both copies of the projection values.
    EXPECT_EQ(copy->renderView.ssaoBias, 0.5f);
    EXPECT_EQ(copy->camera.fov, 45.0f);
    EXPECT_EQ(copy->camera.nearPlane, 1.5f);
}

TEST_F(CameraComponentTest, ReadingKeepsDefaultsOfMissingChildrenAndWritesTheCamera) {
    // The children stand in a different order from the one Serialise writes (FOV before Depth,
    // Active last), so this also shows that reading does not depend on their order.
    CameraComponent* c = Read("<FOV val=\"45\"/><Depth val=\"4\"/><Active val=\"1\"/>");
    EXPECT_EQ(c->projectionMode, 0);
    EXPECT_EQ(c->aspectRatio, 1.7777f);
    EXPECT_EQ(c->GetDepth(), 4.0f);
    EXPECT_TRUE(c->IsActive());
    // The camera now has the component's values, and its perspective uses 45 degrees.
    EXPECT_EQ(c->camera.nearPlane, 0.3f);
    // The factor 0.017453292 turns degrees into radians, and the perspective uses half the field
    // of view. For 45 degrees, t = tan(22.5 degrees) = 0.4142, so m[5] is about 2.414 and m[0] is
    // about 2.414 / 1.7777 = 1.358.
    const float t = std::tan(45.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(c->camera.perspective.m[5], 1.0f / t);
    EXPECT_FLOAT_EQ(c->camera.perspective.m[0], 1.0f / (t * 1.7777f));

    // A child without a readable value gives 0 for the plain fields.
    CameraComponent* d = Read("<Active/><Depth val=\"x\"/><Layer/>");
    // The defaults here are true for the flag and 1 for the layer, so false and 0 show that an
    // empty element overwrites the field. A missing element leaves it alone, and the projection
    // fields refuse such a value instead.
    EXPECT_FALSE(d->cameraActive);
    EXPECT_EQ(d->depth, 0.0f);
    EXPECT_EQ(d->renderView.cullingLayer, 0);
}

TEST_F(CameraComponentTest, ProjectionValuesThatBreakThePerspectiveAreRefusedFromFilesAndScripts) {
    // One row holds the child elements to read and the four component values expected afterwards.
    // A refused value leaves its default of 60, 1.7777, 0.3 or 10000.
    struct Case {
        const char* children;
        float fov, aspect, nearPlane, farPlane;
    };
    // Near and far are judged as a pair. With both at 50 neither is taken, although a near plane
    // of 50 alone would fit below the default far plane of 10000. A near plane of 20000 fails
    // against that default. The last row is valid throughout and must be taken over in full.
    const Case cases[] = {
        {"<FOV val=\"0\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<FOV/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<FOV val=\"180\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<AspectRatio val=\"0\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<AspectRatio val=\"-2\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<FarZ val=\"0\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<NearZ val=\"0\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<NearZ val=\"50\"/><FarZ val=\"50\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<NearZ val=\"20000\"/>", 60.0f, 1.7777f, 0.3f, 10000.0f},
        {"<NearZ val=\"5\"/><FarZ val=\"500\"/><FOV val=\"90\"/>", 90.0f, 1.7777f, 5.0f, 500.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.children);
        // The console is emptied for each row, otherwise the message from an earlier refusal would
        // satisfy the search below.
        VeltraTest::ClearConsole();
        CameraComponent* c = Read(k.children);
        EXPECT_EQ(c->fieldOfView, k.fov);
        EXPECT_EQ(c->aspectRatio, k.aspect);
        EXPECT_EQ(c->nearPlane, k.nearPlane);
        EXPECT_EQ(c->farPlane, k.farPlane);
        // All sixteen elements must be finite. A field of view or aspect ratio of 0 would divide
        // by zero in the perspective, as would equal near and far planes.
        for (float e : c->camera.perspective.m) EXPECT_TRUE(std::isfinite(e));
        // Whether a message is due is worked out from the expected values: only the last row, with
        // 90 and 5, departs from both defaults, so it alone must print nothing. A new valid row
        // has to change the field of view or the near plane, or it will count as refused.
        const bool refused = k.fov == 60.0f && k.nearPlane == 0.3f;
        EXPECT_EQ(VeltraTest::ConsoleText().find("CameraComponent: ") != std::string::npos, refused)
            << VeltraTest::ConsoleText();
    }

    CameraComponent* s = Make();
    s->SetFOV(0.0f);
    // NaN compares false with every number, so a range test written as "refuse if too small or too
    // large" would let it through. The setter has to refuse it too.
    s->SetFOV(std::numeric_limits<float>::quiet_NaN());
    s->SetAspectRatio(0.0f);
    s->SetFarPlane(0.0f);
    // 0.3 is exactly the current near plane, and the 10000 given to SetNear below is exactly the
    // far plane. Equal planes are refused, not just reversed ones.
    s->SetFarPlane(0.3f);
    s->SetNearPlane(0.0f);
    s->SetNear(10000.0f);
    EXPECT_EQ(s->fieldOfView, 60.0f);
    EXPECT_EQ(s->camera.fov, 60.0f);
    EXPECT_EQ(s->aspectRatio, 1.7777f);
    EXPECT_EQ(s->farPlane, 10000.0f);
    EXPECT_EQ(s->nearPlane, 0.3f);
    // 0.1 is the camera's own starting value. Had any refused call still copied the component's
    // fields across, the camera would now hold 0.3.
    EXPECT_EQ(s->camera.nearPlane, 0.1f) << "a refused value never reaches the camera";
}

TEST_F(CameraComponentTest, SettersWriteTheCameraAndTheComponentAndSetNearEqualsSetNearPlane) {
    CameraComponent* a = Make();
    CameraComponent* b = Make();
    a->SetNear(0.5f);
    b->SetNearPlane(0.5f);
    EXPECT_EQ(a->nearPlane, 0.5f);
    EXPECT_EQ(a->camera.nearPlane, 0.5f);
    EXPECT_TRUE(a->Equals(*b));
    // Both setters must lead to the same matrix, so the elements are compared exactly, without a
    // tolerance.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a->camera.perspective.m[i], b->camera.perspective.m[i]);
    a->SetFar(900.0f);
    EXPECT_EQ(a->camera.farPlane, 900.0f);
    EXPECT_FALSE(a->Equals(*b));
    a->SetAspectRatio(2.0f);
    a->SetFOV(90.0f);
    // At 90 degrees the tangent of the half angle is 1, so m[5] = 1 / 1 = 1. With an aspect ratio
    // of 2, m[0] = 1 / (1 * 2) = 0.5.
    EXPECT_FLOAT_EQ(a->camera.perspective.m[5], 1.0f);
    EXPECT_FLOAT_EQ(a->camera.perspective.m[0], 0.5f);
    a->SetProjectionMode(1);
    EXPECT_EQ(a->camera.projectionMode, 1);
    EXPECT_EQ(a->projectionMode, 1);
    a->SetCullingMask(7);
    EXPECT_EQ(a->renderView.cullingLayer, 7);
}

TEST_F(CameraComponentTest, EqualsComparesTheListedValuesOnly) {
    CameraComponent* a = Make();
    CameraComponent* b = Make();
    b->renderView.ssaoRadius = 3.0f;
    b->renderView.clearBits = 0x100;
    EXPECT_TRUE(a->Equals(*b)) << "SSAO values and the clear mask are not compared";
    b->renderView.clearColour.w = 0.5f;
    EXPECT_FALSE(a->Equals(*b));
    // The alpha is set back to 0 before the depth changes, so that the depth is what makes the
    // last comparison fail.
    b->renderView.clearColour.w = 0.0f;
    b->depth = 1.0f;
    EXPECT_FALSE(a->Equals(*b));
}

TEST_F(CameraComponentTest, WorldToScreenMeasuresPixelsFromTheCentre) {
    RenderEngine* engine = RenderEngine::GetInstance();
    // GetWorldToScreen scales by the engine's framebuffer size, which is shared state on a
    // singleton. The camera's aspect ratio is set to match it below, so that the edge of the view
    // falls on the edge of the screen.
    engine->framebufferWidth = 1280.0f;
    engine->framebufferHeight = 720.0f;
    CameraComponent* c = Make();
    c->SetAspectRatio(1280.0f / 720.0f);
    Vector2 centre = c->GetWorldToScreen(Vector3(0.0f, 0.0f, -10.0f));
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);
    // x / z at the right edge is aspect * tan(fov / 2).
    const float edge = 10.0f * std::tan(60.0f * 0.017453292f * 0.5f) * (1280.0f / 720.0f);
    EXPECT_NEAR(c->GetWorldToScreen(Vector3(edge, 0.0f, -10.0f)).x, 640.0f, 0.01f);
    // Behind the camera: not clipped, mirrored.
    EXPECT_LT(c->GetWorldToScreen(Vector3(1.0f, 0.0f, 10.0f)).x, 0.0f);
    // On the camera plane w is 0: the result stays finite, off screen towards the point.
    const Vector2 plane = c->GetWorldToScreen(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(plane.x) && std::isfinite(plane.y));
    // Half the width is 640, so a larger x lies beyond the right edge, on the side where the point
    // is.
    EXPECT_GT(plane.x, 640.0f);
    // Orthographic mode never given bounds: an all-zero matrix, still finite.
    c->SetProjectionMode(1);
    const Vector2 ortho = c->GetWorldToScreen(Vector3(1.0f, 2.0f, -3.0f));
    EXPECT_TRUE(std::isfinite(ortho.x) && std::isfinite(ortho.y));
}

TEST_F(CameraComponentTest, ThePoolUpdatesAndListsCamerasByTheCamerasOwnFlag) {
    CameraComponent* on = Make();
    CameraComponent* off = Make();
    on->active = false; // the Component base's flag does not count here
    off->SetActive(false);
    const std::vector<VeltraObject::Component*> listed = Factory::GetInstance()->GetPool("CameraComponent")->GetAllActive();
    // The exact count relies on no other active camera being left in the pool, which is why each
    // test's TearDown returns its own. It is an ASSERT because the next line indexes the list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], on);
}

// With a GL context: Initialise builds the view and lists it with the engine.
class CameraComponentGL : public VeltraTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::CopyGameAsset("Textures/Skybox");
        RenderEngine* engine = RenderEngine::GetInstance();
        // The engine is a singleton and may still hold a size set by another test, so the size is
        // set afresh for each one.
        engine->framebufferWidth = 64.0f;
        engine->framebufferHeight = 64.0f;
    }
    void TearDown() override {
        // Entities are returned first, so their components are given up before the base fixture's
        // own tear-down runs.
        VeltraTest::ReturnKeptEntities();
        GLTest::TearDown();
    }
};

TEST_F(CameraComponentGL, InitialiseListsTheViewAndDestructionRemovesOnlyItsOwnKeepingTheOrder) {
    // This is a reference to the engine's live list, so the later checks see views being added and
    // removed.
    std::vector<RenderView*>& views = RenderEngine::GetInstance()->views;
    Handle<Entity> entities[3] = {MakeEntity("A"), MakeEntity("B"), MakeEntity("C")};
    CameraComponent* cameras[3];
    for (int i = 0; i < 3; ++i)
        cameras[i] = ReadComponent<CameraComponent>(entities[i], "CameraComponent",
                                                    "<Component><Depth val=\"" + std::to_string(3 - i) + "\"/></Component>");
    ASSERT_EQ(views.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(views[static_cast<size_t>(i)], &cameras[i]->renderView);
        EXPECT_EQ(cameras[i]->renderView.owner.object, entities[i].object);
    }
    // ReadComponent has already initialised this camera once, so this is the second call.
    cameras[1]->Initialise();
    EXPECT_EQ(views.size(), 3u) << "a second Initialise lists the view once";

    // The middle camera is removed, so a view on each side of it must survive with its place kept.
    entities[1].object->ReturnAllComponents();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0], &cameras[0]->renderView);
    EXPECT_EQ(views[1], &cameras[2]->renderView);
}

TEST_F(CameraComponentGL, TheMainCameraIsFoundByTypeAndSetsTheListenerFromItsCamera) {
    SceneManager* manager = SceneManager::GetInstance();
    SoundSystem* sound = SoundSystem::GetInstance();
    Handle<Entity> e = MakeEntity("MainCamera");
    CameraComponent* camera = ReadComponent<CameraComponent>(e, "CameraComponent", "<Component/>");
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(manager->hooks.findCamera);
    EXPECT_EQ(manager->hooks.findCamera(*e.object), camera);
    Handle<Entity> other = MakeEntity("Other");
    EXPECT_EQ(manager->hooks.findCamera(*other.object), nullptr);

    // The values are written to the inner camera, not to the entity's Transform, so the listener
    // can only match if it is taken from the camera.
    camera->camera.position = Vector3(1.0f, 2.0f, 3.0f);
    camera->camera.front = Vector3(0.0f, 0.0f, -1.0f);
    camera->camera.up = Vector3(0.0f, 1.0f, 0.0f);
    manager->hooks.setListener(*camera);
    EXPECT_EQ(sound->listenerPosition.x, 1.0f);
    EXPECT_EQ(sound->listenerPosition.z, 3.0f);
    EXPECT_EQ(sound->listenerForward.z, 1.0f) << "forward is the negated front";
    EXPECT_EQ(sound->listenerUp.y, 1.0f);
}

} // namespace
} // namespace ComponentTest

namespace ComponentTest {
namespace {

// With the engine started: its frame takes each view's depth from the camera component and
// renders only views whose camera's own flag is set. Makes the engine's shadow maps, so the
// suite shares a CTest lock (Tests/CMakeLists.txt).
class CameraComponentEngineGL : public CameraComponentGL {
protected:
    void SetUp() override {
        CameraComponentGL::SetUp();
        // The engine starts after the base set-up, which has by then copied the shaders and set
        // the framebuffer size.
        RenderEngine::GetInstance()->Initialise();
    }
    void TearDown() override {
        CameraComponentGL::TearDown();
        // The view list belongs to the singleton and outlives the test, so it is left empty for
        // the next one.
        RenderEngine::GetInstance()->views.clear();
    }
};

TEST_F(CameraComponentEngineGL, TheFrameOrdersViewsByTheCamerasDepthAndSkipsInactiveCameras) {
    RenderEngine* engine = RenderEngine::GetInstance();
    Handle<Entity> a = MakeEntity("A");
    Handle<Entity> b = MakeEntity("B");
    CameraComponent* first = ReadComponent<CameraComponent>(a, "CameraComponent", "<Component><Depth val=\"2\"/></Component>");
    CameraComponent* second = ReadComponent<CameraComponent>(b, "CameraComponent", "<Component><Depth val=\"1\"/></Component>");
    ASSERT_EQ(engine->views.size(), 2u);
    // The list starts as first, second, in order of initialisation. The frame copies each active
    // camera's depth into its view and sorts, so depth 1 moves ahead of depth 2.
    engine->Render();
    ASSERT_EQ(engine->views.size(), 2u);
    EXPECT_EQ(engine->views[0], &second->renderView) << "depth 1 is rendered first";
    EXPECT_EQ(engine->views[1], &first->renderView);
    EXPECT_EQ(engine->views[0]->depth, 1.0f);

    // An inactive camera's view is not collected: its depth is not taken this frame.
    first->SetActive(false);
    first->depth = 0.0f;
    engine->Render();
    // The component already says 0, but the view still holds the 2 from the last frame in which
    // its camera was active.
    EXPECT_EQ(first->renderView.depth, 2.0f);
    first->SetActive(true);
    engine->Render();
    EXPECT_EQ(first->renderView.depth, 0.0f);
    // Active again, the view takes depth 0 and sorts ahead of the other one at depth 1.
    EXPECT_EQ(engine->views[0], &first->renderView);
}

} // namespace
} // namespace ComponentTest
