/*
 * Gives the layer's windows OpenGL surfaces and manages the contexts drawn on them through SDL.
 * The order is ChoosePixelFormat, which makes the window's surface, then CreateContext, then
 * MakeCurrent, and after that drawing and SwapBuffers. Contexts live in the shared state under
 * numbers that serve as handles, and the same state remembers which context is current and on
 * which window. That record has to match what SDL has bound, so binding and releasing update both.
 */
#include "Platform/Window/GLContext.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

#include "Platform/Window/LayerState.h"

namespace Platform {
namespace detail {

// SDL keeps these attributes globally, so they are reset first to stop values from an earlier
// window or context carrying over.
void ApplyPixelAttributes(const PixelFormat& f) {
    SDL_GL_ResetAttributes();
    // Splits the colour depth evenly: 24 and 32 both give 8 bits per channel, while 16 gives 5,
    // since 16 / 3 rounds down.
    int channel = f.colourBits >= 24 ? 8 : f.colourBits / 3;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, f.sampleBuffers);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, f.samples);
    // Set only on request; left alone, SDL may choose an accelerated or a software visual.
    if (f.fullAcceleration) SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
}

// Unbinds the current context if it is on this window, without deleting it or its record. Contexts
// that are not current are left as they are.
void ReleaseContextsOf(uintptr_t window) {
    State& s = S();
    if (s.currentContextWindow == window) {
        WindowRecord* w = FindById(window);
        SDL_GL_MakeCurrent(w ? w->sdl : nullptr, nullptr);
        s.currentContext = 0;
        s.currentContextWindow = 0;
    }
}

} // namespace detail

using namespace detail;

namespace {
// A device context here is the window handle under another type, so there is nothing separate to
// create or release.
WindowRecord* WindowOf(HDC dc) { return Find(reinterpret_cast<HWND>(dc)); }

// Gives null for a null, unknown or deleted handle.
ContextRecord* ContextOf(HGLRC context) {
    auto& contexts = S().contexts;
    auto it = contexts.find(FromHandle(context));
    return it == contexts.end() ? nullptr : it->second.get();
}
} // namespace

int ChoosePixelFormat(HDC dc, const PixelFormat& format) {
    WindowRecord* w = WindowOf(dc);
    if (!w) {
        SetError("not a device context");
        return 0;
    }
    if (!format.supportOpenGL || !format.drawToWindow) {
        SetError("only OpenGL window surfaces are offered");
        return 0;
    }
    // The surface is fixed once made. A later request gets 1 for a GL window whatever format it
    // asks for, and fails for a window made without GL.
    if (w->sdl) {
        if (w->gl) return 1;
        SetError("the window already has a surface without OpenGL");
        return 0;
    }
    return Realise(*w, true, &format) ? 1 : 0;
}

// Changes nothing: ChoosePixelFormat has already made the surface, and 1 is the one format number
// it hands out.
bool SetPixelFormat(HDC dc, int format) {
    WindowRecord* w = WindowOf(dc);
    return w && w->sdl && w->gl && format == 1;
}

bool DescribeCurrentPixelFormat(PixelFormat* actual) {
    // The attributes are read from the context SDL has bound, so without one there is nothing to
    // ask.
    if (!actual || !SDL_GL_GetCurrentContext()) return false;
    int r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, dbl = 0, buffers = 0, samples = 0, accel = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &dbl);
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &accel);
    // Alpha is counted apart, so 8 + 8 + 8 gives 24 even when the surface has alpha. The
    // drawToWindow and supportOpenGL fields keep whatever the caller had in them.
    actual->colourBits = r + g + b;
    actual->alphaBits = a;
    actual->depthBits = depth;
    actual->stencilBits = stencil;
    actual->doubleBuffer = dbl != 0;
    actual->sampleBuffers = buffers;
    actual->samples = samples;
    actual->fullAcceleration = accel != 0;
    return true;
}

