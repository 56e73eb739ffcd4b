// The render engine's renderer table and frame lists: registration in 10,000 slots, filing by
// kind and material mode, the frame update and the scene-bounds rule, the end of the frame.
// None of this needs a GL context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/WorkFolder.h"

using VeltraMath::Vector3;
using VeltraPhysics::AABB;

namespace {

// Concrete renderer for the tests. It writes the base class fields directly, so a test can pose
// any kind, flags and box, and its empty draw overrides keep GL out of the picture.
class CountingRenderer : public FeatureRenderer {
public:
    CountingRenderer(int kind_, int flags_, AABB box = AABB()) {
        kind = kind_;
        flags = flags_;
        bounds = box;
    }
    // Only counts and leaves the updated flag alone, so a true flag after PrepareFrame cannot have
    // come from this override.
    void Update() override { ++updates; }
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram>, bool) override {}
    void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram>) override {}
    void ReservedHook() override {}
    int updates = 0;
};

// Each call makes a separate material, so renderers share one only where a test assigns the same
// pointer to both.
std::shared_ptr<VeltraGraphics::Material> MaterialOfMode(int mode) {
    auto m = std::make_shared<VeltraGraphics::Material>("Glass");
    m->renderingMode = mode;
    return m;
}

// The engine comes from GetInstance and outlives each test, while the renderers registered here
// are locals. Tests that register therefore end by filling the table with null, which also lets
// the next one count its slots from 0.
class RendererTable : public ::testing::Test {
protected:
    // A view loads the skybox's cube model when it is made.
    void SetUp() override { VeltraTest::CopyGameAsset("BasicModels"); }
    RenderEngine* engine = RenderEngine::GetInstance();
};

} // namespace

TEST(FeatureRendererBase, StartsClearedEvenInStorageThatWasNotZero) {
    alignas(CountingRenderer) unsigned char storage[sizeof(CountingRenderer)];
    // Fills every byte with ones before construction, so a field the constructors skip shows up: a
    // float would read as NaN and a pointer as non-null.
    std::memset(storage, 0xFF, sizeof(storage));
    auto* r = new (storage) CountingRenderer(0, 3);
    EXPECT_FALSE(r->updated);
    EXPECT_FALSE(r->outline);
    EXPECT_EQ(r->outlineThickness, 0.0f);
    EXPECT_TRUE(r->owner.IsNull());
    EXPECT_EQ(r->material, nullptr);
    EXPECT_EQ(r->viewPosition, Vector3(0, 0, 0));
    // The constructor assigns a default AABB over bounds, so this pins the default box at zero
    // size.
    EXPECT_EQ(r->bounds.halfExtents, Vector3(0, 0, 0));
    // Placement new has no matching delete. The destructor is called by hand to release the
    // members, and the array itself goes with the stack frame.
    r->~CountingRenderer();
}

TEST_F(RendererTable, TenThousandSlotsThenMinusOneAndAFreedSlotIsTakenAgain) {
    // The table is given plain pointers. Holding the renderers through unique_ptr keeps their
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<CountingRenderer>> made;
    for (int i = 0; i < RenderEngine::kMaxRenderers; ++i) {
        made.push_back(std::make_unique<CountingRenderer>(0, 3));
        // Slots are handed out from the lowest free index, so renderer i must land in slot i. This
        // holds only if the table starts empty.
        ASSERT_EQ(engine->RegisterRenderer(made.back().get()), i);
    }
    CountingRenderer extra(0, 3);
    EXPECT_EQ(engine->RegisterRenderer(&extra), -1) << "the 10,001st";
    engine->renderers[7] = nullptr; // a component frees its slot
    // Slot 7 is now the only empty one, so the renderer that was just refused takes it.
    EXPECT_EQ(engine->RegisterRenderer(&extra), 7);
    EXPECT_EQ(engine->GetRenderer(7), &extra);
    // The two lookups sit just outside the valid range 0 to 9,999, one on each side, and must give
    // null instead of reading past the array.
    EXPECT_EQ(engine->GetRenderer(-1), nullptr);
    EXPECT_EQ(engine->GetRenderer(RenderEngine::kMaxRenderers), nullptr);
    // Empties the table before extra and the renderers in made are destroyed, so the engine keeps
    // no dangling pointers.
    engine->renderers.fill(nullptr);
}

