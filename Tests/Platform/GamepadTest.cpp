// Gamepads keep the XInput surface; tests drive them through injected states, and through a
// virtual controller of SDL's for the real path.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Platform/Window/Gamepad.h"

using namespace Platform;

// Checks the XInput calls against two sources: states injected into a slot, and an SDL virtual
// controller. Injected states are read back unchanged and the vibration sent to them is recorded.
// With the virtual pad, raw buttons and axes go through an SDL update into XInputGetState, while
// motor speeds travel the other way into OnRumble. Slots outlive a test, so a pad that is added is
// also taken out again.
TEST(Gamepad, InjectedStatesAnswerTheirSlotUntilRemoved) {
    XINPUT_STATE in{};
    in.packetNumber = 7;
    in.gamepad.buttons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT;
    in.gamepad.leftTrigger = 31;
    in.gamepad.thumbLX = -32768;
    in.gamepad.thumbRY = 32767;
    Testing::InjectGamepadState(2, in);
    XINPUT_STATE out{};
    ASSERT_EQ(XInputGetState(2, &out), ERROR_SUCCESS);
    EXPECT_EQ(out.packetNumber, 7u);
    EXPECT_EQ(out.gamepad.buttons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT);
    EXPECT_EQ(out.gamepad.leftTrigger, 31);
    EXPECT_EQ(out.gamepad.thumbLX, -32768);
    EXPECT_EQ(out.gamepad.thumbRY, 32767);

    XINPUT_VIBRATION v{40000, 1000};
    EXPECT_EQ(XInputSetState(2, &v), ERROR_SUCCESS);
    EXPECT_EQ(Testing::GamepadVibration(2).leftMotorSpeed, 40000);
    EXPECT_EQ(Testing::GamepadVibration(2).rightMotorSpeed, 1000);
    EXPECT_EQ(Testing::GamepadVibrationCalls(2), 1);

    Testing::RemoveInjectedGamepad(2);
    // Without a real controller in slot 2 the slot is empty again (test machines have none).
    out = XINPUT_STATE{};
    DWORD after = XInputGetState(2, &out);
    EXPECT_TRUE(after == ERROR_DEVICE_NOT_CONNECTED || after == ERROR_SUCCESS);
    EXPECT_NE(out.packetNumber, 7u) << "the injected state is gone";
}

// Valid slots are 0 to 3, so 4 is the first one outside, and 0xFFFFFFFF is what -1 becomes as a
// DWORD. A null state is a bad argument even for a valid slot.
TEST(Gamepad, SlotsOutsideTheFourAreBadArguments) {
    XINPUT_STATE s{};
    XINPUT_VIBRATION v{};
    EXPECT_EQ(XInputGetState(4, &s), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0xFFFFFFFFu, &s), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputSetState(0xFFFFFFFFu, &v), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0, nullptr), ERROR_BAD_ARGUMENTS);
}

namespace {
// Holds the speeds of the latest call, low frequency first; the counter below tells whether a call
// arrived at all.
Uint16 g_rumble[2];
int g_rumbles = 0;
// SDL calls this when the virtual pad is asked to rumble; returning 0 reports success.
int SDLCALL OnRumble(void*, Uint16 low, Uint16 high) {
    g_rumble[0] = low;
    g_rumble[1] = high;
    ++g_rumbles;
    return 0;
}
} // namespace

// A controller that SDL knows (test machines have no device, so a virtual one) answers in
// XInput terms: its buttons as XInput bits, thumbs with y up, triggers 0..255, motor speeds as
// its rumble; unplugged, its slot is empty.
TEST(Gamepad, AnSdlControllerAnswersInXInputTerms) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The counts follow the controller enums because the test passes those enum values as raw axis
    // and button indices.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    // An index one past DPAD_RIGHT, which covers the buttons in the table below.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = "virtual pad";
    desc.Rumble = &OnRumble;
    int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();

    XINPUT_STATE s{};
    // This call must come before the lookup below: it makes the layer open the pad.
    ASSERT_EQ(XInputGetState(0, &s), ERROR_SUCCESS) << "the first controller takes slot 0";
    EXPECT_EQ(XInputGetState(1, &s), ERROR_DEVICE_NOT_CONNECTED);
    // SDL finds a joystick by instance id only while it is open, so a result here proves that the
    // layer opened it.
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(pad, nullptr) << "opened by the layer";
    // Values set on a virtual pad show up only after an SDL update, so each read does one first.
    auto read = [&] {
        SDL_GameControllerUpdate();
        XINPUT_STATE out{};
        EXPECT_EQ(XInputGetState(0, &out), ERROR_SUCCESS);
        return out;
    };

    // Pairs each SDL button with the exact value expected while it alone is held; 0 means that it
    // must not show at all.
    const struct {
        SDL_GameControllerButton button;
        WORD bit;
    } buttons[] = {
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
        {SDL_CONTROLLER_BUTTON_GUIDE, 0}, // XInput has no such bit
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        SDL_JoystickSetVirtualButton(pad, b.button, SDL_PRESSED);
        // Compares the whole word, so a stray extra bit fails as well as a missing one.
        EXPECT_EQ(read().gamepad.buttons, b.bit);
        // Released before the next turn, or its bit would be added to that button's.
        SDL_JoystickSetVirtualButton(pad, b.button, SDL_RELEASED);
    }
    EXPECT_EQ(read().gamepad.buttons, 0);

    // SDL's y grows downward, XInput's upward; a trigger's raw axis spans the whole 16 bits.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    XINPUT_STATE moved = read();
    EXPECT_EQ(moved.gamepad.thumbLX, 32767);
    // Plain negation of -32768 gives 32768, which does not fit in 16 bits. The expected ends match
    // -1 - y: -32768 becomes 32767, and 32767 becomes -32768.
    EXPECT_EQ(moved.gamepad.thumbLY, 32767) << "up";
    EXPECT_EQ(moved.gamepad.thumbRX, -32768);
    EXPECT_EQ(moved.gamepad.thumbRY, -32768) << "down";
    // The raw ends map to the ends of a byte: 32767 to 255 and -32768 to 0.
    EXPECT_EQ(moved.gamepad.leftTrigger, 255);
    EXPECT_EQ(moved.gamepad.rightTrigger, 0);
    // read() updates SDL again, so the packet number must follow changes of state and not the
    // number of reads.
    EXPECT_EQ(read().packetNumber, moved.packetNumber) << "no change, same packet";
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Centring one thumb axis is enough to count as a change.
    EXPECT_NE(read().packetNumber, moved.packetNumber);

    XINPUT_VIBRATION on{40000, 1000};
    EXPECT_EQ(XInputSetState(0, &on), ERROR_SUCCESS);
    // One XInputSetState must reach the pad as exactly one rumble call.
    EXPECT_EQ(g_rumbles, 1);
    EXPECT_EQ(g_rumble[0], 40000) << "the left motor is the low-frequency one";
    EXPECT_EQ(g_rumble[1], 1000);
    // Zero speeds must be passed on as well, or the motors would keep running.
    XINPUT_VIBRATION off{0, 0};
    EXPECT_EQ(XInputSetState(0, &off), ERROR_SUCCESS);
    EXPECT_EQ(g_rumble[0], 0);
    EXPECT_EQ(g_rumble[1], 0);

    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    // Lets SDL deal with the removal before the slot is asked again.
    SDL_GameControllerUpdate();
    EXPECT_EQ(XInputGetState(0, &s), ERROR_DEVICE_NOT_CONNECTED) << "unplugged";
}
