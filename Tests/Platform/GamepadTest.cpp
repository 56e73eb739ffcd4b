// Gamepads keep the XInput surface; tests drive them through injected states.
#include <gtest/gtest.h>

#include "Platform/Window/Gamepad.h"

using namespace Platform;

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

TEST(Gamepad, SlotsOutsideTheFourAreBadArguments) {
    XINPUT_STATE s{};
    XINPUT_VIBRATION v{};
    EXPECT_EQ(XInputGetState(4, &s), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0xFFFFFFFFu, &s), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputSetState(0xFFFFFFFFu, &v), ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(XInputGetState(0, nullptr), ERROR_BAD_ARGUMENTS);
}
