// The scene manager's level state machine, traced frame by frame: start-up, a level change, a
// reload and a quit; and the steady frame's work: listener, actions, updates, sweep, submission.
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Event.h"
#include "Core/Log.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scene/Transform.h"
#include "SceneProbes.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

using SceneProbes::Trace;
using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;
using Lines = std::vector<std::string>;

namespace {

// Runs the scene manager one Update at a time and compares the calls it causes, in order, with an
// expected list of strings. Probe components, counting actions and the hooks set in SetUp append
// to one shared trace, which Frame clears, lets a single update fill, and returns. Levels are
// small XML texts written to disk first; loading only requests them, so a test spends one frame
// before it looks at the entities. States are checked as plain numbers: 0 is a running level, 1 a
// load, 2 an unload and 3 a reload.
const char* kFirst = R"(<Scene Name="Main">
    <Entity Name="MainCamera" Status="true"><Component Name="Probe"><label_ label_="cam"/></Component></Entity>
    <Entity Name="Rock" Status="true"><Component Name="Probe"><label_ label_="rock"/></Component></Entity>
</Scene>)";
const char* kSecond = R"(<Scene>
    <Entity Name="Tree" Status="true"><Component Name="Probe"><label_ label_="tree"/></Component></Entity>
</Scene>)";

class SceneManagerTest : public ::testing::Test {
protected:
    // The tests work on singletons and expect their initial state, such as a first scene of index
    // 0 and generation 0, so a level left over from another test would break the expected indices
    // and counts.
    void SetUp() override {
        SceneProbes::RegisterProbes();
        VeltraTest::WriteLevel("first", kFirst, "levels");
        VeltraTest::WriteLevel("second", kSecond, "levels");
        sm_ = SceneManager::GetInstance();
        sm_->windowActive = true;
        sm_->hooks.releaseChannelGroups = [] { Trace().push_back("ReleaseChannels"); };
        sm_->hooks.clearContactPairs = [] { Trace().push_back("ClearPairs"); };
        sm_->hooks.submitStaticMesh = [](Entity& e) { Trace().push_back("Submit " + e.name); };
        // What the level's scripts do during the frame's update.
        Factory::GetInstance()->hooks.collectScriptGarbage = [this] {
            // The script is moved out before it runs, so it runs in one frame and not in the next.
            // The explicit nullptr is needed because a moved-from std::function has an unspecified
            // state.
            if (script_) {
                auto run = std::move(script_);
                script_ = nullptr;
                run();
            }
        };
        Trace().clear();
    }

    // One frame; returns what it did.
    Lines Frame(float dt = 0.5f) {
        // Clearing first keeps calls made between frames, by the test itself, out of the result.
        // The return is a copy, so a later Frame does not change lines already taken.
        Trace().clear();
        sm_->Update(dt);
        return Trace();
    }

    void ExpectStates(int current, int previous, int next) {
        EXPECT_EQ(sm_->currentState, current);
        EXPECT_EQ(sm_->previousState, previous);
        EXPECT_EQ(sm_->nextState, next);
    }

    // Pending entities are counted too, so one that was created but not yet merged into its scene
    // is not missed when a test expects zero.
    size_t EntityCount() const {
        size_t n = 0;
        for (const auto& s : sm_->scenes) n += s.object->entities.size() + s.object->pending.size();
        return n;
    }

    // LoadLevel only records the request; the frame after it reads the file, starts the entities
    // and leaves the manager in state 0.
    void StartFirstLevel() {
        sm_->LoadLevel("levels/first");
        Frame();
    }

    SceneManager* sm_ = nullptr;
    std::function<void()> script_;
};

// std::to_string prints six decimals, so Frame's default step of 0.5 appears as "0.500000". The
// leading space is the one the probe writes between its label and the time.
const std::string kHalf = " 0.500000";

} // namespace