TEST_F(RendererTable, SubmittedRenderersAreFiledByKindAndMaterialMode) {
    // Kind 7 matches no list. plain and skinned keep their null material, which has to file them
    // as opaque.
    CountingRenderer plain(FeatureRenderer::kStaticMesh, 3), skinned(FeatureRenderer::kSkeletalMesh, 3),
        glass(FeatureRenderer::kStaticMesh, 3), skinnedGlass(FeatureRenderer::kSkeletalMesh, 3),
        solid(FeatureRenderer::kStaticMesh, 3), canvas(FeatureRenderer::kCanvas, 4),
        particles(FeatureRenderer::kParticleSystem, 0), unknown(7, 3);
    glass.material = MaterialOfMode(VeltraGraphics::Material::kTransparent);
    skinnedGlass.material = MaterialOfMode(VeltraGraphics::Material::kTransparent);
    solid.material = MaterialOfMode(VeltraGraphics::Material::kOpaque);
    std::vector<int32_t> slots;
    for (FeatureRenderer* r : {static_cast<FeatureRenderer*>(&plain), static_cast<FeatureRenderer*>(&skinned),
                               static_cast<FeatureRenderer*>(&glass), static_cast<FeatureRenderer*>(&skinnedGlass),
                               static_cast<FeatureRenderer*>(&solid), static_cast<FeatureRenderer*>(&canvas),
                               static_cast<FeatureRenderer*>(&particles), static_cast<FeatureRenderer*>(&unknown)})
        slots.push_back(engine->RegisterRenderer(r));
    // On an empty table the slots are 0 to 7 in the order of registration, and unknown is
    // submitted along with the rest.
    for (int32_t s : slots) engine->SubmitRenderer(s);
    engine->SubmitRenderer(slots[0]); // twice in a frame: filed twice
    engine->SubmitRenderer(-1);
    engine->SubmitRenderer(9999); // an empty slot has no kind
    // Lists keep the order of submission. Static and skeletal meshes share one list, and the
    // second submission of plain adds its slot again at the end.
    EXPECT_EQ(engine->opaqueList, (std::vector<int32_t>{slots[0], slots[1], slots[4], slots[0]}));
    EXPECT_EQ(engine->transparentList, (std::vector<int32_t>{slots[2], slots[3]}));
    EXPECT_EQ(engine->canvasList, (std::vector<int32_t>{slots[5]}));
    EXPECT_EQ(engine->particleList, (std::vector<int32_t>{slots[6]}));

    engine->PrepareFrame();
    // Updates run once per list entry, not once per renderer: plain was filed twice, so it is
    // updated twice in the frame.
    EXPECT_EQ(plain.updates, 2);
    for (CountingRenderer* r : {&skinned, &glass, &skinnedGlass, &solid, &canvas, &particles}) {
        EXPECT_EQ(r->updates, 1);
        EXPECT_TRUE(r->updated);
    }
    // A renderer that was filed in no list is never reached by the frame update.
    EXPECT_EQ(unknown.updates, 0);
    // Gives EndFrame a light to clear, since nothing else in this test adds one.
    engine->lights.push_back(LightData());
    engine->EndFrame();
    for (CountingRenderer* r : {&plain, &skinned, &glass, &canvas, &particles}) EXPECT_FALSE(r->updated);
    EXPECT_TRUE(engine->opaqueList.empty() && engine->transparentList.empty() && engine->canvasList.empty() &&
                engine->particleList.empty() && engine->lights.empty());
    // Only a handful of entries were filed, so a capacity of 10,000 must come from storage
    // reserved up front that clearing does not give back.
    EXPECT_GE(engine->opaqueList.capacity(), 10000u) << "the lists keep their storage";
    engine->renderers.fill(nullptr);
}

