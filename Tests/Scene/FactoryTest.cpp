// The factory: pools by type name, creation by type name with its calling orders, the
// assertions for unknown names, and the fixed update order with fixed-step physics.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/Log.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "SceneProbes.h"
#include "Support/TempFolder.h"

using SceneProbes::Probe;
using SceneProbes::Trace;
using VeltraObject::Component;
using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;

namespace {

// Parameter text spliced into the expected signatures further down. The log is compared as a whole
// string, so each space and comma here has to match what the factory writes.
const std::string kString =
    "const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &";

// Reads the log file afresh on each call, so a comparison with it covers everything logged so far
// and not just the last entry.
std::string LogText() { return VeltraTest::ReadTextFile(Log::GetInstance()->Path()); }

// Probes standing in for the component types whose pools have fixed places in the frame.
template <int N>
class Stand : public Probe {};

// One grabbed stand-in per pool, handed back to that pool when the test is over (their type
// name is the probe's, not the pool's).
class StandIns {
public:
    explicit StandIns(Factory* f) : factory_(f) {}
    // A copy would hold the same handles, and both destructors would then return each component to
    // its pool, so copying is ruled out.
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;
    ~StandIns() {
        // Goes to the pool by the name stored with the handle. Factory::ReturnComponent looks the
        // pool up by the component's own typeName, as the stray component in the unknown-name test
        // shows, and would not find the right one here.
        for (auto& [pool, h] : grabbed) factory_->GetPool(pool)->ReturnComponent(h);
    }
    // Pool name first, then the handle grabbed from that pool. RegisterStandIns fills it directly;
    // an entry with the wrong name would send the component to a foreign pool.
    std::vector<std::pair<std::string, ComponentHandle>> grabbed;

private:
    // Borrowed, not owned. The destructor still calls through it, so the factory has to outlive
    // this object.
    Factory* factory_;
};

// Registers stand-ins under the fixed-order names and a few generic ones, each component
// labelled with its pool's name so the trace shows the update order.
void RegisterStandIns(Factory* f, StandIns& standIns) {
    f->RegisterPool<Stand<1>>("RigidBody", 4, {.manuallyUpdated = true});
    f->RegisterPool<Stand<2>>("OBBCollider", 4, {.manuallyUpdated = true});
    f->RegisterPool<Stand<3>>("AudioSource", 4, {.manuallyUpdated = true});
    f->RegisterPool<Stand<4>>("LuaScriptHandler", 4, {.manuallyUpdated = true});
    f->RegisterPool<Stand<5>>("UIText", 4);
    f->RegisterPool<Stand<6>>("Canvas", 4);
    f->RegisterPool<Stand<7>>("UIImage", 4);
    f->RegisterPool<Stand<8>>("CameraComponent", 4);
    // The grabbing order differs from both the registration order and the expected update order,
    // so an update that simply followed either of those would fail the tests that use this.
    for (const char* name :
         {"UIText", "LuaScriptHandler", "Canvas", "AudioSource", "UIImage", "RigidBody", "CameraComponent", "OBBCollider"}) {
        ComponentHandle h = f->GrabComponent(name);
        // The handle carries a base Component pointer. The downcast holds because every pool
        // registered above makes a Stand, which derives from Probe.
        static_cast<Probe*>(h.component)->label_ = name;
        // AddComponentToEntity hands back a component that is already active; these are grabbed
        // straight from the factory, so the flag is set by hand.
        h.component->active = true;
        standIns.grabbed.emplace_back(name, h);
    }
}

std::vector<std::string> Updates() {
    std::vector<std::string> out;
    // Cuts an update line down to its label: in "Update Canvas ..." the label starts at index 7
    // and ends before the next space. With no further space, find gives npos and substr takes the
    // rest of the line. Lines such as "GC" or "Physics 0.016667" pass through whole, so hooks and
    // pools can be compared in one list.
    for (const std::string& line : Trace())
        if (line.rfind("Update ", 0) == 0) out.push_back(line.substr(7, line.find(' ', 7) - 7));
        else out.push_back(line);
    return out;
}

} // namespace

TEST(Factory, RegistersTheBuiltComponentTypesWithTheirChunkSizes) {
    Factory* f = Factory::GetInstance();
    ASSERT_TRUE(f->HasComponentPool("Transform"));
    EXPECT_EQ(f->GetPool("Transform")->GetChunkCapacity(), 1000u);
    EXPECT_TRUE(f->GetPool("Transform")->manuallyUpdated);
    // "Light" has no pool, which is what lets the next test use it as its unknown name.
    EXPECT_FALSE(f->HasComponentPool("Light"));
    EXPECT_FALSE(f->HasComponentPool(""));
    // Still false after construction: the options are applied by the first Update, not by
    // GetInstance.
    EXPECT_FALSE(f->optionsLoaded);
    EXPECT_EQ(f->entityPool.Slots().size(), 2048u);
}

