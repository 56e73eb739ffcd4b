#pragma once
// Internal state shared by the parts of the window layer. Not for engine code.
#include <SDL2/SDL.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Window/Display.h"
#include "Platform/Window/GLContext.h"
#include "Platform/Window/Window.h"

namespace Platform::detail {

struct ClassRecord {
    WindowClass description;
    std::wstring name;
};

struct WindowRecord {
    uintptr_t id = 0;
    ClassRecord cls;
    std::wstring title;
    DWORD style = 0;
    // Client area in screen coordinates (windows have no frame of their own here).
    int x = 0, y = 0, width = 0, height = 0;
    // Size before the window was maximised.
    int restoreWidth = 0, restoreHeight = 0;
    bool visible = false, minimised = false, maximised = false, shownOnce = false;
    // SDL's own first shown and focus events after the first show are dropped.
    bool dropShown = false, dropFocus = false;
    bool acceptsFiles = false;
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    bool gl = false;
    PixelFormat format{};
    std::vector<std::string> pendingDrop;
    bool dropOpen = false;
};

struct ContextRecord {
    SDL_GLContext sdl = nullptr;
    uintptr_t window = 0;
};

struct State {
    bool videoReady = false;
    std::string lastError;
    std::map<std::wstring, ClassRecord> classes;
    std::map<uintptr_t, std::unique_ptr<WindowRecord>> windows;
    uintptr_t nextId = 0x100;
    uintptr_t focus = 0;
    uintptr_t forcedFocus = 0;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    std::map<uintptr_t, std::vector<std::wstring>> drops;
    std::map<uintptr_t, std::vector<Accelerator>> accelerators;
    std::map<uintptr_t, std::unique_ptr<ContextRecord>> contexts;
    uintptr_t currentContext = 0;
    uintptr_t currentContextWindow = 0;
    // Keyboard state from the translated key events, by virtual key: bit 7 down, bit 0 toggle.
    uint8_t keys[256] = {};
    // Mouse: client position in the window it last moved over, and the three buttons.
    uintptr_t mouseWindow = 0;
    int mouseX = 0, mouseY = 0;
    bool mouseKnown = false;
    bool buttons[3] = {}; // left, right, middle
    uint8_t buttonToggles[3] = {};
    // Exclusive fullscreen through ChangeDisplaySettings.
    bool fullscreen = false;
    DisplayMode fullscreenMode{};
    int destroyed = 0;
    int refusedDestroys = 0;
};

State& S();
WindowRecord* Find(HWND window);
WindowRecord* FindById(uintptr_t id);
WindowRecord* FindBySdl(uint32_t sdlWindowId);
inline HWND ToHandle(uintptr_t id) { return reinterpret_cast<HWND>(id); }
inline uintptr_t FromHandle(const void* h) { return reinterpret_cast<uintptr_t>(h); }
void SetError(const std::string& text);

// Sends a message straight to the window's procedure.
LRESULT Send(WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam);
// Gives the window a surface: an SDL window, an OpenGL one when `gl` is set (with `format`).
bool Realise(WindowRecord& w, bool gl, const PixelFormat* format);
// Applies the style's frame and sizing flags to the SDL window.
void ApplyStyle(WindowRecord& w);
// Puts a realised window into (or out of) the exclusive fullscreen mode; false when SDL refuses.
bool ApplyFullscreen(WindowRecord& w, bool on);
// Sets SDL's pixel attributes for a format (SDL keeps them process-wide).
void ApplyPixelAttributes(const PixelFormat& format);
// Translates every pending SDL event.
void PumpEvents();
// Gamepads: opens and closes controllers on device events.
void OnControllerDeviceEvent(const SDL_Event& event);
// Forgets the gamepad slots and seams.
void ResetGamepads();
// Unbinds the GL context from a window that is going away.
void ReleaseContextsOf(uintptr_t window);
// Display fallbacks and seams.
void ResetDisplay();
// Cursors.
void ResetCursors();

// UTF-8 and wide text.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& utf8);

} // namespace Platform::detail
