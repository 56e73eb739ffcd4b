/*
 * Keeps window records with Win32-like behaviour on top of SDL windows, which are created only
 * when a window is first shown or given a surface. PeekMessage pumps SDL events into the shared
 * State: key, text, wheel and drop input becomes queued messages, while size, focus, close and
 * cursor messages go straight to the window procedure. DispatchMessage delivers the queued ones,
 * and DefWindowProc turns system commands into ShowWindow or DestroyWindow calls. A procedure may
 * destroy its own window during any Send, so code that continues afterwards looks the record up
 * again by id.
 */
#include "Platform/Window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Window/Cursor.h"
#include "Platform/Window/LayerState.h"
#include "Platform/Window/VirtualKeys.h"

namespace Platform {
namespace detail {

State& S() {
    // Never destroyed: engine objects torn down at exit may still ask the layer.
    static State* state = new State();
    return *state;
}

// The map holds the records through unique_ptr, so a returned pointer survives the creation of
// other windows and dies when its own entry is erased.
WindowRecord* FindById(uintptr_t id) {
    auto& windows = S().windows;
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
}

// A handle is the record's id cast to a pointer type and must not be dereferenced. Ids come from a
// rising counter, so a stale handle finds nothing until Testing::Reset restarts the numbering.
WindowRecord* Find(HWND window) { return FindById(FromHandle(window)); }

WindowRecord* FindBySdl(uint32_t sdlWindowId) {
    // Records without an SDL window keep sdlId 0, so a search for 0 would return one of them.
    if (sdlWindowId == 0) return nullptr;
    for (auto& [id, w] : S().windows)
        if (w->sdlId == sdlWindowId) return w.get();
    return nullptr;
}

void SetError(const std::string& text) { S().lastError = text; }

// Runs the procedure synchronously. It may destroy the window, which leaves w dangling for the
// caller.
LRESULT Send(WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = w.cls.description.procedure;
    return procedure ? procedure(ToHandle(w.id), message, wParam, lParam) : 0;
}

// Encodes UTF-8, treating each wchar_t as one code point; surrogates and values above 0x10FFFF
// become U+FFFD. For example, U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 without failing: the lead byte gives the number of continuation bytes, and a
// broken sequence yields U+FFFD.
std::wstring Widen(const std::string& utf8) {
    std::wstring out;
    size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        uint32_t c;
        int extra;
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else { out += static_cast<wchar_t>(0xFFFD); ++i; continue; }
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            // The bounds test comes first, so a sequence cut off at the end of the string is not
            // read past it.
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (bad) {
            out += static_cast<wchar_t>(0xFFFD);
            // Only the lead byte is skipped, so the next character survives: C3 41 becomes U+FFFD
            // followed by 'A'.
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Does nothing before the window is realised, because Realise derives the same two properties from
// the style.
void ApplyStyle(WindowRecord& w) {
    if (!w.sdl) return;
    SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// Creates the SDL window once. A later call creates nothing and reports whether the existing
// window is of the requested kind, without comparing formats. With gl set, format must not be
// null.
bool Realise(WindowRecord& w, bool gl, const PixelFormat* format) {
    if (w.sdl) return gl == w.gl;
    if (!InitialiseVideo()) return false;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (gl) {
        flags |= SDL_WINDOW_OPENGL;
        // SDL reads these attributes while creating the window, so they have to be set beforehand.
        ApplyPixelAttributes(*format);
    }
    if (w.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (!(w.style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    // The record may hold a width or height of 0; SDL is given at least 1.
    SDL_Window* sdl = SDL_CreateWindow(Narrow(w.title).c_str(), w.x, w.y, std::max(1, w.width),
                                       std::max(1, w.height), flags);
    if (!sdl) {
        SetError(SDL_GetError());
        return false;
    }
    if (gl) KeepDriverLoaded();  // SDL has loaded the driver for the window
    w.sdl = sdl;
    w.sdlId = SDL_GetWindowID(sdl);
    w.gl = gl;
    if (gl) w.format = *format;
    // A fullscreen mode that was set before this window had a surface is applied now, ahead of
    // showing it.
    if (S().fullscreen) ApplyFullscreen(w, true);
    if (w.visible) SDL_ShowWindow(sdl);
    return true;
}

} // namespace detail

using namespace detail;

namespace {

// Gives the window the focus and tells it: WM_ACTIVATE, then WM_SETFOCUS.
void Activate(WindowRecord& w, WORD how) {
    State& s = S();
    uintptr_t id = w.id;
    // A window that already has the focus gets no second pair of messages, so an SDL focus event
    // following ShowWindow's own activation stays silent.
    if (s.focus == id) return;
    // Set before the messages go out, so a handler that asks for the focus sees this window and a
    // nested Activate returns at once.
    s.focus = id;
    Send(w, WM_ACTIVATE, MAKEWPARAM(how, w.minimised ? 1 : 0), 0);
    if (WindowRecord* still = FindById(id)) Send(*still, WM_SETFOCUS, 0, 0);
}

// Takes the focus away: WM_ACTIVATE (inactive), then WM_KILLFOCUS.
void Deactivate(WindowRecord& w) {
    State& s = S();
    uintptr_t id = w.id;
    if (s.focus != id) return;
    // Cleared first, so handlers of the messages below no longer find this window as the focus.
    s.focus = 0;
    Send(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w.minimised ? 1 : 0), 0);
    if (WindowRecord* still = FindById(id)) Send(*still, WM_KILLFOCUS, 0, 0);
}

// Packs width into the low word and height into the high word: 800 x 600 gives 0x02580320. A
// minimised window reports size 0, whatever its record holds.
void SendSize(WindowRecord& w) {
    WPARAM kind = w.minimised ? SIZE_MINIMIZED : (w.maximised ? SIZE_MAXIMIZED : SIZE_RESTORED);
    LPARAM size = w.minimised ? 0
                              : MAKELPARAM(static_cast<WORD>(std::clamp(w.width, 0, 0xFFFF)),
                                           static_cast<WORD>(std::clamp(w.height, 0, 0xFFFF)));
    Send(w, WM_SIZE, kind, size);
}

void Post(uintptr_t window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = ToHandle(window);
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // Messages can be posted before SDL is started, and those get time 0.
    m.time = SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO) ? SDL_GetTicks() : 0;
    m.pt = {S().mouseX, S().mouseY};
    S().queue.push_back(m);
}

// These helpers read the state left by the last translated event. PumpEvents drains SDL's queue in
// one go, so it can be ahead of the message being handled.
bool AltHeld() { return (S().keys[VK_MENU] & 0x80) != 0; }
bool ControlHeld() { return (S().keys[VK_CONTROL] & 0x80) != 0; }
bool ShiftHeld() { return (S().keys[VK_SHIFT] & 0x80) != 0; }

// The toggle bit flips on the change from up to down, so auto-repeat leaves it alone. Starting
// from 0x00, a press gives 0x81, a repeat 0x81, a release 0x01, the next press 0x80 and its
// release 0x00.
void SetKey(UINT vk, bool down) {
    if (vk == 0 || vk > 255) return;
    uint8_t& k = S().keys[vk];
    if (down && !(k & 0x80)) k ^= 0x01;
    k = static_cast<uint8_t>((k & 0x01) | (down ? 0x80 : 0));
}

// Records a key in the layer's keyboard state, left/right variants and the generic code alike.
void RecordKey(const KeyTranslation& t, bool down) {
    UINT specific = t.virtualKey;
    // Neither Shift key is extended, so the scan code tells the sides apart; for Control and Alt
    // the extended flag does.
    if (t.virtualKey == VK_SHIFT) specific = t.scanCode == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    if (t.virtualKey == VK_CONTROL) specific = t.extended ? VK_RCONTROL : VK_LCONTROL;
    if (t.virtualKey == VK_MENU) specific = t.extended ? VK_RMENU : VK_LMENU;
    SetKey(specific, down);
    auto& k = S().keys;
    if (specific != t.virtualKey) {
        // Each left code is even and its right partner is one higher, such as 0xA0 and 0xA1, so
        // the low bit selects the side.
        UINT left = specific & ~1u, right = specific | 1u;
        // The generic key stays down while either side is held: releasing left Shift with right
        // Shift still pressed leaves VK_SHIFT down.
        SetKey(t.virtualKey, ((k[left] | k[right]) & 0x80) != 0);
    }
}

void TranslateKeyEvent(const SDL_KeyboardEvent& e) {
    State& s = S();
    WindowRecord* w = FindBySdl(e.windowID);
    // Events without a known window go to the focused one; keys injected for an unrealised window
    // take this path.
    if (!w) w = FindById(s.focus);
    if (!w) return;
    bool down = e.type == SDL_KEYDOWN;
    KeyTranslation t = TranslateKey(e.keysym.scancode, e.keysym.sym, e.keysym.mod);
    if (t.virtualKey == 0) return;
    // Has to be read before RecordKey overwrites the state.
    bool wasDown = t.virtualKey < 256 && (s.keys[t.virtualKey] & 0x80) != 0;
    RecordKey(t, down);
    bool altKey = t.virtualKey == VK_MENU;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    // Alt, keys pressed with Alt, and F10 travel as system key messages.
    bool system = alt || altKey || t.virtualKey == VK_F10;
    // For Alt itself the context bit follows the key's own state, so its release carries 0; other
    // keys take it from the event's modifiers.
    bool context = altKey ? down : alt;
    // Builds the Win32 key lParam. The first press of A gives 0x001E0001 and its release
    // 0xC01E0001.
    DWORD l = 1u;                               // repeat count
    l |= (t.scanCode & 0xFF) << 16;
    if (t.extended) l |= 1u << 24;
    if (context) l |= 1u << 29;
    if (!down || e.repeat || wasDown) l |= 1u << 30; // previous key state
    if (!down) l |= 1u << 31;                    // transition state
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The cast through int32_t extends the sign, so a release has a negative lParam where LPARAM
    // is 64 bits wide too.
    Post(w->id, message, t.virtualKey, static_cast<LPARAM>(static_cast<int32_t>(l)));
}

void TranslateText(const SDL_TextInputEvent& e) {
    State& s = S();
    WindowRecord* w = FindBySdl(e.windowID);
    if (!w) w = FindById(s.focus);
    if (!w) return;
    // Alt held (without Control, which AltGr also sets) makes a system character.
    UINT message = (AltHeld() && !ControlHeld()) ? WM_SYSCHAR : WM_CHAR;
    for (wchar_t c : Widen(e.text)) {
        auto code = static_cast<uint32_t>(c);
        // Characters above 0xFFFF are posted as two UTF-16 surrogates: U+1F600 leaves 0xF600 after
        // the subtraction and becomes 0xD83D, then 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            Post(w->id, message, 0xD800 + (code >> 10), 1);
            Post(w->id, message, 0xDC00 + (code & 0x3FF), 1);
        } else {
            Post(w->id, message, code, 1);
        }
    }
}

// The bits follow the Win32 mouse flags: left 1, right 2, Shift 4, Control 8, middle 16.
WORD MouseKeyState() {
    State& s = S();
    WORD k = 0;
    if (s.buttons[0]) k |= 0x0001;
    if (s.buttons[1]) k |= 0x0002;
    if (ShiftHeld()) k |= 0x0004;
    if (ControlHeld()) k |= 0x0008;
    if (s.buttons[2]) k |= 0x0010;
    return k;
}

void TranslateWheel(const SDL_MouseWheelEvent& e) {
    WindowRecord* w = FindBySdl(e.windowID);
    if (!w) w = FindById(S().focus);
    if (!w) return;
    // The precise value keeps fractions of a notch; the whole number is used when the precise one
    // is zero.
    double notches = e.preciseY != 0.0f ? e.preciseY : static_cast<double>(e.y);
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    // One notch is 120 units, so a quarter notch sends 30. Movement that rounds to 0 posts
    // nothing, and the clamp keeps the value within the signed 16-bit high word.
    long delta = std::lround(notches * 120.0);
    delta = std::clamp(delta, -32768L, 32767L);
    if (delta == 0) return;
    // The wheel message carries screen coordinates, so the window's origin is added to the client
    // position.
    int sx = w->x + S().mouseX, sy = w->y + S().mouseY;
    // A backward notch of -120 is stored as 0xFF88, which GET_WHEEL_DELTA_WPARAM turns back into
    // -120.
    Post(w->id, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyState(), static_cast<WORD>(static_cast<short>(delta))),
         MAKELPARAM(static_cast<WORD>(sx), static_cast<WORD>(sy)));
}

// Sent at once, not queued, with the mouse message in the high word so the procedure can tell a
// movement from a press.
void SetCursorMessage(WindowRecord& w, UINT mouseMessage) {
    Send(w, WM_SETCURSOR, static_cast<WPARAM>(w.id), MAKELPARAM(HTCLIENT, static_cast<WORD>(mouseMessage)));
}

// Records the position in State and queues no WM_MOUSEMOVE; the procedure hears of the movement
// through WM_SETCURSOR.
void TranslateMotion(const SDL_MouseMotionEvent& e) {
    WindowRecord* w = FindBySdl(e.windowID);
    if (!w) return;
    State& s = S();
    s.mouseWindow = w->id;
    s.mouseX = e.x;
    s.mouseY = e.y;
    s.mouseKnown = true;
    SetCursorMessage(*w, WM_MOUSEMOVE);
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
    int index = e.button == SDL_BUTTON_LEFT ? 0 : e.button == SDL_BUTTON_RIGHT ? 1 : e.button == SDL_BUTTON_MIDDLE ? 2 : -1;
    State& s = S();
    WindowRecord* w = FindBySdl(e.windowID);
    if (w) {
        s.mouseWindow = w->id;
        s.mouseX = e.x;
        s.mouseY = e.y;
        s.mouseKnown = true;
    }
    // Other buttons still update the position above but have no state to record.
    if (index < 0) return;
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // Flips on the change from up to down, like the toggle bit in SetKey.
    if (down && !s.buttons[index]) s.buttonToggles[index] ^= 1;
    // Recorded even when no window matches, so a release outside the known windows does not leave
    // the button held.
    s.buttons[index] = down;
    if (down && w) {
        static const UINT kMessages[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        SetCursorMessage(*w, kMessages[index]);
    }
}

// Stores the file list under a fresh id and posts that id as the drop handle. The list stays until
// DragFinish erases it.
void PostDrop(WindowRecord& w, const std::vector<std::string>& files) {
    if (!w.acceptsFiles || files.empty()) return;
    State& s = S();
    uintptr_t id = ++s.nextId;
    auto& list = s.drops[id];
    for (const auto& f : files) list.push_back(Widen(f));
    Post(w.id, WM_DROPFILES, static_cast<WPARAM>(id), 0);
}

void TranslateDrop(const SDL_DropEvent& e) {
    WindowRecord* w = FindBySdl(e.windowID);
    if (!w) w = FindById(S().focus);
    // The path is copied and SDL's string freed before the window test, because the early return
    // would otherwise leak it. Dropped text is freed here too and then ignored by the switch.
    std::string file = e.file ? e.file : "";
    if (e.file) SDL_free(e.file);
    if (!w) return;
    switch (e.type) {
    case SDL_DROPBEGIN:
        w->pendingDrop.clear();
        w->dropOpen = true;
        break;
    case SDL_DROPFILE:
        // Files between begin and complete are gathered into one message; a file outside such a
        // pair gets a message of its own.
        if (w->dropOpen) {
            w->pendingDrop.push_back(file);
        } else {
            PostDrop(*w, {file});
        }
        break;
    case SDL_DROPCOMPLETE:
        w->dropOpen = false;
        PostDrop(*w, w->pendingDrop);
        w->pendingDrop.clear();
        break;
    default:
        break;
    }
}

bool MouseButtonHeld() {
    const State& s = S();
    return s.buttons[0] || s.buttons[1] || s.buttons[2];
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    WindowRecord* w = FindBySdl(e.windowID);
    if (!w) return;
    State& s = S();
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
        w->dropShown = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The first ShowWindow has already activated the window and sent the messages, so SDL's
        // matching event is swallowed once.
        if (w->dropFocus) {
            w->dropFocus = false;
            break;
        }
        // While a focus is forced, SDL's real focus changes neither move the recorded focus nor
        // send messages.
        if (s.forcedFocus) break;
        Activate(*w, MouseButtonHeld() ? WA_CLICKACTIVE : WA_ACTIVE);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // A loss ends the wait for the first focus event, so the next gain counts as a real one.
        w->dropFocus = false;
        if (s.forcedFocus) break;
        Deactivate(*w);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The request passes through the procedure, which can refuse it. Left to DefWindowProc it
        // becomes WM_CLOSE and then DestroyWindow.
        Send(*w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        w->x = e.data1;
        w->y = e.data2;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SetWindowPos stores the size and sends WM_SIZE itself, so SDL's report of the same size
        // must not send another.
        if (e.data1 == w->width && e.data2 == w->height) break;
        w->width = e.data1;
        w->height = e.data2;
        // A size change while minimised is recorded without a message.
        if (!w->minimised) SendSize(*w);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (w->minimised) break;
        w->minimised = true;
        SendSize(*w);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (w->maximised && !w->minimised) break;
        // The restore size is taken only on entering the maximised state; coming back from
        // minimised would otherwise overwrite it with the maximised size.
        if (!w->maximised) {
            w->restoreWidth = w->width;
            w->restoreHeight = w->height;
        }
        w->maximised = true;
        w->minimised = false;
        SendSize(*w);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // After ShowWindow has cleared both flags itself, SDL's event finds nothing to do and
        // sends no second WM_SIZE.
        if (!w->minimised && !w->maximised) break;
        w->minimised = false;
        w->maximised = false;
        SendSize(*w);
        break;
    default:
        break;
    }
}

void Translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKeyEvent(e.key); break;
    case SDL_TEXTINPUT: TranslateText(e.text); break;
    case SDL_MOUSEWHEEL: TranslateWheel(e.wheel); break;
    case SDL_MOUSEMOTION: TranslateMotion(e.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE: TranslateDrop(e.drop); break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: OnControllerDeviceEvent(e); break;
    case SDL_QUIT: break; // never WM_QUIT: only PostQuitMessage ends the loop
    default: break;
    }
}

// Two zero bounds mean no filter, as in Win32.
bool InRange(UINT message, UINT low, UINT high) { return (low == 0 && high == 0) || (message >= low && message <= high); }

} // namespace

namespace detail {
void PumpEvents() {
    // There is nothing to poll before video starts. Window procedures can run inside this loop,
    // because some translations send directly.
    if (!S().videoReady) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
}
} // namespace detail

// Repeated calls are cheap after a success, and a failure leaves videoReady false, so the next
// call tries again.
bool InitialiseVideo() {
    State& s = S();
    if (s.videoReady) return true;
    // Signals end the process as usual; closing happens through our own messages.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Keeps a fullscreen window from being minimised when it loses the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Lets the click that focuses a window arrive as a button event as well.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SetError(SDL_GetError());
        return false;
    }
    s.videoReady = true;
    return true;
}

std::string LastError() { return S().lastError; }

bool RegisterClass(const WindowClass& windowClass) {
    if (!windowClass.className || !windowClass.className[0] || !windowClass.procedure) {
        SetError("a window class needs a name and a window procedure");
        return false;
    }
    std::wstring name = windowClass.className;
    State& s = S();
    if (s.classes.count(name)) {
        SetError("the window class is already registered");
        return false;
    }
    if (!InitialiseVideo()) return false;
    ClassRecord record;
    record.description = windowClass;
    record.name = name;
    record.description.className = nullptr; // the record keeps its own copy of the name
    s.classes[name] = record;
    return true;
}

// Windows already created keep working, since each record holds its own copy of the class.
bool UnregisterClass(const wchar_t* className) {
    if (!className) return false;
    return S().classes.erase(className) > 0;
}

// Builds just the record and sends WM_CREATE; the SDL window follows with the first show or an
// explicit Realise. The parent and instance arguments are ignored.
HWND CreateWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width,
                  int height, HWND, HINSTANCE) {
    State& s = S();
    if (!className) return nullptr;
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) {
        SetError("the window class is not registered");
        return nullptr;
    }
    if (x == CW_USEDEFAULT) x = SDL_WINDOWPOS_UNDEFINED;
    // A default width brings a default height with it unless a positive one was given:
    // CW_USEDEFAULT for both gives 640 x 480, because that constant is negative.
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = height > 0 ? height : 480;
    }
    if (width < 0 || height < 0) {
        SetError("a window size cannot be negative");
        return nullptr;
    }
    auto w = std::make_unique<WindowRecord>();
    w->id = ++s.nextId;
    w->cls = cls->second;
    w->title = title ? title : L"";
    // Visibility lives in the visible field alone, and GetWindowLong adds the bit back when asked.
    w->style = style & ~WS_VISIBLE;
    w->x = x == static_cast<int>(SDL_WINDOWPOS_UNDEFINED) ? 0 : x;
    w->y = y;
    w->width = width;
    w->height = height;
    uintptr_t id = w->id;
    // Inserted before WM_CREATE, so the procedure can already use the handle it receives.
    s.windows[id] = std::move(w);
    WindowRecord* record = FindById(id);
    if (Send(*record, WM_CREATE, 0, 0) == -1) {
        // Destruction comes before the error text, because it may set an error of its own.
        DestroyWindow(ToHandle(id));
        SetError("the window procedure refused WM_CREATE");
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(ToHandle(id), SW_SHOW);
    return ToHandle(id);
}