TEST_F(SceneManagerTest, StartUpLoadsStartsAndRunsTheFirstLevelInOneFrame) {
    EXPECT_EQ(sm_->currentLevel, "NullLevel");
    // Before any load the manager rests in the unload state, so all three values are 2.
    ExpectStates(2, 2, 2);
    sm_->LoadLevel("levels/first");
    ExpectStates(1, 2, 1);
    // The path is absolute and has its extension as soon as the level is requested, before a frame
    // has run.
    EXPECT_EQ(sm_->levelPath, std::filesystem::current_path().string() + "/levels/first.xml");
    EXPECT_EQ(sm_->previousLevel, "levels/first");

    // Both entities are initialised before the first Start, so a Start can count on the other
    // entities being initialised. Within one component, RegisterProperties comes before
    // Initialise.
    EXPECT_EQ(Frame(), (Lines{"ReleaseChannels", "RegisterProperties", "Initialise cam", "RegisterProperties",
                              "Initialise rock", "Start cam", "Start rock", "Update cam" + kHalf, "Update rock" + kHalf,
                              "Submit MainCamera", "Submit Rock"}));
    ExpectStates(0, 0, 0);
    ASSERT_EQ(sm_->scenes.size(), 1u);
    EXPECT_EQ(sm_->scenes[0].object->name, "Main");
    EXPECT_EQ(sm_->scenes[0].object->entities.size(), 2u);
    EXPECT_TRUE(sm_->scenes[0].object->pending.empty());
    EXPECT_EQ(sm_->sceneCounter, 2); // one scene made, plus the load

    // A steady frame: no start, no load.
    EXPECT_EQ(Frame(0.25f), (Lines{"Update cam 0.250000", "Update rock 0.250000", "Submit MainCamera", "Submit Rock"}));
}

TEST_F(SceneManagerTest, ALevelChangeFinishesTheFrameUnloadsAndRunsTheNewLevelNextFrame) {
    StartFirstLevel();
    // False is the answer for a level other than the running one; asking for the running level
    // gives true, as the reload test shows.
    script_ = [this] { EXPECT_FALSE(sm_->ChangeLevel("second")); };
    // The request arrives in the middle of the frame, so the old level is still submitted once
    // more. Its entities are destroyed last, after the contact pairs are cleared.
    EXPECT_EQ(Frame(), (Lines{"Update cam" + kHalf, "Update rock" + kHalf, "ReleaseChannels", "Submit MainCamera",
                              "Submit Rock", "ClearPairs", "Destroy cam", "Destroy rock"}));
    ExpectStates(1, 0, 1);
    // The name switches together with the unload, a frame before the new file is read, so for now
    // currentLevel names a level without scenes.
    EXPECT_EQ(sm_->currentLevel, "second");
    EXPECT_EQ(sm_->previousLevel, "levels/first");
    EXPECT_TRUE(sm_->scenes.empty());
    EXPECT_TRUE(sm_->activeScene.IsNull());
    // Read from the folder of the level before it.
    EXPECT_EQ(sm_->levelPath, std::filesystem::current_path().string() + "/levels/second.xml");

    EXPECT_EQ(Frame(), (Lines{"ReleaseChannels", "RegisterProperties", "Initialise tree", "Start tree",
                              "Update tree" + kHalf, "Submit Tree"}));
    ExpectStates(0, 0, 0);
    // The new level's entities reuse the lowest slots.
    EXPECT_EQ(sm_->scenes[0].object->entities[0].index, 0);
    EXPECT_EQ(sm_->scenes[0].object->entities[0].generation, 1u);
}

// The same level again empties it and reads its file afresh, so the level restarts whole
// instead of staying empty.
TEST_F(SceneManagerTest, AReloadEmptiesTheLevelAndReadsItAgainOnTheNextFrame) {
    StartFirstLevel();
    script_ = [this] { EXPECT_TRUE(sm_->ChangeLevel("levels/first")); };
    // Unlike a change to another level, a reload request leaves this frame without any release or
    // destruction; the unload waits for the next frame.
    EXPECT_EQ(Frame(), (Lines{"Update cam" + kHalf, "Update rock" + kHalf, "Submit MainCamera", "Submit Rock"}));
    ExpectStates(3, 0, 3);
    EXPECT_EQ(EntityCount(), 2u); // nothing unloaded yet

    // The pool hands the returned slots out last in, first out: the rock now updates first.
    EXPECT_EQ(Frame(), (Lines{"ReleaseChannels", "ClearPairs", "Destroy cam", "Destroy rock", "RegisterProperties",
                              "Initialise cam", "RegisterProperties", "Initialise rock", "Start cam", "Start rock", "Update rock" + kHalf,
                              "Update cam" + kHalf, "Submit MainCamera", "Submit Rock"}));
    // The camera's probe held slot 0 and the rock's slot 1, and they were returned in that order.
    // The camera is loaded first and takes slot 1, the rock then gets slot 0. Updates follow the
    // pool, while Initialise, Start and Submit keep the order of the level file.
    ExpectStates(0, 0, 0);
    EXPECT_EQ(EntityCount(), 2u);
    EXPECT_EQ(sm_->currentLevel, "levels/first");
}

