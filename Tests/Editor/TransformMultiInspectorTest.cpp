// The multi-selection widgets over the engine's own entities, handles and Transform.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "Editor/UndoHistory.h"
#include "Scene/Entity.h"
#include "Scene/Handle.h"
#include "Scene/Transform.h"
#include "Support/Engine/ImGuiContext.h"

namespace {

using VeltraComponent::Transform;
using VeltraObject::Entity;
using VeltraObject::Handle;

// The components and handles are built from addresses of the fixture's own array elements, so both
// arrays must stay in place while selection is used.
class TransformMultiInspectorTest : public VeltraTest::ImGuiTest {
protected:
    void SetUp() override {
        VeltraTest::ImGuiTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            transforms[i].RegisterProperties();
            entities[i].components.push_back(&transforms[i]);
            selection.push_back(Handle<Entity>(&entities[i], i, 0));
        }
    }

    // Input put into ImGuiIO before a call is seen by the frame drawn here.
    void Frame() {
        BeginFrame();
        transforms[0].DrawMultiInspector(selection);
        EndFrame();
    }

    Transform transforms[2];
    Entity entities[2];
    std::vector<Handle<Entity>> selection;
};

TEST_F(TransformMultiInspectorTest, TypingOnePositionAxisMovesEveryEntityOnThatAxisOnly) {
    transforms[0].SetPositionF(1, 2, 3);
    transforms[1].SetPositionF(1, 5, 3);
    // Creates the window, which FindWindowByName could not find before.
    Frame();
    // "Position" is the first row; its X field starts at the window's content start.
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 origin = ImGui::FindWindowByName("Test")->DC.CursorStartPos;
    io.MousePos = ImVec2(origin.x + 10, origin.y + ImGui::GetFrameHeight() * 0.5f);
    Frame();
    // Ctrl+click turns an ImGui drag field into a text field; the '4' is typed in the next frame,
    // along with the release.
    io.KeyCtrl = true;
    io.MouseDown[0] = true;
    Frame();
    io.KeyCtrl = false;
    io.MouseDown[0] = false;
    io.AddInputCharacter('4');
    Frame();

    EXPECT_EQ(transforms[0].GetPosition().x, 4.0f);
    EXPECT_EQ(transforms[1].GetPosition().x, 4.0f);
    // Y starts as 2 and 5, so copying one entity's whole position to the other would fail here.
    EXPECT_EQ(transforms[0].GetPosition().y, 2.0f);
    EXPECT_EQ(transforms[1].GetPosition().y, 5.0f);
    // One edit of two entities must leave one undo entry; ASSERT stops the test before back() on
    // an empty stack.
    ASSERT_EQ(UndoHistory::GetInstance()->UndoStack().size(), 1u);
    UndoHistory::GetInstance()->UndoStack().back().undo();
    EXPECT_EQ(transforms[0].GetPosition().x, 1.0f);
    EXPECT_EQ(transforms[1].GetPosition().y, 5.0f);
}

} // namespace
