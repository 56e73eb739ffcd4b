// Handles and the entity pool: validity, generations, lowest-slot reuse, returning and marking.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Core/Log.h"
#include "Scene/EntityPool.h"
#include "Scene/Factory.h"
#include "Scene/Scene.h"
#include "Scene/Transform.h"
#include "SceneProbes.h"
#include "Support/TempFolder.h"

using VeltraObject::Entity;
using VeltraObject::EntityPool;
using VeltraObject::Factory;
using VeltraObject::Handle;

namespace {
// The pool belongs to the factory singleton. Checks for fixed slots, such as slot 0 or generation
// 0, hold only if each test starts with an unused pool.
EntityPool& Pool() { return Factory::GetInstance()->entityPool; }
// Returns the whole log file. The tests mostly compare it in full, so one additional message
// anywhere in a test makes it fail.
std::string LogText() { return VeltraTest::ReadTextFile(Log::GetInstance()->Path()); }

// Compared character for character with the function name in the log, including the spacing and
// the calling convention.
const char* kEntityGet =
    "class VeltraObject::Entity &__thiscall VeltraObject::Handle<class VeltraObject::Entity>::Get<class "
    "VeltraObject::Entity>(void)";
const char* kSceneGet =
    "class VeltraScene::Scene &__thiscall VeltraObject::Handle<class VeltraScene::Scene>::Get<class "
    "VeltraScene::Scene>(void)";
} // namespace

TEST(Handle, NullHandlesAndEqualityIgnoreTheGeneration) {
    EXPECT_EQ(VeltraObject::NullEntityHandle.object, nullptr);
    EXPECT_EQ(VeltraObject::NullEntityHandle.index, -1);
    EXPECT_EQ(VeltraObject::NullEntityHandle.generation, 0xFFFFFFFFu);
    EXPECT_TRUE(VeltraObject::NullSceneHandle.IsNull());

    Entity e;
    // Same entity and index with generations 0 and 7 are equal; index 4 is not. Equality therefore
    // does not tell whether a handle is still valid, which is what IsValid is for.
    const Handle<Entity> first(&e, 3, 0), later(&e, 3, 7), otherIndex(&e, 4, 0);
    EXPECT_TRUE(first == later);
    EXPECT_FALSE(first == otherIndex);
    EXPECT_FALSE(first.IsNull());
}

TEST(Handle, GetOnANullHandleReportsTheAssertionForItsType) {
    struct Case {
        // Wraps the call so that Get on two different handle types can run in one loop.
        std::function<void()> get;
        const char* signature;
    };
    const Case cases[] = {
        {[] { Handle<Entity>().Get(); }, kEntityGet},
        {[] { Handle<VeltraScene::Scene>().Get(); }, kSceneGet},
    };
    std::string expected;
    for (const Case& c : cases) {
        try {
            // Get must throw. ADD_FAILURE, unlike FAIL, lets the loop go on, so the second type is
            // tested even if the first does not throw.
            c.get();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // The quotation marks are part of the message itself.
            EXPECT_STREQ(e.what(), "\"No object stored within Handle!\"");
        }
        // One line per case, in the order of the table. The line number and file name are part of
        // the compared text.
        expected += std::string("Expression \"No object stored within Handle!\" crashed in function \"") + c.signature +
                    "\" at line 150 in file named \"Scene\\Handle\"\n";
    }
    EXPECT_EQ(LogText(), expected);
}

TEST(EntityPool, HasExactly2048FreeSlotsAndTheNextGrabAfterThemAsserts) {
    ASSERT_EQ(Pool().Slots().size(), 2048u);
    for (int i = 0; i < 2048; ++i) {
        // The handle is dropped at the end of each round, yet the slot stays taken: handles do not
        // own their slot. Grabs take the lowest free slot, so round i must give index i.
        const Handle<Entity> h = Pool().GrabEntity();
        ASSERT_EQ(h.index, i);
        ASSERT_EQ(h.generation, 0u);
        ASSERT_TRUE(h.object->active);
        ASSERT_TRUE(h.object->myHandle == h);
    }
    try {
        // All 2048 slots are in use, so this grab has to throw instead of returning a null handle.
        Pool().GrabEntity();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"No more entity left in pool, out of entities!\"");
    }
    EXPECT_EQ(LogText(), "Expression \"No more entity left in pool, out of entities!\" crashed in function \"class "
                         "VeltraObject::Handle<class VeltraObject::Entity> __thiscall "
                         "VeltraObject::EntityPool::GrabEntity(void)\" at line 79 in file named \"Scene\\EntityPool\"\n");
}

TEST(EntityPool, AReturnedSlotIsTheNextGrabWithTheNextGeneration) {
    std::vector<Handle<Entity>> h;
    // Fills slots 0 to 9. Returning slot 5 makes it the lowest free one, so the next grab gives 5
    // with generation 1, and the one after that gives 10.
    for (int i = 0; i < 10; ++i) h.push_back(Pool().GrabEntity());
    Pool().ReturnEntity(h[5]);
    EXPECT_FALSE(Pool().IsValid(h[5]));
    const Handle<Entity> again = Pool().GrabEntity();
    EXPECT_EQ(again.index, 5);
    EXPECT_EQ(again.generation, 1u);
    // The old handle equals the new one although IsValid rejects it, because the generation is not
    // compared.
    EXPECT_TRUE(again == h[5]); // same pointer and index
    EXPECT_EQ(Pool().GrabEntity().index, 10);
}