TEST_F(SceneManagerTest, AQuitSkipsTheFramesWorkUnloadsAndThenOnlyUnloads) {
    StartFirstLevel();
    sm_->nextState = SceneManager::kUnload; // the main loop on WM_QUIT, before the scene update
    // The state is set before Update, so the frame goes straight to the unload, with no component
    // updates and no submission. A script's request, which comes during the update, lets the frame
    // finish instead.
    EXPECT_EQ(Frame(), (Lines{"ClearPairs", "Destroy cam", "Destroy rock"}));
    ExpectStates(2, 0, 2);
    EXPECT_EQ(EntityCount(), 0u);
    // Staying in the unload state is harmless: with no scenes left, a further frame does not even
    // clear the contact pairs.
    EXPECT_EQ(Frame(), Lines{});
    ExpectStates(2, 0, 2);
}

// The last request of a frame wins: away and back again is a reload of the current level,
// not the current name with the other level's file.
TEST_F(SceneManagerTest, ChangingAwayAndBackInOneFrameReloadsTheCurrentLevel) {
    StartFirstLevel();
    script_ = [this] {
        sm_->ChangeLevel("second");
        // The second call returns true because the current level is still "levels/first"; the
        // pending "second" does not count as current.
        EXPECT_TRUE(sm_->ChangeLevel("levels/first"));
    };
    Frame();
    ExpectStates(3, 0, 3);
    EXPECT_EQ(sm_->currentLevel, "levels/first");
    EXPECT_EQ(sm_->nextLevel, "levels/first");
    Frame();
    ASSERT_EQ(sm_->scenes.size(), 1u);
    // The names checked above could be right with the wrong file read, so the entities decide:
    // Tree exists only in the second level, Rock only in the first.
    EXPECT_TRUE(sm_->FindEntityByName("Tree").IsNull());
    EXPECT_FALSE(sm_->FindEntityByName("Rock").IsNull());
}

TEST_F(SceneManagerTest, AMissingLevelIsReportedAndClosingTheWindowThenQuits) {
    sm_->LoadLevel("levels/nowhere");
    Frame();
    // A file that cannot be read still ends the load in the running state, only without scenes;
    // the manager does not try again in later frames.
    ExpectStates(0, 0, 0);
    EXPECT_TRUE(sm_->scenes.empty());
    EXPECT_FALSE(sm_->HasLevel());
    const std::string console = VeltraTest::ConsoleText();
    // Only the end of the path is matched, since the folder before it depends on where the test
    // runs.
    EXPECT_NE(console.find("levels/nowhere.xml\" could not be read"), std::string::npos) << console;
    EXPECT_EQ(Frame(), Lines{}); // later frames run with no active scene
    sm_->RequestClose();
    EXPECT_TRUE(sm_->quitRequested);
    EXPECT_FALSE(sm_->destructivePrompt);
}

TEST_F(SceneManagerTest, ClosingTheWindowOfALevelWithScriptsOnlyRaisesThePrompt) {
    StartFirstLevel();
    BasePool* scripts = Factory::GetInstance()->GetPool("LuaScriptHandler");
    ASSERT_NE(scripts, nullptr);
    // The handler is grabbed straight from the pool and belongs to no entity, so the prompt
    // depends on the pool having a live script handler and not on what the scene's entities hold.
    ComponentHandle handler = scripts->GrabComponent();
    sm_->RequestClose();
    EXPECT_TRUE(sm_->destructivePrompt);
    EXPECT_FALSE(sm_->quitRequested);
    // It was taken by hand, so no entity gives it back when the level is unloaded.
    scripts->ReturnComponent(handler);
}

