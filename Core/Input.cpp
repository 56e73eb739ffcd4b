/*
 * Gathers keyboard events, the mouse and one gamepad into state for other code to read. Keys
 * arrive as events and set press and release flags that last until ResetFrame, whereas the mouse
 * and the gamepad are polled. PollMouse also counts the gamepad's A and B as the left and right
 * mouse buttons, using the button sets that PollGamepad keeps. controllerLastInput follows the
 * device used last, judged by thresholds on movement and triggers. Names are turned into codes by
 * searching two tables.
 */
#include "Core/Input.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "Core/FrameTimer.h"
#include "Graphics/RenderEngine.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"

using namespace Platform;

namespace {

struct NamedCode {
    const char* name;
    int code;
};

// Compared in this order; the first equal name wins.
constexpr NamedCode kKeyNames[] = {
    {"VE_BACK", 0x08}, {"VE_TAB", 0x09}, {"VE_CLEAR", 0x0C}, {"VE_ENTER", 0x0D}, {"VE_RETURN", 0x0D},
    {"VE_SHIFT", 0x10}, {"VE_CONTROL", 0x11}, {"VE_MENU", 0x12}, {"VE_PAUSE", 0x13}, {"VE_CAPITAL", 0x14},
    {"VE_ESCAPE", 0x1B}, {"VE_SPACE", 0x20}, {"VE_PRIOR", 0x21}, {"VE_NEXT", 0x22}, {"VE_END", 0x23},
    {"VE_HOME", 0x24}, {"VE_LEFT", 0x25}, {"VE_UP", 0x26}, {"VE_RIGHT", 0x27}, {"VE_DOWN", 0x28},
    {"VE_SELECT", 0x29}, {"VE_PRINT", 0x2A}, {"VE_EXECUTE", 0x2B}, {"VE_SNAPSHOT", 0x2C}, {"VE_INSERT", 0x2D},
    {"VE_DELETE", 0x2E}, {"VE_HELP", 0x2F},
    {"VE_0", '0'}, {"VE_1", '1'}, {"VE_2", '2'}, {"VE_3", '3'}, {"VE_4", '4'},
    {"VE_5", '5'}, {"VE_6", '6'}, {"VE_7", '7'}, {"VE_8", '8'}, {"VE_9", '9'},
    {"VE_A", 'A'}, {"VE_B", 'B'}, {"VE_C", 'C'}, {"VE_D", 'D'}, {"VE_E", 'E'}, {"VE_F", 'F'}, {"VE_G", 'G'},
    {"VE_H", 'H'}, {"VE_I", 'I'}, {"VE_J", 'J'}, {"VE_K", 'K'}, {"VE_L", 'L'}, {"VE_M", 'M'}, {"VE_N", 'N'},
    {"VE_O", 'O'}, {"VE_P", 'P'}, {"VE_Q", 'Q'}, {"VE_R", 'R'}, {"VE_S", 'S'}, {"VE_T", 'T'}, {"VE_U", 'U'},
    {"VE_V", 'V'}, {"VE_W", 'W'}, {"VE_X", 'X'}, {"VE_Y", 'Y'}, {"VE_Z", 'Z'},
    {"VE_LWIN", 0x5B}, {"VE_RWIN", 0x5C}, {"VE_APPS", 0x5D}, {"VE_SLEEP", 0x5F},
    {"VE_NUMPAD0", 0x60}, {"VE_NUMPAD1", 0x61}, {"VE_NUMPAD2", 0x62}, {"VE_NUMPAD3", 0x63}, {"VE_NUMPAD4", 0x64},
    {"VE_NUMPAD5", 0x65}, {"VE_NUMPAD6", 0x66}, {"VE_NUMPAD7", 0x67}, {"VE_NUMPAD8", 0x68}, {"VE_NUMPAD9", 0x69},
    {"VE_MULTIPLY", 0x6A}, {"VE_ADD", 0x6B}, {"VE_SEPARATOR", 0x6C}, {"VE_SUBTRACT", 0x6D}, {"VE_DECIMAL", 0x6E},
    {"VE_DIVIDE", 0x6F},
    {"VE_F1", 0x70}, {"VE_F2", 0x71}, {"VE_F3", 0x72}, {"VE_F4", 0x73}, {"VE_F5", 0x74}, {"VE_F6", 0x75},
    {"VE_F7", 0x76}, {"VE_F8", 0x77}, {"VE_F9", 0x78}, {"VE_F10", 0x79}, {"VE_F11", 0x7A}, {"VE_F12", 0x7B},
    {"VE_LSHIFT", 0xA0}, {"VE_RSHIFT", 0xA1}, {"VE_LCONTROL", 0xA2}, {"VE_RCONTROL", 0xA3}, {"VE_LMENU", 0xA4},
    {"VE_RMENU", 0xA5},
    {"VE_SEMICOLON", 186}, {"VE_PLUSEQUAL", 187}, {"VE_LTCOMMA", 188}, {"VE_MINUSUNDERSCORE", 189},
    {"VE_GTPERIOD", 190}, {"VE_SLASHQNMARK", 191}, {"VE_TILDE", 192}, {"VE_LEFTSUBSCRIPT", 219},
    {"VE_BACKSLASH", 220}, {"VE_RIGHTSUBSCRIPT", 221}, {"VE_APOSTROPHE", 222}, {"VE_EMPTYKEY", 153},
};
// Stops the build when a row is added or lost without this count being changed.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 113, "the key name table has 113 names");

// The button rows are single-bit masks, but the stick rows are plain numbers and must not be
// tested as masks: 65 is 0x41, which would mean left thumb plus D-pad up.
constexpr NamedCode kButtonNames[] = {
    {"VE_DPAD_UP", 0x0001}, {"VE_DPAD_DOWN", 0x0002}, {"VE_DPAD_LEFT", 0x0004}, {"VE_DPAD_RIGHT", 0x0008},
    {"VE_GAMEPAD_START", 0x0010}, {"VE_GAMEPAD_BACK", 0x0020}, {"VE_GAMEPAD_LEFT_THUMB", 0x0040},
    {"VE_GAMEPAD_RIGHT_THUMB", 0x0080}, {"VE_GAMEPAD_LEFT_SHOULDER", 0x0100}, {"VE_GAMEPAD_RIGHT_SHOULDER", 0x0200},
    {"VE_GAMEPAD_A", 0x1000}, {"VE_GAMEPAD_B", 0x2000}, {"VE_GAMEPAD_X", 0x4000}, {"VE_GAMEPAD_Y", 0x8000},
    {"VE_STICKDIR_UP", 65}, {"VE_STICKDIR_DOWN", 66}, {"VE_STICKDIR_LEFT", 67}, {"VE_STICKDIR_RIGHT", 68},
    {"VE_STICKDIR_UPPER_LEFT", 69}, {"VE_STICKDIR_UPPER_RIGHT", 70}, {"VE_STICKDIR_LOWER_LEFT", 71},
    {"VE_STICKDIR_LOWER_RIGHT", 72}, {"VE_STICKDIR_CENTERED", 73},
};
static_assert(sizeof(kButtonNames) / sizeof(kButtonNames[0]) == 23, "the gamepad name table has 23 names");

// The fourteen buttons the gamepad name table names.
constexpr WORD kButtons[] = {
    XINPUT_GAMEPAD_DPAD_UP,        XINPUT_GAMEPAD_DPAD_DOWN,      XINPUT_GAMEPAD_DPAD_LEFT,
    XINPUT_GAMEPAD_DPAD_RIGHT,     XINPUT_GAMEPAD_START,          XINPUT_GAMEPAD_BACK,
    XINPUT_GAMEPAD_LEFT_THUMB,     XINPUT_GAMEPAD_RIGHT_THUMB,    XINPUT_GAMEPAD_LEFT_SHOULDER,
    XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_A,              XINPUT_GAMEPAD_B,
    XINPUT_GAMEPAD_X,              XINPUT_GAMEPAD_Y,
};

// A thumb value after the dead zone of its axis, in -1..1.
float Stick(int16_t value, float deadZone) {
    // The lowest raw value, -32768, divides to slightly below -1, so it is clamped.
    float s = std::max(static_cast<float>(value) / 32767.0f, -1.0f);
    float magnitude = std::fabs(s);
    if (magnitude < deadZone) return 0.0f;
    float result = (magnitude - deadZone) * (s < 0.0f ? -1.0f : 1.0f);
    // Rescales what lies beyond the dead zone so that output starts at 0 and still reaches 1: with
    // a zone of 0.2, an input of 0.6 gives 0.4 / 0.8 = 0.5.
    if (deadZone > 0.0f) result /= (1.0f - deadZone);
    return result;
}

// Sorts a stick position into eight directions or centred, with positive y as up. The values come
// from Stick and are already rescaled, so the limit applies a second time: with 0.2, the raw
// deflection has to pass 0.36 before it counts as a direction.
int32_t Direction(float x, float y, float dx, float dy) {
    bool midX = -dx < x && x < dx, midY = -dy < y && y < dy;
    if (midX && y > dy) return Input::kStickUp;
    if (midX && y < -dy) return Input::kStickDown;
    if (x < -dx && midY) return Input::kStickLeft;
    if (x > dx && midY) return Input::kStickRight;
    if (x < -dx && y > dy) return Input::kStickUpperLeft;
    if (x > dx && y > dy) return Input::kStickUpperRight;
    if (x < -dx && y < -dy) return Input::kStickLowerLeft;
    if (x > dx && y < -dy) return Input::kStickLowerRight;
    return Input::kStickCentered;
}

// Splits a direction into one flag per side; a diagonal sets two, and centred leaves all four
// false.
void SetWasFlags(int32_t direction, bool* up, bool* down, bool* left, bool* right) {
    *up = *down = *left = *right = false;
    switch (direction) {
    case Input::kStickUp: *up = true; break;
    case Input::kStickDown: *down = true; break;
    case Input::kStickLeft: *left = true; break;
    case Input::kStickRight: *right = true; break;
    case Input::kStickUpperLeft: *up = *left = true; break;
    case Input::kStickUpperRight: *up = *right = true; break;
    case Input::kStickLowerLeft: *down = *left = true; break;
    case Input::kStickLowerRight: *down = *right = true; break;
    default: break;
    }
}

// The generic code that a left or right Shift, Control or Alt also stands for; 0 for other keys.
unsigned GenericOf(unsigned k) {
    if (k == VK_LSHIFT || k == VK_RSHIFT) return VK_SHIFT;
    if (k == VK_LCONTROL || k == VK_RCONTROL) return VK_CONTROL;
    if (k == VK_LMENU || k == VK_RMENU) return VK_MENU;
    return 0;
}

} // namespace