bool DestroyWindow(HWND window) {
    State& s = S();
    WindowRecord* w = Find(window);
    if (!w) {
        ++s.refusedDestroys;
        SetError("not a window");
        return false;
    }
    uintptr_t id = w->id;
    // The record and its SDL window still exist while the procedure handles this.
    Send(*w, WM_DESTROY, 0, 0);
    w = FindById(id);
    // The handler may have destroyed the window itself; that nested call has then done the
    // clean-up and the counting.
    if (!w) return true;
    // The GL context is unbound while its SDL window still exists.
    ReleaseContextsOf(id);
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    if (s.focus == id) s.focus = 0;
    if (s.forcedFocus == id) s.forcedFocus = 0;
    if (s.mouseWindow == id) s.mouseWindow = 0;
    // Messages still queued for the window go with it, so PeekMessage does not hand out a dead
    // handle.
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return FromHandle(m.hwnd) == id; }),
                  s.queue.end());
    s.windows.erase(id);
    ++s.destroyed;
    return true;
}

bool IsWindow(HWND window) { return Find(window) != nullptr; }

bool IsWindowVisible(HWND window) {
    WindowRecord* w = Find(window);
    return w && w->visible;
}

bool IsIconic(HWND window) {
    WindowRecord* w = Find(window);
    return w && w->minimised;
}

