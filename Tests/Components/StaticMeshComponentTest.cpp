// The static mesh component on Mesa (its models are uploaded): renderers registered per part,
// its level element, materials by name and slot, the limits and bad paths it refuses, the
// outline settings, the scene's submission and the renderer's reads of its component.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <stdexcept>
#include <string>

#include "ComponentTestSupport.h"
#include "Components/StaticMeshComponent.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/ModelTestSupport.h"
#include "Graphics/RenderEngine.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"

using VeltraMath::Vector3;
using VeltraMath::Vector4;

namespace ComponentTest {
namespace {

// Checks a static mesh component against small models written to disk during the test. The fixture
// writes a three-part model; each test then reads a component from an XML string, which loads the
// model, fills the material slots and registers one engine renderer per part. Tests follow that
// link in both directions, from component to renderer and from engine slot back to renderer,
// through mesh changes and destruction. The engine, mesh cache, material cache and console are
// shared, so tests clear the list or text they are about to inspect.
class StaticMeshComponentTest : public VeltraTest::GLTest {
protected:
    // The base class runs first to set up the GL context. The model is only written here; it is
    // loaded when a component first asks for it.
    void SetUp() override {
        GLTest::SetUp();
        engine = RenderEngine::GetInstance();
        // Three parts: materials Red, Blue, Red.
        VeltraTest::TestScene scene;
        scene.meshes = {VeltraTest::Quad(0, 0), VeltraTest::Quad(2, 0), VeltraTest::Quad(4, 0)};
        // Only the middle quad is given an index. The outer two keep index 0, so two parts share
        // one material slot.
        scene.meshes[1].materialIndex = 1;
        scene.materials.resize(2);
        scene.materials[0].name = "Red";
        scene.materials[1].name = "Blue";
        WriteModel(scene, "Models/three.assbin");
    }
    // The entities go back while the engine and GL context that their renderers use still exist.
    void TearDown() override {
        VeltraTest::ReturnKeptEntities();
        GLTest::TearDown();
    }
    static void WriteModel(const VeltraTest::TestScene& scene, const std::string& relative) {
        // An empty file is put at the asset path first, and WriteScene then fills that same path,
        // given with its "Assets/" prefix. A failed write is reported with the exporter's message,
        // and the test goes on.
        VeltraTest::WriteAsset(relative, "");
        std::string error;
        EXPECT_TRUE(VeltraTest::WriteScene(scene, "Assets/" + relative, &error)) << error;
    }
    StaticMeshComponent* Read(Handle<Entity>& e, const std::string& children) {
        return ReadComponent<StaticMeshComponent>(e, "StaticMeshComponent",
                                                  "<Component Name=\"StaticMeshComponent\">" + children + "</Component>");
    }
    StaticMeshComponent* ThreeParts(Handle<Entity>& e, const std::string& more = "") {
        // The path starts with a slash and is still taken relative to the asset folder. Elements
        // in `more` come after the model's, so they apply to a mesh that is already set.
        return Read(e, "<ModelFilePath Path=\"/Models/three.assbin\"/>" + more);
    }
    // Compares addresses, so only this component's own renderers count, and one registered twice
    // would count twice.
    int RegisteredOf(const StaticMeshComponent& c) const {
        int n = 0;
        for (FeatureRenderer* r : engine->renderers)
            for (const StaticMeshRenderer& own : c.renderers)
                if (r == &own) ++n;
        return n;
    }
    RenderEngine* engine = nullptr;
};

TEST_F(StaticMeshComponentTest, AModelOfThreePartsRegistersThreeRenderersAndClearMeshFreesThem) {
    Handle<Entity> e = MakeEntity();
    StaticMeshComponent* c = ThreeParts(e);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->mesh, nullptr);
    EXPECT_EQ(c->partCount, 3);
    EXPECT_EQ(c->materialCount, 2);
    EXPECT_EQ(RegisteredOf(*c), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->GetRenderer(c->rendererSlots[i]), &c->renderers[i]);
        // The renderer points into the mesh's own part list rather than holding a copy, so it
        // depends on that mesh staying alive.
        EXPECT_EQ(c->renderers[i].part, &c->mesh->parts[static_cast<size_t>(i)].second);
        EXPECT_EQ(c->renderers[i].owner.object, e.object);
    }
    EXPECT_EQ(c->renderers[0].material->name, "Red");
    EXPECT_EQ(c->renderers[1].material->name, "Blue");
    EXPECT_EQ(c->renderers[2].material->name, "Red");
    EXPECT_EQ(c->renderers[5].owner.object, e.object) << "all 32 renderers know their owner";

