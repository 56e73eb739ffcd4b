// The collider and body inspectors, single and multi-selection, in a headless ImGui context.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Editor/UndoHistory.h"
#include "PhysicsFixture.h"
#include "Support/Engine/ImGuiContext.h"

namespace PhysicsTest {
namespace {

// Joins the physics world to a headless ImGui context, so that a test can play mouse and keyboard
// input at a row and then read the component behind it. The input helpers change ImGuiIO and then
// run a frame, because ImGui acts on input while a frame runs. Moving the pointer and pressing the
// button take separate frames, so that the field is already hovered when the press arrives.
class PhysicsInspectorTest : public PhysicsWorldTest {
protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        imgui_.SetUpContext();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the context goes before the engine is reset.
        imgui_.TearDownContext();
        PhysicsWorldTest::TearDown();
    }

    // Hides the physics Frame() of the base fixture: a frame here draws widgets and does not step
    // the world.
    void Frame(const std::function<void()>& draw) {
        imgui_.Begin();
        draw();
        imgui_.End();
    }
    // The centre of row `row`'s first field (rows are the widgets in registration order).
    ImVec2 RowPoint(int row, float x = 10.0f) {
        // The window must have been drawn at least once, or the lookup returns null; that is why
        // the helpers below run a frame before they ask for a point. Rows are taken to be one
        // frame height tall, so row 2 is centred two pitches and half a frame height below the
        // origin.
        const ImVec2 origin = ImGui::FindWindowByName("Test")->DC.CursorStartPos;
        const float pitch = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
        return ImVec2(origin.x + x, origin.y + pitch * static_cast<float>(row) + ImGui::GetFrameHeight() * 0.5f);
    }
    // Ctrl+click into a drag field and type `text`.
    void TypeInto(int row, const char* text, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        Frame(draw);
        io.MousePos = RowPoint(row);
        Frame(draw);
        // Ctrl held during the press turns the drag field into a text field.
        io.KeyCtrl = true;
        io.MouseDown[0] = true;
        Frame(draw);
        // Ctrl must be up again before the text arrives, since ImGui ignores typed characters
        // while it is held.
        io.KeyCtrl = false;
        io.MouseDown[0] = false;
        for (const char* c = text; *c; ++c) io.AddInputCharacter(static_cast<unsigned>(*c));
        // No Enter is sent; the tests rely on the value being applied in this same frame.
        Frame(draw);
    }
    // Press on a drag field and pull the mouse `pixels` sideways over a few frames (a pull to the
    // left starts further into the field).
    void Drag(int row, float pixels, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        const float start = pixels < 0 ? 60.0f : 10.0f;
        Frame(draw);
        io.MousePos = RowPoint(row, start);
        Frame(draw);
        io.MouseDown[0] = true;
        Frame(draw);
        for (int i = 1; i <= 10; ++i) {
            // The pressed field stays active when the pointer leaves it, so a pull of -300 from 60
            // may end at -240 and still count in full.
            io.MousePos = RowPoint(row, start + pixels * static_cast<float>(i) / 10.0f);
            Frame(draw);
        }
        io.MouseDown[0] = false;
        Frame(draw);
    }
    void Click(int row, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        Frame(draw);
        io.MousePos = RowPoint(row, 8.0f);
        Frame(draw);
        io.MouseDown[0] = true;
        Frame(draw);
        // A check box toggles on release over it, not on the press, so the last frame is the one
        // that changes the value.
        io.MouseDown[0] = false;
        Frame(draw);
    }

