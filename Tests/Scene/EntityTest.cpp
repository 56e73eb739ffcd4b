// Entities: activation, components by exact type, the parent-child tree and its world-keeping
// reparent, the own handle and the action queue.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Core/Log.h"
#include "Scene/ComponentPool.h"
#include "Scene/EntityPool.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "SceneProbes.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/TempFolder.h"

using VeltraComponent::Transform;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;

namespace {

// Makes a parentless entity from local values; a test links it afterwards. With no parent, the
// local and the world values are the same.
Handle<Entity> WithTransform(const std::string& name, Vector3 position = {}, Vector3 rotation = {},
                             Vector3 scale = {1, 1, 1}) {
    Handle<Entity> h = SceneProbes::MakeEntity(name);
    Factory::GetInstance()->AddComponentToEntity(h, "Transform");
    Transform* t = h.object->GetTransform();
    t->SetPositionV(position);
    t->SetRotation(rotation);
    t->SetScale(scale);
    // Brings the world values up to date with the local ones just set, so that the reparenting
    // tests start from a settled transform.
    t->Update(0);
    return h;
}

// Needs an entity that has a Transform, such as one from WithTransform: the pointer is
// dereferenced without a test for null.
Transform& T(const Handle<Entity>& h) { return *h.object->GetTransform(); }

// An absolute tolerance, since rotating and scaling back and forth in floats rarely gives the
// exact number again.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// A subclass of Transform: GetTransform must not find it.
class DerivedTransform : public Transform {};

} // namespace

TEST(Entity, ActivationReachesTheSubtreeButLeavesEveryTransformFlagAlone) {
    SceneProbes::RegisterProbes();
    Factory* f = Factory::GetInstance();
    Handle<Entity> root = SceneProbes::MakeEntity("Root");
    Handle<Entity> child = SceneProbes::MakeEntity("Child");
    root.object->SetChild(child);
    // Goes over pointers to the two handles, so both entities get the same components without
    // copying the handles.
    for (auto* h : {&root, &child}) {
        f->AddComponentToEntity(*h, "Transform");
        f->AddComponentToEntity(*h, "Probe");
    }
    // The two flags are set opposite to each other on purpose: deactivating would show up on the
    // child's true, activating on the root's false.
    root.object->GetTransform()->active = false;
    child.object->GetTransform()->active = true;

    root.object->DeactivateEntity();
    EXPECT_FALSE(root.object->active);
    EXPECT_FALSE(child.object->active);
    EXPECT_FALSE(root.object->GetComponent<SceneProbes::Probe>()->active);
    EXPECT_FALSE(child.object->GetComponent<SceneProbes::Probe>()->active);
    root.object->ActivateEntity();
    EXPECT_TRUE(child.object->active);
    EXPECT_TRUE(child.object->GetComponent<SceneProbes::Probe>()->active);
    EXPECT_FALSE(root.object->GetTransform()->active);
    EXPECT_TRUE(child.object->GetTransform()->active);
}

TEST(Entity, GetComponentMatchesTheExactRunTimeTypeOnly) {
    // The factory is not asked for this type; the test makes a small pool of its own and adds the
    // component to the entity directly.
    ComponentPool<DerivedTransform> pool(2);
    Handle<Entity> h = SceneProbes::MakeEntity("Odd");
    ComponentHandle derived = pool.GrabComponent();
    ASSERT_TRUE(h.object->AddComponent(derived.component));
    EXPECT_EQ(h.object->GetTransform(), nullptr);
    EXPECT_EQ(h.object->GetComponent<DerivedTransform>(), derived.component);
    // The component belongs to the local pool, which ends with this test, so the entity must let
    // go of it before it is returned.
    h.object->components.clear();
    pool.ReturnComponent(derived);
}