    // Clearing empties the engine slots as well as the component's own fields; a slot left behind
    // would keep a renderer without a mesh in the engine's list.
    c->ClearMesh();
    EXPECT_EQ(RegisteredOf(*c), 0);
    EXPECT_EQ(c->partCount, 0);
    EXPECT_EQ(c->mesh, nullptr);

    // A new mesh replaces the old registrations; destruction frees them.
    c->SetStaticMesh("three");
    EXPECT_EQ(RegisteredOf(*c), 3);
    // An unknown name does not keep the old mesh; the three registrations are gone afterwards.
    c->SetStaticMesh("no such mesh");
    EXPECT_EQ(RegisteredOf(*c), 0);
    c->SetStaticMesh("three");
    // A model of one material leaves nothing of the three-part model's second material behind.
    VeltraTest::TestScene single;
    single.meshes = {VeltraTest::Quad()};
    single.meshes[0].materialIndex = 0;
    WriteModel(single, "Models/single.assbin");
    // The model is loaded by its full path first, so that the lookup by the short name "single"
    // finds it in the cache.
    ASSERT_NE(MeshCache::GetInstance()->GetStaticMesh("Assets/Models/single.assbin"), nullptr);
    c->SetStaticMesh("single");
    EXPECT_EQ(c->materialCount, 1);
    // Slot 1 held Blue. With one material now, it must be null and not a leftover.
    EXPECT_EQ(c->materialSlots[1], nullptr);
    c->SetStaticMesh("three");
    // The slot number is copied out first, because the component must not be read once it has been
    // returned.
    const int32_t slot = c->rendererSlots[0];
    e.object->ReturnAllComponents();
    EXPECT_EQ(engine->GetRenderer(slot), nullptr);
}

TEST_F(StaticMeshComponentTest, WithoutAModelItDrawsNothingHasCentreZeroAndWritesNothing) {
    Handle<Entity> e = MakeEntity();
    // An element without a model path still gives a component, just one with no mesh.
    StaticMeshComponent* c = Read(e, "<Visible value=\"1\"/>");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mesh, nullptr);
    const Vector3 centre = c->GetMeshCenter();
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
    // Without a mesh, the writer gives no element at all, so this component is not saved with its
    // entity.
    EXPECT_EQ(WriteComponent(*c), "");
    engine->opaqueList.clear();
    SceneManager::GetInstance()->hooks.submitStaticMesh(*e.object);
    EXPECT_TRUE(engine->opaqueList.empty());
}

TEST_F(StaticMeshComponentTest, WritesItsElementAndReadsItBackToAnEqualComponent) {
    Handle<Entity> e = MakeEntity();
    StaticMeshComponent* c = ThreeParts(e, "<OutlineColor r=\"0\" g=\"1\" b=\"0\" a=\"1\"/><OutlineThickness value=\"3\"/>"
                                           "<CastShadows value=\"0\"/>");
    // The outline switch is turned on here but does not appear in the expected element. The copy
    // still compares equal, so the switch counts neither as saved state nor for equality.
    c->SetStaticMeshOutline(true);
    const std::string xml = WriteComponent(*c);
    // The path is written with its leading slash, and the material elements follow in slot order,
    // numbered from 0.
    EXPECT_EQ(xml, "<Component Name=\"StaticMeshComponent\"><Visible value=\"1\"/>"
                   "<ModelFilePath Path=\"/Models/three.assbin\"/><Materials slots=\"2\"><Material0 name=\"Red\"/>"
                   "<Material1 name=\"Blue\"/></Materials><OutlineColor r=\"0\" g=\"1\" b=\"0\" a=\"1\"/>"
                   "<OutlineThickness value=\"3\"/><CastShadows value=\"0\"/></Component>");
    // The last renderer is checked, so the outline settings must have reached more than the first
    // part.
    EXPECT_EQ(c->renderers[2].outlineThickness, 3.0f);
    EXPECT_EQ(c->renderers[2].outlineColour.y, 1.0f);

    Handle<Entity> f = MakeEntity("Copy");
    StaticMeshComponent* copy = ReadComponent<StaticMeshComponent>(f, "StaticMeshComponent", xml);
    EXPECT_TRUE(copy->Equals(*c));
    EXPECT_FALSE(copy->castShadows);
    // Equality leaves both drawing.
    EXPECT_EQ(RegisteredOf(*c), 3);
    EXPECT_EQ(RegisteredOf(*copy), 3);
    // Thickness 2 against 3 is the only difference, and it must end equality.
    copy->outlineThickness = 2.0f;
    EXPECT_FALSE(copy->Equals(*c));
}