// Has to run before key events can count, since OnKey ignores them without a window. The
// controller id of -1 makes the next PollGamepad search for a pad. Key states are left alone;
// ClearAll resets those.
void Input::SetUp(HWND gameWindow) {
    window = gameWindow;
    controllerId = -1;
    deadZoneX = 0.2f;
    deadZoneY = 0.2f;
    wrapMouse = false;
    cursorVisible = true;
    gamepadState = XINPUT_STATE{};
    vibrationTimeLeft = 0.0f;
    vibrating = false;
}

void Input::OnKey(const unsigned* virtualKey, const bool* isDown) {
    if (!virtualKey || !isDown) return;
    // Without keyboard focus the event is dropped, and the stored key states stay as they were.
    if (!window || GetFocus() != window) return;
    ImGuiContext* ui = ImGui::GetCurrentContext();
    // While a UI item (such as a text field being edited) is active, keys belong to the UI.
    if (ui && ImGui::IsAnyItemActive()) {
        // Also discards presses made earlier in the frame, so typed text does not trigger game
        // actions; down and released are kept.
        std::memset(pressed, 0, sizeof pressed);
        return;
    }
    unsigned k = *virtualKey;
    bool isKeyDown = *isDown;
    // The code is used directly as an array index below, so larger values are refused first.
    if (k >= 256) return;
    // Both edges are found by comparing with the stored state before it is overwritten. The
    // repeated down events of a held key therefore set no further press.
    if (isKeyDown && !down[k]) pressed[k] = true;
    if (!isKeyDown && down[k]) released[k] = true;
    down[k] = isKeyDown;
    if (ui) ImGui::GetIO().KeysDown[k] = isKeyDown;

    // SHIFT, CONTROL and MENU follow their left and right keys, so those names work too.
    if (unsigned g = GenericOf(k)) {
        // Each left code is even and its right partner is the next odd number, so changing the
        // lowest bit yields both: 0xA0 and 0xA1 for Shift.
        unsigned left = k & ~1u, right = k | 1u;
        // With both Shift keys held, letting go of one keeps the generic code down; its release is
        // reported when the second goes up.
        bool either = down[left] || down[right];
        if (either && !down[g]) pressed[g] = true;
        if (!either && down[g]) released[g] = true;
        down[g] = either;
        if (ui) ImGui::GetIO().KeysDown[g] = either;
    }
}