bool IsZoomed(HWND window) {
    WindowRecord* w = Find(window);
    return w && w->maximised;
}

// Returns whether the window was visible before, not whether the command worked. The flags are
// updated ahead of SDL's own events, so those usually find the state already reached and send
// nothing more.
bool ShowWindow(HWND window, int command) {
    WindowRecord* w = Find(window);
    if (!w) return false;
    uintptr_t id = w->id;
    bool wasVisible = w->visible;
    switch (command) {
    case SW_HIDE:
        if (!w->visible) break;
        w->visible = false;
        if (w->sdl) SDL_HideWindow(w->sdl);
        Deactivate(*w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // Minimising a hidden window shows it first, which also creates its SDL window.
        if (!w->visible) {
            w->visible = true;
            w->shownOnce = true;
            if (!w->sdl) Realise(*w, false, nullptr);
            if (w->sdl) SDL_ShowWindow(w->sdl);
        }
        if (w->minimised) break;
        w->minimised = true;
        if (w->sdl) SDL_MinimizeWindow(w->sdl);
        SendSize(*w);
        // The WM_SIZE handler may have destroyed the window, so the record is looked up again
        // before the focus is taken away.
        if ((w = FindById(id))) Deactivate(*w);
        break;
    case SW_MAXIMIZE:
        if (!w->visible) {
            w->visible = true;
            w->shownOnce = true;
            if (!w->sdl) Realise(*w, false, nullptr);
            if (w->sdl) SDL_ShowWindow(w->sdl);
        }
        // Maximising twice must not replace the saved size with the maximised one.
        if (!w->maximised) {
            w->restoreWidth = w->width;
            w->restoreHeight = w->height;
        }
        w->maximised = true;
        w->minimised = false;
        if (w->sdl) SDL_MaximizeWindow(w->sdl);
        SendSize(*w);
        if ((w = FindById(id))) Activate(*w, WA_ACTIVE);
        break;
    default: { // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and the rest
        // SW_SHOW is not among these, so on a window that is already visible but minimised it
        // changes nothing.
        bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT;
        if (!w->visible) {
            bool first = !w->shownOnce;
            w->visible = true;
            w->shownOnce = true;
            if (!w->sdl) Realise(*w, false, nullptr);
            if (w->sdl) SDL_ShowWindow(w->sdl);
            if (first) {
                // The fixed sequence of a first show; SDL's own events for it are dropped.
                w->dropShown = true;
                w->dropFocus = true;
            }
            // Showing sends WM_SIZE, then WM_ACTIVATE and WM_SETFOCUS, all before ShowWindow
            // returns.
            SendSize(*w);
            if ((w = FindById(id))) Activate(*w, WA_ACTIVE);
            break;
        }
        if (restore && (w->minimised || w->maximised)) {
            bool fromMinimised = w->minimised;
            // The saved size goes back into the record first, so the WM_SIZE below reports it
            // without waiting for SDL.
            if (w->maximised && !w->minimised) {
                w->width = w->restoreWidth;
                w->height = w->restoreHeight;
            }
            w->minimised = false;
            // A window minimised while maximised returns to maximised, and its WM_SIZE then
            // carries SIZE_MAXIMIZED.
            if (!fromMinimised) w->maximised = false;
            if (w->sdl) SDL_RestoreWindow(w->sdl);
            SendSize(*w);
            if (fromMinimised && (w = FindById(id))) Activate(*w, WA_ACTIVE);
        }
        break;
    }
    }
    return wasVisible;
}

bool UpdateWindow(HWND window) { return IsWindow(window); }

// The insert-after handle is ignored. The result is true for a known window, even if a handler
// destroys it along the way.
bool SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    WindowRecord* w = Find(window);
    if (!w) return false;
    uintptr_t id = w->id;
    if (flags & SWP_FRAMECHANGED) ApplyStyle(*w);
    if (!(flags & SWP_NOMOVE)) {
        w->x = x;
        w->y = y;
        if (w->sdl) SDL_SetWindowPosition(w->sdl, x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        // Negative sizes are stored as 0, while SDL is given at least 1.
        width = std::max(width, 0);
        height = std::max(height, 0);
        // Compared before the record is overwritten, because WM_SIZE is sent only for a real
        // change.
        bool changed = width != w->width || height != w->height;
        w->width = width;
        w->height = height;
        if (w->sdl) SDL_SetWindowSize(w->sdl, std::max(1, width), std::max(1, height));
        if (changed && !w->minimised) SendSize(*w);
    }
    // Looked up again before each step, since the WM_SIZE or show handlers may have destroyed the
    // window.
    if ((w = FindById(id)) && (flags & SWP_SHOWWINDOW) && !w->visible) ShowWindow(window, SW_SHOW);
    if ((w = FindById(id)) && (flags & SWP_HIDEWINDOW) && w->visible) ShowWindow(window, SW_HIDE);
    return true;
}

// Only the style can be read; an unknown window or another index gives 0.
LONG GetWindowLong(HWND window, int index) {
    WindowRecord* w = Find(window);
    if (!w || index != GWL_STYLE) return 0;
    return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
}

LONG SetWindowLong(HWND window, int index, LONG value) {
    WindowRecord* w = Find(window);
    if (!w || index != GWL_STYLE) return 0;
    LONG previous = static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
    // A visible bit in the new value is dropped, so showing and hiding stay with ShowWindow. The
    // previous style returned does include it.
    w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
    ApplyStyle(*w);
    return previous;
}

bool SetWindowText(HWND window, const wchar_t* text) {
    WindowRecord* w = Find(window);
    if (!w) return false;
    // Kept in the record even before there is an SDL window; Realise uses it as the title.
    w->title = text ? text : L"";
    if (w->sdl) SDL_SetWindowTitle(w->sdl, Narrow(w->title).c_str());
    return true;
}

std::wstring GetWindowText(HWND window) {
    WindowRecord* w = Find(window);
    return w ? w->title : std::wstring();
}

bool GetClientRect(HWND window, RECT* rect) {
    if (!rect) return false;
    // Tested before the lookup, because the desktop handle has no record.
    if (window == GetDesktopWindow()) {
        *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return true;
    }
    WindowRecord* w = Find(window);
    if (!w) return false;
    // A minimised window has an empty client area, although its record keeps the real size.
    if (w->minimised) {
        *rect = {0, 0, 0, 0};
        return true;
    }
    *rect = {0, 0, w->width, w->height};
    return true;
}

// Windows have no frame of their own here, so this is the client area at its screen position: 800
// x 600 at (100, 50) gives 100, 50, 900, 650. Being minimised makes no difference.
bool GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return false;
    if (window == GetDesktopWindow()) {
        *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return true;
    }
    WindowRecord* w = Find(window);
    if (!w) return false;
    *rect = {w->x, w->y, w->x + w->width, w->y + w->height};
    return true;
}

