#pragma once
// A headless Dear ImGui context for inspector tests: fonts built, no renderer.
#include <gtest/gtest.h>
#include <imgui.h>

namespace VeltraTest {

class ImGuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts a frame and a window to draw widgets into.
    void BeginFrame(const char* window = "Test");
    // Ends the window and renders the frame (no draw data is consumed).
    void EndFrame();

    ImGuiContext* context_ = nullptr;
};

} // namespace VeltraTest