TEST_F(StaticMeshComponentTest, MaterialsByNameReplaceOnlyTheSlotsTheyNameAndBadNamesAndSlotsAreRefused) {
    // Created before the read, since the file refers to it by name only.
    MaterialCache::GetInstance()->Create("Green");
    Handle<Entity> e = MakeEntity();
    // Emptied so that the check below sees just what this read printed: a good name must print
    // nothing.
    VeltraTest::ClearConsole();
    // Only Material1 is named, so slot 0 must keep the model's own Red.
    StaticMeshComponent* c = ThreeParts(e, "<Materials slots=\"2\"><Material1 name=\"Green\"/></Materials>");
    EXPECT_EQ(c->GetStaticMeshMaterialName(0), "Red");
    EXPECT_EQ(c->GetStaticMeshMaterialName(1), "Green");
    EXPECT_EQ(c->renderers[1].material->name, "Green");
    EXPECT_EQ(c->GetStaticMeshMaterialName(2), "") << "not below the material count";
    EXPECT_EQ(c->GetStaticMeshMaterialName(-1), "");
    EXPECT_TRUE(VeltraTest::ConsoleText().empty()) << VeltraTest::ConsoleText();

    // An unknown name in a file: a console line, the slot as it was.
    Handle<Entity> f = MakeEntity("F");
    StaticMeshComponent* d = ThreeParts(f, "<Materials slots=\"2\"><Material0 name=\"Nowhere\"/></Materials>");
    EXPECT_EQ(d->GetStaticMeshMaterialName(0), "Red");
    EXPECT_NE(VeltraTest::ConsoleText().find("Nowhere"), std::string::npos);

    // A file naming more slots than there are: only 32 are read, the count stays in range.
    Handle<Entity> g = MakeEntity("G");
    // 4000000000 is too large for a signed 32-bit int, so a plain conversion could turn negative.
    // The count ends at 32 even though the model has two materials, and Material40 lies past the
    // last slot that is read.
    StaticMeshComponent* h = ThreeParts(g, "<Materials slots=\"4000000000\"><Material40 name=\"Green\"/></Materials>");
    EXPECT_EQ(h->GetMaterialCount(), 32);

    // Scripts: slots outside 0..31 are refused; an unknown name fails with the lookup's error.
    VeltraTest::ClearConsole();
    // The nearest bad value on each side of the range, and one far outside. Each call must return
    // normally and name its slot in the console.
    for (int slot : {-1, 32, 1000}) {
        c->SetStaticMeshMaterial("Green", slot);
        EXPECT_NE(VeltraTest::ConsoleText().find("slot " + std::to_string(slot)), std::string::npos);
    }
    // Here the error is thrown, unlike the console line for a file's unknown name, and the slot
    // must be unchanged afterwards.
    EXPECT_THROW(c->SetStaticMeshMaterial("Nowhere", 0), std::out_of_range);
    EXPECT_EQ(c->GetStaticMeshMaterialName(0), "Red");
    // Material index 0 is used by parts 0 and 2, so one call must change both of their renderers.
    c->SetStaticMeshMaterial("Green", 0);
    EXPECT_EQ(c->renderers[0].material->name, "Green");
    EXPECT_EQ(c->renderers[2].material->name, "Green") << "every part of material index 0";
}