// A forced focus wins over the real one. Both ids are checked against the live windows before a
// handle is returned.
HWND GetFocus() {
    State& s = S();
    if (s.forcedFocus && FindById(s.forcedFocus)) return ToHandle(s.forcedFocus);
    return FindById(s.focus) ? ToHandle(s.focus) : nullptr;
}

// Window ids start above 0x100, so 1 cannot clash with one.
HWND GetDesktopWindow() { return ToHandle(1); }

SDL_Window* GetSDLWindow(HWND window) {
    WindowRecord* w = Find(window);
    return w ? w->sdl : nullptr;
}

// Pumps SDL first, then returns the oldest queued message that passes the filters, and WM_QUIT
// last. It does not wait when there is nothing to return.
bool PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return false;
    PumpEvents();
    State& s = S();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        // A null window accepts messages for any window, including those posted without one.
        if (window && it->hwnd != window) continue;
        if (!InRange(it->message, filterMin, filterMax)) continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE) s.queue.erase(it);
        return true;
    }
    // Quit is a flag and not a queue entry, so matching messages are handed out before it. A call
    // restricted to one window does not see it, and without PM_REMOVE it stays pending.
    if (s.quitPosted && !window && InRange(WM_QUIT, filterMin, filterMax)) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(s.quitCode);
        if (removeFlags & PM_REMOVE) s.quitPosted = false;
        return true;
    }
    return false;
}