TEST_F(SceneManagerTest, ClosingTheWindowOfALevelWithoutScriptsQuits) {
    StartFirstLevel();  // nothing in it could ever answer the prompt
    sm_->RequestClose();
    EXPECT_TRUE(sm_->quitRequested);
    EXPECT_FALSE(sm_->destructivePrompt);
}

TEST_F(SceneManagerTest, WithTheWindowInactiveOnlyTheSweepAndTheSubmissionRun) {
    StartFirstLevel();
    sm_->windowActive = false;
    Handle<Entity> rock = sm_->FindEntityByName("Rock");
    // The queue owns the action: destroying the rock deletes it, after the rock's component. It is
    // deleted without a "Step roll", since actions do not run while the window is inactive.
    rock.object->actions.Push(new SceneProbes::CountingAction("roll", 1));
    // This only marks the entity; the sweep inside the next frame does the destruction.
    Entity::MarkForDestruction(rock);
    EXPECT_EQ(Frame(), (Lines{"Destroy rock", "Delete roll", "Submit MainCamera"}));
    EXPECT_EQ(sm_->scenes[0].object->entities.size(), 1u);
}

TEST_F(SceneManagerTest, ActiveFramesStepTheFrontActionOfActiveEntitiesBeforeTheUpdates) {
    StartFirstLevel();
    Handle<Entity> rock = sm_->FindEntityByName("Rock");
    Handle<Entity> cam = sm_->FindEntityByName("MainCamera");
    rock.object->actions.Push(new SceneProbes::CountingAction("roll", 1));
    cam.object->actions.Push(new SceneProbes::CountingAction("pan", 1));
    cam.object->DeactivateEntity();
    // With a count of 1 the action is finished after its first step (1 - 1 = 0) and deleted at
    // once, before the component updates. The deactivated camera is left out of the actions, the
    // updates and the submission.
    EXPECT_EQ(Frame(), (Lines{"Step roll", "Delete roll", "Update rock" + kHalf, "Submit Rock"}));
}

TEST_F(SceneManagerTest, WhilePausedOnlyTheUiActionsAndThePausedUpdateRun) {
    VeltraTest::WriteLevel("menu", R"(<Scene>
        <Entity Name="Menu" Status="true"><Component Name="UiProbe"><label_ label_="menu"/></Component></Entity>
        <Entity Name="World" Status="true"><Component Name="Probe"><label_ label_="world"/></Component></Entity>
    </Scene>)");
    sm_->LoadLevel("menu");
    Frame();
    sm_->PauseAll();
    EXPECT_TRUE(sm_->paused);
    EXPECT_TRUE(sm_->scenes[0].object->paused);
    sm_->FindEntityByName("Menu").object->actions.Push(new SceneProbes::CountingAction("fade", 1));
    sm_->FindEntityByName("World").object->actions.Push(new SceneProbes::CountingAction("walk", 1));
    int gc = 0;
    // This replaces the fixture's hook, so script_ would not run in this test; the counter shows
    // that the paused update still reaches the hook.
    Factory::GetInstance()->hooks.collectScriptGarbage = [&] { ++gc; };
    // The menu's action runs because UiProbe was registered with runsActionsWhilePaused; the
    // world's waits. Neither probe is updated, yet both entities are still drawn.
    EXPECT_EQ(Frame(), (Lines{"Step fade", "Delete fade", "Submit Menu", "Submit World"}));
    EXPECT_EQ(gc, 1); // the paused update ran
}

TEST_F(SceneManagerTest, TheKKeyDispatchesTheTestEventOnSteadyFrames) {
    StartFirstLevel();
    struct Listener : EventListener {
    } listener;
    std::vector<int> seen;
    listener.Subscribe("Test", [&](Event& e) { seen.push_back(e.id); });
    bool pressed = true;
    sm_->hooks.testKeyPressed = [&] { return pressed; };
    Frame();
    pressed = false;
    Frame();
    // One event with id 0 comes from the frame with the key down and none from the frame with it
    // up.
    EXPECT_EQ(seen, (std::vector<int>{0}));
}

