// The skeletal mesh component on Mesa with the shipped skinned bar ("Models/bendy.fbx"): its
// level element, the initial animation and its pose, the bone entities that follow the pose
// (made, reused, replaced and destroyed), the scene's submission and the renderer's bone step.
// The importer re-times the clips, so expected poses come from the imported tick rate and
// duration.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <tinyxml2.h>

#include <functional>

#include <cmath>
#include <string>
#include <vector>

#include "ComponentTestSupport.h"
#include "Components/SkeletalMeshComponent.h"
#include "Core/AssetManager.h"
#include "Core/FrameTimer.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/RenderEngine.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/ImGuiContext.h"
#include "Support/Engine/WorkFolder.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

namespace ComponentTest {
namespace {

// Checks a skeletal mesh component from its saved element through to the matrices its renderers
// draw with. The fixture brings up GL, copies the model in and scans the asset folder. Tests then
// read a component from an XML string, call Start to begin playback and make the bones, and step
// frames by hand. Expected poses are computed separately by BendPose, so a test compares two
// independent results. The engine, factory, caches and frame timer are shared singletons, so
// entities have to go back before GL is torn down. The last fixture adds a headless ImGui context
// and drives the inspector with a simulated mouse.
constexpr float kDegrees = 0.017453292f;

// Reads right to left: move the joint to the origin, turn, move back, so a point at `height` on
// the y axis stays put. For height 1 and 40 degrees about z, the origin goes to (0,-1,0), turns,
// and ends about 0.64 sideways and 1 - 0.77 = 0.23 up. Those values are the matrix's translation
// part.
Matrix4x4 About(float height, const Vector3& axis, float angle) {
    return Matrix4x4::Translation(0, height, 0) * Matrix4x4::Rotation(axis, angle) * Matrix4x4::Translation(0, -height, 0);
}

// The bar's bone matrices for "Bend" at `seconds` of clip time: Base still, Mid and Tip turned
// about the joints at heights 1 and 2, out to 40 degrees each at half the clip and back.
std::vector<Matrix4x4> BendPose(const AnimationInfo& clip, float seconds) {
    // A tick rate of 0 means the clip states none, and 25 ticks per second is used instead.
    const float rate = clip.ticksPerSecond != 0 ? float(clip.ticksPerSecond) : 25.0f;
    const float duration = float(clip.duration);
    // The time wraps at the clip's end, so f lies in 0 up to but not including 1. The duration
    // must be above 0, as fmod by 0 gives NaN. At 25 ticks per second and 50 ticks, 0.5 s gives
    // 12.5 / 50 = 0.25.
    const float f = std::fmod(rate * seconds, duration) / duration;
    // A triangle wave: f = 0.25 gives 40 * 0.5 = 20 degrees on the way out, and f = 0.75 gives 40
    // * (2 - 1.5) = 20 degrees on the way back.
    const float angle = 40.0f * kDegrees * (f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f);
    const Vector3 z(0, 0, 1);
    // Tip is a child of Mid, so its own turn about height 2 is applied first and Mid's turn then
    // carries it along. At angle 0 all three matrices are the identity, which is the unposed bar.
    return {Matrix4x4::Identity(), About(1, z, angle), About(1, z, angle) * About(2, z, angle)};
}

// The size check guards the indexing below. A failed ASSERT leaves only this helper, so the
// calling test still runs its remaining lines.
void ExpectMatricesNear(const std::vector<Matrix4x4>& actual, const std::vector<Matrix4x4>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t b = 0; b < actual.size(); ++b)
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[b].m[i], expected[b].m[i], 1e-4f) << what << " bone " << b << " element " << i;
}

// Elements 12 to 14 hold the translation. The entity must be live and have a transform, as neither
// is checked here.
Vector3 WorldPosition(const Handle<Entity>& entity) {
    const Matrix4x4 world = entity.object->GetTransform()->GetWorldMatrix();
    return Vector3(world[12], world[13], world[14]);
}

