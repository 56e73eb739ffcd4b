#pragma once
// Gamepads with the XInput surface the engine was written for (four user slots, the XInput
// button bits, thumb values -32768..32767 with y up, trigger bytes 0..255, two motor speeds),
// over SDL_GameController. The first controller attached takes slot 0, the next slot 1, and so on.
// SDL rumble runs for a limited time, so the layer issues it again while a vibration is set.
#include "Platform/Window/WinTypes.h"

namespace Platform {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD XUSER_MAX_COUNT = 4;

constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

struct XINPUT_GAMEPAD {
    WORD buttons;
    uint8_t leftTrigger;
    uint8_t rightTrigger;
    int16_t thumbLX;
    int16_t thumbLY;
    int16_t thumbRX;
    int16_t thumbRY;
};

struct XINPUT_STATE {
    DWORD packetNumber; // changes whenever the state changes
    XINPUT_GAMEPAD gamepad;
};

struct XINPUT_VIBRATION {
    WORD leftMotorSpeed;
    WORD rightMotorSpeed;
};

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration);

namespace Testing {
// Makes the slot answer with this state (a controller that is attached), ahead of any real one.
void InjectGamepadState(DWORD userIndex, const XINPUT_STATE& state);
// Unplugs the injected controller of the slot.
void RemoveInjectedGamepad(DWORD userIndex);
// The motor speeds last set on a slot, injected or real.
XINPUT_VIBRATION GamepadVibration(DWORD userIndex);
// The number of XInputSetState calls that reached a slot.
int GamepadVibrationCalls(DWORD userIndex);
} // namespace Testing

} // namespace Platform
