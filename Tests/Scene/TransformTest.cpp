// The Transform: local and world values, lazy rebuilds, the world setters, Euler extraction,
// the frozen local matrix, its level-file form and its inspector with undo commands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include "Editor/UndoHistory.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "SceneProbes.h"
#include "Support/Engine/ImGuiContext.h"

using VeltraComponent::EulerRotationMatrix;
using VeltraComponent::MatrixToEulerAngles;
using VeltraComponent::Transform;
using VeltraMath::Angles;
using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;

namespace {

// Sets local or world values on transforms, forces a rebuild and compares cached vectors and
// matrices with expected ones. Setters mark a transform and its descendants dirty; the pool's
// update or a matrix getter then rebuilds the matrices, so a test that reads worldPosition_ on a
// child updates first unless the setter's own cache is the point. Angles are radians except in the
// Deg setters and the inspector. The inspector tests feed mouse and keyboard input to ImGui over
// several frames and then call the recorded undo commands.
constexpr float kHalfPi = 1.5707964f;

// The entity belongs to no scene, so no frame updates it; a test has to call UpdateTransforms or a
// getter that rebuilds.
Handle<Entity> Attached(const std::string& name) {
    Handle<Entity> h = SceneProbes::MakeEntity(name);
    Factory::GetInstance()->AddComponentToEntity(h, "Transform");
    return h;
}

// Dereferences without a check, so the entity must already have a Transform.
Transform& T(const Handle<Entity>& h) { return *h.object->GetTransform(); }

// Updates the whole pool, so parents and children are rebuilt in one call whichever was changed.
void UpdateTransforms() { Factory::GetInstance()->GetPool("Transform")->Update(0.016f); }

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// The values are set while the entity has no parent, so they are both its local and its world
// values. Tests that link it afterwards with SetParent expect that world placement to be kept.
Handle<Entity> Placed(const std::string& name, const Vector3& position, const Vector3& rotation = {},
                      const Vector3& scale = {1, 1, 1}) {
    Handle<Entity> h = Attached(name);
    T(h).SetPositionV(position);
    T(h).SetRotation(rotation);
    T(h).SetScale(scale);
    return h;
}

// The translation sits in elements 12 to 14 and the axes start at 0, 4 and 8, so the matrix is
// stored axis by axis.
Vector3 Translation(const Matrix4x4& m) { return {m[12], m[13], m[14]}; }
// The lengths of the world matrix's axes: the world scale where no rotation is involved.
Vector3 AxisLengths(const Matrix4x4& m) {
    return {Vector3(m[0], m[1], m[2]).Length(), Vector3(m[4], m[5], m[6]).Length(),
            Vector3(m[8], m[9], m[10]).Length()};
}

} // namespace

TEST(Transform, ANewRootBecomesTheIdentityOnItsFirstUpdate) {
    Handle<Entity> h = Attached("Root");
    Transform& t = T(h);
    EXPECT_EQ(t.typeName, "Transform");
    EXPECT_TRUE(t.dirty_);
    EXPECT_TRUE(t.inverseDirty_);
    EXPECT_FALSE(t.localMatrixFrozen_);
    // Still the default-constructed matrix: nothing is built before the first update.
    EXPECT_EQ(t.localMatrix_, Matrix4x4());
    UpdateTransforms();
    EXPECT_EQ(t.worldMatrix_, Matrix4x4::Identity());
    EXPECT_EQ(t.worldPosition_, Vector3(0, 0, 0));
    EXPECT_EQ(t.GetWorldXAxis(), Vector3(1, 0, 0));
    EXPECT_FALSE(t.dirty_);
    // The update rebuilds the world matrix but not its inverse, which waits until someone asks for
    // it.
    EXPECT_TRUE(t.inverseDirty_);
}