class SkeletalMeshComponentTest : public VeltraTest::GLTest {
protected:
    // The order matters: the base class makes the GL context, and the extension list and the model
    // file must be in place before the directory scan that is to find them. If the last ASSERT
    // fails, gtest skips the test body but still runs TearDown.
    void SetUp() override {
        GLTest::SetUp();
        engine = RenderEngine::GetInstance();
        VeltraTest::WriteExtensionConfig({"fbx"});
        VeltraTest::CopyGameAsset("Models/bendy.fbx");
        AssetManager* assets = AssetManager::GetInstance();
        assets->LoadDirectory("", assets->rootRegistry);
        ASSERT_TRUE(MeshCache::GetInstance()->HasSkeletal("bendy"));
    }
    // The entities go back first, while the GL context and the engine that their renderers are
    // registered with still exist.
    void TearDown() override {
        VeltraTest::ReturnKeptEntities();
        GLTest::TearDown();
    }
    // Wraps the given child elements in a component element and reads it onto a new entity, which
    // is handed back through `e`.
    SkeletalMeshComponent* Read(Handle<Entity>& e, const std::string& children) {
        return ReadComponent<SkeletalMeshComponent>(
            e, "SkeletalMeshComponent", "<Component Name=\"SkeletalMeshComponent\">" + children + "</Component>");
    }
    SkeletalMeshComponent* Bendy(Handle<Entity>& e, const std::string& more = "") {
        return Read(e, "<ModelFilePath Path=\"Models/bendy.fbx\"/>" + more);
    }
    // Uses at(), so an import without this clip throws instead of adding an empty entry. The
    // reference is good only while the model stays in the cache.
    const AnimationInfo& Bend() const { return MeshCache::GetInstance()->GetModel("bendy")->animationInfos.at("Bend"); }
    // One drawn frame of the component's renderers.
    static void Frame(SkeletalMeshComponent& c, float dt) {
        // The step is set on the shared timer before the updates, and it stays there after the
        // call. Renderers past partCount have no part to draw and are left alone.
        FrameTimer::GetInstance()->dt = dt;
        for (int i = 0; i < c.partCount; ++i) c.renderers[i].Update();
    }
    static std::vector<Handle<Entity>> BoneChildren(const Entity& owner) {
        std::vector<Handle<Entity>> found;
        // Validity is tested before the handle is followed, since a child may already be back in
        // the pool. The order of the children is kept, so the result can be compared directly with
        // the component's own bone list.
        for (const Handle<Entity>& child : owner.children)
            if (Factory::GetInstance()->entityPool.IsValid(child) && child.object->tag == "Bone") found.push_back(child);
        return found;
    }
    // Matches by address, so a renderer registered twice counts twice and an emptied engine slot
    // counts for nothing. A result equal to partCount therefore means one slot each.
    int RegisteredOf(const SkeletalMeshComponent& c) const {
        int n = 0;
        for (FeatureRenderer* r : engine->renderers)
            for (const SkeletalMeshRenderer& own : c.renderers)
                if (r == &own) ++n;
        return n;
    }
    RenderEngine* engine = nullptr;
};