TEST(EntityPool, AStaleHandleFailsValidityAndReturningItAgainOnlyLogs) {
    Handle<Entity> h = SceneProbes::MakeEntity("Once");
    Pool().ReturnEntity(h);
    const Handle<Entity> reused = SceneProbes::MakeEntity("Reused");
    // h still carries generation 0 while slot 0 is now at 1. Without that check this call would
    // free the slot under the entity "Reused".
    Pool().ReturnEntity(h);
    EXPECT_TRUE(Pool().IsValid(reused));
    EXPECT_EQ(reused.object->name, "Reused");
    // The refused return leaves a single line break in the log and nothing else.
    EXPECT_EQ(LogText(), "\n");
    // The recursive form is silent.
    Pool().ReturnEntityRecursive(h);
    EXPECT_EQ(LogText(), "\n");
    EXPECT_TRUE(Pool().IsValid(reused));
}

// A stale handle does not reach the slot's next occupant: Get refuses it with a clear error.
TEST(EntityPool, GetOnAStaleHandleIsRefusedInsteadOfReachingTheNextOccupant) {
    Handle<Entity> old = SceneProbes::MakeEntity("Door");
    // While the handle is current, Get gives the very object it points at.
    EXPECT_EQ(&old.Get(), old.object);
    Pool().ReturnEntity(old);
    // Takes over slot 0, so the old pointer now leads to a live but different entity. Only the
    // generation gives the old handle away.
    SceneProbes::MakeEntity("Bullet");
    try {
        old.Get();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Stale entity handle: slot 0"), std::string::npos) << e.what();
    }
    // A handle to an entity outside the pool is only tested for null.
    Entity loose;
    EXPECT_EQ(&Handle<Entity>(&loose, -1, 0xFFFFFFFFu).Get(), &loose);
}

TEST(EntityPool, AReturnedEntityIsResetToItsDefaultsIncludingTheLayer) {
    SceneProbes::RegisterProbes();
    Handle<Entity> h = SceneProbes::MakeEntity("Menu");
    // Moves each field checked below away from its default, so that a field missed by the reset
    // shows up.
    h.object->tag = "UI";
    h.object->layer = 5;
    h.object->removeMarkedComponents = true;
    Handle<Entity> c = SceneProbes::MakeEntity("Child");
    h.object->SetChild(c);
    Factory::GetInstance()->AddComponentToEntity(h, "Probe");
    // The queue takes ownership of the action; emptying it on return has to delete the action even
    // though its three steps never ran.
    h.object->actions.Push(new SceneProbes::CountingAction("fade", 3));
    Pool().ReturnEntity(h);

    // Reads the slot directly, because h is stale by now and Get would refuse it.
    const Entity& e = Pool().Slots()[0].entity;
    EXPECT_EQ(e.name, "Default");
    EXPECT_EQ(e.tag, "Default");
    EXPECT_EQ(e.layer, 1); // a reused slot must not inherit its last occupant's layer
    EXPECT_TRUE(e.components.empty());
    EXPECT_TRUE(e.children.empty());
    EXPECT_TRUE(e.actions.Empty());
    // A free slot is inactive but has alive set, so alive alone does not mean that a slot is in
    // use.
    EXPECT_FALSE(e.active);
    EXPECT_TRUE(e.alive);
    EXPECT_FALSE(e.removeMarkedComponents);
    EXPECT_TRUE(e.myHandle.IsNull());
    EXPECT_EQ(Factory::GetInstance()->GetPool("Probe")->GetLiveCount(), 0);
    // A fresh grab of the slot starts from layer 1.
    EXPECT_EQ(Pool().GrabEntity().object->layer, 1);
}

TEST(EntityPool, ReturnEntityLeavesTheParentListAndMarksTheChildren) {
    Handle<Entity> parent = SceneProbes::MakeEntity("Parent");
    Handle<Entity> a = SceneProbes::MakeEntity("A");
    Handle<Entity> b = SceneProbes::MakeEntity("B");
    Handle<Entity> c = SceneProbes::MakeEntity("C");
    Handle<Entity> grandChild = SceneProbes::MakeEntity("G");
    parent.object->SetChild(a);
    parent.object->SetChild(b);
    parent.object->SetChild(c);
    b.object->SetChild(grandChild);

    // b is the middle child: the remaining ones must close up and keep their order, A before C.
    Pool().ReturnEntity(b);
    ASSERT_EQ(parent.object->children.size(), 2u);
    EXPECT_TRUE(parent.object->children[0] == a);
    EXPECT_TRUE(parent.object->children[1] == c);
    // The child stays in its slot, marked, until the destroy sweep; its parent link is gone.
    EXPECT_TRUE(Pool().IsValid(grandChild));
    EXPECT_FALSE(grandChild.object->alive);
    EXPECT_TRUE(grandChild.object->parent.IsNull());
    // Returning the marked child later works although its parent link is already cleared, and logs
    // nothing.
    Pool().ReturnEntity(grandChild);
    EXPECT_EQ(LogText(), "");
}