TEST(Transform, RotationsAreWrappedToOneTurnAndDegreesConverted) {
    Handle<Entity> h = Attached("Spinner");
    Transform& t = T(h);
    t.SetRotationDeg(90, 0, 0);
    EXPECT_EQ(t.localRotation_, Angles(kHalfPi, 0, 0));
    // Without a parent the world rotation is set along with the local one, before any update.
    EXPECT_EQ(t.worldRotation_, Angles(kHalfPi, 0, 0));
    t.SetRotation({7, 0, 0});
    // 7 is more than one turn, so 7 - 6.2831855 = about 0.717 is left. The wrap keeps the sign: -7
    // becomes about -0.717 and is not moved into the range from 0 up.
    EXPECT_EQ(t.localRotation_.x, 7.0f - 6.2831855f);
    t.SetRotation({-7, 0, 0});
    EXPECT_EQ(t.localRotation_.x, -(7.0f - 6.2831855f));
    t.SetWorldRotationDeg(0, 400, 0);
    EXPECT_EQ(t.worldRotation_.y, 400 * 0.017453292f); // the world setter does not wrap
}

TEST(Transform, AChildFollowsItsParentWithoutBeingTouched) {
    Handle<Entity> parent = Attached("Parent");
    Handle<Entity> child = Attached("Child");
    parent.object->SetChild(child);
    T(child).SetPositionV({1, 0, 0});
    UpdateTransforms();
    T(parent).SetPositionV({0, 0, 5});
    T(parent).SetRotation({0, kHalfPi, 0});
    // The parent's setters must pass the dirty mark down, or the update would leave the child at
    // its old place.
    EXPECT_TRUE(T(child).dirty_);
    UpdateTransforms();
    // A quarter turn about Y takes the child's offset (1, 0, 0) to (0, 0, -1); adding the parent's
    // (0, 0, 5) gives (0, 0, 4).
    ExpectNear(T(child).worldPosition_, {0, 0, 4});
}

TEST(Transform, SetWorldPositionOnAChildLandsThereWhateverTheParent) {
    struct Case {
        Vector3 position, rotation, scale;
    };
    const Case parents[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{3, -2, 7}, {0.4f, -1.1f, 2.0f}, {1, 1, 1}},
        {{-5, 1, 0}, {1.2f, 0.3f, -0.7f}, {2, 0.5f, 4}},
    };
    for (const Case& c : parents) {
        Handle<Entity> parent = Attached("Parent");
        Handle<Entity> child = Attached("Child");
        parent.object->SetChild(child);
        T(parent).SetPositionV(c.position);
        T(parent).SetRotation(c.rotation);
        T(parent).SetScale(c.scale);
        // No update has run since the parent was placed, so the setter has to bring the parent's
        // matrix up to date before it converts the target to a local position.
        T(child).SetWorldPositionV({10, 20, 30});
        EXPECT_EQ(T(child).worldPosition_, Vector3(10, 20, 30));
        // The cache alone proves little, as the setter writes the target there. The update
        // computes the position again from the local one, with some rounding from the inverse,
        // hence the wider tolerance.
        UpdateTransforms();
        ExpectNear(T(child).worldPosition_, {10, 20, 30}, 1e-4f);
    }
}

TEST(Transform, SetDirtyStopsAtATransformThatIsDirtyAlready) {
    Handle<Entity> parent = Attached("Parent");
    Handle<Entity> child = Attached("Child");
    parent.object->SetChild(child);
    UpdateTransforms();
    // The early stop relies on a rule: below a dirty transform everything is dirty already.
    // Setting the flag by hand breaks that rule, which makes the stop visible, as the child stays
    // unmarked.
    T(parent).dirty_ = true; // dirty, but its child was never told
    T(parent).SetDirty();
    EXPECT_FALSE(T(child).dirty_);
    T(parent).dirty_ = false;
    T(parent).SetDirty();
    EXPECT_TRUE(T(child).dirty_);
    EXPECT_TRUE(T(child).inverseDirty_);
}

TEST(Transform, AFrozenLocalMatrixIsKeptAndOnlyTheParentMovesIt) {
    Handle<Entity> parent = Attached("Parent");
    Handle<Entity> bone = Attached("Bone");
    parent.object->SetChild(bone);
    T(bone).localMatrixFrozen_ = true;
    T(bone).localMatrix_ = Matrix4x4::Translation(0, 2, 0);
    // The setter still accepts the position, but a frozen local matrix is not rebuilt from it.
    T(bone).SetPositionV({100, 100, 100});
    T(parent).SetPositionV({1, 0, 0});
    UpdateTransforms();
    EXPECT_EQ(T(bone).localMatrix_, Matrix4x4::Translation(0, 2, 0));
    // The parent's (1, 0, 0) plus the frozen matrix's (0, 2, 0); none of the 100s shows.
    ExpectNear(T(bone).worldPosition_, {1, 2, 0});
}

