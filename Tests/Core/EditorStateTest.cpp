// The editor object's game-build slice: timing slots, drag flag, and the UI library's single teardown.
#include <gtest/gtest.h>
#include <imgui.h>

#include "Core/Singleton.h"
#include "Core/UIContext.h"
#include "Editor/Editor.h"
#include "Support/TempFolder.h"

// Checks the Editor singleton's start values, how its phase times become shares of the frame, and
// which owner ends the ImGui context. The last two tests differ in whether an Editor was made.
// With one, Editor::DestroyInstance shuts the UI down and leaves UIContext::DestroyInstance
// nothing to do; without one, UIContext::DestroyInstance destroys the context itself.
TEST(EditorState, StartsWithItsFlagsAndEmptySlots) {
    Editor* editor = Editor::GetInstance();
    EXPECT_FALSE(editor->inspectorHookEnabled);
    EXPECT_FALSE(editor->editingEnabled);
    EXPECT_FALSE(editor->dragging);
    for (float t : editor->profileTimes) EXPECT_EQ(t, 0.0f);
    for (float s : editor->profileShares) EXPECT_EQ(s, 0.0f);
}

TEST(EditorState, SharesAreEachPhaseOverTheFrame) {
    Editor* editor = Editor::GetInstance();
    const float times[10] = {10.0f, 1.0f, 2.0f, 5.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.5f, 0.0f};
    std::copy(times, times + 10, editor->profileTimes);
    editor->ComputeProfileShares();
    // Share i is time slot i + 1 over slot 0, the whole frame: slot 3 gives 5 / 10 = 0.5 in share
    // 2.
    EXPECT_FLOAT_EQ(editor->profileShares[0], 0.1f);
    EXPECT_FLOAT_EQ(editor->profileShares[2], 0.5f);
    EXPECT_FLOAT_EQ(editor->profileShares[7], 0.15f);
    // Slot 0 is the divisor, so a zero there must also wipe the shares left by the call above.
    editor->profileTimes[0] = 0.0f;
    editor->ComputeProfileShares();
    for (float s : editor->profileShares) EXPECT_EQ(s, 0.0f) << "a frame measured as 0 ms has no shares";
}

TEST(EditorState, TheEditorsTeardownShutsTheUiDownOnceWithoutWritingSettings) {
    ImGuiContext* ui = UIContext::GetInstance()->Ensure();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(UIContext::GetInstance()->Ensure(), ui) << "one context";
    ImGui::SetCurrentContext(ui);
    // A null IniFilename turns ImGui's settings file off, which the check for imgui.ini at the end
    // depends on.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    Editor::GetInstance();
    Editor::DestroyInstance(); // no GL context and no UI GL objects: nothing to release
    EXPECT_EQ(UIContext::GetInstance()->Context(), nullptr);
    EXPECT_TRUE(UIContext::GetInstance()->WasShutDown());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    UIContext::DestroyInstance(); // finds nothing left to destroy
    EXPECT_FALSE(VeltraTest::FileExists("imgui.ini"));
}

TEST(EditorState, WithoutAnEditorTheOwnerDestroysTheContextAtExit) {
    ImGuiContext* other = ImGui::CreateContext(); // someone else's, current
    ImGuiContext* ui = UIContext::GetInstance()->Ensure();
    EXPECT_NE(ui, other);
    EXPECT_EQ(ImGui::GetCurrentContext(), other) << "making ours leaves theirs current";
    UIContext::DestroyInstance();
    EXPECT_EQ(ImGui::GetCurrentContext(), other);
    ImGui::DestroyContext(other);
}