// Key messages name Shift, Control and Alt without a side, so the side is taken from the message
// data: bits 16 to 23 hold the scan code and bit 24 the extended-key flag. Other keys pass through
// unchanged.
unsigned Input::MapLeftRightKey(WPARAM key, LPARAM data) {
    auto bits = static_cast<DWORD>(data);
    bool extended = (bits >> 24) & 1;
    switch (key) {
    // The extended flag does not tell the two Shift keys apart, so their scan code is translated
    // instead.
    case VK_SHIFT: return MapVirtualKey((bits >> 16) & 0xFF, MAPVK_VSC_TO_VK_EX);
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return static_cast<unsigned>(key);
    }
}

// Ends the state that belongs to one frame, so it has to run after the readers and before the next
// frame's events. The held keys in down survive, because they are known only from events.
void Input::ResetFrame() {
    wheelDelta = 0.0f;
    std::memset(pressed, 0, sizeof pressed);
    std::memset(released, 0, sizeof released);
}

// Forgets held keys as well, so a key that is still held counts as a new press at its next down
// event.
void Input::ClearAll() {
    wheelDelta = 0.0f;
    std::memset(pressed, 0, sizeof pressed);
    std::memset(down, 0, sizeof down);
    std::memset(released, 0, sizeof released);
    leftStickX = leftStickY = rightStickX = rightStickY = 0.0f;
    leftTrigger = rightTrigger = 0.0f;
    previousButtons = 0;
}