TEST_F(SkeletalMeshComponentTest, WritesItsElementInOrderAndReadsItBackToAnEqualComponent) {
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c = Bendy(e,
                                     "<InitialAnimationName value=\"Twist\"/><InitialAnimationLoop value=\"1\"/>"
                                     "<InitialAnimationSpeed value=\"0.5\"/><OutlineColor r=\"0\" g=\"1\" b=\"0\" a=\"1\"/>"
                                     "<OutlineThickness value=\"3\"/><CastShadows value=\"0\"/>");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->mesh, nullptr);
    ASSERT_GE(c->materialCount, 1);
    EXPECT_EQ(c->initialAnimationName, "Twist");
    EXPECT_TRUE(c->initialAnimationLoop);
    EXPECT_EQ(c->initialAnimationSpeed, 0.5f);
    EXPECT_FALSE(c->castShadows);
    EXPECT_EQ(c->renderers[0].outlineThickness, 3.0f);
    EXPECT_EQ(RegisteredOf(*c), c->partCount) << "one engine slot per renderer after read and Initialise";

    const std::string written = WriteComponent(*c);
    // "Assets/" is seven characters, and substr(7) below relies on that prefix:
    // "Assets/Models/bendy.fbx" is expected to be written as "Models/bendy.fbx".
    ASSERT_EQ(c->mesh->path.compare(0, 7, "Assets/"), 0);
    std::string expected = "<Component Name=\"SkeletalMeshComponent\"><Visible value=\"1\"/><ModelFilePath Path=\"" +
                           c->mesh->path.substr(7) + "\"/><Materials slots=\"" +
                           std::to_string(c->materialCount) + "\">";
    // The material count and names come from the imported model, so they are taken from the
    // component rather than spelled out.
    for (int i = 0; i < c->materialCount; ++i)
        expected += "<Material" + std::to_string(i) + " name=\"" + c->materialSlots[i]->name + "\"/>";
    expected += "</Materials><InitialAnimationName value=\"Twist\"/><InitialAnimationLoop value=\"1\"/>"
                "<InitialAnimationSpeed value=\"0.5\"/><OutlineColor r=\"0\" g=\"1\" b=\"0\" a=\"1\"/>"
                "<OutlineThickness value=\"3\"/><CastShadows value=\"0\"/></Component>";
    EXPECT_EQ(written, expected);

    Handle<Entity> other = MakeEntity("Other");
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(written.c_str()), tinyxml2::XML_SUCCESS);
    Factory::GetInstance()->DeserialiseComponent(document.RootElement(), "SkeletalMeshComponent", other);
    SkeletalMeshComponent* read = other.object->GetComponent<SkeletalMeshComponent>();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Equals(*c));
    EXPECT_EQ(WriteComponent(*read), written);
    // One differing field, 2.0 against 0.5, must be enough to end equality.
    read->initialAnimationSpeed = 2.0f;
    EXPECT_FALSE(read->Equals(*c));

    // Destruction frees the engine slots and leaves the bone entities (children of the level).
    c->Start();
    ASSERT_EQ(c->bones.size(), 3u);
    // Handles and slot are copied before the component is returned, because `c` must not be read
    // after that.
    const std::vector<Handle<Entity>> bones = c->bones;
    const int32_t slot = c->rendererSlots[0];
    e.object->ReturnAllComponents();
    EXPECT_EQ(engine->GetRenderer(slot), nullptr);
    for (const Handle<Entity>& bone : bones) EXPECT_TRUE(Factory::GetInstance()->entityPool.IsValid(bone));
    EXPECT_EQ(BoneChildren(*e.object).size(), 3u);
}

TEST_F(SkeletalMeshComponentTest, MaterialsFromTheFileKeepTheirSlotsAndBadSlotsAndModelsAreRefused) {
    // The material must exist before the read, which looks it up by name.
    MaterialCache::GetInstance()->Create("Painted");
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c = Bendy(e, "<Materials slots=\"40\"><Material0 name=\"Painted\"/></Materials>");
    ASSERT_NE(c->mesh, nullptr);
    EXPECT_EQ(c->materialSlots[0]->name, "Painted");
    EXPECT_EQ(c->renderers[0].material, c->materialSlots[0]);
    EXPECT_EQ(c->materialCount, static_cast<int>(c->mesh->materials.size())) << "the model's count, not the file's 40";

    // A model switch keeps a slot already set.
    c->SetSkeletalMesh("bendy");
    EXPECT_EQ(c->materialSlots[0]->name, "Painted");
    // Valid slots are 0 to 31, so 32 is the first one refused. A bad slot is ignored, while an
    // unknown name in a good slot throws.
    c->SetSkeletalMeshMaterial("Painted", 32); // refused, no throw
    EXPECT_THROW(c->SetSkeletalMeshMaterial("No such material", 0), std::out_of_range);

    // Names and paths that find no skeletal model leave no mesh.
    c->SetSkeletalMesh("no such model");
    EXPECT_EQ(c->mesh, nullptr);
    EXPECT_EQ(RegisteredOf(*c), 0);
    c->SetSkeletalMesh("bendy");
    EXPECT_NE(c->mesh, nullptr);
    Handle<Entity> missing = MakeEntity("Missing");
    SkeletalMeshComponent* none = Read(missing, "<ModelFilePath Path=\"Models/none.fbx\"/>");
    EXPECT_EQ(none->mesh, nullptr);
    Handle<Entity> climbing = MakeEntity("Climbing");
    // The file name matches a model already in the cache, so the null mesh shows that the ".."
    // itself is what gets refused.
    EXPECT_EQ(Read(climbing, "<ModelFilePath Path=\"../Models/bendy.fbx\"/>")->mesh, nullptr);
}

