#include "Platform/Window/Display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <optional>

#include "Platform/Window/LayerState.h"

namespace Platform {
namespace {

constexpr DisplayMode kFallbackMode{1280, 720, 32, 60};

// The lists and sizes count only while overridden is set; failChanges works independently of it.
struct Seams {
    bool overridden = false;
    std::vector<DisplayMode> modes;
    DisplayMode desktop{};
    RECT workArea{};
    bool failChanges = false;
};

Seams& TestSeams() {
    static Seams* seams = new Seams();
    return *seams;
}

// Depths of 3 and 4 bytes both become 32, the one nonzero depth ChangeDisplaySettings accepts. A
// 2-byte format gives 16.
int BitsOf(Uint32 format) {
    int bytes = SDL_BYTESPERPIXEL(format);
    return bytes >= 3 ? 32 : bytes * 8;
}

bool Usable(const DisplayMode& m) { return m.width > 0 && m.height > 0; }

// What the driver reports; empty when it reports no mode or only 0x0 ones.
std::vector<DisplayMode> DriverModes() {
    std::vector<DisplayMode> modes;
    if (!InitialiseVideo()) return modes;
    // A negative result on error simply skips the loop, leaving the list empty for the callers to
    // replace.
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        DisplayMode d{m.w, m.h, BitsOf(m.format), m.refresh_rate};
        if (Usable(d)) modes.push_back(d);
    }
    return modes;
}

// The result has at least one entry, with test values as well as with the driver's.
std::vector<DisplayMode> Modes() {
    const Seams& seams = TestSeams();
    if (seams.overridden) return seams.modes.empty() ? std::vector<DisplayMode>{kFallbackMode} : seams.modes;
    std::vector<DisplayMode> modes = DriverModes();
    if (modes.empty()) modes.push_back(kFallbackMode);
    return modes;
}

// A driver without real modes (the offscreen one) gets the stand-in mode as its desktop too.
DisplayMode Desktop() {
    const Seams& seams = TestSeams();
    if (seams.overridden) return Usable(seams.desktop) ? seams.desktop : kFallbackMode;
    if (DriverModes().empty()) return kFallbackMode;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
        DisplayMode d{m.w, m.h, BitsOf(m.format), m.refresh_rate};
        if (Usable(d)) return d;
    }
    return kFallbackMode;
}

} // namespace

namespace detail {

// A window with no SDL window yet has nothing to switch and counts as a success, so it cannot fail
// a change for the others.
bool ApplyFullscreen(WindowRecord& w, bool on) {
    if (!w.sdl) return true;
    if (!on) return SDL_SetWindowFullscreen(w.sdl, 0) == 0;
    // Test modes may not exist on the real display, so the driver is not searched for them.
    if (!TestSeams().overridden) {
        SDL_DisplayMode wanted{};
        wanted.w = S().fullscreenMode.width;
        wanted.h = S().fullscreenMode.height;
        SDL_DisplayMode closest;
        // The mode has to be set before the switch, because SDL uses the window's stored mode when
        // it enters exclusive fullscreen. Only the size is requested; format and refresh rate stay
        // 0, leaving them to SDL.
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) SDL_SetWindowDisplayMode(w.sdl, &closest);
    }
    if (SDL_SetWindowFullscreen(w.sdl, SDL_WINDOW_FULLSCREEN) != 0) {
        SetError(SDL_GetError());
        return false;
    }
    return true;
}

// Unlike ClearDisplayModes, this also drops the forced failure.
void ResetDisplay() { TestSeams() = Seams(); }

} // namespace detail

using namespace detail;

bool EnumDisplaySettings(int index, DisplayMode* mode) {
    if (!mode) return false;
    // While fullscreen is active this gives the fullscreen mode, not the desktop's.
    if (index == ENUM_CURRENT_SETTINGS) {
        *mode = S().fullscreen ? S().fullscreenMode : Desktop();
        return true;
    }
    std::vector<DisplayMode> modes = Modes();
    if (index < 0 || index >= static_cast<int>(modes.size())) return false;
    *mode = modes[static_cast<size_t>(index)];
    return true;
}