bool TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return false;
    // The keys whose character SDL's text input does not carry.
    WPARAM c = 0;
    switch (msg->wParam) {
    case VK_BACK: c = 8; break;
    case VK_TAB: c = 9; break;
    case VK_RETURN: c = 13; break;
    case VK_ESCAPE: c = 27; break;
    default: return false;
    }
    MSG m = *msg;
    m.message = WM_CHAR;
    m.wParam = c;
    // Goes to the front, so the character comes right after its key press and before input that is
    // already waiting.
    S().queue.push_front(m);
    return true;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    WindowRecord* w = Find(msg->hwnd);
    // WM_QUIT and other messages without a window end here with 0.
    if (!w) return 0;
    return Send(*w, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = Find(window);
    if (!w) return 0;
    switch (message) {
    case WM_SYSKEYDOWN:
        // Bit 29 is the Alt flag set by TranslateKeyEvent, so Alt+F4 asks to close while a plain
        // F4 does not.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29))) Send(*w, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // Win32 reserves the low four bits of a system command, so 0xF063 still counts as
        // SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(*w, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_CLOSE:
        // The default answer to WM_CLOSE is destruction; a procedure that handles WM_CLOSE itself
        // can keep the window.
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR:
        // Applies the class cursor over the client area, and leaves the cursor alone when the
        // class has none.
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT && w->cls.description.cursor)
            SetCursor(w->cls.description.cursor);
        return 0;
    default:
        return 0;
    }
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = Find(window);
    return w ? Send(*w, message, wParam, lParam) : 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed: the message is queued, PeekMessage returns it to an unrestricted
    // call, and DispatchMessage ignores it.
    if (window && !Find(window)) return false;
    Post(FromHandle(window), message, wParam, lParam);
    return true;
}