TEST_F(SceneManagerTest, TheMainCameraFeedsTheListenerAtStartAndOnEveryActiveFrame) {
    int cameraTag = 0;
    // The hooks just hand this address on and compare it, so it needs to be unique but not to
    // point to a real camera.
    CameraComponent* camera = reinterpret_cast<CameraComponent*>(&cameraTag);
    std::vector<std::string> found;
    int listenerSets = 0;
    sm_->hooks.findCamera = [&](Entity& e) -> CameraComponent* {
        found.push_back(e.name);
        return camera;
    };
    sm_->hooks.setListener = [&](CameraComponent& c) {
        EXPECT_EQ(&c, camera);
        ++listenerSets;
    };
    StartFirstLevel();
    EXPECT_EQ(found, (Lines{"MainCamera", "MainCamera"})); // StartScenes, then the frame
    EXPECT_EQ(listenerSets, 2);
    EXPECT_EQ(sm_->mainCamera, camera);
    sm_->windowActive = false;
    Frame();
    EXPECT_EQ(listenerSets, 2);
    sm_->windowActive = true;
    sm_->ChangeLevel("second"); // no "MainCamera" there
    Frame();
    EXPECT_EQ(sm_->mainCamera, nullptr); // not left pointing into the unloaded level
    Frame();
    // The window was active again for the frame after ChangeLevel, yet the count stays at 2: a
    // request made before the update skips that frame's listener step, and the new level has no
    // camera to offer.
    EXPECT_EQ(listenerSets, 2);
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(SceneManagerTest, FindEntityByNameGivesTheLaterOfTwoAndFindEntitiesByNameAll) {
    VeltraTest::WriteLevel("twins", R"(<Scene><Entity Name="Twin" Tag="a"/><Entity Name="Other"/>
        <Entity Name="Twin" Tag="b"/></Scene>)");
    sm_->LoadLevel("twins");
    Frame();
    const VeltraScene::Scene& scene = *sm_->activeScene.object;
    EXPECT_EQ(scene.FindEntityByName("Twin").object->tag, "b");
    EXPECT_TRUE(scene.FindEntityByName("twin").IsNull());
    EXPECT_EQ(scene.FindEntitiesByName("Twin").size(), 2u);
    // The failed single lookup above has written nothing to the log; the empty search for several,
    // below, adds one line break.
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()), "");
    EXPECT_TRUE(scene.FindEntitiesByName("Nobody").empty());
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()), "\n");
}

TEST_F(SceneManagerTest, TheSweepSkipsInactiveScenesDropsNullHandlesAndMergesNewEntities) {
    // Each root element of the file becomes a scene of its own, here A and B.
    VeltraTest::WriteLevel("two", R"(<A><Entity Name="Ax" Status="true"/></A><B><Entity Name="Bx" Status="true"/></B>)");
    sm_->LoadLevel("two");
    Frame();
    VeltraScene::Scene& a = *sm_->scenes[0].object;
    VeltraScene::Scene& b = *sm_->scenes[1].object;
    b.active = false;
    Entity::MarkForDestruction(a.entities[0]);
    Entity::MarkForDestruction(b.entities[0]);
    // A null handle in the list must be dropped by the sweep without being dereferenced.
    a.entities.push_back(Handle<Entity>());
    a.pending.push_back(SceneProbes::MakeEntity("Spawned"));
    b.pending.push_back(SceneProbes::MakeEntity("Waiting"));
    EXPECT_EQ(Frame(), (Lines{"Submit Spawned"})); // B is neither swept nor drawn
    // Ax and the null handle are gone and the pending entity has moved in, early enough to be
    // submitted in the same frame.
    EXPECT_EQ(a.entities.size(), 1u);
    EXPECT_EQ(a.entities[0].object->name, "Spawned");
    // Bx keeps its mark and its place while its scene is inactive, and the waiting entity stays
    // pending.
    EXPECT_EQ(b.entities.size(), 1u);
    EXPECT_EQ(b.pending.size(), 1u);
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()), "\n");
}