TEST(Transform, EulerExtractionGivesTheAnglesBackAndFoldsGimbalLock) {
    struct Case {
        Vector3 angles;
        Angles expected;
    };
    // With x at a quarter turn, the Y and Z turns share one axis and cannot be told apart, so y is
    // reported as 0. Tilting up turns the Y axis onto Z and the angle keeps its sign, 0.4; tilting
    // down turns it onto -Z, which gives -0.4.
    const Case cases[] = {
        {{0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}},
        {{-1.0f, 2.5f, -0.4f}, {-1.0f, 2.5f, -0.4f}},
        {{kHalfPi, 0.4f, 0.0f}, {kHalfPi, 0.0f, 0.4f}},  // the vertical turn folds into z
        {{-kHalfPi, 0.4f, 0.0f}, {-kHalfPi, 0.0f, -0.4f}},
    };
    for (const Case& c : cases) {
        const Angles a = MatrixToEulerAngles(EulerRotationMatrix(c.angles));
        EXPECT_NEAR(a.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(a.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(a.z, c.expected.z, 1e-5f);
    }
    // Exactly on the branches: s >= 1 and s <= -1.
    Matrix4x4 up = Matrix4x4::Identity();
    // In Rz * Rx * Ry this element is the sine of x. The -1.5 below lies outside the range of a
    // sine and must still give minus a quarter turn and not a NaN from asin.
    up.At(2, 1) = 1.0f;
    EXPECT_EQ(MatrixToEulerAngles(up).x, kHalfPi);
    up.At(2, 1) = -1.5f;
    EXPECT_EQ(MatrixToEulerAngles(up).x, -kHalfPi);
    EXPECT_EQ(MatrixToEulerAngles(up).y, 0.0f);
    // R = Rz * Rx * Ry: Y applies first.
    ExpectNear(EulerRotationMatrix({0.3f, 0.2f, 0.1f}),
               Matrix4x4::Rotation({0, 0, 1}, 0.1f) * Matrix4x4::Rotation({1, 0, 0}, 0.3f) *
                   Matrix4x4::Rotation({0, 1, 0}, 0.2f));
}

TEST(Transform, ScalingAParentLeavesTheChildsCachedWorldScaleButNotItsMatrix) {
    Handle<Entity> parent = Attached("Parent");
    Handle<Entity> child = Attached("Child");
    parent.object->SetChild(child);
    T(child).SetPositionV({1, 0, 0});
    T(parent).SetScale({3, 3, 3});
    UpdateTransforms();
    // The parent's scale setter marks the child dirty but does not refresh its worldScale_, and
    // the update does not either. The matrix is right all the same, as the next two checks show.
    EXPECT_EQ(T(child).worldScale_, Vector3(1, 1, 1));
    ExpectNear(T(child).worldPosition_, {3, 0, 0});
    EXPECT_EQ(T(child).GetWorldMatrix()[0], 3.0f);
    // The scale setters keep the cache for the one they set.
    T(child).SetScale({2, 1, 1});
    // The child's own setter takes the parent's scale into account: 2 * 3 = 6 and 1 * 3 = 3.
    EXPECT_EQ(T(child).worldScale_, Vector3(6, 3, 3));
    T(child).SetWorldScale({3, 6, 9});
    // The world scale divided by the parent's 3 gives the local one: 3 / 3, 6 / 3 and 9 / 3.
    EXPECT_EQ(T(child).localScale_, Vector3(1, 2, 3));
    EXPECT_EQ(T(child).GetWorldScaleMatrix(), Matrix4x4::Scale(3, 6, 9));
}

// Scaling an ancestor leaves the cached world scales of its descendants behind; reparenting and
// the scale setters must still keep (or set) the world transform the matrices show.
TEST(Transform, ReparentingAndTheScaleSettersWorkFromFreshWorldScalesAfterAnAncestorIsScaled) {
    struct Case {
        const char* name;
        // Builds the tree; returns the transform's entity and the operation on it.
        std::function<std::pair<Handle<Entity>, std::function<void()>>()> make;
        std::optional<Vector3> worldScale; // after the operation; none: the one from before it
        bool scaleChecked = true;           // false under rotation, where axis lengths mix
    };
    const Case cases[] = {
        {"SetParent under a parent whose parent was scaled after linking",
         [] {
             Handle<Entity> g = Placed("G", {0, 2, 0});
             Handle<Entity> p = Placed("P", {1, 1, 1});
             p.object->SetParent(g);
             // P is linked already, so its cached world scale stays at 1 while its matrix shows
             // (2, 3, 4). To keep its world scale of (1, 2, 1), C needs a local scale of (1/2,
             // 2/3, 1/4); dividing by P's cache would leave it too large.
             T(g).SetScale({2, 3, 4});
             Handle<Entity> c = Placed("C", {5, 6, 7}, {}, {1, 2, 1});
             // The handles are captured by value because the operation runs after this lambda and
             // its locals are gone.
             return std::pair{c, std::function<void()>([=] { c.object->SetParent(p); })};
         },
         std::nullopt, true},
        {"SetParent of a child whose parent was scaled after linking",
         [] {
             Handle<Entity> p = Placed("P", {1, 0, 0});
             Handle<Entity> c = Placed("C", {2, 3, 4});
             c.object->SetParent(p);
             // C's world scale is now 2 on each axis and its position (3, 6, 8), and both must
             // survive the move to Q.
             T(p).SetScale({2, 2, 2});
             Handle<Entity> q = Placed("Q", {-3, 0, 1});
             return std::pair{c, std::function<void()>([=] { c.object->SetParent(q); })};
         },
         std::nullopt, true},
        {"SetParent of a child whose grandparent was scaled after linking",
         [] {
             Handle<Entity> g = Placed("G", {0, 0, 0});
             Handle<Entity> p = Placed("P", {1, 0, 0});
             Handle<Entity> c = Placed("C", {2, 3, 4}, {}, {1, 1, 2});
             p.object->SetParent(g);
             c.object->SetParent(p);
             // The stale scale sits two levels up: C's true world scale is (1, 1, 2) * (2, 1, 3) =
             // (2, 1, 6), so under Q's scale of 2 its local scale becomes (1, 0.5, 3).
             T(g).SetScale({2, 1, 3});
             Handle<Entity> q = Placed("Q", {0, 5, 0}, {}, {2, 2, 2});
             return std::pair{c, std::function<void()>([=] { c.object->SetParent(q); })};
         },
         std::nullopt, true},
        {"RemoveChild from a parent whose parent was scaled after linking",
         [] {
             Handle<Entity> g = Placed("G", {0, 1, 0});
             Handle<Entity> p = Placed("P", {1, 0, 0});
             Handle<Entity> c = Placed("C", {2, 3, 4}, {}, {3, 1, 1});
             p.object->SetParent(g);
             c.object->SetParent(p);
             // Once C is a root, its local scale has to hold the whole product, (3, 1, 1) * (2, 1,
             // 3) = (6, 1, 3).
             T(g).SetScale({2, 1, 3});
             return std::pair{c, std::function<void()>([=] { p.object->RemoveChild(c); })};
         },
         std::nullopt, true},
        {"RemoveChild from a parent scaled after linking (its own cache is fresh)",
         [] {
             Handle<Entity> p = Placed("P", {1, 0, 0});
             Handle<Entity> c = Placed("C", {2, 3, 4});
             c.object->SetParent(p);
             // P's own cache is fresh here and C's is not, so C's cached world scale of 1 would be
             // the wrong value to keep; it must come out at 3.
             T(p).SetScale({3, 3, 3});
             return std::pair{c, std::function<void()>([=] { p.object->RemoveChild(c); })};
         },
         std::nullopt, true},
        {"SetScale under a grandparent scaled after linking",
         [] {
             Handle<Entity> g = Placed("G", {0, 0, 0});
             Handle<Entity> p = Placed("P", {1, 0, 0});
             Handle<Entity> c = Placed("C", {2, 3, 4});
             p.object->SetParent(g);
             c.object->SetParent(p);
             // The local (1, 2, 3) under the true scale of 2 gives the expected (2, 4, 6).
             T(g).SetScale({2, 2, 2});
             return std::pair{c, std::function<void()>([=] { T(c).SetScale({1, 2, 3}); })};
         },
         Vector3(2, 4, 6), true},
        {"SetWorldScale under a grandparent scaled after linking",
         [] {
             Handle<Entity> g = Placed("G", {0, 0, 0});
             Handle<Entity> p = Placed("P", {1, 0, 0});
             Handle<Entity> c = Placed("C", {2, 3, 4});
             p.object->SetParent(g);
             c.object->SetParent(p);
             // Reaching a world scale of 3 under G's scale of 2 takes a local scale of 1.5.
             T(g).SetScale({2, 2, 2});
             return std::pair{c, std::function<void()>([=] { T(c).SetWorldScale({3, 3, 3}); })};
         },
         Vector3(3, 3, 3), true},
        {"SetParent under a rotated parent whose parent is scaled unevenly",
         [] {
             // An uneven scale above a rotation shears the child's axes, which position, rotation
             // and scale cannot undo exactly. So just the position is checked for this case.
             Handle<Entity> g = Placed("G", {0, 0, 0}, {}, {1, 3, 1});
             Handle<Entity> p = Placed("P", {1, 0, 0}, {0, 0, 0.7f});
             p.object->SetParent(g);
             Handle<Entity> c = Placed("C", {5, 6, 7});
             return std::pair{c, std::function<void()>([=] { c.object->SetParent(p); })};
         },
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [child, operation] = c.make();
        // The getter rebuilds what is dirty, so this is the true placement although no update has
        // run since the tree was built.
        const Matrix4x4 before = T(child).GetWorldMatrix();
        operation();
        const Matrix4x4 after = T(child).GetWorldMatrix();
        ExpectNear(Translation(after), Translation(before), 1e-4f);
        if (!c.scaleChecked) continue;
        const Vector3 expected = c.worldScale ? *c.worldScale : AxisLengths(before);
        ExpectNear(AxisLengths(after), expected, 1e-5f);
        // The matrix and the cached scale are checked apart, since correct matrices can go with a
        // stale cache.
        ExpectNear(T(child).worldScale_, expected, 1e-5f);
    }
}

TEST(Transform, TheWorldRotationSettersAndRotationsComposeWithTheParent) {
    Handle<Entity> parent = Attached("Parent");
    Handle<Entity> child = Attached("Child");
    parent.object->SetChild(child);
    T(parent).SetRotation({0, 0.8f, 0});
    T(child).SetWorldRotation({0.2f, 0.1f, -0.3f});
    EXPECT_EQ(T(child).worldRotation_, Angles(0.2f, 0.1f, -0.3f));
    // The getter works from the local rotation under the turned parent, so this matches only if
    // the setter has taken the parent's 0.8 out.
    ExpectNear(T(child).GetWorldRotationMatrix(), EulerRotationMatrix({0.2f, 0.1f, -0.3f}));

    Handle<Entity> solo = Attached("Solo");
    T(solo).SetRotation({0.5f, 0, 0});
    T(solo).RotateInWorldBy({0, 0, kHalfPi});
    // A turn in world space is multiplied on the left of the current rotation, a turn in local
    // space on the right, as the second half shows. Swapping them gives another orientation when
    // the axes differ.
    ExpectNear(T(solo).GetWorldRotationMatrix(),
               EulerRotationMatrix({0, 0, kHalfPi}) * EulerRotationMatrix({0.5f, 0, 0}));
    T(solo).SetRotation({0.5f, 0, 0});
    T(solo).RotateInLocalBy({0, 0.3f, 0});
    ExpectNear(T(solo).GetWorldRotationMatrix(), EulerRotationMatrix({0.5f, 0, 0}) * EulerRotationMatrix({0, 0.3f, 0}));
}

TEST(Transform, TheInverseIsComputedOnDemandAndASingularWorldMatrixAsserts) {
    Handle<Entity> h = Attached("Mover");
    T(h).SetPositionV({1, 2, 3});
    ExpectNear(T(h).GetInverseWorldMatrix(), Matrix4x4::Translation(-1, -2, -3));
    EXPECT_FALSE(T(h).inverseDirty_);

    Handle<Entity> flat = Attached("Flat");
    // One zero axis is enough to make the determinant zero, so the matrix has no inverse.
    T(flat).SetScale({1, 0, 1});
    try {
        T(flat).GetInverseWorldMatrix();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The quotation marks are part of the exception's text.
        EXPECT_STREQ(e.what(), "\"Division by zero!\"");
    }
}

// A parent with a zero scale cannot be inverted: the child's local position stays as it is, and
// the cached world position is where the parent puts it.
TEST(Transform, SetWorldPositionUnderAZeroScaleParentKeepsTheLocalPosition) {
    const Vector3 scales[] = {{1, 0, 1}, {0, 0, 0}, {0, 2, 3}};
    for (const Vector3& scale : scales) {
        SCOPED_TRACE(::testing::Message() << scale.x << ", " << scale.y << ", " << scale.z);
        Handle<Entity> flat = Placed("Flat", {1, 2, 3}, {0.3f, 0, 0});
        Handle<Entity> child = Attached("Child");
        flat.object->SetChild(child);
        T(child).SetPositionV({4, 5, 6});
        T(flat).SetScale(scale);
        // Taken after the flattening: the point where the flat parent puts the local position (4,
        // 5, 6), and so where the child has to stay.
        const Vector3 held = Translation(T(child).GetWorldMatrix());
        EXPECT_NO_THROW(T(child).SetWorldPositionV({10, 20, 30}));
        EXPECT_EQ(T(child).localPosition_, Vector3(4, 5, 6));
        ExpectNear(T(child).worldPosition_, held);
        UpdateTransforms();
        ExpectNear(T(child).worldPosition_, held);
        // Scaled back, the setter reaches its target again.
        T(flat).SetScale({1, 1, 1});
        // The refused call must leave nothing behind that blocks a later one.
        T(child).SetWorldPositionV({10, 20, 30});
        UpdateTransforms();
        ExpectNear(T(child).worldPosition_, {10, 20, 30}, 1e-4f);
    }
}

TEST(Transform, ItsLevelFileFormIsTheSixVectorsReadStraightIntoTheMembers) {
    Handle<Entity> h = Attached("Saved");
    Transform& t = T(h);
    t.SetPositionV({1, 2, 3});
    t.SetRotation({0.5f, 0, 0});
    t.SetScale({2, 2, 2});
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* entity = doc.NewElement("Entity");
    doc.InsertEndChild(entity);
    t.Serialise(doc, entity);
    std::vector<std::string> names;
    for (auto* e = entity->FirstChildElement("Component")->FirstChildElement(); e; e = e->NextSiblingElement())
        names.push_back(e->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"localPosition_", "localRotation_", "localScale_", "worldPosition_",
                                               "worldRotation_", "worldScale_"}));

    // This entity starts without a Transform, because reading the component from the file also
    // adds it.
    Handle<Entity> other = SceneProbes::MakeEntity("Loaded");
    tinyxml2::XMLElement* element = entity->FirstChildElement("Component");
    Factory::GetInstance()->DeserialiseComponent(element, "Transform", other);
    Transform& loaded = T(other);
    // The world vectors are in the file too, so the copy matches before its first update.
    EXPECT_TRUE(loaded.Equals(t));
    EXPECT_TRUE(loaded.dirty_); // only the constructor's flags; the first update rebuilds
    UpdateTransforms();
    ExpectNear(loaded.worldPosition_, {1, 2, 3});
}

// ---- The inspector ----

class TransformInspector : public VeltraTest::ImGuiTest {
protected:
    // One frame of the inspector. Row `row` of the three fields: its first component's centre.
    void Frame(Transform& t) {
        // The cursor position is noted before drawing and is what RowPoint measures from, so one
        // Frame has to run before the mouse can be placed.
        BeginFrame();
        origin_ = ImGui::GetCursorScreenPos();
        t.DrawInspector();
        EndFrame();
    }
    ImVec2 RowPoint(int row) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        // A row is one text line plus its padding above and below. With a height of 19 and a
        // spacing of 4, the centre of row 1 lies 19 + 4 + 9.5 = 32.5 below the origin.
        const float height = ImGui::GetFontSize() + style.FramePadding.y * 2;
        return ImVec2(origin_.x + 10, origin_.y + row * (height + style.ItemSpacing.y) + height * 0.5f);
    }
    const std::deque<UndoCommand>& Undo() { return UndoHistory::GetInstance()->UndoStack(); }

    ImVec2 origin_;
};