TEST(Entity, ADuplicateComponentIsRefusedLoggedAndGoesBackToItsPool) {
    Factory* f = Factory::GetInstance();
    Handle<Entity> h = SceneProbes::MakeEntity("Crate");
    VeltraObject::Component* first = f->AddComponentToEntity(h, "Transform");
    VeltraObject::Component* second = f->AddComponentToEntity(h, "Transform");
    EXPECT_EQ(second, first); // the caller gets the component the entity has
    EXPECT_EQ(h.object->components.size(), 1u);
    // A second component taken from the pool must be given back, or the count would be 2 with one
    // of them belonging to no entity.
    EXPECT_EQ(f->GetPool("Transform")->GetLiveCount(), 1);
    EXPECT_EQ(f->GetPool("Transform")->GetAllActive().size(), 1u); // nothing left running unowned
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()),
              "Factory trying to add to an Entity, an already existing component of type Transform to Entity of "
              "name: Crate \n");
}

TEST(Entity, SetParentKeepsTheWorldPosition) {
    Handle<Entity> parent = WithTransform("Parent", {2, 0, 0});
    Handle<Entity> child = WithTransform("Child", {5, 0, 0});
    child.object->SetParent(parent);
    EXPECT_TRUE(child.object->parent == parent);
    ASSERT_EQ(parent.object->children.size(), 1u);
    // World 5 minus the parent's 2 leaves a local x of 3.
    EXPECT_EQ(T(child).localPosition_, Vector3(3, 0, 0));
    // Computes the world position again from the new local one, 2 + 3, to show that the child has
    // not moved.
    T(child).Update(0);
    ExpectNear(T(child).worldPosition_, {5, 0, 0});
    // A second SetParent to the same parent does not list the child twice.
    child.object->SetParent(parent);
    EXPECT_EQ(parent.object->children.size(), 1u);
}

TEST(Entity, SetParentKeepsTheWholeWorldTransformUnderARotatedScaledParent) {
    // The parent's scale is the same on all axes. With an uneven scale and a rotated child, the
    // result could be sheared, which position, rotation and scale cannot express.
    Handle<Entity> parent = WithTransform("Parent", {1, 2, 3}, {0.3f, 0.7f, -0.2f}, {2, 2, 2});
    Handle<Entity> child = WithTransform("Child", {4, -1, 6}, {0.1f, -0.4f, 0.25f}, {3, 1, 2});
    const Matrix4x4 before = T(child).GetWorldMatrix();
    child.object->SetParent(parent);
    // No Update comes between SetParent and this read, so the matrix has to be right straight
    // after the link is made.
    ExpectNear(T(child).GetWorldMatrix(), before);
    ExpectNear(T(child).worldScale_, {3, 1, 2});
}

// Moving a child from one rotated parent to another keeps its world rotation (the reparent
// starts from the child's world rotation, not its rotation relative to the old parent).
TEST(Entity, ReparentingBetweenTwoRotatedParentsKeepsTheWorldTransform) {
    // The parents are turned about different axes and the child has a rotation of its own, so one
    // that is lost or applied twice changes the matrix.
    Handle<Entity> a = WithTransform("A", {0, 0, 0}, {0, 1.2f, 0});
    Handle<Entity> b = WithTransform("B", {3, 0, 0}, {0.5f, 0, 0.4f});
    Handle<Entity> child = WithTransform("Child", {1, 1, 1}, {0.2f, 0.3f, 0.1f});
    child.object->SetParent(a);
    // Taken after the first link, when the child's local rotation is relative to A and no longer
    // equal to its world rotation.
    const Matrix4x4 before = T(child).GetWorldMatrix();
    child.object->SetParent(b);
    ExpectNear(T(child).GetWorldMatrix(), before);
    EXPECT_TRUE(a.object->children.empty()); // it left its old parent's list
    ASSERT_EQ(b.object->children.size(), 1u);
}

