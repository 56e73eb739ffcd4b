/*
 * Checks physics through the code that drives it in the running program: the factory's pools and
 * fixed-step accumulator, and levels run by the scene manager. The level tests write a level from
 * a string, load it and call the scene manager's Update with one step's length, in place of the
 * fixture's Frame. Entities are then looked up by name, because they are made by the loader and
 * not by Add.
 */
#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"

namespace PhysicsTest {
namespace {

using WiringTest = PhysicsWorldTest;

TEST_F(WiringTest, FactoryRegistersThePhysicsPools) {
    for (const auto& [name, capacity] : {std::pair<const char*, unsigned>{"RigidBody", 50u}, {"OBBCollider", 300u}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(factory->HasComponentPool(name));
        EXPECT_EQ(factory->GetPool(name)->GetChunkCapacity(), capacity);
        EXPECT_TRUE(factory->GetPool(name)->manuallyUpdated);
    }
}

TEST_F(WiringTest, FactoryFrameRunsAsManyFixedStepsAsTheTimeAllows) {
    Box box = Add(Desc().At({0, 1000, 0}));
    factory->Update(0.040f); // two steps, 0.006666664 s left over
    // The velocity counts the steps that ran: each adds -980 * 0.016666668, about -16.33, so two
    // give about -32.67.
    EXPECT_NEAR(box.Velocity().y, -980.0f * 2 * kStep, 1e-3f);
    EXPECT_NEAR(factory->physicsAccumulator, 0.006666664f, 1e-7f);
    factory->Update(0.010f); // 0.016666664 is just short of a step
    EXPECT_NEAR(box.Velocity().y, -980.0f * 2 * kStep, 1e-3f);
    // A frame of no length must not tip the nearly full accumulator into a step.
    factory->Update(0.0f);
    EXPECT_NEAR(box.Velocity().y, -980.0f * 2 * kStep, 1e-3f);
}

// The floor is 100 thick and centred at -50, so its top is at 0 and the 100-unit crate comes to
// rest with its centre at 50.
const char* kDropLevel = R"(<Scene Name="Main">
  <Entity Name="Floor" Status="1">
    <Component Name="Transform"><localPosition_ x="0" y="-50" z="0"/><localScale_ x="2000" y="100" z="2000"/></Component>
    <Component Name="OBBCollider"/>
  </Entity>
  <Entity Name="Crate" Status="1">
    <Component Name="Transform"><localPosition_ x="0" y="300" z="0"/><localScale_ x="100" y="100" z="100"/></Component>
    <Component Name="OBBCollider"/>
    <Component Name="RigidBody"><restitution_ value="0"/><maxVelocity_ value="500"/></Component>
  </Entity>
</Scene>)";

// Returns null when no entity has the name, so callers assert before they read it. The lookup is
// repeated after a reload, since a pointer kept from before would belong to the old level's
// entity.
Transform* TransformOf(const char* name) {
    const EntityHandle h = SceneManager::GetInstance()->FindEntityByName(name);
    return h.IsNull() ? nullptr : h.object->GetTransform();
}

TEST_F(WiringTest, LevelBoxDropsOntoItsFloorAndRestartEmptiesThePairMap) {
    VeltraTest::WriteLevel("Drop", kDropLevel);
    SceneManager* scenes = SceneManager::GetInstance();
    scenes->windowActive = true;
    scenes->LoadLevel("Drop");
    // Two seconds are ample: falling 250 units at 980 takes sqrt(2 * 250 / 980), about 0.71 s.
    for (int i = 0; i < 120; ++i) scenes->Update(kStep);
    ASSERT_NE(TransformOf("Crate"), nullptr);
    EXPECT_NEAR(TransformOf("Crate")->worldPosition_.y, 50.0f, 1.0f);
    EXPECT_TRUE(world->IsColliding("Crate", "Floor"));
    EXPECT_GT(world->Pairs().Size(), 0u);

    // A restart reads the level again: the old pairs are gone, the crate starts over.
    scenes->ChangeLevel("Drop");
    scenes->Update(kStep);
    scenes->Update(kStep);
    EXPECT_EQ(world->Pairs().Size(), 0u);
    ASSERT_NE(TransformOf("Crate"), nullptr);
    // At most two steps have run since the restart, a fall of 980 * dt^2 * (1 + 2), about 0.8
    // units from 300. A crate left over from before would be near 50.
    EXPECT_GT(TransformOf("Crate")->worldPosition_.y, 290.0f);

    for (int i = 0; i < 120; ++i) scenes->Update(kStep);
    // The names are given in the opposite order from the first check; the answer must not depend
    // on it.
    EXPECT_TRUE(world->IsColliding("Floor", "Crate"));
    scenes->UnloadAll();
    EXPECT_EQ(world->Pairs().Size(), 0u);
}

// Entities whose Transform is missing or misspelt: their physics components stay out of the
// world, a console line names each, and the crate still lands.
const char* kLooseLevel = R"(<Scene Name="Main">
  <Entity Name="Floor" Status="1">
    <Component Name="Transform"><localPosition_ x="0" y="-50" z="0"/><localScale_ x="2000" y="100" z="2000"/></Component>
    <Component Name="OBBCollider"/>
  </Entity>
  <Entity Name="Crate" Status="1">
    <Component Name="Transform"><localPosition_ x="0" y="300" z="0"/><localScale_ x="100" y="100" z="100"/></Component>
    <Component Name="OBBCollider"/>
    <Component Name="RigidBody"><restitution_ value="0"/><maxVelocity_ value="500"/></Component>
  </Entity>
  <Entity Name="NoTransform" Status="1">
    <Component Name="OBBCollider"/>
    <Component Name="RigidBody"/>
  </Entity>
  <Entity Name="Misspelt" Status="1">
    <Component Name="Transfrom"><localPosition_ x="0" y="0" z="0"/></Component>
    <Component Name="RigidBody"/>
  </Entity>
</Scene>)";

TEST_F(WiringTest, LevelEntitiesWithoutATransformAreNamedOnTheConsoleAndLeftOut) {
    VeltraTest::WriteLevel("Loose", kLooseLevel);
    SceneManager* scenes = SceneManager::GetInstance();
    scenes->windowActive = true;
    scenes->LoadLevel("Loose");
    for (int i = 0; i < 120; ++i) scenes->Update(kStep);
    ASSERT_NE(TransformOf("Crate"), nullptr);
    EXPECT_NEAR(TransformOf("Crate")->worldPosition_.y, 50.0f, 1.0f);
    EXPECT_TRUE(world->IsColliding("Crate", "Floor"));
    EXPECT_FALSE(world->IsColliding("NoTransform", "Floor"));

    const auto linesWith = [](const std::string& text) {
        int count = 0;
        // Counts matching lines, not occurrences within a line.
        for (const std::string& line : VeltraTest::ConsoleLines())
            if (line.find(text) != std::string::npos) ++count;
        return count;
    };
    // Exactly one line after 120 updates shows that the message is given once for a component and
    // not repeated at each step.
    EXPECT_EQ(linesWith("\"NoTransform\" has an OBBCollider but no Transform"), 1);
    EXPECT_EQ(linesWith("\"NoTransform\" has a RigidBody but no Transform"), 1);
    // The unknown component name leaves this entity with a body alone, so it gets the body's
    // message.
    EXPECT_EQ(linesWith("\"Misspelt\" has a RigidBody but no Transform"), 1);
    for (const char* name : {"NoTransform", "Misspelt"}) {
        const EntityHandle h = scenes->FindEntityByName(name);
        // The entities themselves are still in the scene; it is their physics that is left out.
        ASSERT_FALSE(h.IsNull()) << name;
        // Had the body been stepped, two seconds of gravity would have brought it to about -1960.
        EXPECT_EQ(h.object->GetComponent<RigidBody>()->velocity_, Vector3()) << name;
    }
}

} // namespace
} // namespace PhysicsTest