TEST(Factory, UnknownTypeNamesAreAssertionsWithTheirExactReports) {
    SceneProbes::RegisterProbes();
    Factory* f = Factory::GetInstance();
    Handle<Entity> e = SceneProbes::MakeEntity("E");
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* element = doc.NewElement("Component");
    // A component whose own type name has no pool.
    ComponentHandle stray = f->GrabComponent("Probe");
    // ReturnComponent finds the pool through this name, so renaming a properly grabbed component
    // is enough to make its return fail.
    stray.component->typeName = "Light";

    struct Case {
        std::function<void()> call;
        std::string message, signature;
        int line;
    };
    // The lambdas capture the test's locals by reference and must be called while those are alive,
    // which the loop below does.
    const Case cases[] = {
        {[&] { f->GrabComponent("Light"); }, "\"There is no such componentPool!\"",
         "class ComponentHandle __thiscall VeltraObject::Factory::GrabComponent(" + kString + ")", 245},
        {[&] { f->ReturnComponent(stray); }, "\"There is no such componentPool!\"",
         "void __thiscall VeltraObject::Factory::ReturnComponent(class ComponentHandle &)", 259},
        {[&] { f->DeserialiseComponent(element, "Light", e); }, "\"There is no such registered Component!\"",
         "void __thiscall VeltraObject::Factory::DeserialiseComponent(class tinyxml2::XMLElement *," + kString +
             ",class VeltraObject::Handle<class VeltraObject::Entity> &)",
         271},
        {[&] { f->AddComponentToEntity(e, "Light"); }, "\"There is no such registered Component!\"",
         "class VeltraObject::Component *__thiscall VeltraObject::Factory::AddComponentToEntity(class "
         "VeltraObject::Handle<class VeltraObject::Entity> &," +
             kString + ")",
         296},
    };
    // Grows by one report per case and is compared with the log once, after the loop. That also
    // checks the order of the reports and that nothing else was logged.
    std::string expected;
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.signature;
        } catch (const std::runtime_error& ex) {
            // The quotation marks are part of the message: the exception text itself begins and
            // ends with one.
            EXPECT_EQ(ex.what(), c.message);
        }
        expected += "Expression " + c.message + " crashed in function \"" + c.signature + "\" at line " +
                    std::to_string(c.line) + " in file named \"Scene\\Factory\"\n";
    }
    EXPECT_EQ(LogText(), expected);
    // Neither of the two failed calls that were given this entity left a half-made component on
    // it.
    EXPECT_TRUE(e.object->components.empty());
    // The real name has to be back before the return, or this call would throw the same assertion
    // as the second case.
    stray.component->typeName = "Probe";
    f->ReturnComponent(stray);
}

TEST(Factory, LevelAndRunTimeCreationCallTheComponentInTheirOrders) {
    SceneProbes::RegisterProbes();
    Factory* f = Factory::GetInstance();
    Handle<Entity> e = SceneProbes::MakeEntity("E");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<Component Name=\"Probe\"><label_ label_=\"fromFile\"/></Component>"), tinyxml2::XML_SUCCESS);
    // Drops whatever the set-up traced, so the comparison below sees only the calls made by this
    // one creation.
    Trace().clear();
    f->DeserialiseComponent(doc.FirstChildElement(), "Probe", e);
    // From a level, the properties are registered, then read, then Initialise runs: it already
    // sees the label "fromFile". Start is not called here.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"RegisterProperties", "Initialise fromFile"}));
    Probe* p = e.object->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->active);
    EXPECT_TRUE(p->ownerHandle == e);

    Trace().clear();
    Component* u = f->AddComponentToEntity(e, "UiProbe");
    // At run time there is no element to read, so Initialise sees an empty label, and Start
    // follows at once inside the same call.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"RegisterProperties", "Initialise ", "Start "}));
    // The entity keeps its components in the order in which they were added.
    EXPECT_EQ(e.object->components, (std::vector<Component*>{p, u}));
    EXPECT_TRUE(u->active);

    // "Transform" and the other registered names create components.
    EXPECT_NE(f->AddComponentToEntity(e, "Transform"), nullptr);
    EXPECT_NE(e.object->GetTransform(), nullptr);
}

TEST(Factory, ARefusedDuplicateFromALevelGoesBackToItsPoolUnread) {
    SceneProbes::RegisterProbes();
    Factory* f = Factory::GetInstance();
    Handle<Entity> e = SceneProbes::MakeEntity("Twice");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<Component Name=\"Probe\"><label_ label_=\"x\"/></Component>"), tinyxml2::XML_SUCCESS);
    f->DeserialiseComponent(doc.FirstChildElement(), "Probe", e);
    Trace().clear();
    f->DeserialiseComponent(doc.FirstChildElement(), "Probe", e);
    // The label in the trace is empty although the element says "x", which shows that the second
    // component was given up before its properties were read.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Destroy "})); // never read or initialised
    // One live component is the first one. A count of two would mean that the refused duplicate
    // had never gone back.
    EXPECT_EQ(f->GetPool("Probe")->GetLiveCount(), 1);
    EXPECT_EQ(e.object->components.size(), 1u);
}