TEST(Entity, SetParentUnderAZeroScaleParentGivesNoNaN) {
    // The y scale is 0, so working out the child's local y by division would give infinity or NaN.
    Handle<Entity> parent = WithTransform("Flat", {0, 0, 0}, {}, {1, 0, 1});
    Handle<Entity> child = WithTransform("Child", {1, 2, 3}, {}, {2, 2, 2});
    child.object->SetParent(parent);
    const Transform& c = T(child);
    for (float v : {c.localScale_.x, c.localScale_.y, c.localScale_.z, c.localPosition_.x, c.localPosition_.y,
                    c.localPosition_.z})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(c.localScale_, Vector3(2, 2, 2)); // the flattened axis keeps its own value
    // x and z are divided by 1 and stay 1 and 3. No local y can reach world y 2 through a scale of
    // 0, so 0 is stored.
    EXPECT_EQ(c.localPosition_, Vector3(1, 0, 3));
}

TEST(Entity, ALinkThatMakesAnEntityItsOwnAncestorIsRefused) {
    Handle<Entity> root = WithTransform("Root");
    Handle<Entity> mid = WithTransform("Mid");
    Handle<Entity> leaf = WithTransform("Leaf");
    mid.object->SetParent(root);
    leaf.object->SetParent(mid);
    // Cleared after the valid links, so that the lines counted below come from the four refused
    // calls alone.
    VeltraTest::ClearConsole();

    root.object->SetParent(leaf);  // under its own descendant
    root.object->SetParent(root);  // under itself
    leaf.object->SetChild(root);   // the same through the other side
    mid.object->AddChild(root);
    EXPECT_TRUE(root.object->parent.IsNull());
    EXPECT_TRUE(leaf.object->children.empty());
    // One line for each refused call, whichever side the link was tried from.
    EXPECT_EQ(VeltraTest::ConsoleLines().size(), 4u);
    EXPECT_NE(VeltraTest::ConsoleText().find("SetParent refused: \"Root\""), std::string::npos);
    // The tree is still a tree: activation ends.
    root.object->DeactivateEntity();
    EXPECT_FALSE(leaf.object->active);
}

TEST(Entity, SetChildKeepsTheLocalValuesAndMovesItFromItsOldParent) {
    Handle<Entity> oldParent = WithTransform("Old", {10, 0, 0});
    Handle<Entity> parent = WithTransform("Parent", {2, 0, 0});
    Handle<Entity> child = WithTransform("Child", {5, 0, 0});
    oldParent.object->SetChild(child);
    parent.object->SetChild(child);
    EXPECT_TRUE(oldParent.object->children.empty());
    EXPECT_TRUE(child.object->parent == parent);
    // In contrast to SetParent, the local position is kept and the world position changes: 5 under
    // a parent at 2 becomes 7. SetParent would have stored 3 and left the child at 5.
    EXPECT_EQ(T(child).localPosition_, Vector3(5, 0, 0));
    T(child).Update(0);
    ExpectNear(T(child).worldPosition_, {7, 0, 0});
}

TEST(Entity, RemoveChildMakesTheWorldTransformLocalAndIgnoresStrangers) {
    // A quarter turn about y, a scale of 2 and an offset of 2 in x, so each part of the parent's
    // transform leaves its own trace in the result.
    Handle<Entity> parent = WithTransform("Parent", {2, 0, 0}, {0, 1.5707964f, 0}, {2, 2, 2});
    Handle<Entity> child = WithTransform("Child");
    parent.object->SetChild(child);
    // Set after SetChild, so the position is relative to the parent.
    T(child).SetPositionV({1, 0, 0});
    T(child).Update(0);
    const Matrix4x4 before = T(child).GetWorldMatrix();

    Handle<Entity> stranger = WithTransform("Stranger", {9, 9, 9});
    Handle<Entity> strangersParent = WithTransform("Other");
    strangersParent.object->SetChild(stranger);
    // The stranger has another parent, so the call must change neither its link nor its local
    // values.
    parent.object->RemoveChild(stranger);
    EXPECT_TRUE(stranger.object->parent == strangersParent);
    EXPECT_EQ(T(stranger).localPosition_, Vector3(9, 9, 9));

    parent.object->RemoveChild(child);
    EXPECT_TRUE(child.object->parent.IsNull());
    EXPECT_TRUE(parent.object->children.empty());
    ExpectNear(T(child).GetWorldMatrix(), before);
    // The local (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved by 2 in x, which
    // gives (2, 0, -2). This becomes the local position once there is no parent.
    ExpectNear(T(child).localPosition_, {2, 0, -2});
    ExpectNear(T(child).localScale_, {2, 2, 2});
}

