// The display side of the render engine: the display modes the game offers, the display options
// read at construction, the window's placement and size, fullscreen, and the framebuffer size
// every view renders at, letterboxed into the window by the composite viewport.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/Application.h"
#include "Core/Console.h"
#include "Core/SmallFile.h"
#include "Core/UserFolder.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Platform/Window/Display.h"
#include "Platform/Window/Window.h"

using namespace Platform;

namespace {

// One line of a text file without its line end (either form).
bool ReadLine(std::istream& in, std::string* line) {
    if (!std::getline(in, *line)) return false;
    // A CR LF file read as raw bytes leaves the CR at the end of the line. Removing it keeps the
    // line clean where LoadOptions quotes it in a console message.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// A whole line holding exactly the expected items, else false (the caller keeps its value).
bool ParseSize(const std::string& line, long long* width, long long* height) {
    // "1280 720" passes; "1280" fails on the second number and "1280 720 60" fails because rest
    // takes the "60". The outputs may be written even when the result is false, so they count only
    // after true. A number too large for 64 bits also fails here, while one that fits is left to
    // AcceptSurfaceSize.
    std::istringstream in(line);
    std::string rest;
    return static_cast<bool>(in >> *width >> *height) && !(in >> rest);
}

// The value is parsed into a local and copied out only on success, so a bad line leaves the
// field's default standing. For a bool the stream accepts just 0 or 1; a line reading "true" is
// refused.
template <class T>
bool ParseOne(const std::string& line, T* value) {
    std::istringstream in(line);
    T v{};
    std::string rest;
    if (!(in >> v) || (in >> rest)) return false;
    *value = v;
    return true;
}

// The height is divided by one unit of the width, and the quotient is rounded down, so near shapes
// pass too. 1920 x 1080 gives 1080 / 120 = 9 and is kept; 1360 x 768 gives 768 / 85 = 9 and is
// kept. 1366 x 768 is dropped, because 1366 divides by none of 16, 4 and 5.
bool KeptShape(int width, int height) {
    if (width < RenderEngine::kMinResolutionWidth) return false;
    if (width % 16 == 0) {
        const int q = height / (width / 16);
        if (q == 10 || q == 9) return true;
    }
    if (width % 4 == 0 && height / (width / 4) == 3) return true;
    if (width % 5 == 0 && height / (width / 5) == 4) return true;
    return false;
}

int WorkAreaWidth(const RECT& r) { return r.right - r.left; }
int WorkAreaHeight(const RECT& r) { return r.bottom - r.top; }

} // namespace

std::string RenderEngine::OptionsFilePath() { return Veltra::GetUserFolder() + "/options.dat"; }

// Items are found by line position, and a line is consumed whether or not it parses, so one bad
// line never shifts the ones after it. During construction there is no GL context yet, so the size
// is checked against the constant limits alone.
void RenderEngine::LoadOptions() {
    // Missing, a folder or unreadable: the defaults stand (the factory reports the problem).
    std::string bytes;
    // Returning here leaves optionsLoaded false, which is what later sends InitDisplay down its
    // first-run path.
    if (Veltra::ReadFileBounded(OptionsFilePath(), kMaxOptionsFileBytes, &bytes) != Veltra::BoundedReadResult::Read)
        return;
    std::istringstream in(bytes);
    std::string line;
    // 1: width and height.
    if (ReadLine(in, &line)) {
        long long width = 0, height = 0;
        if (!ParseSize(line, &width, &height)) {
            Console::GetInstance()->AddLine("options.dat: the size line \"" + line +
                                            "\" is not two numbers; the window keeps 1280 x 720.");
        } else if (AcceptSurfaceSize("options.dat", width, height)) {
            // Window and framebuffer start at the same size. They part later, when the window
            // fills the screen and the views keep rendering at the chosen resolution.
            screenWidth = static_cast<int32_t>(width);
            screenHeight = static_cast<int32_t>(height);
            windowWidth = framebufferWidth = static_cast<float>(width);
            windowHeight = framebufferHeight = static_cast<float>(height);
            aspect = static_cast<float>(width) / static_cast<float>(height);
        }
    }
    // 2: fullscreen.
    if (ReadLine(in, &line)) ParseOne(line, &fullscreen);
    // 3 and 4: master volume and mute, applied by the factory.
    ReadLine(in, &line);
    // The results of these two reads are ignored: they just move past the lines. If the file ends
    // early, the gamma read fails as well and the default gamma stays.
    ReadLine(in, &line);
    // 5: gamma, as read; the frame keeps it within 1 to 4.
    if (ReadLine(in, &line)) ParseOne(line, &gamma);
    // Set even when some lines were refused: a file that could be read counts as an earlier run,
    // so InitDisplay places the window instead of forcing fullscreen.
    optionsLoaded = true;
}

std::vector<Resolution> RenderEngine::SupportedResolutions() {
    std::vector<Resolution> list;
    DisplayMode mode;
    // Mode indices are tried from 0 until the platform refuses one, so the number of modes need
    // not be known beforehand.
    for (int i = 0; EnumDisplaySettings(i, &mode); ++i) {
        if (!KeptShape(mode.width, mode.height)) continue;
        const Resolution r{mode.width, mode.height};
        if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
    }
    // A screen that offers no such mode (narrower than 1024) still has its own desktop size, so
    // every reader of the list, the options file among them, has a mode to name.
    if (list.empty()) {
        DisplayMode desktop;
        // The desktop size skips the shape test, but it must be positive. If this query fails too,
        // the list stays empty, a case GetResolution handles.
        if (EnumDisplaySettings(ENUM_CURRENT_SETTINGS, &desktop) && desktop.width > 0 && desktop.height > 0)
            list.push_back(Resolution{desktop.width, desktop.height});
    }
    SortResolutions(list);
    return list;
}

void RenderEngine::SortResolutions(std::vector<Resolution>& list) {
    // Width decides first and height breaks ties: 1280 x 720, 1280 x 800, 1920 x 1080. Callers
    // name a mode by its index in this order, so sorting must be finished before an index is
    // chosen.
    std::sort(list.begin(), list.end(), [](const Resolution& a, const Resolution& b) {
        const auto aw = static_cast<uint32_t>(a.width), bw = static_cast<uint32_t>(b.width);
        if (aw != bw) return aw < bw;
        return static_cast<uint32_t>(a.height) < static_cast<uint32_t>(b.height);
    });
}

// The mode list has to exist before a mode can be selected, and the selection comes before the
// placement. Both use windowWidth and windowHeight, which hold the options' size or the 1280 x 720
// defaults.
void RenderEngine::InitDisplay(Application& application) {
    window = application.window;
    RECT outer{};
    GetWindowRect(window, &outer);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;

    resolutions = SupportedResolutions();
    std::printf("Supported Resolutions: \n");
    for (size_t i = 0; i < resolutions.size(); ++i) {
        const Resolution& r = resolutions[i];
        std::printf("%zu. %d x %d\n", i, r.width, r.height);
        // A first guess from the window's outer size. The loop after the printout overrides it
        // when a mode equals the configured size; if neither matches, the index keeps its earlier
        // value.
        if (r.width == outerWidth && r.height == outerHeight) selectedResolution = static_cast<int32_t>(i);
    }
    std::fflush(stdout);
    const Resolution windowed{static_cast<int32_t>(windowWidth), static_cast<int32_t>(windowHeight)};
    for (size_t i = 0; i < resolutions.size(); ++i)
        if (resolutions[i] == windowed) selectedResolution = static_cast<int32_t>(i);

    if (optionsLoaded) {
        if (fullscreen) {
            // The configured size is saved before the screen size overwrites it: from here on the
            // window fields mean the whole screen and the saved size becomes the framebuffer's.
            // With 1280 x 720 on a 1920 x 1080 screen, the views render 1280 x 720 and the
            // composite scales by 1.5.
            const float oldWidth = windowWidth, oldHeight = windowHeight;
            const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
            windowWidth = static_cast<float>(screenW);
            windowHeight = static_cast<float>(screenH);
            // Must follow the two assignments above, since the composite viewport is computed from
            // windowWidth and windowHeight. A saved size larger than the screen is cut down to it
            // on each side.
            ResizeFramebuffers(static_cast<int32_t>(std::min(oldWidth, static_cast<float>(screenW))),
                               static_cast<int32_t>(std::min(oldHeight, static_cast<float>(screenH))));
        } else {
            RECT client{};
            GetClientRect(window, &client);
            const int width = std::min(static_cast<int>(windowWidth), static_cast<int>(client.right - client.left));
            const int height = std::min(static_cast<int>(windowHeight), static_cast<int>(client.bottom - client.top));
            RECT area{};
            GetWorkArea(&area);
            // Centres the window: a 1920 wide work area and a 1280 wide window give 960 - 640 =
            // 320. The lower bound of 0 keeps the top left corner reachable when the window is
            // larger than the area.
            const int x = std::max(0, WorkAreaWidth(area) / 2 - width / 2);
            const int y = std::max(0, WorkAreaHeight(area) / 2 - height / 2);
            SetWindowPos(window, nullptr, x, y, width, height, SWP_SHOWWINDOW);
        }
    } else {
        // First run: fullscreen at the desktop size.
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        const int width = desktop.right - desktop.left, height = desktop.bottom - desktop.top;
        // SetFullscreen does nothing when the flag already has the requested value, so the flag is
        // cleared to make sure the switch is carried out.
        fullscreen = false;
        SetFullscreen(true);
        windowWidth = static_cast<float>(width);
        windowHeight = static_cast<float>(height);
        ResizeFramebuffers(width, height);
        optionsLoaded = true;
        // The framebuffer now has the desktop's size, so the selection is brought into line with
        // it. If the desktop size is not in the list, the earlier selection stands.
        for (size_t i = 0; i < resolutions.size(); ++i)
            if (resolutions[i] == Resolution{width, height}) selectedResolution = static_cast<int32_t>(i);
    }
}

void RenderEngine::SetResolution(int32_t index) {
    if (index < 0 || index >= GetNumberOfResolutions()) {
        Console::GetInstance()->AddLine("SetResolution: " + std::to_string(index) + " is not one of the " +
                                        std::to_string(resolutions.size()) + " display modes; nothing changed.");
        return;
    }
    selectedResolution = index;
    const Resolution r = resolutions[static_cast<size_t>(index)];
    // In fullscreen the window stays as large as the screen, and just the render size changes,
    // scaled up by the composite. In a window it is the window that is resized.
    if (fullscreen) ResizeFramebuffers(r.width, r.height);
    else ResizeApplication(r.width, r.height);
}

Resolution RenderEngine::GetResolution(int32_t index) const {
    // Before the display modes are listed there is only the framebuffer's own size.
    if (resolutions.empty())
        return Resolution{static_cast<int32_t>(framebufferWidth), static_cast<int32_t>(framebufferHeight)};
    // Out-of-range indices are clamped rather than refused: with 12 modes, -3 reads mode 0 and 99
    // reads mode 11.
    index = std::max(index, 0);
    if (index >= GetNumberOfResolutions()) index = GetNumberOfResolutions() - 1;
    return resolutions[static_cast<size_t>(index)];
}

// The flag is written last, so when the display refuses the mode the engine still counts as
// windowed and a later call tries again.
void RenderEngine::SetFullscreen(bool on) {
    if (on == fullscreen) return;
    if (on) {
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        DisplayMode mode;
        mode.width = width;
        mode.height = height;
        mode.bitsPerPixel = 32;
        if (ChangeDisplaySettings(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return;
        // Clears just the caption, border and button bits and keeps the others. The window manager
        // caches the frame, so the SetWindowPos below needs SWP_FRAMECHANGED for the new style to
        // take effect.
        const auto style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
        SetWindowLong(window, GWL_STYLE,
                      static_cast<LONG>(style & ~(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)));
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        // The framed style goes on before the window is resized, and the window takes the
        // framebuffer's size. The null mode at the end returns the display to its default
        // settings.
        SetWindowLong(window, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
        ResizeApplication(static_cast<int32_t>(framebufferWidth), static_cast<int32_t>(framebufferHeight));
        ChangeDisplaySettings(nullptr, 0);
    }
    fullscreen = on;
}

void RenderEngine::ResizeApplication(int32_t width, int32_t height) {
    if (!AcceptSurfaceSize("ResizeApplication", width, height)) return;
    RECT area{};
    GetWorkArea(&area);
    const int x = std::max(0, WorkAreaWidth(area) / 2 - width / 2);
    const int y = std::max(0, WorkAreaHeight(area) / 2 - height / 2);
    SetWindowPos(window, nullptr, x, y, width, height, SWP_SHOWWINDOW);
}

// Rebuilds the size-dependent targets of every view and then refits the picture in the window.
// Callers that also change windowWidth or windowHeight must do so first. A refused size returns
// before anything is destroyed, so the old targets remain usable.
void RenderEngine::ResizeFramebuffers(int32_t width, int32_t height) {
    if (!AcceptSurfaceSize("ResizeFramebuffers", width, height)) return;
    screenWidth = width;
    screenHeight = height;
    framebufferWidth = static_cast<float>(width);
    framebufferHeight = static_cast<float>(height);
    aspect = framebufferWidth / framebufferHeight;
    for (RenderView* view : views) {
        // Each set is destroyed before it is created again, because the Create methods overwrite
        // the stored GL names and would leak the old objects.
        view->DestroyPostProcessBuffers();
        view->CreatePostProcessBuffers(width, height);
        view->DestroyGBuffer();
        view->CreateGBuffer(width, height);
        view->DestroySSAOBuffers();
        view->CreateSSAOBuffers(width, height);
        view->DestroyTransparencyBuffers();
        view->CreateTransparencyBuffers(width, height);
        view->DestroyOutlineBuffers();
        view->CreateOutlineBuffers(width, height);
    }
    const int W = static_cast<int>(windowWidth), H = static_cast<int>(windowHeight);
    // The smaller ratio makes the whole picture fit, and the rest becomes equal bars. For 1024 x
    // 768 in 1920 x 1080 the ratios are 1.40625 and 1.875; the first gives 1440 x 1080, placed at
    // x = (1920 - 1440) / 2 = 240 and y = 0.
    const float scale = std::min(static_cast<float>(H) / framebufferHeight, static_cast<float>(W) / framebufferWidth);
    compositeViewport[2] = static_cast<int32_t>(framebufferWidth * scale);
    compositeViewport[3] = static_cast<int32_t>(framebufferHeight * scale);
    compositeViewport[0] = (W - compositeViewport[2]) / 2;
    compositeViewport[1] = (H - compositeViewport[3]) / 2;
}

bool RenderEngine::AcceptSurfaceSize(const char* operation, int64_t width, int64_t height) const {
    int64_t maxSide = kMaxSurfaceSide;
    // Each view keeps five 16-byte transparency nodes per pixel in one texture buffer.
    int64_t maxPixels = static_cast<int64_t>(kMaxSurfaceSide) * kMaxSurfaceSide;
    // The limits can be queried only with a current context; before that the constants above
    // apply. A limit reported as zero is ignored, so a failed query does not refuse every size.
    if (SDL_GL_GetCurrentContext()) {
        GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0}, textureBuffer = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &textureBuffer);
        for (GLint limit : {texture, renderbuffer, viewport[0], viewport[1]})
            if (limit > 0) maxSide = std::min<int64_t>(maxSide, limit);
        // The limit counts 16-byte texels and a pixel needs five. A limit of 134,217,728 texels
        // therefore allows 26,843,545 pixels: 3840 x 2160 (8,294,400) passes and 8192 x 4096
        // (33,554,432) does not.
        if (textureBuffer > 0)
            maxPixels = std::min<int64_t>(maxPixels, static_cast<int64_t>(textureBuffer) /
                                                         (RenderView::kNodeBytesPerPixel / 16));
    }
    // Both sides are checked before they are multiplied, so a huge number from the options file is
    // refused before the product could overflow.
    if (width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width * height <= maxPixels) return true;
    Console::GetInstance()->AddLine(std::string(operation) + ": " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is not a usable size (each side 1 to " +
                                    std::to_string(maxSide) + ", at most " + std::to_string(maxPixels) +
                                    " pixels); nothing changed.");
    return false;
}