void Input::PollMouse() {
    // Saved before the early return below, as click detection needs the state of the previous
    // poll.
    for (int b = 0; b < 3; ++b) previousUp[b] = buttonUp[b];
    previousMouseX = mouseX;
    previousMouseY = mouseY;

    POINT p;
    // When the cursor cannot be read, the last position, deltas and button states stay in place.
    if (!GetCursorPos(&p) || !ScreenToClient(window, &p)) return;

    // GetKeyState sets the top bit for a held button, which makes its signed result negative.
    bool held[3] = {GetKeyState(VK_LBUTTON) < 0, GetKeyState(VK_RBUTTON) < 0, GetKeyState(VK_MBUTTON) < 0};
    if (held[0] || held[1] || held[2]) controllerLastInput = false;

    const WORD buttons = gamepadState.gamepad.buttons;
    // The middle button has no gamepad partner; its 0 keeps the pad test false.
    const WORD pads[3] = {XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, 0};
    for (int b = 0; b < 3; ++b) {
        bool pad = pads[b] && (buttons & pads[b]);
        if (held[b] || pad) {
            buttonDown[b] = true;
            buttonUp[b] = false;
            // A click needs the button to have been up at the last poll, or its pad partner to be
            // newly pressed. Pressing A while the left mouse button is held therefore clicks
            // again. PollGamepad has to run between two polls, or the same press of A would count
            // as new twice.
            buttonClicked[b] = previousUp[b] || (pad && !(previousButtons & pads[b]));
        } else {
            buttonDown[b] = false;
            buttonUp[b] = true;
            buttonClicked[b] = false;
        }
    }

    mouseX = static_cast<float>(p.x);
    mouseY = static_cast<float>(p.y);
    mouseDeltaX = mouseX - previousMouseX;
    mouseDeltaY = mouseY - previousMouseY;
    // Compares squared distances, so the limit is 30 pixels per poll: a move of 20 by 25 gives
    // 1025 and takes over from the controller, while small jitter does not.
    if (mouseDeltaX * mouseDeltaX + mouseDeltaY * mouseDeltaY > 900.0f) controllerLastInput = false;

    RECT client{};
    GetClientRect(window, &client);
    int w = client.right - client.left, h = client.bottom - client.top;
    // Puts the origin at the middle of the client area with y pointing up: in an 800 by 600 area,
    // (500, 100) becomes (100, 200).
    centredMouseX = mouseX - static_cast<float>(w / 2);
    centredMouseY = static_cast<float>(h / 2) - mouseY;
}