TEST_F(TransformInspector, DraggingPositionEditsThroughTheSetterAndPushesUndoableCommands) {
    Handle<Entity> h = Attached("Crate");
    Transform& t = T(h);
    t.RegisterProperties(); // already registered once by the factory: the widgets are not doubled
    ASSERT_EQ(t.widgets.size(), 3u);
    ASSERT_EQ(t.multiWidgets.size(), 3u);
    UpdateTransforms();

    ImGuiIO& io = ImGui::GetIO();
    Frame(t);
    // Hover, press, move and release each get a frame of their own, because ImGui compares the
    // input with that of the frame before.
    io.MousePos = RowPoint(0);
    Frame(t);
    io.MouseDown[0] = true;
    Frame(t);
    for (int step = 1; step <= 5; ++step) {
        io.MousePos.x += 4;
        Frame(t);
    }
    io.MouseDown[0] = false;
    Frame(t);

    EXPECT_GT(t.localPosition_.x, 0.0f);
    EXPECT_EQ(t.localPosition_.y, 0.0f);
    EXPECT_TRUE(t.dirty_); // the edit went through SetPositionV
    ASSERT_FALSE(Undo().empty());
    const float edited = t.localPosition_.x;
    Undo().back().undo();
    EXPECT_LT(t.localPosition_.x, edited);
    // The commands are called in place and not taken off the stack, so the last one is undone a
    // second time here. That works because each one puts back a stored value and does not subtract
    // a change.
    for (auto it = Undo().rbegin(); it != Undo().rend(); ++it) it->undo();
    EXPECT_EQ(t.localPosition_, Vector3(0, 0, 0));
    Undo().back().redo();
    // The last redo, called from zero, gives the final value directly, so it stores the value
    // itself as well.
    EXPECT_EQ(t.localPosition_.x, edited);
}