TEST_F(SkeletalMeshComponentTest, ReadingPosesTheModelAtTheInitialSpeedAsSecondsAndNoAnimationLeavesIdentity) {
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c = Bendy(e, "<InitialAnimationName value=\"Bend\"/><InitialAnimationSpeed value=\"0.25\"/>");
    // The speed doubles as a time for this still pose: 0.25 means the pose at 0.25 s, not a
    // quarter of the playback rate.
    ExpectMatricesNear(c->boneMatrices, BendPose(Bend(), 0.25f), "posed at 0.25 s");
    // The renderer holds its own set of matrices, so the pose has to reach both places.
    ExpectMatricesNear(c->renderers[0].boneMatrices, BendPose(Bend(), 0.25f), "renderer posed at 0.25 s");
    EXPECT_FALSE(c->animator.IsPlayingAnimation());

    Handle<Entity> still = MakeEntity("Still");
    SkeletalMeshComponent* s = Bendy(still, "<InitialAnimationSpeed value=\"0.25\"/>");
    EXPECT_EQ(s->initialAnimationName, "No Animation");
    ExpectMatricesNear(s->boneMatrices, std::vector<Matrix4x4>(3, Matrix4x4::Identity()), "no animation");
    s->Start();
    EXPECT_FALSE(s->animator.IsPlayingAnimation());
    // Half a second passes after Start, so a clip that had wrongly begun would show as a pose
    // other than identity.
    Frame(*s, 0.5f);
    ExpectMatricesNear(s->renderers[0].boneMatrices, std::vector<Matrix4x4>(3, Matrix4x4::Identity()), "draws identity");
}