void Input::PollGamepad() {
    if (controllerConnected) {
        // Nothing new has been read yet, so this looks at the last two readings; a button takes
        // effect here one poll after it was read.
        for (WORD b : kButtons)
            if ((gamepadState.gamepad.buttons & b) || (previousButtons & b)) controllerLastInput = true;
    }
    // Has to come before the new reading, because the previous buttons and the direction flags
    // describe the last poll.
    previousButtons = gamepadState.gamepad.buttons;
    SetWasFlags(leftStickDirection, &leftStickWasUp, &leftStickWasDown, &leftStickWasLeft, &leftStickWasRight);
    SetWasFlags(rightStickDirection, &rightStickWasUp, &rightStickWasDown, &rightStickWasLeft, &rightStickWasRight);

    bool read = true;
    // Without an assigned pad, the first slot that answers is taken. If none does, read stays
    // false and the stored state is used again.
    if (controllerId == -1) {
        read = false;
        for (DWORD id = 0; id < XUSER_MAX_COUNT; ++id) {
            XINPUT_STATE probe{};
            if (XInputGetState(id, &probe) == ERROR_SUCCESS) {
                controllerId = static_cast<int32_t>(id);
                std::cout << "Connected to controller at id: " << id << "\n" << std::flush;
                controllerConnected = true;
                read = true;
                break;
            }
        }
    }
    if (read) {
        // Cleared first so that old readings are not carried into a failed read.
        gamepadState = XINPUT_STATE{};
        if (XInputGetState(static_cast<DWORD>(controllerId), &gamepadState) != ERROR_SUCCESS) {
            // Makes the next poll search the slots again, so a pad may come back under a different
            // id.
            controllerId = -1;
            std::cout << "Controller has been disconnected\n" << std::flush;
            controllerConnected = false;
            controllerLastInput = false;
            return;
        }
    }

    const XINPUT_GAMEPAD& g = gamepadState.gamepad;
    leftStickX = Stick(g.thumbLX, deadZoneX);
    leftStickY = Stick(g.thumbLY, deadZoneY);
    rightStickX = Stick(g.thumbRX, deadZoneX);
    rightStickY = Stick(g.thumbRY, deadZoneY);

    leftTrigger = static_cast<float>(g.leftTrigger) / 255.0f;
    rightTrigger = static_cast<float>(g.rightTrigger) / 255.0f;
    // The limit lies between raw values 30 (0.118) and 31 (0.122), so a light touch does not count
    // as controller use.
    if (leftTrigger > 0.12f || rightTrigger > 0.12f) controllerLastInput = true;

    if (vibrating) {
        // The remaining time is in seconds, like dt, and shrinks once per poll; the motors are
        // switched off when it runs out.
        vibrationTimeLeft -= FrameTimer::GetInstance()->dt;
        if (vibrationTimeLeft <= 0.0f) {
            XINPUT_VIBRATION off{0, 0};
            XInputSetState(static_cast<DWORD>(controllerId), &off);
            vibration = XINPUT_VIBRATION{};
            vibrationTimeLeft = 0.0f;
            vibrating = false;
        }
    }

    leftStickDirection = Direction(leftStickX, leftStickY, deadZoneX, deadZoneY);
    rightStickDirection = Direction(rightStickX, rightStickY, deadZoneX, deadZoneY);
    if (leftStickDirection != kStickCentered || rightStickDirection != kStickCentered) controllerLastInput = true;
}

// Takes client coordinates and truncates them to whole pixels. Storing the target as the current
// position makes the next poll measure from there, so the jump itself is not reported as movement.
void Input::SetMousePosition(const float* xy) {
    if (!xy) return;
    int x = static_cast<int>(xy[0]), y = static_cast<int>(xy[1]);
    POINT p{x, y};
    if (ClientToScreen(window, &p)) SetCursorPos(p.x, p.y);
    mouseX = previousMouseX = static_cast<float>(x);
    mouseY = previousMouseY = static_cast<float>(y);
}

void Input::GetMousePosition(float* x, float* y) const {
    if (x) *x = mouseX;
    // The stored y grows downward, but callers get it measured from the bottom: 100 in a window
    // 600 high gives 500.
    if (y) *y = RenderEngine::GetInstance()->windowHeight - mouseY;
}

void Input::StopVibration() {
    XINPUT_VIBRATION off{0, 0};
    XInputSetState(static_cast<DWORD>(controllerId), &off);
    // Clearing the flag also ends the countdown in PollGamepad.
    vibrating = false;
}

// Callers leave out the prefix: "SPACE" is looked up as "VE_SPACE" and gives 0x20. Case matters, a
// null code only asks whether the name exists, and *code is untouched when nothing matches.
bool Input::KeyNameToCode(const std::string& name, int* code) {
    std::string full = "VE_" + name;
    for (const NamedCode& k : kKeyNames) {
        if (full == k.name) {
            if (code) *code = k.code;
            return true;
        }
    }
    return false;
}

bool Input::ButtonNameToCode(const std::string& name, unsigned short* code) {
    std::string full = "VE_" + name;
    for (const NamedCode& b : kButtonNames) {
        if (full == b.name) {
            // The largest code in the table is 0x8000, so the narrowing loses nothing.
            if (code) *code = static_cast<unsigned short>(b.code);
            return true;
        }
    }
    return false;
}

Input::~Input() {
    // Shows the cursor again if it was left hidden when this object goes away.
    if (!cursorVisible) Platform::ShowCursor(true);
}