// A later call replaces the exit code, and several calls before the flag is read produce one
// WM_QUIT.
void PostQuitMessage(int exitCode) {
    S().quitPosted = true;
    S().quitCode = exitCode;
}

// The device context handle is the window handle under another type. Nothing is allocated, so
// ReleaseDC merely checks that the two match.
HDC GetDC(HWND window) { return Find(window) ? reinterpret_cast<HDC>(window) : nullptr; }

int ReleaseDC(HWND window, HDC dc) { return Find(window) && dc == reinterpret_cast<HDC>(window) ? 1 : 0; }

HWND WindowFromDC(HDC dc) {
    HWND window = reinterpret_cast<HWND>(dc);
    return Find(window) ? window : nullptr;
}

void DragAcceptFiles(HWND window, bool accept) {
    if (WindowRecord* w = Find(window)) w->acceptsFiles = accept;
}

// Index 0xFFFFFFFF asks for the number of files, and a null buffer for the name's length without
// its terminator. Otherwise size includes the terminator: "a.txt" with size 4 copies "a.t" and
// returns 3.
UINT DragQueryFile(HDROP drop, UINT index, wchar_t* buffer, UINT size) {
    auto& drops = S().drops;
    auto it = drops.find(FromHandle(drop));
    if (it == drops.end()) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(it->second.size());
    if (index >= it->second.size()) return 0;
    const std::wstring& name = it->second[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    UINT n = std::min<UINT>(static_cast<UINT>(name.size()), size - 1);
    std::copy(name.begin(), name.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

void DragFinish(HDROP drop) { S().drops.erase(FromHandle(drop)); }

// Copies the entries, so the caller's array may go away. Tables, windows and drops draw ids from
// one counter, so their handles do not coincide.
HACCEL CreateAcceleratorTable(const Accelerator* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    State& s = S();
    uintptr_t id = ++s.nextId;
    s.accelerators[id] = std::vector<Accelerator>(entries, entries + count);
    return reinterpret_cast<HACCEL>(id);
}

bool DestroyAcceleratorTable(HACCEL table) { return S().accelerators.erase(FromHandle(table)) > 0; }

bool TranslateAccelerator(HWND window, HACCEL table, const MSG* msg) {
    if (!msg) return false;
    State& s = S();
    auto it = s.accelerators.find(FromHandle(table));
    WindowRecord* w = Find(window);
    if (it == s.accelerators.end() || !w) return false;
    for (const Accelerator& a : it->second) {
        bool wantAlt = (a.flags & FALT) != 0;
        bool match = false;
        if (a.flags & FVIRTKEY) {
            if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) continue;
            // All three modifiers must match exactly: an entry for Ctrl+S does not fire on
            // Ctrl+Shift+S.
            match = msg->wParam == a.key && wantAlt == AltHeld() && ((a.flags & FCONTROL) != 0) == ControlHeld() &&
                    ((a.flags & FSHIFT) != 0) == ShiftHeld();
        } else {
            // Character entries look at Alt alone, through the message type; their Control and
            // Shift flags are not compared.
            UINT wanted = wantAlt ? WM_SYSCHAR : WM_CHAR;
            match = msg->message == wanted && msg->wParam == a.key;
        }
        if (match) {
            // The 1 in the high word marks the command as coming from an accelerator. Returning
            // right afterwards matters, since the handler may destroy the table being walked.
            Send(*w, WM_COMMAND, MAKEWPARAM(a.command, 1), 0);
            return true;
        }
    }
    return false;
}

// Bit 15 is set while the key is down, which makes the result negative, and bit 0 is the toggle.
// Mouse buttons have their own state, apart from the key array.
short GetKeyState(int virtualKey) {
    State& s = S();
    int button = virtualKey == static_cast<int>(VK_LBUTTON)   ? 0
                 : virtualKey == static_cast<int>(VK_RBUTTON) ? 1
                 : virtualKey == static_cast<int>(VK_MBUTTON) ? 2
                                                             : -1;
    if (button >= 0) return static_cast<short>((s.buttons[button] ? 0x8000 : 0) | s.buttonToggles[button]);
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    uint8_t k = s.keys[virtualKey];
    return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

namespace Testing {

// A null or unknown window lifts the override.
void ForceFocus(HWND window) { S().forcedFocus = Find(window) ? FromHandle(window) : 0; }

// Puts the event in SDL's own queue, so it takes effect at the next PumpEvents. A result other
// than 1 means SDL filtered it out or failed.
bool InjectEvent(const SDL_Event& event) {
    if (!InitialiseVideo()) return false;
    SDL_Event copy = event;
    return SDL_PushEvent(&copy) == 1;
}

namespace {
// Gives 0 for an unrealised window too; key, text, wheel and drop events then go to the focused
// window, while motion is ignored.
uint32_t SdlIdOf(HWND window) {
    WindowRecord* w = Find(window);
    return w ? w->sdlId : 0;
}
}

bool InjectWindowEvent(HWND window, int sdlWindowEventId, int data1, int data2) {
    uint32_t id = SdlIdOf(window);
    if (!id) return false;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = static_cast<Uint8>(sdlWindowEventId);
    e.window.data1 = data1;
    e.window.data2 = data2;
    return InjectEvent(e);
}

bool InjectKey(HWND window, int sdlScancode, bool down, unsigned sdlModifiers, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SdlIdOf(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    // The key code comes from the current layout, so an injected letter key gives the letter of
    // that layout.
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdlScancode));
    e.key.keysym.mod = static_cast<Uint16>(sdlModifiers);
    return InjectEvent(e);
}

bool InjectText(HWND window, const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SdlIdOf(window);
    // The event was zeroed and the last byte is left untouched, so the text stays terminated;
    // longer text is cut off.
    std::strncpy(e.text.text, utf8.c_str(), sizeof(e.text.text) - 1);
    return InjectEvent(e);
}

bool InjectWheel(HWND window, int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SdlIdOf(window);
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return InjectEvent(e);
}

bool InjectMouseMotion(HWND window, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlIdOf(window);
    e.motion.x = x;
    e.motion.y = y;
    return InjectEvent(e);
}

bool InjectMouseButton(HWND window, int sdlButton, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SdlIdOf(window);
    e.button.button = static_cast<Uint8>(sdlButton);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return InjectEvent(e);
}

bool InjectDrop(HWND window, const std::vector<std::string>& paths) {
    uint32_t id = SdlIdOf(window);
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = id;
    // Follows SDL's order of begin, files and complete, so TranslateDrop gathers the paths into
    // one WM_DROPFILES.
    if (!InjectEvent(e)) return false;
    for (const auto& p : paths) {
        SDL_Event f{};
        f.type = SDL_DROPFILE;
        f.drop.windowID = id;
        f.drop.file = SDL_strdup(p.c_str()); // freed by the translation, as SDL's own are
        if (!InjectEvent(f)) return false;
    }
    SDL_Event c{};
    c.type = SDL_DROPCOMPLETE;
    c.drop.windowID = id;
    return InjectEvent(c);
}

int DestroyedWindowCount() { return S().destroyed; }
int RefusedDestroyCount() { return S().refusedDestroys; }

// Drops windows without sending WM_DESTROY and without counting them as destroyed.
void Reset() {
    State& s = S();
    std::vector<uintptr_t> ids;
    for (auto& [id, w] : s.windows) ids.push_back(id);
    for (uintptr_t id : ids) {
        WindowRecord* w = FindById(id);
        if (!w) continue;
        ReleaseContextsOf(id);
        if (w->sdl) SDL_DestroyWindow(w->sdl);
    }
    for (auto& [id, c] : s.contexts)
        if (c->sdl) SDL_GL_DeleteContext(c->sdl);
    bool video = s.videoReady;
    if (video) {
        SDL_Event e;
        // Drains the queue after the windows are gone, so events about them cannot reach later
        // ones. Drop events own their strings, which would leak if just discarded.
        while (SDL_PollEvent(&e)) {
            if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file) SDL_free(e.drop.file);
        }
    }
    ResetGamepads();
    ResetCursors();
    ResetDisplay();
    // Also restarts the id counter, so handles from before the reset may later name new windows.
    s = State();
    // SDL's video subsystem is still running, so the flag is carried over.
    s.videoReady = video;
}

} // namespace Testing

} // namespace Platform