TEST_F(SkeletalMeshComponentTest, StartPlaysTheInitialClipAndTheBoneEntitiesFollowThePose) {
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c =
        Bendy(e, "<InitialAnimationName value=\"Bend\"/><InitialAnimationLoop value=\"1\"/><InitialAnimationSpeed value=\"1\"/>");
    // The owner is moved off the origin so that a bone placed without its owner's transform would
    // be 10 units out. Only x is shifted, so y and z compare with the pose directly.
    e.object->GetTransform()->SetPositionV(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(c->bones.empty());
    c->Start();
    EXPECT_TRUE(c->animator.IsPlayingAnimation());
    EXPECT_EQ(c->animator.GetCurrentAnimation(), "Bend");
    ASSERT_EQ(c->bones.size(), 3u);
    EXPECT_EQ(BoneChildren(*e.object), c->bones);
    const char* names[] = {"Base", "Mid", "Tip"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c->bones[i].object->name, names[i]);
        // A frozen local matrix is kept as the pose sets it, rather than being rebuilt from
        // position, rotation and scale.
        EXPECT_TRUE(c->bones[i].object->GetTransform()->localMatrixFrozen_);
    }

    // Each frame draws (and places the bones at) the pose before its advance.
    float time = 0.0f;
    // Uneven steps are used so that an error in timing shows. The poses checked are those at 0,
    // 0.25, 0.5, 1.0 and 1.75 s; the last step only advances the clip.
    for (float dt : {0.25f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Frame(*c, dt);
        const std::vector<Matrix4x4> pose = BendPose(Bend(), time);
        const std::string what = "at " + std::to_string(time) + " s";
        ExpectMatricesNear(c->renderers[0].boneMatrices, pose, what);
        for (size_t b = 0; b < 3; ++b) {
            const Vector3 at = WorldPosition(c->bones[b]);
            // The pose's translation part is in the model's space, and the owner's position adds
            // 10 to x.
            EXPECT_NEAR(at.x, 10.0f + pose[b][12], 1e-4f) << what << " bone " << b;
            EXPECT_NEAR(at.y, pose[b][13], 1e-4f) << what << " bone " << b;
            EXPECT_NEAR(at.z, pose[b][14], 1e-4f) << what << " bone " << b;
        }
        time += dt;
    }
    // Without this check, a clip that was straight at each sampled time would let the loop pass
    // with bones that never move.
    EXPECT_GT(std::fabs(BendPose(Bend(), 1.0f)[1][12]), 0.01f) << "the chosen times include a bent pose";
}

TEST_F(SkeletalMeshComponentTest, StartReusesTheBoneChildrenOfTheLevelAndANewModelReplacesThem) {
    Handle<Entity> e = MakeEntity();
    Factory* factory = Factory::GetInstance();
    std::vector<Handle<Entity>> saved;
    // Three children tagged "Bone", as many as the model has bones, stand in for those a saved
    // level would hold. The tag is what tells them from other children.
    for (int i = 0; i < 3; ++i) {
        Handle<Entity> bone = factory->entityPool.GrabEntity();
        bone.object->tag = "Bone";
        if (i != 1) factory->AddComponentToEntity(bone, "Transform"); // one without: Start gives it one
        e.object->SetChild(bone);
        saved.push_back(bone);
    }
    // An untagged child, which must be neither taken as a bone nor destroyed with the bones.
    Handle<Entity> plain = MakeEntity("Plain");
    e.object->SetChild(plain);
    SkeletalMeshComponent* c = Bendy(e, "<InitialAnimationName value=\"Bend\"/>");
    c->Start();
    // The same handles in the same order: child i becomes bone i.
    EXPECT_EQ(c->bones, saved);
    EXPECT_EQ(e.object->children.size(), 4u) << "no new bones";
    for (const Handle<Entity>& bone : saved) {
        ASSERT_NE(bone.object->GetTransform(), nullptr);
        EXPECT_TRUE(bone.object->GetTransform()->localMatrixFrozen_);
    }

    // A new model hands the old bones back to the pool and makes one child per bone.
    c->SetSkeletalMesh("bendy");
    // The new bones may reuse the same pool objects, so the old handles are tested for validity
    // instead of comparing pointers.
    for (const Handle<Entity>& bone : saved) EXPECT_FALSE(factory->entityPool.IsValid(bone));
    EXPECT_TRUE(factory->entityPool.IsValid(plain));
    ASSERT_EQ(c->bones.size(), 3u);
    EXPECT_EQ(BoneChildren(*e.object), c->bones);
    EXPECT_EQ(e.object->children.size(), 4u);
}

TEST_F(SkeletalMeshComponentTest, ABoneEntityDestroyedByAScriptIsSkippedAndItsSlotsNextEntityKeepsItsTransform) {
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c = Bendy(e, "<InitialAnimationName value=\"Bend\"/><InitialAnimationLoop value=\"1\"/>");
    c->Start();
    ASSERT_EQ(c->bones.size(), 3u);
    const Handle<Entity> mid = c->bones[1];
    // The component is not told, so its bone list still holds the old handle for Mid.
    Factory::GetInstance()->entityPool.ReturnEntity(mid);
    Handle<Entity> next = MakeEntity("Next");
    // The test depends on this reuse: only when both handles lead to the same object could a stale
    // bone write reach the new entity.
    EXPECT_EQ(next.object, mid.object) << "the freed slot is handed out again";
    next.object->GetTransform()->SetPositionV(Vector3(5.0f, 6.0f, 7.0f));

    // Two frames are needed, since the first draws time 0 and only the second draws the pose at
    // 0.5 s.
    Frame(*c, 0.5f);
    Frame(*c, 0.5f); // poses at 0.5 s
    // The component's own update runs too, so neither it nor the renderer step may write through
    // the stale handle.
    c->Update(0.0f);
    VeltraComponent::Transform* transform = next.object->GetTransform();
    EXPECT_FALSE(transform->localMatrixFrozen_);
    const Vector3 at = WorldPosition(next);
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.y, 6.0f);
    EXPECT_EQ(at.z, 7.0f);
    // The other bones still follow.
    const std::vector<Matrix4x4> pose = BendPose(Bend(), 0.5f);
    EXPECT_NEAR(WorldPosition(c->bones[2]).x, pose[2][12], 1e-4f);
}

TEST_F(SkeletalMeshComponentTest, TheSceneSubmitsVisibleMeshesAndTheRendererTakesBoundsAndShadowFlag) {
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c = Bendy(e);
    // Submission appends to the list, so it is emptied before each check. It holds engine slot
    // numbers, not renderer pointers.
    engine->opaqueList.clear();
    SceneManager::GetInstance()->hooks.submitSkeletalMesh(*e.object);
    ASSERT_EQ(engine->opaqueList.size(), static_cast<size_t>(c->partCount));
    EXPECT_EQ(engine->opaqueList[0], c->rendererSlots[0]);
    c->SkeletalSetVisible(false);
    engine->opaqueList.clear();
    SceneManager::GetInstance()->hooks.submitSkeletalMesh(*e.object);
    EXPECT_TRUE(engine->opaqueList.empty());

    // Changing the field alone does not touch the renderer's flags; the next renderer update
    // copies it over. Both directions are checked, so a bit that is set but never cleared would
    // show. A step of 0 keeps the animation still.
    c->castShadows = false;
    Frame(*c, 0.0f);
    EXPECT_EQ(c->renderers[0].flags & FeatureRenderer::kCastsShadows, 0);
    c->castShadows = true;
    Frame(*c, 0.0f);
    EXPECT_NE(c->renderers[0].flags & FeatureRenderer::kCastsShadows, 0);
}