TEST_F(StaticMeshComponentTest, ModelPathsReadSlashesEitherWayAndNeverLeaveTheAssetFolder) {
    struct Case {
        const char* path;
        bool loads;
    };
    const Case cases[] = {
        {"/Models/three.assbin", true},
        {"\\Models\\three.assbin", true},
        {"Models/three.assbin", true},
        {"/../Models/three.assbin", false},
        {"..\\..\\etc\\three.assbin", false},
        {"/Models/missing.assbin", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        // With the model still cached under its name, a path could appear to load without its file
        // being looked for.
        MeshCache::GetInstance()->Remove("three"); // each case asks the file system
        Handle<Entity> e = MakeEntity();
        VeltraTest::ClearConsole();
        StaticMeshComponent* c = Read(e, std::string("<ModelFilePath Path=\"") + k.path + "\"/>");
        EXPECT_EQ(c->mesh != nullptr, k.loads);
        EXPECT_EQ(RegisteredOf(*c), k.loads ? 3 : 0);
        // The expected message is worked out from the path, so the missing file must fail without
        // the "climbs out" line, and both climbing paths must print it.
        const bool climbs = std::string(k.path).find("..") != std::string::npos;
        EXPECT_EQ(VeltraTest::ConsoleText().find("climbs out") != std::string::npos, climbs);
    }
}

TEST_F(StaticMeshComponentTest, AModelOverThirtyTwoPartsDrawsItsFirstThirtyTwo) {
    VeltraTest::TestScene scene;
    // Two more than the limit of 32, each quad one unit further along, so dropped parts show in
    // the count.
    for (int i = 0; i < 34; ++i) scene.meshes.push_back(VeltraTest::Quad(static_cast<float>(i), 0));
    WriteModel(scene, "Models/many.assbin");
    Handle<Entity> e = MakeEntity();
    VeltraTest::ClearConsole();
    StaticMeshComponent* c = Read(e, "<ModelFilePath Path=\"/Models/many.assbin\"/>");
    ASSERT_NE(c->mesh, nullptr);
    // Guards the test itself: if the import had merged the quads, there would be no limit to
    // reach.
    ASSERT_GT(c->mesh->parts.size(), 32u);
    // The mesh keeps all its parts; only the component's count and registrations stop at 32.
    EXPECT_EQ(c->partCount, 32);
    EXPECT_EQ(RegisteredOf(*c), 32);
    EXPECT_NE(VeltraTest::ConsoleText().find("only the first 32"), std::string::npos);
    c->ClearMesh();
    // All 32 must be freed, which includes the last slot of the full array.
    EXPECT_EQ(RegisteredOf(*c), 0);
}

TEST_F(StaticMeshComponentTest, TheOutlineFlagReachesEveryRendererAndCarriesOverToANewMesh) {
    Handle<Entity> e = MakeEntity();
    StaticMeshComponent* c = ThreeParts(e);
    c->SetStaticMeshOutline(true);
    c->SetStaticMeshOutlineColor(Vector4(0.0f, 0.0f, 1.0f, 1.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(c->renderers[i].outline);
        EXPECT_EQ(c->renderers[i].outlineColour.z, 1.0f);
    }
    EXPECT_TRUE(c->GetStaticMeshOutline());
    c->ClearMesh();
    // The renderer's flag is switched off by hand, so the true value after the new mesh can only
    // have come from the component's own setting.
    c->renderers[0].outline = false;
    c->SetStaticMesh("three");
    EXPECT_TRUE(c->renderers[0].outline);
}

TEST_F(StaticMeshComponentTest, TheSceneSubmitsVisibleMeshesAndTheRendererTakesBoundsAndShadowFlagFromIt) {
    Handle<Entity> e = MakeEntity();
    StaticMeshComponent* c = ThreeParts(e);
    e.object->GetTransform()->SetPositionV(Vector3(10.0f, 0.0f, 0.0f));
    // Submission adds to whatever is in the list, so it is emptied before each count.
    engine->opaqueList.clear();
    SceneManager::GetInstance()->hooks.submitStaticMesh(*e.object);
    ASSERT_EQ(engine->opaqueList.size(), 3u);
    // The list holds engine slot numbers, in the order of the parts.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine->opaqueList[static_cast<size_t>(i)], c->rendererSlots[i]);

    c->StaticMeshSetVisible(false);
    engine->opaqueList.clear();
    SceneManager::GetInstance()->hooks.submitStaticMesh(*e.object);
    EXPECT_TRUE(engine->opaqueList.empty());

    c->castShadows = false;
    // The renderer takes the shadow setting and the entity's transform when it updates, so the
    // checks must come after this call.
    c->renderers[0].Update();
    EXPECT_EQ(c->renderers[0].flags & FeatureRenderer::kCastsShadows, 0);
    // Uses the model matrix that the update has just set; taken earlier, it would not yet hold the
    // move to x = 10.
    const VeltraPhysics::AABB expected = c->mesh->aabb.Transformed(c->renderers[0].model);
    EXPECT_EQ(c->renderers[0].bounds.centre.x, expected.centre.x);
    EXPECT_EQ(c->renderers[0].model.m[12], 10.0f);
    EXPECT_NEAR(c->GetMeshCenter().x, expected.centre.x, 1e-5f);
    // Switched back on to show that the flag is set again as well as cleared.
    c->castShadows = true;
    c->renderers[0].Update();
    EXPECT_NE(c->renderers[0].flags & FeatureRenderer::kCastsShadows, 0);
}

} // namespace
} // namespace ComponentTest