// Destroying part of a transform hierarchy: a marked subtree goes in one sweep, whatever the
// order of its entities in the scene, the survivors keep updating, and the unload then frees
// every slot and every component.
TEST_F(SceneManagerTest, DestroyingSubtreesOfTransformsFreesEverySlotAndTheRestKeepsRunning) {
    VeltraTest::WriteLevel("cart", R"(<Scene>
        <Entity Name="Lamp" Status="true"><Component Name="Transform"/></Entity>
        <Entity Name="Cart" Status="true"><Component Name="Transform"><localPosition_ x="5" y="0" z="0"/></Component>
            <Entity Name="Wheel" Status="true"><Component Name="Transform"><localPosition_ x="1" y="0" z="0"/></Component>
                <Entity Name="Bolt" Status="true"><Component Name="Transform"/></Entity>
            </Entity>
            <Entity Name="Seat" Status="true"><Component Name="Transform"><localPosition_ x="0" y="2" z="0"/></Component></Entity>
        </Entity>
    </Scene>)");
    const auto& slots = Factory::GetInstance()->entityPool.Slots();
    BasePool* transforms = Factory::GetInstance()->GetPool("Transform");
    auto inUse = [&] {
        int n = 0;
        for (const auto& slot : slots) n += slot.inUse ? 1 : 0;
        return n;
    };
    sm_->LoadLevel("cart");
    Frame();
    ASSERT_EQ(inUse(), 5);
    Handle<Entity> cart = sm_->FindEntityByName("Cart");
    Handle<Entity> wheel = sm_->FindEntityByName("Wheel");
    Handle<Entity> seat = sm_->FindEntityByName("Seat");
    Handle<Entity> lamp = sm_->FindEntityByName("Lamp");
    // The lamp, listed first, now hangs from the bolt at the bottom of the wheel's subtree.
    script_ = [&] {
        // The chain is now wheel, bolt, lamp, and the lamp comes first in the scene's list. The
        // sweep therefore meets a descendant before the marked ancestor; 5 - 3 = 2 entities must
        // remain.
        lamp.Get().SetParent(sm_->FindEntityByName("Bolt"));
        Entity::MarkForDestruction(wheel);
    };
    Frame();
    EXPECT_EQ(inUse(), 2);
    EXPECT_EQ(transforms->GetLiveCount(), 2);
    ASSERT_EQ(sm_->scenes[0].object->entities.size(), 2u);
    EXPECT_EQ(cart.object->children, (std::vector<Handle<Entity>>{seat}));

    // The survivors go on: the cart moves and its seat follows.
    script_ = [&] { cart.Get().GetTransform()->SetPositionF(7, 0, 0); };
    // The first frame runs the script and the second is a full update after the move, so the
    // result does not depend on where in the frame the script runs. The seat keeps its offset of
    // (0, 2, 0) from the cart at (7, 0, 0).
    Frame();
    Frame();
    EXPECT_EQ(seat.Get().GetTransform()->worldPosition_, VeltraMath::Vector3(7, 2, 0));

    // The folder is given here because the running level, "cart", was loaded without one and
    // relative names are read from its folder.
    sm_->ChangeLevel("levels/second");
    Frame();
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(transforms->GetLiveCount(), 0);
    Frame();
    EXPECT_EQ(inUse(), 1); // the tree of the next level
}

TEST_F(SceneManagerTest, CreateSceneCountsHandlesAndTheFirstBecomesActive) {
    const auto first = sm_->CreateScene();
    const auto second = sm_->CreateScene();
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.generation, 0u);
    EXPECT_EQ(second.index, 1);
    // A scene's generation is a running count of scenes made, so the second gets 1 although its
    // slot is new. It also does not take over as the active scene.
    EXPECT_EQ(second.generation, 1u);
    EXPECT_TRUE(sm_->activeScene == first);
    EXPECT_EQ(second.object->name, "Default Scene");
    EXPECT_TRUE(second.object->active);
    EXPECT_FALSE(second.object->paused);
    // UnloadAll empties the manager at once, without waiting for a frame.
    sm_->UnloadAll();
    EXPECT_TRUE(sm_->scenes.empty());
    EXPECT_TRUE(sm_->activeScene.IsNull());
}
