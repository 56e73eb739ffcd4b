// Input: key edges by virtual key, names, mouse and gamepad polls, vibration.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "Core/FrameTimer.h"
#include "Core/Input.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/Gamepad.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "Support/StreamCapture.h"

using namespace Platform;

namespace {

// Feeds Input made-up devices and checks the state it derives from them. Keys go straight into
// OnKey; mouse events are injected into the window layer, pumped through its message queue and
// then read by PollMouse; gamepad states are injected and read by PollGamepad. Edges such as
// pressed and released last one frame or one poll, while held states stay, so the order of
// ResetFrame, input and poll decides what a test sees.
LRESULT Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// A shown window of the layer on the offscreen driver, with the focus, and Input set up for it.
class InputTest : public ::testing::Test {
protected:
    // The driver hint has to be set before the layer starts SDL's video. The window must be shown
    // and focused before the tests run, because OnKey ignores keys while the window lacks the
    // focus.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        WindowClass cls;
        cls.procedure = &Quiet;
        cls.className = L"INPUTTEST";
        ASSERT_TRUE(RegisterClass(cls)) << LastError();
        window = CreateWindow(L"INPUTTEST", L"Input", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        ASSERT_EQ(GetFocus(), window);
        input = Input::GetInstance();
        input->SetUp(window);
    }
    // Clears the current ImGui context and the layer's injected state so that neither carries over
    // to a later test in the same process.
    void TearDown() override {
        ImGui::SetCurrentContext(nullptr);
        Testing::Reset();
    }

    // Calls OnKey directly with pointers to the key and its state, so key tests need no Pump.
    void Key(unsigned vk, bool down) { input->OnKey(&vk, &down); }
    // Takes messages until the queue is empty. Injected mouse events take effect only through it,
    // so it runs between an injection and PollMouse.
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    // Injects a whole state for controller 0; arguments left out are zero, so each call also
    // releases whatever the last one held. The packet number rises every time, as XInput's does
    // when a state changes. Input sees nothing of it until PollGamepad runs.
    void Gamepad(WORD buttons, int16_t lx = 0, int16_t ly = 0, uint8_t lt = 0, int16_t rx = 0, int16_t ry = 0) {
        XINPUT_STATE s{};
        s.packetNumber = ++packet;
        s.gamepad.buttons = buttons;
        s.gamepad.thumbLX = lx;
        s.gamepad.thumbLY = ly;
        s.gamepad.leftTrigger = lt;
        s.gamepad.thumbRX = rx;
        s.gamepad.thumbRY = ry;
        Testing::InjectGamepadState(0, s);
    }

    HWND window = nullptr;
    Input* input = nullptr;
    DWORD packet = 0;
};

} // namespace

TEST_F(InputTest, SetUpGivesTheStartValues) {
    EXPECT_EQ(input->window, window);
    // Minus one means no controller, the same value that a lost controller leaves behind.
    EXPECT_EQ(input->controllerId, -1);
    EXPECT_FLOAT_EQ(input->deadZoneX, 0.2f);
    EXPECT_FLOAT_EQ(input->deadZoneY, 0.2f);
    EXPECT_TRUE(input->cursorVisible);
    EXPECT_FALSE(input->wrapMouse);
    EXPECT_FALSE(input->vibrating);
    EXPECT_EQ(input->vibrationTimeLeft, 0.0f);
    EXPECT_EQ(input->gamepadState.gamepad.buttons, 0);
}

TEST_F(InputTest, AHeldKeyIsPressedInItsFirstFrameDownThroughoutAndReleasedAtTheEnd) {
    input->ResetFrame();
    Key('W', true);
    EXPECT_TRUE(input->pressed['W']);
    EXPECT_TRUE(input->down['W']);
    for (int frame = 0; frame < 3; ++frame) {
        // ResetFrame ends the edges but keeps the held state. That is how the repeated key-down
        // that follows is told from a new press: the key is already down.
        input->ResetFrame();
        Key('W', true); // auto-repeat
        EXPECT_FALSE(input->pressed['W']);
        EXPECT_TRUE(input->down['W']);
        EXPECT_FALSE(input->released['W']);
    }
    input->ResetFrame();
    Key('W', false);
    EXPECT_TRUE(input->released['W']);
    EXPECT_FALSE(input->down['W']);
    EXPECT_FALSE(input->pressed['W']);
    input->ResetFrame();
    EXPECT_FALSE(input->released['W']);
}

