/*
 * Answers XInput-style polling from SDL game controllers held in a fixed array of slots.
 * XInputGetState and XInputSetState index a slot directly and fall back to Scan when it has no
 * controller, so a pad can be found without a device event; device events run the same Scan. A
 * state injected through Testing takes precedence over the slot's real controller. Rumble requests
 * are renewed from inside XInputGetState, so a vibration outlasts one SDL request only while the
 * slot keeps being polled.
 */
#include "Platform/Window/Gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "Platform/Window/LayerState.h"

namespace Platform {
namespace {

constexpr Uint32 kRumbleMs = 2000;        // each SDL rumble request lasts this long
constexpr Uint32 kRumbleRenewMs = 1000;   // and is renewed this often while a vibration is set

struct Slot {
    // Null marks the slot as free for Scan. The slot owns the handle, and CloseSlot gives it back
    // to SDL.
    SDL_GameController* controller = nullptr;
    // SDL's instance id stays with a device while it is connected, whereas device indices shift as
    // others come and go.
    SDL_JoystickID instance = -1;
    bool injected = false;
    XINPUT_STATE injectedState{};
    XINPUT_VIBRATION vibration{};
    Uint32 rumbleIssued = 0;
    int vibrationCalls = 0;
    XINPUT_GAMEPAD last{};
    // Survives CloseSlot, so the numbering carries on when another controller takes the slot.
    DWORD packet = 0;
};

struct Pads {
    bool tried = false;
    bool ready = false;
    Slot slots[XUSER_MAX_COUNT];
};

Pads& P() {
    static Pads* pads = new Pads();
    return *pads;
}

// Tries the initialisation once and remembers the outcome, so a failure is not retried on later
// polls.
bool EnsureSubsystem() {
    Pads& p = P();
    if (!p.tried) {
        p.tried = true;
        p.ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return p.ready;
}

bool IsOpen(SDL_JoystickID instance) {
    for (const Slot& s : P().slots)
        if (s.controller && s.instance == instance) return true;
    return false;
}

// Leaves the vibration, the injected state and the packet number alone; ResetGamepads clears
// those.
void CloseSlot(Slot& s) {
    if (s.controller) SDL_GameControllerClose(s.controller);
    s.controller = nullptr;
    s.instance = -1;
    s.rumbleIssued = 0;
    s.last = {};
}

// Drops controllers that went away and opens new ones into free slots, in device order.
void Scan() {
    if (!EnsureSubsystem()) return;
    Pads& p = P();
    // Detached controllers go first, so their slots can be refilled in the same pass.
    for (Slot& s : p.slots)
        if (s.controller && !SDL_GameControllerGetAttached(s.controller)) CloseSlot(s);
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        // Without this check a connected pad would be opened again and fill a second slot.
        if (IsOpen(instance)) continue;
        Slot* free = nullptr;
        // The lowest free slot wins: if pad 0 of two is unplugged, the next new pad becomes 0 and
        // the other stays 1.
        for (Slot& s : p.slots)
            if (!s.controller) {
                free = &s;
                break;
            }
        if (!free) return;
        if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
            free->controller = c;
            free->instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        }
    }
}

// The extra -1 in a flip maps -32768 to 32767 and 32767 to -32768, so both ends stay within 16
// bits.
int16_t Axis(SDL_GameController* c, SDL_GameControllerAxis axis, bool flip) {
    int v = SDL_GameControllerGetAxis(c, axis);
    if (flip) v = -v - 1; // SDL's y grows downward; XInput's upward, over the same 16-bit range
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Scales 0..32767 to 0..255, rounding to nearest: 64 gives 0, 65 gives 1, 16384 gives 128 and
// 32767 gives 255.
uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
    int v = std::max<int>(0, SDL_GameControllerGetAxis(c, axis));
    return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

XINPUT_GAMEPAD ReadController(SDL_GameController* c) {
    static const struct {
        SDL_GameControllerButton button;
        WORD bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    };
    XINPUT_GAMEPAD g{};
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(c, b.button)) g.buttons |= b.bit;
    g.leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    g.rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    g.thumbLX = Axis(c, SDL_CONTROLLER_AXIS_LEFTX, false);
    g.thumbLY = Axis(c, SDL_CONTROLLER_AXIS_LEFTY, true);
    g.thumbRX = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX, false);
    g.thumbRY = Axis(c, SDL_CONTROLLER_AXIS_RIGHTY, true);
    return g;
}

