#pragma once
// Keyboard, mouse and one gamepad, frame by frame. The window procedure feeds key events; the main
// loop clears the per-frame edges and, while the window has the focus, polls mouse and gamepad.
// Keys are indexed by virtual-key code; gamepad buttons are XInput bits.
#include <string>

#include "Core/Singleton.h"
#include "Platform/Window/Gamepad.h"
#include "Platform/Window/WinTypes.h"

class Input {
    VELTRA_SINGLETON(Input)
public:
    // Stick direction codes.
    static constexpr int kStickUp = 65;
    static constexpr int kStickDown = 66;
    static constexpr int kStickLeft = 67;
    static constexpr int kStickRight = 68;
    static constexpr int kStickUpperLeft = 69;
    static constexpr int kStickUpperRight = 70;
    static constexpr int kStickLowerLeft = 71;
    static constexpr int kStickLowerRight = 72;
    static constexpr int kStickCentered = 73;

    // Start-up set-up for the game window: no controller, dead zones 0.2, cursor shown, no wrap,
    // gamepad state and vibration cleared.
    void SetUp(Platform::HWND window);

    // One key event from the window procedure.
    void OnKey(const unsigned* virtualKey, const bool* isDown);
    // Left or right Shift, Control and Alt from a key message's data; other keys unchanged.
    static unsigned MapLeftRightKey(Platform::WPARAM key, Platform::LPARAM data);

    // Before the message pump: wheel delta and the pressed and released edges.
    void ResetFrame();
    // Instead of polling while the window has no focus: every key, button edge source, stick and
    // trigger value and the previous gamepad buttons.
    void ClearAll();
    void PollMouse();
    void PollGamepad();

    void SetMousePosition(const float* xy);
    // x, and y measured upward from the bottom of the render engine's window.
    void GetMousePosition(float* x, float* y) const;
    void StopVibration();

    static bool KeyNameToCode(const std::string& name, int* code);
    static bool ButtonNameToCode(const std::string& name, unsigned short* code);

    // Mouse buttons: left, right, middle.
    enum Button { kLeft = 0, kRight = 1, kMiddle = 2 };
    // The button went from down to up in this frame's poll.
    bool ButtonReleased(Button b) const { return buttonUp[b] && !previousUp[b]; }

    bool pressed[256];
    bool down[256];
    bool released[256];
    float wheelDelta;
    bool buttonDown[3];
    bool buttonUp[3];
    bool buttonClicked[3];
    bool previousUp[3];
    bool cursorVisible;
    float mouseX, mouseY;
    float previousMouseX, previousMouseY;
    float mouseDeltaX, mouseDeltaY;
    float centredMouseX, centredMouseY;
    bool wrapMouse;
    float leftStickX, leftStickY, rightStickX, rightStickY;
    float leftTrigger, rightTrigger;
    bool leftStickWasUp, leftStickWasDown, leftStickWasLeft, leftStickWasRight;
    bool rightStickWasUp, rightStickWasDown, rightStickWasLeft, rightStickWasRight;
    Platform::XINPUT_STATE gamepadState;
    unsigned short previousButtons;
    int32_t leftStickDirection, rightStickDirection;
    int32_t controllerId;
    bool controllerConnected;
    float deadZoneX, deadZoneY;
    Platform::XINPUT_VIBRATION vibration;
    float vibrationTimeLeft;
    bool vibrating;
    bool controllerLastInput;
    // The window Input was set up with.
    Platform::HWND window;

private:
    Input() = default;
    // Shows the cursor again when a script left it hidden.
    ~Input();
};