TEST_F(InputTest, KeysAreIgnoredWithoutTheFocus) {
    // Minimizing is the way to lose the focus here; the assertion confirms it, since otherwise the
    // checks below would prove nothing.
    ShowWindow(window, SW_MINIMIZE); // takes the focus away
    ASSERT_EQ(GetFocus(), nullptr);
    Key('W', true);
    EXPECT_FALSE(input->down['W']);
    EXPECT_FALSE(input->pressed['W']);
}

TEST_F(InputTest, AnActiveUiItemTakesTheKeysAndClearsThePressedEdges) {
    ImGuiContext* ui = ImGui::CreateContext();
    ImGui::SetCurrentContext(ui);
    Key('A', true);
    EXPECT_TRUE(ImGui::GetIO().KeysDown['A']);
    // ImGui treats a non-zero ActiveId as a widget in use. From then on a new key reaches neither
    // Input nor the UI's key table, and pressed edges already set are cleared, while A stays down
    // because it is still held.
    ui->ActiveId = 42; // a text field is being edited
    Key('B', true);
    EXPECT_FALSE(input->down['B']);
    EXPECT_FALSE(input->pressed['A']);
    EXPECT_TRUE(input->down['A']);
    EXPECT_FALSE(ImGui::GetIO().KeysDown['B']);
    ui->ActiveId = 0;
    Key('A', false);
    EXPECT_FALSE(ImGui::GetIO().KeysDown['A']);
    ImGui::DestroyContext(ui);
}

TEST_F(InputTest, LeftAndRightModifiersComeFromTheKeyData) {
    struct Case {
        WPARAM key;
        DWORD data;
        unsigned expected;
    };
    // Bits 16 to 23 of the key data hold the scan code and bit 24 the extended-key flag. The
    // shifts differ in scan code, 0x2A against 0x36. Control and Alt share one scan code per pair,
    // so only bit 24 marks the right one: 0x1D0001 against 0x11D0001. Other keys pass unchanged,
    // even with the flag set, as VK_UP shows.
    const Case cases[] = {
        {VK_SHIFT, 0x2A0001u, VK_LSHIFT},        {VK_SHIFT, 0x360001u, VK_RSHIFT},
        {VK_CONTROL, 0x1D0001u, VK_LCONTROL},    {VK_CONTROL, 0x11D0001u, VK_RCONTROL},
        {VK_MENU, 0x20380001u, VK_LMENU},        {VK_MENU, 0x21380001u, VK_RMENU},
        {'A', 0x1E0001u, 'A'},                   {VK_UP, 0x1480001u, VK_UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(Input::MapLeftRightKey(c.key, static_cast<LPARAM>(c.data)), c.expected);
    }
}

TEST_F(InputTest, TheGenericModifierNamesFollowEitherSide) {
    input->ResetFrame();
    Key(VK_RSHIFT, true);
    EXPECT_TRUE(input->down[VK_RSHIFT]);
    EXPECT_TRUE(input->down[VK_SHIFT]);
    EXPECT_TRUE(input->pressed[VK_SHIFT]);
    // Ends the edge of the right key's press, so that a pressed flag seen below could only come
    // from the left key.
    input->ResetFrame();
    Key(VK_LSHIFT, true);
    EXPECT_FALSE(input->pressed[VK_SHIFT]) << "already down through the right key";
    Key(VK_RSHIFT, false);
    EXPECT_TRUE(input->down[VK_SHIFT]);
    EXPECT_FALSE(input->released[VK_SHIFT]);
    // Only the release of the last held side releases the generic key.
    Key(VK_LSHIFT, false);
    EXPECT_FALSE(input->down[VK_SHIFT]);
    EXPECT_TRUE(input->released[VK_SHIFT]);
    Key(VK_RCONTROL, true);
    Key(VK_LMENU, true);
    EXPECT_TRUE(input->down[VK_CONTROL]);
    EXPECT_TRUE(input->down[VK_MENU]);
}

TEST(InputNames, KeyNamesMapToVirtualKeyCodes) {
    const std::pair<const char*, int> cases[] = {
        {"Q", 81},         {"EMPTYKEY", 153},   {"ENTER", 13},      {"RETURN", 13},     {"SHIFT", 16},
        {"BACK", 8},       {"HELP", 0x2F},      {"0", 48},          {"9", 57},          {"A", 65},
        {"Z", 90},         {"LWIN", 0x5B},      {"SLEEP", 0x5F},    {"NUMPAD0", 0x60},  {"NUMPAD9", 0x69},
        {"DIVIDE", 0x6F},  {"F1", 0x70},        {"F12", 0x7B},      {"LSHIFT", 0xA0},   {"RMENU", 0xA5},
        {"SEMICOLON", 186}, {"PLUSEQUAL", 187}, {"LTCOMMA", 188},    {"MINUSUNDERSCORE", 189},
        {"GTPERIOD", 190}, {"SLASHQNMARK", 191}, {"TILDE", 192},     {"LEFTSUBSCRIPT", 219},
        {"BACKSLASH", 220}, {"RIGHTSUBSCRIPT", 221}, {"APOSTROPHE", 222},
    };
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        int got = -1;
        EXPECT_TRUE(Input::KeyNameToCode(name, &got));
        EXPECT_EQ(got, code);
    }
    int untouched = 7;
    // Names must match exactly: a prefix, lower case or a trailing space makes the lookup fail,
    // and a failed lookup leaves the output as it was.
    for (const char* bad : {"VE_Q", "q", "F13", "", "SPACE "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Input::KeyNameToCode(bad, &untouched));
        EXPECT_EQ(untouched, 7);
    }
}