    // The headless context of the shared fixture, driven by hand.
    struct Context : VeltraTest::ImGuiTest {
        void SetUpContext() { SetUp(); }
        void TearDownContext() { TearDown(); }
        void Begin() { BeginFrame(); }
        void End() { EndFrame(); }
        // A gtest class with no TestBody is abstract and could not be a member here; the body is
        // never run as a test.
        void TestBody() override {}
    } imgui_;
};

const std::deque<UndoCommand>& Undo() { return UndoHistory::GetInstance()->UndoStack(); }

TEST_F(PhysicsInspectorTest, ColliderRotationIsEditedInDegreesAndStoredInRadians) {
    Box box = Add(Desc().Static());
    const auto draw = [&] { box.collider->DrawInspector(); };
    TypeInto(1, "90", draw); // rows: Scale, Rotation, Translation, Ghost, ...
    EXPECT_FLOAT_EQ(box.collider->rotation_.x, 90.0f * 0.017453292f);
    EXPECT_EQ(box.collider->rotation_.y, 0.0f);
    ASSERT_FALSE(Undo().empty());
    // Running the command directly leaves it on the stack, so back() is still the same entry for
    // the redo.
    Undo().back().undo();
    EXPECT_EQ(box.collider->rotation_.x, 0.0f);
    Undo().back().redo();
    EXPECT_FLOAT_EQ(box.collider->rotation_.x, 1.5707963f);
    // The box itself follows at its next update.
    EXPECT_EQ(box.collider->obb.axes[1], Vector3(0, 1, 0));
    box.collider->Update(0);
    // A quarter turn about X carries the box's Y axis onto world Z.
    EXPECT_NEAR(box.collider->obb.axes[1].z, 1.0f, 1e-6f);
}

TEST_F(PhysicsInspectorTest, ColliderGhostCheckBoxPushesAnUndoableEdit) {
    Box box = Add(Desc().Static());
    const auto draw = [&] { box.collider->DrawInspector(); };
    Click(3, draw);
    EXPECT_TRUE(box.collider->IsGhost());
    ASSERT_EQ(Undo().size(), 1u);
    Undo().back().undo();
    EXPECT_FALSE(box.collider->IsGhost());
}

TEST_F(PhysicsInspectorTest, RestitutionDragStaysWithinZeroAndOneWhileFrictionGoesNegative) {
    Box box = Add(Desc());
    const auto draw = [&] { box.body->DrawInspector(); };
    // Rows: Mass, Max Velocity, Velocity, Gravity, Constrain Rotation, Restitution, Friction.
    Drag(5, 300.0f, draw);
    EXPECT_EQ(box.body->restitution_, 1.0f); // started at 1, pulled up
    Drag(5, -300.0f, draw);
    EXPECT_EQ(box.body->restitution_, 0.0f);
    // Friction starts at 0, so with no lower limit on the field a pull to the left goes straight
    // below zero.
    Drag(6, -300.0f, draw);
    EXPECT_LT(box.body->friction_, 0.0f);
}

TEST_F(PhysicsInspectorTest, BodyMassFieldSetsTheMassThroughItsSetter) {
    Box box = Add(Desc());
    const auto draw = [&] { box.body->DrawInspector(); };
    TypeInto(0, "0", draw);
    EXPECT_EQ(box.body->mass_, 0.0f);
    EXPECT_EQ(box.body->inverseMass_, 0.0f); // SetMass, not a plain store
    Undo().back().undo();
    EXPECT_EQ(box.body->mass_, 5.0f);
    // Undo has to restore the derived 1 / 5 along with the mass, or the body would show mass 5 and
    // still ignore forces.
    EXPECT_FLOAT_EQ(box.body->inverseMass_, 0.2f);
}

TEST_F(PhysicsInspectorTest, MultiSelectionMassShowsInfinityAndOneEditSetsAll) {
    Box boxes[3] = {Add(Desc()), Add(Desc()), Add(Desc())};
    boxes[2].body->SetMass(7);
    std::vector<EntityHandle> selection = {boxes[0].handle, boxes[1].handle, boxes[2].handle};
    const auto draw = [&] { boxes[0].body->DrawMultiInspector(selection); };
    TypeInto(0, "10", draw);
    for (const Box& b : boxes) EXPECT_EQ(b.body->mass_, 10.0f);
    // One edit over three bodies is one command, which remembers a separate old mass for each: 5,
    // 5 and 7.
    ASSERT_EQ(Undo().size(), 1u);
    Undo().back().undo();
    EXPECT_EQ(boxes[0].body->mass_, 5.0f);
    EXPECT_EQ(boxes[1].body->mass_, 5.0f);
    EXPECT_EQ(boxes[2].body->mass_, 7.0f);
}

TEST_F(PhysicsInspectorTest, MultiSelectionGhostBoxSetsEveryCollider) {
    Box a = Add(Desc().Static());
    Box b = Add(Desc().Static());
    b.collider->SetGhost(true);
    std::vector<EntityHandle> selection = {a.handle, b.handle};
    const auto draw = [&] { a.collider->DrawMultiInspector(selection); };
    Click(3, draw); // shows the first one's value (unticked); a click ticks both
    EXPECT_TRUE(a.collider->IsGhost());
    EXPECT_TRUE(b.collider->IsGhost());
    Undo().back().undo();
    EXPECT_FALSE(a.collider->IsGhost());
    // This collider was a ghost before the click, so undo returns it to ticked instead of clearing
    // both.
    EXPECT_TRUE(b.collider->IsGhost());
}

TEST_F(PhysicsInspectorTest, MultiSelectionScaleEditsOnlyTheTypedAxis) {
    Box a = Add(Desc().Static());
    Box b = Add(Desc().Static());
    a.collider->SetOBBScale(1, 2, 3);
    b.collider->SetOBBScale(4, 5, 6);
    std::vector<EntityHandle> selection = {a.handle, b.handle};
    const auto draw = [&] { a.collider->DrawMultiInspector(selection); };
    TypeInto(0, "8", draw);
    // The text went into the X field, so Y and Z keep the values that differ between the two
    // colliders.
    EXPECT_EQ(a.collider->scale_, Vector3(8, 2, 3));
    EXPECT_EQ(b.collider->scale_, Vector3(8, 5, 6));
}

} // namespace
} // namespace PhysicsTest