TEST_F(RendererTable, SceneBoundsComeFromTheDrawableRenderersOfTheFrame) {
    // All boxes have half extents of 1. The ones that must be ignored lie far out at x = -50 and y
    // = -80, so merging either by mistake would visibly stretch the result.
    CountingRenderer a(0, 3, AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    CountingRenderer b(0, 2, AABB(Vector3(10, 0, 0), Vector3(1, 1, 1)));
    CountingRenderer shadowOnly(0, 1, AABB(Vector3(-50, 0, 0), Vector3(1, 1, 1)));
    CountingRenderer glassTwo(0, 2, AABB(Vector3(0, 20, 0), Vector3(1, 1, 1)));
    CountingRenderer glassThree(0, 3, AABB(Vector3(0, -80, 0), Vector3(1, 1, 1)));
    glassTwo.material = glassThree.material = MaterialOfMode(VeltraGraphics::Material::kTransparent);
    const int32_t sa = engine->RegisterRenderer(&a), sb = engine->RegisterRenderer(&b),
                  sShadow = engine->RegisterRenderer(&shadowOnly), sTwo = engine->RegisterRenderer(&glassTwo),
                  sThree = engine->RegisterRenderer(&glassThree);
    // Plays the part of the previous frame's box. If it were merged instead of replaced, the
    // result would reach out to 101 on each axis.
    engine->sceneBounds = AABB(Vector3(100, 100, 100), Vector3(1, 1, 1));

    // The first drawable replaces last frame's box, later ones merge; shadow-only renderers and
    // transparent ones with flags other than exactly 2 leave it alone.
    for (int32_t s : {sShadow, sa, sb, sThree}) engine->SubmitRenderer(s);
    engine->PrepareFrame();
    // On x, a spans -1 to 1 and b spans 9 to 11. Merged they span -1 to 11, which gives centre 5
    // and half extent 6.
    EXPECT_EQ(engine->sceneBounds.centre, Vector3(5, 0, 0));
    EXPECT_EQ(engine->sceneBounds.halfExtents, Vector3(6, 1, 1));
    // Being left out of the bounds does not leave a renderer out of the update.
    EXPECT_EQ(shadowOnly.updates, 1);
    EXPECT_EQ(glassThree.updates, 1);
    engine->EndFrame();

    // A frame without an opaque drawable keeps the box; a transparent one merges into it.
    engine->SubmitRenderer(sShadow);
    engine->SubmitRenderer(sTwo);
    engine->PrepareFrame();
    // The kept box spans -1 to 1 on y and glassTwo spans 19 to 21. Together that is -1 to 21, so
    // centre 10 and half extent 11, while x stays as it was.
    EXPECT_EQ(engine->sceneBounds.centre, Vector3(5, 10, 0));
    EXPECT_EQ(engine->sceneBounds.halfExtents, Vector3(6, 11, 1));
    engine->EndFrame();

    // A level's end starts the next level from an empty box.
    engine->ResetSceneBounds();
    EXPECT_EQ(engine->sceneBounds.centre, Vector3(0, 0, 0));
    EXPECT_EQ(engine->sceneBounds.halfExtents, Vector3(0, 0, 0));
    engine->renderers.fill(nullptr);
}

TEST_F(RendererTable, AnUnloadedLevelLeavesNoSceneBoundsBehind) {
    engine->sceneBounds = AABB(Vector3(3, 4, 5), Vector3(1, 2, 3));
    // The test never calls ResetSceneBounds itself, so the zero box below has to result from the
    // unload.
    SceneManager::GetInstance()->UnloadAll();
    EXPECT_EQ(engine->sceneBounds.centre, Vector3(0, 0, 0));
    EXPECT_EQ(engine->sceneBounds.halfExtents, Vector3(0, 0, 0));
}

TEST_F(RendererTable, AViewCollectsOnlyRenderersOnItsLayerIntoQueuesByKind) {
    VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
    // near keeps the layer it was grabbed with, which must match a new view's default culling
    // layer. far is moved to layer 2.
    VeltraObject::Handle<VeltraObject::Entity> near = factory->entityPool.GrabEntity();
    VeltraObject::Handle<VeltraObject::Entity> far = factory->entityPool.GrabEntity();
    far.object->layer = 2;
    CountingRenderer mesh(0, 3), glass(1, 3), canvas(2, 4), particles(3, 0), elsewhere(0, 3);
    glass.material = MaterialOfMode(VeltraGraphics::Material::kTransparent);
    for (FeatureRenderer* r : {static_cast<FeatureRenderer*>(&mesh), static_cast<FeatureRenderer*>(&glass),
                               static_cast<FeatureRenderer*>(&canvas), static_cast<FeatureRenderer*>(&particles)})
        r->SetOwner(near);
    elsewhere.SetOwner(far);
    // Braced initialisers are evaluated left to right, so the slots follow the written order. The
    // trailing -1 must be skipped by the view.
    const std::vector<int32_t> list = {engine->RegisterRenderer(&mesh),      engine->RegisterRenderer(&glass),
                                       engine->RegisterRenderer(&canvas),    engine->RegisterRenderer(&particles),
                                       engine->RegisterRenderer(&elsewhere), -1};
    RenderView view(nullptr);
    view.CollectRenderers(list);
    EXPECT_EQ(view.opaqueQueue, (std::vector<int32_t>{list[0]}));
    EXPECT_EQ(view.transparentQueue, (std::vector<int32_t>{list[1]}));
    EXPECT_EQ(view.canvasQueue, (std::vector<int32_t>{list[2]}));
    EXPECT_EQ(view.particleQueue, (std::vector<int32_t>{list[3]}));
    RenderView second(nullptr);
    // With the layer changed, the same list yields only the renderer owned by far, so the layers
    // are matched per view.
    second.cullingLayer = 2;
    second.CollectRenderers(list);
    EXPECT_EQ(second.opaqueQueue, (std::vector<int32_t>{list[4]}));
    engine->renderers.fill(nullptr);
}
