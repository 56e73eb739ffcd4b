#include "Support/Engine/ImGuiContext.h"

namespace VeltraTest {

void ImGuiTest::SetUp() {
    // An engine singleton may already own a context; tests get their own and restore it.
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

void ImGuiTest::TearDown() {
    ImGui::DestroyContext(context_);
    context_ = nullptr;
}

void ImGuiTest::BeginFrame(const char* window) {
    ImGui::NewFrame();
    ImGui::Begin(window);
}

void ImGuiTest::EndFrame() {
    ImGui::End();
    ImGui::Render();
}

} // namespace VeltraTest