TEST(InputNames, GamepadNamesMapToButtonBitsAndStickDirections) {
    // Two kinds of code share this table. Buttons are single bits that can be combined in a mask;
    // stick directions are plain numbers from 65 to 73. 65 is 0x41, which has two bits set, so a
    // direction has to be compared for equality and not masked.
    const std::pair<const char*, unsigned short> cases[] = {
        {"DPAD_UP", 0x0001},         {"DPAD_RIGHT", 0x0008},          {"GAMEPAD_START", 0x0010},
        {"GAMEPAD_BACK", 0x0020},    {"GAMEPAD_RIGHT_SHOULDER", 0x0200}, {"GAMEPAD_A", 0x1000},
        {"GAMEPAD_Y", 0x8000},       {"STICKDIR_UP", 65},             {"STICKDIR_LOWER_RIGHT", 72},
        {"STICKDIR_CENTERED", 73},
    };
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        unsigned short got = 0;
        EXPECT_TRUE(Input::ButtonNameToCode(name, &got));
        EXPECT_EQ(got, code);
    }
    unsigned short got = 0;
    EXPECT_FALSE(Input::ButtonNameToCode("GAMEPAD_Z", &got));
    EXPECT_FALSE(Input::ButtonNameToCode("VE_GAMEPAD_A", &got));
}

TEST_F(InputTest, SticksPassThroughTheDeadZones) {
    // A reading is divided by 32767, and what lies beyond the dead zone is stretched back to the
    // full range: 19660 gives 0.6, then (0.6 - 0.2) / 0.8 = 0.5. The sign is kept, so the output
    // starts from 0 at the edge of the zone without a jump.
    const struct {
        int16_t thumb;
        float expected;
    } cases[] = {
        {3277, 0.0f},     // 10 %: inside the dead zone
        {32767, 1.0f},    // full
        {19660, 0.5f},    // 60 %
        {-19660, -0.5f},
        {-32768, -1.0f},  // clamped, not -1.00003
        {6554, 0.0000228f}, // just outside: (0.2000183 - 0.2) / 0.8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thumb);
        Gamepad(0, c.thumb, c.thumb, 0, c.thumb, c.thumb);
        input->PollGamepad();
        // The tolerance is smaller than the last case's expected 0.0000228, so a result of exactly
        // 0 would fail there.
        EXPECT_NEAR(input->leftStickX, c.expected, 2e-5f);
        EXPECT_NEAR(input->leftStickY, c.expected, 2e-5f);
        EXPECT_NEAR(input->rightStickX, c.expected, 2e-5f);
        EXPECT_NEAR(input->rightStickY, c.expected, 2e-5f);
    }
    // Compared exactly this time, because the clamp must give -1 itself and not a value near it.
    Gamepad(0, -32768);
    input->PollGamepad();
    EXPECT_EQ(input->leftStickX, -1.0f);
    // Without a dead zone the value is only scaled.
    input->deadZoneX = 0.0f;
    Gamepad(0, 16384);
    input->PollGamepad();
    EXPECT_FLOAT_EQ(input->leftStickX, 16384.0f / 32767.0f);
}