// The inspector in a headless ImGui context: "Speed" (its last widget) is dragged; a value
// below 0 becomes 0, and every change poses the model again at time = speed.
class SkeletalMeshInspectorTest : public SkeletalMeshComponentTest {
protected:
    // The GL fixture comes up before the ImGui context, and TearDown undoes them in reverse.
    void SetUp() override {
        SkeletalMeshComponentTest::SetUp();
        imgui_.SetUpContext();
    }
    void TearDown() override {
        imgui_.TearDownContext();
        SkeletalMeshComponentTest::TearDown();
    }
    // Hides the base class's Frame, which steps renderers. The rectangle must be read after draw()
    // and before End(), while the last item is still the inspector's own.
    ImRect Frame(const std::function<void()>& draw) {
        imgui_.Begin();
        draw();
        const ImRect last = ImGui::GetCurrentContext()->LastItemData.Rect;
        imgui_.End();
        return last;
    }
    // Presses on the last widget and pulls the mouse `pixels` sideways over a few frames.
    void DragLast(float pixels, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        // A first frame lays the widget out, since its position is not known before it has been
        // drawn.
        const ImRect rect = Frame(draw);
        const ImVec2 start((rect.Min.x + rect.Max.x) * 0.5f, (rect.Min.y + rect.Max.y) * 0.5f);
        // The mouse rests on the widget for one frame before the button goes down, so ImGui sees
        // hover first and then a click.
        io.MousePos = start;
        Frame(draw);
        io.MouseDown[0] = true;
        Frame(draw);
        // The pull is spread over ten frames: 40 pixels become steps of 4, so the drag is seen as
        // movement with the button held.
        for (int i = 1; i <= 10; ++i) {
            io.MousePos = ImVec2(start.x + pixels * static_cast<float>(i) / 10.0f, start.y);
            Frame(draw);
        }
        // A frame after the release lets the widget end its drag, so a second call starts fresh.
        io.MouseDown[0] = false;
        Frame(draw);
    }
    // Opens up the ImGui fixture's protected steps so that it can be a member, as the test class
    // already has the GL fixture as its base. The empty TestBody is needed because gtest's Test is
    // abstract without one.
    struct Context : VeltraTest::ImGuiTest {
        void SetUpContext() { SetUp(); }
        void TearDownContext() { TearDown(); }
        void Begin() { BeginFrame(); }
        void End() { EndFrame(); }
        void TestBody() override {}
    } imgui_;
};

TEST_F(SkeletalMeshInspectorTest, SpeedChangesPoseTheModelAgainAndStopAtZero) {
    Handle<Entity> e = MakeEntity();
    SkeletalMeshComponent* c = Bendy(e, "<InitialAnimationName value=\"Bend\"/><InitialAnimationSpeed value=\"0\"/>");
    ExpectMatricesNear(c->boneMatrices, BendPose(Bend(), 0.0f), "posed at 0 s");
    const auto draw = [&] { c->DrawInspector(); };
    DragLast(40.0f, draw);
    const float speed = c->initialAnimationSpeed;
    // Proves that the drag reached the widget; otherwise the pose check below would pass on an
    // unchanged 0.
    ASSERT_GT(speed, 0.05f);
    ExpectMatricesNear(c->boneMatrices, BendPose(Bend(), speed), "posed at the dragged speed");
    // Ten times the distance back, far enough that the raw value would fall below 0.
    DragLast(-400.0f, draw);
    EXPECT_EQ(c->initialAnimationSpeed, 0.0f);
    ExpectMatricesNear(c->boneMatrices, BendPose(Bend(), 0.0f), "posed at 0 s again");
}

} // namespace
} // namespace ComponentTest
