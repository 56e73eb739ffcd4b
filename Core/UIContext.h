#pragma once
// Owner of the Dear ImGui context. It is made before the window exists (key handling and typed
// characters reach the UI library from the first message on) and destroyed once: by the editor's
// teardown, or by this owner's own at exit when the editor was never made. No settings or log
// file is ever written.
#include "Core/Singleton.h"

struct ImGuiContext;

class UIContext {
    VELTRA_SINGLETON(UIContext)
public:
    // Makes the context when there is none; returns it.
    ImGuiContext* Ensure();
    // Destroys the context this owner made, once; later calls do nothing.
    void Shutdown();
    // The context this owner made, or null.
    ImGuiContext* Context() const { return context_; }
    bool WasShutDown() const { return shutDown_; }

private:
    UIContext() = default;
    ~UIContext();

    ImGuiContext* context_ = nullptr;
    bool shutDown_ = false;
};