TEST_F(InputTest, TriggersAboveTwelvePercentMakeTheGamepadTheLastInput) {
    Gamepad(0, 0, 0, 30);
    // The first poll gets the finding of the controller out of the way; the flag is then cleared
    // so that the second poll shows the trigger's effect alone.
    input->PollGamepad();
    input->controllerLastInput = false;
    input->PollGamepad();
    EXPECT_NEAR(input->leftTrigger, 30.0f / 255.0f, 1e-6f);
    EXPECT_FALSE(input->controllerLastInput);
    // 30 / 255 is 0.118 and 31 / 255 is 0.122, the two readings on either side of the 12 percent
    // limit.
    Gamepad(0, 0, 0, 31);
    input->PollGamepad();
    EXPECT_TRUE(input->controllerLastInput);
}

TEST_F(InputTest, StickDirectionsAndTheFlagsOfThePreviousPoll) {
    // Positive y is up. Codes 69 to 72 are the diagonals, and a push of 3000, about 9 percent,
    // lies inside the dead zone and counts as centred.
    const struct {
        int16_t x, y;
        int32_t code;
    } cases[] = {
        {0, 32767, 65},      {0, -32767, 66},     {-32767, 0, 67},    {32767, 0, 68},
        {-32767, 32767, 69}, {32767, 32767, 70},  {-32767, -32767, 71}, {32767, -32767, 72},
        {0, 0, 73},          {3000, 3000, 73},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Gamepad(0, c.x, c.y, 0, c.x, c.y);
        input->PollGamepad();
        EXPECT_EQ(input->leftStickDirection, c.code);
        EXPECT_EQ(input->rightStickDirection, c.code);
        // The next poll sees it as the previous direction.
        input->PollGamepad();
        // The flags describe the direction of the poll before, which is why the same state was
        // polled twice. A diagonal sets two of them: 69 is both up and left.
        bool up = c.code == 65 || c.code == 69 || c.code == 70;
        bool down = c.code == 66 || c.code == 71 || c.code == 72;
        bool left = c.code == 67 || c.code == 69 || c.code == 71;
        bool right = c.code == 68 || c.code == 70 || c.code == 72;
        EXPECT_EQ(input->leftStickWasUp, up);
        EXPECT_EQ(input->leftStickWasDown, down);
        EXPECT_EQ(input->leftStickWasLeft, left);
        EXPECT_EQ(input->leftStickWasRight, right);
        EXPECT_EQ(input->rightStickWasUp, up);
        EXPECT_EQ(input->rightStickWasRight, right);
    }
}

TEST_F(InputTest, ControllersAreFoundAndLostWithOneLineEach) {
    VeltraTest::StreamCapture capture;
    XINPUT_STATE s{};
    // Slot 1 is used with slot 0 empty, so the poll has to search past the first slot.
    Testing::InjectGamepadState(1, s);
    input->PollGamepad();
    EXPECT_EQ(input->controllerId, 1);
    EXPECT_TRUE(input->controllerConnected);
    input->PollGamepad();
    Testing::RemoveInjectedGamepad(1);
    // Set by hand so that losing the controller has something to clear.
    input->controllerLastInput = true;
    input->PollGamepad();
    EXPECT_EQ(input->controllerId, -1);
    EXPECT_FALSE(input->controllerConnected);
    EXPECT_FALSE(input->controllerLastInput);
    // Polls without a controller must print nothing, or the log would gain a line every frame.
    input->PollGamepad();
    input->PollGamepad();
    Testing::InjectGamepadState(1, s);
    input->PollGamepad();
    EXPECT_EQ(capture.Stdout(),
              "Connected to controller at id: 1\n"
              "Controller has been disconnected\n"
              "Connected to controller at id: 1\n");
}

