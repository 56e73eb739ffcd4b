/*
 * Makes the UI context on demand and destroys it at most once for each time it was made, while a
 * context made elsewhere stays current.
 */
#include "Core/UIContext.h"

#include <imgui.h>

ImGuiContext* UIContext::Ensure() {
    if (context_) return context_;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    // GetIO returns the settings of the current context, so the new one must be current while they
    // are changed.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    shutDown_ = false;
    // A context that someone else made stays theirs and stays current.
    if (previous) ImGui::SetCurrentContext(previous);
    return context_;
}

void UIContext::Shutdown() {
    if (!context_) return;
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::DestroyContext(context_);
    if (current && current != context_) ImGui::SetCurrentContext(current);
    context_ = nullptr;
    shutDown_ = true;
}

UIContext::~UIContext() { Shutdown(); }