TEST(Entity, GetIdResolvesTheOwnHandleFromThePool) {
    Handle<Entity> a = SceneProbes::MakeEntity("A");
    Handle<Entity> b = SceneProbes::MakeEntity("B");
    // Clears the entity's own handle, so GetID has to find the slot again; it also stores the
    // handle it found.
    b.object->myHandle = Handle<Entity>();
    EXPECT_EQ(b.object->GetID(), 1);
    EXPECT_TRUE(b.object->myHandle == b);
    EXPECT_EQ(a.object->GetID(), 0);

    Factory::GetInstance();
    // Lives on the stack and in no slot, so there is nothing to resolve and GetID throws.
    Entity outside;
    try {
        outside.GetID();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Why do you even try to get a handle to an entity not managed by the pool?");
    }
}

TEST(Entity, RemoveMarkedComponentsHandsBackOnlyTheOnesNotKept) {
    SceneProbes::RegisterProbes();
    Factory* f = Factory::GetInstance();
    Handle<Entity> h = SceneProbes::MakeEntity("E");
    auto* t = f->AddComponentToEntity(h, "Transform");
    auto* p = f->AddComponentToEntity(h, "Probe");
    auto* u = f->AddComponentToEntity(h, "UiProbe");
    // keep is true by default, so only this component is up for removal.
    p->keep = false;
    h.object->RemoveMarkedComponents(); // the flag is not set: nothing happens
    EXPECT_EQ(h.object->components.size(), 3u);
    h.object->removeMarkedComponents = true;
    h.object->RemoveMarkedComponents();
    // The others stay in the order they were added, and the flag is cleared so that the next call
    // does nothing.
    EXPECT_EQ(h.object->components, (std::vector<VeltraObject::Component*>{t, u}));
    EXPECT_FALSE(h.object->removeMarkedComponents);
    EXPECT_EQ(f->GetPool("Probe")->GetLiveCount(), 0);
}

TEST(Entity, CreateComponentGoesThroughTheFactoryByTypeName) {
    Handle<Entity> h = SceneProbes::MakeEntity("Bone");
    Transform* t = h.object->CreateComponent<Transform>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(h.object->GetTransform(), t);
    // A bare component starts inactive and without an owner, so the active flag and both owner
    // fields must have been set on the way through the factory.
    EXPECT_TRUE(t->active);
    EXPECT_TRUE(t->ownerHandle == h);
    EXPECT_EQ(t->ownerEntity, h.object);
}

TEST(ActionQueue, StepsOnlyTheFrontActionAndCopiesByCloning) {
    SceneProbes::Trace().clear();
    {
        // The inner block ends the life of both queues before the trace is compared, so the
        // deletions made by their destructors are in it.
        ActionQueue queue;
        queue.Push(new SceneProbes::CountingAction("a", 2));
        queue.Push(new SceneProbes::CountingAction("b", 1));
        // The copy gets clones of its own. Sharing the pointers would delete each action twice.
        ActionQueue copy(queue);
        ASSERT_EQ(copy.Size(), 2u);
        EXPECT_NE(copy.Front(), queue.Front());
        // Two steps finish "a", and the third starts and finishes "b". The copy must not notice
        // any of it.
        queue.StepFront(0.1f);
        queue.StepFront(0.1f);
        queue.StepFront(0.1f);
        EXPECT_TRUE(queue.Empty());
        EXPECT_EQ(copy.Size(), 2u);
    }
    // The primed names are the clones. They were never stepped and are deleted, front first, when
    // the copy goes away; the original queue is empty by then and adds nothing.
    EXPECT_EQ(SceneProbes::Trace(), (std::vector<std::string>{"Step a", "Step a", "Delete a", "Step b", "Delete b",
                                                              "Delete a'", "Delete b'"}));
}