TEST_F(InputTest, AVibrationStopsAfterTheFrameThatUsesUpItsTime) {
    Gamepad(0);
    // Connects to controller 0 first, since the vibration is stopped on the controller in use.
    input->PollGamepad();
    XINPUT_VIBRATION on{30000, 20000};
    // Starts the motors on the layer's side too; otherwise their zero speed at the end would not
    // show that Input stopped them.
    XInputSetState(0, &on);
    input->vibration = on;
    input->vibrating = true;
    input->vibrationTimeLeft = 0.5f;
    // Each poll takes dt off the time left: 0.5 falls to 0.3, then 0.1. The third poll uses up the
    // rest, so it stops the motors and sets the time to 0 rather than -0.1.
    FrameTimer::GetInstance()->dt = 0.2f;
    input->PollGamepad();
    input->PollGamepad();
    EXPECT_TRUE(input->vibrating);
    EXPECT_NEAR(input->vibrationTimeLeft, 0.1f, 1e-6f);
    EXPECT_EQ(Testing::GamepadVibration(0).leftMotorSpeed, 30000);
    input->PollGamepad();
    EXPECT_FALSE(input->vibrating);
    EXPECT_EQ(input->vibrationTimeLeft, 0.0f);
    EXPECT_EQ(input->vibration.leftMotorSpeed, 0);
    EXPECT_EQ(input->vibration.rightMotorSpeed, 0);
    EXPECT_EQ(Testing::GamepadVibration(0).leftMotorSpeed, 0);
    EXPECT_EQ(Testing::GamepadVibration(0).rightMotorSpeed, 0);
}

TEST_F(InputTest, StoppingTheVibrationKeepsTheStoredSpeeds) {
    Gamepad(0);
    input->PollGamepad();
    input->vibration = {1000, 2000};
    input->vibrating = true;
    XInputSetState(0, &input->vibration);
    input->StopVibration();
    EXPECT_FALSE(input->vibrating);
    // Only the motors are set to zero here, unlike when the time runs out, which clears the stored
    // speeds as well.
    EXPECT_EQ(input->vibration.leftMotorSpeed, 1000);
    EXPECT_EQ(Testing::GamepadVibration(0).leftMotorSpeed, 0);
}