// A direct call sends the stored speeds at once, and two zero speeds stop the motors. With
// renewOnly it sends just when a vibration is set and the last request is at least kRumbleRenewMs
// old.
void Rumble(Slot& s, bool renewOnly) {
    if (!s.controller) return;
    Uint32 now = SDL_GetTicks();
    bool on = s.vibration.leftMotorSpeed || s.vibration.rightMotorSpeed;
    // The unsigned subtraction stays correct when the tick counter wraps past zero.
    if (renewOnly && (!on || now - s.rumbleIssued < kRumbleRenewMs)) return;
    SDL_GameControllerRumble(s.controller, s.vibration.leftMotorSpeed, s.vibration.rightMotorSpeed, on ? kRumbleMs : 0);
    s.rumbleIssued = now;
}

} // namespace

namespace detail {
void OnControllerDeviceEvent(const SDL_Event&) { Scan(); }

void ResetGamepads() {
    for (Slot& s : P().slots) {
        // The handle has to be closed before the assignment below overwrites it.
        CloseSlot(s);
        s = Slot();
    }
}
} // namespace detail

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    if (userIndex >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    Slot& s = P().slots[userIndex];
    if (s.injected) {
        *state = s.injectedState;
        return ERROR_SUCCESS;
    }
    if (!s.controller || !SDL_GameControllerGetAttached(s.controller)) Scan();
    if (!s.controller) return ERROR_DEVICE_NOT_CONNECTED;
    XINPUT_GAMEPAD g = ReadController(s.controller);
    // A byte comparison works because the struct has no padding: 2 + 1 + 1 + 4 * 2 = 12 bytes.
    if (std::memcmp(&g, &s.last, sizeof g) != 0) {
        s.last = g;
        ++s.packet;
    }
    state->packetNumber = s.packet;
    state->gamepad = g;
    Rumble(s, true);
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) {
    if (userIndex >= XUSER_MAX_COUNT || !vibration) return ERROR_BAD_ARGUMENTS;
    Slot& s = P().slots[userIndex];
    // An injected slot accepts vibration without hardware; Rumble then returns early if there is
    // no controller.
    if (!s.injected) {
        if (!s.controller) Scan();
        if (!s.controller) return ERROR_DEVICE_NOT_CONNECTED;
    }
    s.vibration = *vibration;
    ++s.vibrationCalls;
    Rumble(s, false);
    return ERROR_SUCCESS;
}

namespace Testing {

void InjectGamepadState(DWORD userIndex, const XINPUT_STATE& state) {
    if (userIndex >= XUSER_MAX_COUNT) return;
    Slot& s = P().slots[userIndex];
    s.injected = true;
    s.injectedState = state;
}

// The recorded vibration and its call count remain readable afterwards.
void RemoveInjectedGamepad(DWORD userIndex) {
    if (userIndex >= XUSER_MAX_COUNT) return;
    Slot& s = P().slots[userIndex];
    s.injected = false;
    s.injectedState = {};
}

XINPUT_VIBRATION GamepadVibration(DWORD userIndex) {
    return userIndex < XUSER_MAX_COUNT ? P().slots[userIndex].vibration : XINPUT_VIBRATION{};
}

int GamepadVibrationCalls(DWORD userIndex) {
    return userIndex < XUSER_MAX_COUNT ? P().slots[userIndex].vibrationCalls : 0;
}

} // namespace Testing

} // namespace Platform