TEST_F(TransformInspector, RotationIsEditedInDegreesAndUndoneToTheOldRadians) {
    Handle<Entity> h = Attached("Lamp");
    Transform& t = T(h);
    t.SetRotation({0.25f, 0, 0});
    ImGuiIO& io = ImGui::GetIO();
    Frame(t);
    io.MousePos = RowPoint(1);
    Frame(t);
    io.KeyCtrl = true; // ctrl+click turns the field into a text box
    io.MouseDown[0] = true;
    Frame(t);
    io.KeyCtrl = false;
    io.MouseDown[0] = false;
    // The characters are queued and reach the text box in the next frame, before Enter confirms
    // them.
    for (const char* c = "90"; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
    Frame(t);
    io.KeyMap[ImGuiKey_Enter] = 13; // the headless context maps no keys: give Enter a slot
    io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
    Frame(t);
    io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
    Frame(t);

    // Compared exactly: the typed 90 degrees must be converted once, with this factor.
    EXPECT_EQ(t.localRotation_.x, 90 * 0.017453292f);
    ASSERT_FALSE(Undo().empty());
    for (auto it = Undo().rbegin(); it != Undo().rend(); ++it) it->undo();
    // The command holds the old radians. Going back through the displayed degrees could change the
    // last bits and fail this exact comparison.
    EXPECT_EQ(t.localRotation_.x, 0.25f);
}

TEST_F(TransformInspector, TheHookShowsTheWorldValuesInDegrees) {
    Handle<Entity> h = Attached("Info");
    Transform& t = T(h);
    t.SetRotation({kHalfPi, 0, 0});
    // The hook is a static shared by all components, so it is put back afterwards for the tests
    // that follow.
    bool (*previous)() = VeltraObject::Component::InspectorHookEnabled;
    VeltraObject::Component::InspectorHookEnabled = [] { return true; };
    BeginFrame();
    t.DrawInspector();
    // ImGui reports the size of the item drawn last, so it must be read before the frame ends.
    const ImVec2 size = ImGui::GetItemRectSize();
    EndFrame();
    VeltraObject::Component::InspectorHookEnabled = previous;
    // The last item drawn is the "World Scale" line.
    EXPECT_FLOAT_EQ(size.x, ImGui::CalcTextSize("World Scale: 1.000000, 1.000000, 1.000000").x);
}