TEST_F(InputTest, TheMousePollReadsPositionButtonsAndTheGamepadClicks) {
    ASSERT_TRUE(Testing::InjectMouseMotion(window, 150, 20));
    Pump();
    input->PollMouse();
    EXPECT_EQ(input->mouseX, 150.0f);
    EXPECT_EQ(input->mouseY, 20.0f);
    // Centred coordinates start in the middle of the 200 x 100 window with y upwards: 150 - 100 =
    // 50 and 50 - 20 = 30.
    EXPECT_EQ(input->centredMouseX, 50.0f);
    EXPECT_EQ(input->centredMouseY, 30.0f);
    EXPECT_TRUE(input->buttonUp[Input::kLeft]);

    input->controllerLastInput = true;
    ASSERT_TRUE(Testing::InjectMouseMotion(window, 160, 20));
    Pump();
    input->PollMouse();
    EXPECT_EQ(input->mouseDeltaX, 10.0f);
    EXPECT_TRUE(input->controllerLastInput) << "a move of 30 pixels or less";
    // From y 20 to 51 is 31 pixels, just over the limit.
    ASSERT_TRUE(Testing::InjectMouseMotion(window, 160, 51));
    Pump();
    input->PollMouse();
    EXPECT_FALSE(input->controllerLastInput) << "a move of more than 30 pixels";

    ASSERT_TRUE(Testing::InjectMouseButton(window, SDL_BUTTON_LEFT, true, 160, 51));
    Pump();
    // Set again so that the click, and not the move before it, is what clears it.
    input->controllerLastInput = true;
    input->PollMouse();
    EXPECT_TRUE(input->buttonDown[Input::kLeft]);
    EXPECT_TRUE(input->buttonClicked[Input::kLeft]);
    EXPECT_FALSE(input->controllerLastInput);
    input->PollMouse();
    EXPECT_FALSE(input->buttonClicked[Input::kLeft]) << "a click lasts one poll";
    ASSERT_TRUE(Testing::InjectMouseButton(window, SDL_BUTTON_LEFT, false, 160, 51));
    Pump();
    input->PollMouse();
    EXPECT_TRUE(input->ButtonReleased(Input::kLeft));
    input->PollMouse();
    EXPECT_FALSE(input->ButtonReleased(Input::kLeft));

    // The gamepad's A is a left click and B a right one.
    Gamepad(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B);
    // The gamepad is polled first because PollMouse takes the A and B clicks from the state that
    // poll stored.
    input->PollGamepad();
    input->PollMouse();
    EXPECT_TRUE(input->buttonDown[Input::kLeft]);
    EXPECT_TRUE(input->buttonClicked[Input::kLeft]);
    EXPECT_TRUE(input->buttonDown[Input::kRight]);
    EXPECT_TRUE(input->buttonClicked[Input::kRight]);
    EXPECT_FALSE(input->buttonDown[Input::kMiddle]);
}

TEST_F(InputTest, SettingTheMousePositionMovesTheCursorWithoutAMove) {
    // Moves the window off the screen's origin so that window and screen coordinates differ.
    SetWindowPos(window, nullptr, 100, 50, 0, 0, SWP_NOSIZE);
    const float xy[2] = {12.7f, 30.2f};
    input->SetMousePosition(xy);
    EXPECT_EQ(input->mouseX, 12.0f);
    // The previous position is set along with the current one; otherwise the next poll would
    // report the jump as a mouse move.
    EXPECT_EQ(input->previousMouseX, 12.0f);
    EXPECT_EQ(input->mouseY, 30.0f);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    // The fractions are dropped before the window's origin is added: 100 + 12 = 112 and 50 + 30 =
    // 80.
    EXPECT_EQ(p.x, 112);
    EXPECT_EQ(p.y, 80);
    input->PollMouse();
    EXPECT_EQ(input->mouseDeltaX, 0.0f);
    EXPECT_EQ(input->mouseDeltaY, 0.0f);
    float x = 0, y = 0;
    input->GetMousePosition(&x, &y);
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, 720.0f - 30.0f) << "from the bottom of the render engine's window";
}

TEST_F(InputTest, ClearingWithoutFocusDropsEveryHeldState) {
    // Sets up one value of each kind, a key, the wheel, a stick, a trigger and the previous
    // buttons, so that the call has to clear them all.
    Key('K', true);
    input->wheelDelta = 120.0f;
    input->leftStickX = 0.5f;
    input->rightTrigger = 0.7f;
    input->previousButtons = XINPUT_GAMEPAD_A;
    input->ClearAll();
    EXPECT_FALSE(input->down['K']);
    EXPECT_FALSE(input->pressed['K']);
    EXPECT_EQ(input->wheelDelta, 0.0f);
    EXPECT_EQ(input->leftStickX, 0.0f);
    EXPECT_EQ(input->rightTrigger, 0.0f);
    EXPECT_EQ(input->previousButtons, 0);
}

TEST_F(InputTest, ExitShowsACursorTheScriptsLeftHidden) {
    // ShowCursor keeps a counter and returns its new value; the cursor shows while it is 0 or
    // more, so this first hide takes it from 0 to -1.
    EXPECT_EQ(ShowCursor(false), -1);
    input->cursorVisible = false;
    // The fixture's input pointer must not be used after this, and TearDown does not touch it.
    Input::DestroyInstance();
    // Reaching -1 again shows that the counter was back at 0; without the teardown's help it would
    // now be -2.
    EXPECT_EQ(ShowCursor(false), -1) << "the teardown showed the cursor again";
}