TEST(EntityPool, ReturnEntityRecursiveReturnsTheSubtreeAndLeavesTheParentList) {
    Handle<Entity> root = SceneProbes::MakeEntity("Root");
    Handle<Entity> mid = SceneProbes::MakeEntity("Mid");
    Handle<Entity> leaf1 = SceneProbes::MakeEntity("Leaf1");
    Handle<Entity> leaf2 = SceneProbes::MakeEntity("Leaf2");
    root.object->SetChild(mid);
    mid.object->SetChild(leaf1);
    mid.object->SetChild(leaf2);

    Pool().ReturnEntityRecursive(mid);
    // The list holds copies of the handles with their old generation 0. The slots have moved on to
    // 1, so none of the three is valid any more.
    for (const auto& h : {mid, leaf1, leaf2}) {
        EXPECT_FALSE(Pool().IsValid(h));
        EXPECT_FALSE(Pool().Slots()[static_cast<size_t>(h.index)].inUse);
        EXPECT_EQ(Pool().Slots()[static_cast<size_t>(h.index)].generation, 1u);
        // The pointer can still be read: the slot keeps its storage and only the entity in it was
        // reset.
        EXPECT_EQ(h.object->name, "Default");
    }
    ASSERT_EQ(root.object->children.size(), 1u); // untouched
    // Unlike ReturnEntity, the recursive form does not take the entity out of its parent's list.
    // The entry is found equal because pointer and index are unchanged, though its generation is
    // stale.
    EXPECT_TRUE(root.object->children[0] == mid);
}

TEST(EntityPool, MarkForDestructionMarksTheSubtreeAndAnInvalidHandleOnlyLogs) {
    Handle<Entity> root = SceneProbes::MakeEntity("Root");
    Handle<Entity> child = SceneProbes::MakeEntity("Child");
    Handle<Entity> sibling = SceneProbes::MakeEntity("Sibling");
    root.object->SetChild(child);
    // Marking only clears alive, down through the children; the slots are not freed here.
    Entity::MarkForDestruction(root);
    EXPECT_FALSE(root.object->alive);
    EXPECT_FALSE(child.object->alive);
    EXPECT_TRUE(sibling.object->alive);
    Entity::MarkForDestruction(Handle<Entity>());
    EXPECT_EQ(LogText(), "\n");
}

TEST(EntityPool, WhilePausedOnlyEntitiesWithAPausedActionTypeStepTheirActions) {
    SceneProbes::RegisterProbes();
    Factory* factory = Factory::GetInstance();
    Handle<Entity> menu = SceneProbes::MakeEntity("Menu");
    Handle<Entity> prop = SceneProbes::MakeEntity("Prop");
    factory->AddComponentToEntity(menu, "UiProbe");
    factory->AddComponentToEntity(prop, "Transform");
    factory->AddComponentToEntity(prop, "Probe"); // a subclass's base type does not take part
    menu.object->DeactivateEntity();               // the active flag is not looked at
    menu.object->actions.Push(new SceneProbes::CountingAction("slide", 2));
    menu.object->actions.Push(new SceneProbes::CountingAction("next", 1));
    prop.object->actions.Push(new SceneProbes::CountingAction("spin", 1));
    // Drops whatever the setup recorded, so the trace holds only the three updates.
    SceneProbes::Trace().clear();

    Pool().UpdateUIActionQueues(0.1f);
    Pool().UpdateUIActionQueues(0.1f);
    Pool().UpdateUIActionQueues(0.1f);
    // Each update steps the front action once. "slide" needs two, is deleted within the second,
    // and "next" gets its first step only in the third update.
    EXPECT_EQ(SceneProbes::Trace(),
              (std::vector<std::string>{"Step slide", "Step slide", "Delete slide", "Step next", "Delete next"}));
    EXPECT_EQ(prop.object->actions.Size(), 1u);
}

TEST(EntityPool, OnUnpausedFramesOnlyInUseActiveEntitiesStepTheFrontAction) {
    Handle<Entity> active = SceneProbes::MakeEntity("Active");
    Handle<Entity> inactive = SceneProbes::MakeEntity("Inactive");
    inactive.object->DeactivateEntity();
    active.object->actions.Push(new SceneProbes::CountingAction("a", 1));
    active.object->actions.Push(new SceneProbes::CountingAction("b", 1));
    inactive.object->actions.Push(new SceneProbes::CountingAction("c", 1));
    SceneProbes::Trace().clear();
    Pool().UpdateActionQueues(0.1f);
    // "a" finishes and is deleted in this one call, but "b" has to wait for the next: one step per
    // entity and call. "c" does not move, as its entity is inactive.
    EXPECT_EQ(SceneProbes::Trace(), (std::vector<std::string>{"Step a", "Delete a"}));
    EXPECT_EQ(active.object->actions.Size(), 1u);
}