long ChangeDisplaySettings(const DisplayMode* mode, DWORD flags) {
    State& s = S();
    if (!mode) {
        bool ok = true;
        // ApplyFullscreen stands left of && so that each window is still switched back after one
        // has failed.
        for (auto& [id, w] : s.windows) ok = ApplyFullscreen(*w, false) && ok;
        s.fullscreen = false;
        return ok ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }
    if (!(flags & CDS_FULLSCREEN)) {
        SetError("only fullscreen display changes are offered");
        return DISP_CHANGE_FAILED;
    }
    // Tested after the null-mode branch, so returning to the desktop still works while failures
    // are forced.
    if (TestSeams().failChanges) {
        SetError("display changes are failing");
        return DISP_CHANGE_FAILED;
    }
    // A depth of 0 means no preference and is stored as 32 below.
    if (mode->bitsPerPixel != 0 && mode->bitsPerPixel != 32) return DISP_CHANGE_BADMODE;
    std::vector<DisplayMode> modes = Modes();
    // Only width and height are compared: 1280x720 at 75 Hz is accepted if the list has 1280x720
    // at 60.
    bool known = std::any_of(modes.begin(), modes.end(),
                             [&](const DisplayMode& m) { return m.width == mode->width && m.height == mode->height; });
    if (!known) return DISP_CHANGE_BADMODE;
    bool wasFullscreen = s.fullscreen;
    DisplayMode previous = s.fullscreenMode;
    // Stored before the loop because ApplyFullscreen takes the wanted size from the shared state.
    s.fullscreen = true;
    s.fullscreenMode = *mode;
    s.fullscreenMode.bitsPerPixel = 32;
    for (auto& [id, w] : s.windows) {
        if (!ApplyFullscreen(*w, true)) {
            for (auto& [other, v] : s.windows) ApplyFullscreen(*v, false);
            s.fullscreen = wasFullscreen;
            s.fullscreenMode = previous;
            return DISP_CHANGE_FAILED;
        }
    }
    return DISP_CHANGE_SUCCESSFUL;
}

bool IsFullscreenActive() { return S().fullscreen; }

// Any index other than the two screen sizes gives 0.
int GetSystemMetrics(int index) {
    DisplayMode d = S().fullscreen ? S().fullscreenMode : Desktop();
    if (index == SM_CXSCREEN) return d.width;
    if (index == SM_CYSCREEN) return d.height;
    return 0;
}

bool GetWorkArea(RECT* area) {
    if (!area) return false;
    const Seams& seams = TestSeams();
    if (seams.overridden) {
        *area = seams.workArea;
        return true;
    }
    // The whole desktop is the answer unless SDL reports a non-empty usable area.
    DisplayMode d = Desktop();
    *area = {0, 0, d.width, d.height};
    SDL_Rect usable;
    // RECT holds edges, not a size: usable bounds at (0, 30) of 1920x1050 become left 0, top 30,
    // right 1920, bottom 1080.
    if (!DriverModes().empty() && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        *area = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    return true;
}

namespace Testing {

void SetDisplayModes(const std::vector<DisplayMode>& modes, const DisplayMode& desktop, const RECT& workArea) {
    Seams& seams = TestSeams();
    seams.overridden = true;
    seams.modes = modes;
    seams.desktop = desktop;
    seams.workArea = workArea;
}

void ClearDisplayModes() {
    Seams& seams = TestSeams();
    // Saved across the reset because the forced failure is a separate switch, turned off through
    // FailDisplayChanges.
    bool fail = seams.failChanges;
    seams = Seams();
    seams.failChanges = fail;
}

void FailDisplayChanges(bool fail) { TestSeams().failChanges = fail; }

} // namespace Testing

} // namespace Platform
