#pragma once
// OpenGL contexts on the layer's windows, over SDL2.
//
// A window gets its GL surface when its pixel format is chosen (SDL fixes the visual of a window
// when it is made, so the layer makes the SDL window at that point); the window exists, takes
// messages and can be moved or restyled before that. One context per window; creating a context
// does not make it current.
#include "Platform/Window/WinTypes.h"

namespace Platform {

struct PixelFormat {
    bool drawToWindow = true;
    bool supportOpenGL = true;
    bool doubleBuffer = true;
    bool fullAcceleration = false;
    int colourBits = 24;   // red, green and blue together
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int sampleBuffers = 0;
    int samples = 0;
};

struct ContextAttributes {
    int majorVersion = 1;
    int minorVersion = 0;
    bool debug = false;
    bool coreProfile = false;
    bool forwardCompatible = false;
};

// Makes the window's GL surface with at least the given format. Returns the format's number
// (1), or 0 when no such surface can be made (LastError() tells why) or the window already has
// a surface of another kind.
int ChoosePixelFormat(HDC dc, const PixelFormat& format);
// True when the window's surface has that format number.
bool SetPixelFormat(HDC dc, int format);
// What the surface was made with, as reported by GL; needs a current context on the window.
bool DescribeCurrentPixelFormat(PixelFormat* actual);

// Null when the window has no GL surface or the driver cannot make such a context.
HGLRC CreateContext(HDC dc, const ContextAttributes& attributes);
// MakeCurrent(nullptr, nullptr) releases the current context.
bool MakeCurrent(HDC dc, HGLRC context);
HGLRC GetCurrentContext();
bool DeleteContext(HGLRC context);
bool SwapBuffers(HDC dc);
void* GetProcAddress(const char* name);

// Keeps every shared object loaded so far (after a context is made: the GL driver and what it
// pulled in) loaded for the life of the process. Closing the last GL window would otherwise
// unload the driver, to load it again for the next window, and its exit-time state and the
// frames of its allocations would belong to no loaded module by the time the process ends.
void KeepDriverLoaded();

} // namespace Platform