TEST(Factory, UpdateRunsThePoolsInTheFixedOrderWithPhysicsInTheMiddle) {
    Factory* f = Factory::GetInstance();
    StandIns standIns(f);
    RegisterStandIns(f, standIns);
    // The first update applies "options.dat"; on a first run that writes the file.
    const std::string options = RenderEngine::OptionsFilePath();
    // The hooks write into the same trace as the probes, so their place between the pools can be
    // checked.
    f->hooks.physicsStep = [](float dt) { Trace().push_back("Physics " + std::to_string(dt)); };
    f->hooks.collectScriptGarbage = [] { Trace().push_back("GC"); };
    Trace().clear();
    EXPECT_FALSE(VeltraTest::FileExists(options)); // not at construction

    // 0.02 s holds one whole physics step of about 0.016667 s, so "Physics" shows up once; the
    // remaining 0.0033 s or so waits in the accumulator.
    f->Update(0.02f);
    // The four pools between "OBBCollider" and the physics step come in alphabetical order, not in
    // the order of registration, which began with "UIText". Scripts run after physics, audio after
    // scripts, and garbage collection ends the frame.
    EXPECT_EQ(Updates(), (std::vector<std::string>{"RigidBody", "OBBCollider", "CameraComponent", "Canvas", "UIImage",
                                                   "UIText", "Physics 0.016667", "LuaScriptHandler", "AudioSource",
                                                   "GC"}));
    EXPECT_TRUE(VeltraTest::FileExists(options));
    EXPECT_TRUE(f->optionsLoaded);
    // With the file gone, a second pass over the options would write it again and be noticed
    // below.
    std::remove(options.c_str());
    f->Update(0.02f);
    EXPECT_FALSE(VeltraTest::FileExists(options)); // applied once
}

TEST(Factory, PausedUpdateRunsOnlyTheUiPoolsTheScriptsPausedWorkAndTheAudio) {
    Factory* f = Factory::GetInstance();
    StandIns standIns(f);
    RegisterStandIns(f, standIns);
    f->hooks.physicsStep = [](float) { Trace().push_back("Physics"); };
    f->hooks.collectScriptGarbage = [] { Trace().push_back("GC"); };
    Handle<Entity> e = SceneProbes::MakeEntity("Moving");
    f->AddComponentToEntity(e, "Transform");
    e.object->GetTransform()->SetPositionV({1, 0, 0});
    Trace().clear();

    f->PausedUpdate(0.5f);
    // "UIText" and "CameraComponent" are generic pools too but do not run while paused, and the
    // script pool shows no ordinary update.
    EXPECT_EQ(Updates(), (std::vector<std::string>{"Canvas", "UIImage", "AudioSource", "GC"}));
    EXPECT_TRUE(e.object->GetTransform()->dirty_); // no transform update while paused
    EXPECT_FALSE(VeltraTest::FileExists(RenderEngine::OptionsFilePath()));
    EXPECT_FALSE(f->optionsLoaded);
    // The half second is not saved up. If it were, about 30 physics steps would run at once when
    // the game goes on.
    EXPECT_EQ(f->physicsAccumulator, 0.0f);
}

TEST(Factory, FixedStepPhysicsCarriesTheRemainderInSinglePrecision) {
    Factory* f = Factory::GetInstance();
    int steps = 0;
    // Captures the local counter by reference, so the hook must not be called after this test; it
    // is cleared near the end.
    f->hooks.physicsStep = [&](float dt) {
        EXPECT_EQ(dt, 0.016666668f);
        ++steps;
    };
    struct Frame {
        float dt;
        int steps;
    };
    // The remainder carries from frame to frame: 0.040 gives two steps and leaves about 0.00667,
    // adding 0.011 makes 0.01767, which is one step and leaves about 0.001, and the two empty
    // frames then run none.
    const Frame frames[] = {{0.040f, 2}, {0.011f, 1}, {0.0f, 0}, {0.0f, 0}};
    for (const Frame& frame : frames) {
        steps = 0;
        f->Update(frame.dt);
        EXPECT_EQ(steps, frame.steps) << frame.dt;
    }
    // 0.04 - 2 steps leaves 0.006666664; + 0.011 is one step again.
    f->physicsAccumulator = 0.0f;
    f->Update(0.040f);
    EXPECT_NEAR(f->physicsAccumulator, 0.006666664f, 1e-9f);
    steps = 0;
    f->Update(0.010f); // 0.016666664 is just below the step
    EXPECT_EQ(steps, 0);
    EXPECT_LT(f->physicsAccumulator, Factory::kPhysicsStep);
    // Without a physics hook the accumulator still counts whole steps off.
    f->hooks.physicsStep = nullptr;
    // Update has to leave out the call to the empty hook and still take the steps off; otherwise
    // the accumulator would stay above 0.1 and the next hook would get a burst of old steps.
    f->Update(0.1f);
    EXPECT_LT(f->physicsAccumulator, Factory::kPhysicsStep);
}