HGLRC CreateContext(HDC dc, const ContextAttributes& attributes) {
    WindowRecord* w = WindowOf(dc);
    // ChoosePixelFormat must have succeeded on this window first, as that is what gives it the GL
    // surface checked here.
    if (!w || !w->sdl || !w->gl) {
        SetError("the window has no OpenGL surface");
        return nullptr;
    }
    State& s = S();
    // SDL reads the pixel attributes again when it makes the context.
    ApplyPixelAttributes(w->format);
    // The context attributes must come after ApplyPixelAttributes, whose reset would wipe them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, attributes.majorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attributes.minorVersion);
    int flags = (attributes.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0) |
                (attributes.forwardCompatible ? SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, flags);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        attributes.coreProfile ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // SDL binds the new context as it makes it, which the restoring step below has to undo.
    SDL_GLContext context = SDL_GL_CreateContext(w->sdl);
    if (!context) {
        SetError(SDL_GetError());
        return nullptr;
    }
    // Making a context does not make it current: put back what was current before.
    ContextRecord* previous = s.currentContext ? ContextOf(reinterpret_cast<HGLRC>(s.currentContext)) : nullptr;
    // The old binding can be restored only if both its context and its window still exist.
    // Otherwise the new context is unbound and the record cleared, so that GetCurrentContext
    // returns null.
    WindowRecord* previousWindow = FindById(s.currentContextWindow);
    if (previous && previousWindow) {
        SDL_GL_MakeCurrent(previousWindow->sdl, previous->sdl);
    } else {
        SDL_GL_MakeCurrent(w->sdl, nullptr);
        s.currentContext = 0;
        s.currentContextWindow = 0;
    }
    // Has to follow a successful creation, when the driver and the libraries it brought in are
    // loaded and can be found.
    KeepDriverLoaded();
    auto record = std::make_unique<ContextRecord>();
    record->sdl = context;
    // Notes the window the context was made for; MakeCurrent does not compare it with the window
    // it is given.
    record->window = w->id;
    uintptr_t id = ++s.nextId;
    s.contexts[id] = std::move(record);
    return reinterpret_cast<HGLRC>(id);
}

bool MakeCurrent(HDC dc, HGLRC context) {
    State& s = S();
    // Only two nulls mean release. A single null fails the lookups below and returns false with
    // the current context untouched.
    if (!dc && !context) {
        WindowRecord* w = FindById(s.currentContextWindow);
        if (s.currentContext) SDL_GL_MakeCurrent(w ? w->sdl : nullptr, nullptr);
        s.currentContext = 0;
        s.currentContextWindow = 0;
        return true;
    }
    WindowRecord* w = WindowOf(dc);
    ContextRecord* c = ContextOf(context);
    if (!w || !w->sdl || !w->gl || !c) {
        SetError("no such window or context");
        return false;
    }
    // The shared state is updated only after SDL succeeds, so a failed call leaves the earlier
    // context on record.
    if (SDL_GL_MakeCurrent(w->sdl, c->sdl) != 0) {
        SetError(SDL_GetError());
        return false;
    }
    s.currentContext = FromHandle(context);
    s.currentContextWindow = w->id;
    return true;
}

HGLRC GetCurrentContext() { return reinterpret_cast<HGLRC>(S().currentContext); }

bool DeleteContext(HGLRC context) {
    State& s = S();
    ContextRecord* c = ContextOf(context);
    if (!c) return false;
    // Released before deletion, so the shared state does not go on naming a context whose record
    // is gone.
    if (s.currentContext == FromHandle(context)) MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(c->sdl);
    s.contexts.erase(FromHandle(context));
    return true;
}

// True means the window has a GL surface and the swap was issued; SDL's call returns no result to
// pass on.
bool SwapBuffers(HDC dc) {
    WindowRecord* w = WindowOf(dc);
    if (!w || !w->sdl || !w->gl) return false;
    SDL_GL_SwapWindow(w->sdl);
    return true;
}

void* GetProcAddress(const char* name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

// Works in two passes: it copies the names of the loaded objects, then reopens each with
// RTLD_NODELETE. That mark stays after dlclose, so the object remains mapped although no handle is
// kept. Repeating it for each new context is harmless, as marking an object twice changes nothing.
void KeepDriverLoaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // Objects with an empty name, as the main program has, are skipped, since there is no
            // name to reopen them by.
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            // Zero tells dl_iterate_phdr to go on; any other value would stop at the first object.
            return 0;
        },
        &names);
    // Outside the iteration, which holds the loader's lock. RTLD_NOLOAD only marks objects
    // already there; the reference it takes is given back at once.
    for (const auto& name : names)
        if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

} // namespace Platform
