// The window layer delivers the messages the engine's window procedure was written for.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Platform/Window/Cursor.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "PlatformFixture.h"

using namespace Platform;
using PlatformTest::WindowTest;

using Ids = std::vector<UINT>;

// There is no Pump before the first checks, because creation and showing must send their messages
// before the calls return.
TEST_F(WindowTest, CreationSendsCreateAndTheFirstShowSendsSizeActivateFocusInOrder) {
    HWND w = MakeWindow(80, 60);
    EXPECT_EQ(MessageIds(), Ids({WM_CREATE}));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(GetFocus(), nullptr);
    Clear();

    // The hook doubles as a probe. The procedure calls it for each message, so GetFocus is sampled
    // while WM_SETFOCUS is being handled, which proves the focus is already recorded by then.
    // Returning false keeps everything away from DefWindowProc.
    HWND focusInSetFocus = nullptr;
    passToDefault = [&](UINT m) {
        if (m == WM_SETFOCUS) focusInSetFocus = GetFocus();
        return false;
    };
    // ShowWindow returns whether the window was visible before the call, so this first show gives
    // false and the repeated one further down gives true.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_SIZE, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(m[0].wParam, SIZE_RESTORED);
    // WM_SIZE packs the width into the low word and the height into the high word of lParam.
    EXPECT_EQ(LOWORD(m[0].lParam), 80);
    EXPECT_EQ(HIWORD(m[0].lParam), 60);
    EXPECT_EQ(LOWORD(m[1].wParam), WA_ACTIVE);
    EXPECT_EQ(focusInSetFocus, w);
    EXPECT_EQ(GetFocus(), w);
    EXPECT_TRUE(IsWindowVisible(w));

    // Showing a visible window again sends nothing, and SDL's own first events are dropped.
    Clear();
    EXPECT_TRUE(ShowWindow(w, SW_SHOW));
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_SHOWN));
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED));
    Pump();
    EXPECT_TRUE(MessageIds().empty());
}

// Injected events wait in SDL's queue until Pump, so each step injects, pumps and then reads the
// log. A loss reports the deactivation before WM_KILLFOCUS, a gain the activation before
// WM_SETFOCUS.
TEST_F(WindowTest, FocusEventsBecomeActivationAndFocusMessages) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    Clear();
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST));
    Pump();
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(LOWORD(m[0].wParam), WA_INACTIVE);
    EXPECT_EQ(GetFocus(), nullptr);

    // A focus loss cancels the drop of SDL's first focus event, so this one counts.
    Clear();
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED));
    Pump();
    m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(LOWORD(m[0].wParam), WA_ACTIVE);
    EXPECT_EQ(GetFocus(), w);

    // Regaining while a mouse button is held is a click activation.
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_TRUE(Testing::InjectMouseButton(w, SDL_BUTTON_LEFT, true, 5, 5));
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED));
    // Clear empties the log alone; the three injected events are still pending and are handled by
    // the Pump that follows.
    Clear();
    Pump();
    m = Messages();
    // The first pair comes from the loss and the second from the regain, so index 2 is the
    // activation under test. The button press between them adds no message to the filtered list.
    ASSERT_EQ(MessageIds(), Ids({WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(LOWORD(m[2].wParam), WA_CLICKACTIVE);
}

// ForceFocus pins the focus to a window. The loss injected here is consumed by Pump without a
// message, and lifting the pin with nullptr leaves the focus where it was instead of clearing it.
TEST_F(WindowTest, ForcedFocusHoldsAgainstFocusEvents) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    Testing::ForceFocus(w);
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST));
    Clear();
    Pump();
    EXPECT_TRUE(MessageIds().empty());
    EXPECT_EQ(GetFocus(), w);
    Testing::ForceFocus(nullptr);
    EXPECT_EQ(GetFocus(), w);
}

// The close event arrives as WM_SYSCOMMAND with SC_CLOSE. The fixture's default hook passes that
// on to DefWindowProc, which answers with WM_CLOSE, so the second message depends on the first
// being forwarded.
TEST_F(WindowTest, ClosingTheWindowIsTheSystemCloseCommandThenWmClose) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    Clear();
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_CLOSE));
    Pump();
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_EQ(m[0].wParam, SC_CLOSE);
    // The recording procedure keeps WM_CLOSE for itself, so the window stays.
    EXPECT_TRUE(IsWindow(w));

    // Left to the default handler, WM_CLOSE destroys the window.
    passToDefault = [](UINT message) { return message == WM_SYSCOMMAND || message == WM_CLOSE; };
    Clear();
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_CLOSE));
    Pump();
    EXPECT_EQ(MessageIds(), Ids({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
}

// Relies on the default hook forwarding both WM_SYSKEYDOWN and WM_SYSCOMMAND: the F4 key message
// leads to SC_CLOSE, and that leads to WM_CLOSE. The procedure keeps WM_CLOSE, so the window
// survives for the second half.
TEST_F(WindowTest, AltF4GoesThroughTheDefaultHandlerToTheCloseCommand) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LALT, true, KMOD_LALT));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_F4, true, KMOD_LALT));
    Clear();
    Pump();
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_EQ(m[0].wParam, VK_MENU);
    EXPECT_EQ(m[1].wParam, VK_F4);
    // Bit 29 of the key data is the context code, set while Alt is held.
    EXPECT_NE(static_cast<DWORD>(m[1].lParam) & (1u << 29), 0u);
    EXPECT_EQ(m[2].wParam, SC_CLOSE);

    // F4 without Alt is an ordinary key.
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LALT, false, 0));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_F4, true, 0));
    Clear();
    Pump();
    // Releasing Alt is still a system key message although the injected modifier state is already
    // 0; the F4 after it is not.
    EXPECT_EQ(MessageIds(), Ids({WM_SYSKEYUP, WM_KEYDOWN}));
}

// The rows form one running sequence on a single window, so their order matters: a release expects
// the previous-state bit because an earlier row pressed the key. F10 is a system key even without
// Alt, hence its context bit is clear, while X becomes one when Alt is in the modifiers.
TEST_F(WindowTest, KeyMessagesCarryTheVirtualKeyAndTheKeyDataBits) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    struct Case {
        SDL_Scancode scancode;
        bool down;
        unsigned mod;
        bool repeat;
        UINT message;
        WPARAM vk;
        DWORD scan;
        // Expected bits 24, 29, 30 and 31 of lParam, in that order.
        bool extended, context, previous, transition;
    };
    const Case cases[] = {
        {SDL_SCANCODE_Q, true, 0, false, WM_KEYDOWN, 'Q', 0x10, false, false, false, false},
        {SDL_SCANCODE_Q, true, 0, true, WM_KEYDOWN, 'Q', 0x10, false, false, true, false},
        {SDL_SCANCODE_Q, false, 0, false, WM_KEYUP, 'Q', 0x10, false, false, true, true},
        {SDL_SCANCODE_RSHIFT, true, KMOD_RSHIFT, false, WM_KEYDOWN, VK_SHIFT, 0x36, false, false, false, false},
        {SDL_SCANCODE_RSHIFT, false, 0, false, WM_KEYUP, VK_SHIFT, 0x36, false, false, true, true},
        {SDL_SCANCODE_RCTRL, true, KMOD_RCTRL, false, WM_KEYDOWN, VK_CONTROL, 0x1D, true, false, false, false},
        {SDL_SCANCODE_RCTRL, false, 0, false, WM_KEYUP, VK_CONTROL, 0x1D, true, false, true, true},
        {SDL_SCANCODE_UP, true, 0, false, WM_KEYDOWN, VK_UP, 0x48, true, false, false, false},
        {SDL_SCANCODE_UP, false, 0, false, WM_KEYUP, VK_UP, 0x48, true, false, true, true},
        {SDL_SCANCODE_F10, true, 0, false, WM_SYSKEYDOWN, VK_F10, 0x44, false, false, false, false},
        {SDL_SCANCODE_F10, false, 0, false, WM_SYSKEYUP, VK_F10, 0x44, false, false, true, true},
        {SDL_SCANCODE_RALT, true, KMOD_RALT, false, WM_SYSKEYDOWN, VK_MENU, 0x38, true, true, false, false},
        {SDL_SCANCODE_X, true, KMOD_RALT, false, WM_SYSKEYDOWN, 'X', 0x2D, false, true, false, false},
        {SDL_SCANCODE_X, false, KMOD_RALT, false, WM_SYSKEYUP, 'X', 0x2D, false, true, true, true},
        {SDL_SCANCODE_RALT, false, 0, false, WM_SYSKEYUP, VK_MENU, 0x38, true, false, true, true},
        {SDL_SCANCODE_KP_8, true, KMOD_NUM, false, WM_KEYDOWN, VK_NUMPAD0 + 8, 0x48, false, false, false, false},
        {SDL_SCANCODE_KP_8, false, KMOD_NUM, false, WM_KEYUP, VK_NUMPAD0 + 8, 0x48, false, false, true, true},
    };
    // With no hook nothing reaches DefWindowProc, so no follow-up message can add to the single
    // one each row expects.
    passToDefault = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        ASSERT_TRUE(Testing::InjectKey(w, c.scancode, c.down, c.mod, c.repeat));
        Clear();
        Pump();
        auto m = Messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].message, c.message);
        EXPECT_EQ(m[0].wParam, c.vk);
        // The low 16 bits are the repeat count and the next 8 the scan code. Pressing right Ctrl
        // gives 0x011D0001: count 1, scan code 0x1D, extended bit 24. Releasing Q gives
        // 0xC0100001, with bits 30 and 31 set. The unsigned cast keeps the sign of lParam out of
        // the shifts.
        auto l = static_cast<DWORD>(m[0].lParam);
        EXPECT_EQ(l & 0xFFFF, 1u);
        EXPECT_EQ((l >> 16) & 0xFF, c.scan);
        EXPECT_EQ(((l >> 24) & 1) != 0, c.extended);
        EXPECT_EQ(((l >> 29) & 1) != 0, c.context);
        EXPECT_EQ(((l >> 30) & 1) != 0, c.previous);
        EXPECT_EQ(((l >> 31) & 1) != 0, c.transition);
    }
}

// GetKeyState is negative while a key is down, so the checks test the sign and not an exact value.
// The state is read after Pump, once the injected keys have been processed.
TEST_F(WindowTest, KeyStateFollowsTheTranslatedKeys) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_RSHIFT, true, KMOD_RSHIFT));
    Pump();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_RSHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LSHIFT), 0);
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LSHIFT, true, KMOD_SHIFT));
    // Left goes down before right comes up, so VK_SHIFT must combine both sides; clearing it on
    // either release would fail the next check.
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_RSHIFT, false, KMOD_LSHIFT));
    Pump();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "the left one is still held";
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LSHIFT, false, 0));
    Pump();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

// The seven UTF-8 bytes hold three characters but four UTF-16 units. The emoji is U+1F600: less
// 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give
// 0xDE00.
TEST_F(WindowTest, TextBecomesCharacterMessagesInUtf16Units) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Testing::InjectText(w, "a\xC3\xA9\xF0\x9F\x98\x80"));  // a, e acute, an emoji
    Clear();
    Pump();
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_CHAR, WM_CHAR, WM_CHAR, WM_CHAR}));
    EXPECT_EQ(m[0].wParam, WPARAM('a'));
    EXPECT_EQ(m[1].wParam, WPARAM(0xE9));
    EXPECT_EQ(m[2].wParam, WPARAM(0xD83D));
    EXPECT_EQ(m[3].wParam, WPARAM(0xDE00));

    // Return, Backspace, Tab and Escape get their characters from TranslateMessage.
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_RETURN, true));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_BACKSPACE, true));
    Clear();
    Pump();
    m = Messages();
    // Each character directly follows its own key, because the message that TranslateMessage
    // generates is retrieved before the next injected key.
    ASSERT_EQ(MessageIds(), Ids({WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(m[1].wParam, WPARAM(13));
    EXPECT_EQ(m[3].wParam, WPARAM(8));
}

// A notch towards the user is negative: -2 notches are -240, stored as 0xFF10 in the high word.
// Reading that word unsigned would give 65296, so the macro's signed conversion matters.
TEST_F(WindowTest, WheelNotchesAre120UnitsInTheSignedHighWord) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Testing::InjectWheel(w, 1));
    ASSERT_TRUE(Testing::InjectWheel(w, -2));
    Clear();
    Pump();
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_MOUSEWHEEL, WM_MOUSEWHEEL}));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[0].wParam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[1].wParam), -240);
}

// A drop on a window that has not called DragAcceptFiles is discarded, not kept for later: after
// acceptance just the second drop arrives. Both of its files share one WM_DROPFILES, whose wParam
// is the handle to query.
TEST_F(WindowTest, DroppedFilesArriveAsOneMessageOnlyWhereAccepted) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Testing::InjectDrop(w, {"/tmp/rock.png", "/tmp/tree.fbx"}));
    Clear();
    Pump();
    EXPECT_TRUE(MessageIds().empty()) << "the window does not accept files";

    DragAcceptFiles(w, true);
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // after \xA9 would become part of it.
    ASSERT_TRUE(Testing::InjectDrop(w, {"/tmp/rock.png", "/tmp/tr\xC3\xA9" "e.fbx"}));
    Clear();
    Pump();
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_DROPFILES}));
    auto drop = reinterpret_cast<HDROP>(m[0].wParam);
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    wchar_t name[256];
    EXPECT_EQ(DragQueryFile(drop, 0, name, 256), 13u);
    EXPECT_EQ(std::wstring(name), L"/tmp/rock.png");
    // Lengths count wide characters: the accented letter is two bytes in UTF-8 but one unit here,
    // so this name is also 13 long.
    EXPECT_EQ(DragQueryFile(drop, 1, name, 256), 13u);
    EXPECT_EQ(std::wstring(name), L"/tmp/tr\u00E9e.fbx");
    wchar_t small[5];
    // A short buffer gets a cut but terminated name: five places hold four characters and the
    // null, and the result counts the four. An index past the last file gives 0.
    EXPECT_EQ(DragQueryFile(drop, 0, small, 5), 4u);
    EXPECT_EQ(std::wstring(small), L"/tmp");
    EXPECT_EQ(DragQueryFile(drop, 2, name, 256), 0u);
    // The handle belongs to the receiver of the message until DragFinish; a query after that finds
    // no files.
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u);
}

// An SDL_QUIT event on its own must not end the message loop, so the first PeekMessage finds
// nothing.
TEST_F(WindowTest, QuitComesOnlyFromPostQuitMessageAndAfterQueuedMessages) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_TRUE(Testing::InjectEvent(quit));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    PostMessage(w, WM_COMMAND, 7, 0);
    // The quit request is made between two posts yet is delivered last, because WM_QUIT is held
    // back until the posted messages are gone. Its wParam carries the exit code 3.
    PostQuitMessage(3);
    PostMessage(w, WM_COMMAND, 8, 0);
    std::vector<std::pair<UINT, WPARAM>> order;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) order.emplace_back(msg.message, msg.wParam);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], std::make_pair(WM_COMMAND, WPARAM(7)));
    EXPECT_EQ(order[1], std::make_pair(WM_COMMAND, WPARAM(8)));
    EXPECT_EQ(order[2], std::make_pair(WM_QUIT, WPARAM(3)));
}

// The log is read without a Pump, so WM_SIZE has to be sent before SetWindowPos returns. Position
// and size then give the rectangle: right is 10 + 100 = 110 and bottom 20 + 70 = 90, with nothing
// added for a border.
TEST_F(WindowTest, ResizesTheProgramAsksForArriveInsideTheCall) {
    HWND w = MakeWindow(64, 48);
    ShowWindow(w, SW_SHOW);
    Clear();
    ASSERT_TRUE(SetWindowPos(w, nullptr, 10, 20, 100, 70, SWP_SHOWWINDOW));
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_SIZE}));
    EXPECT_EQ(m[0].lParam, MAKELPARAM(100, 70));
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 90);

    // A size SDL reports back unchanged sends nothing; a new one sends WM_SIZE.
    Clear();
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_SIZE_CHANGED, 100, 70));
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_SIZE_CHANGED, 120, 90));
    Pump();
    m = Messages();
    // Two reports go in and one message comes out: 100 by 70 matches the size already known, 120
    // by 90 does not.
    ASSERT_EQ(MessageIds(), Ids({WM_SIZE}));
    EXPECT_EQ(m[0].lParam, MAKELPARAM(120, 90));
}

// Both ShowWindow calls send their messages directly. While minimised the window reports a size of
// 0 and has no focus, but its real size is kept, since the restore reports 64 by 48 again.
TEST_F(WindowTest, MinimiseAndRestoreSendSizesAndTheRestoreActivates) {
    HWND w = MakeWindow(64, 48);
    ShowWindow(w, SW_SHOW);
    Clear();
    ShowWindow(w, SW_MINIMIZE);
    auto m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_SIZE, WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(m[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(m[0].lParam, 0);
    EXPECT_TRUE(IsIconic(w));
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 0);

    // SDL's own report of the minimise changes nothing more.
    Clear();
    ASSERT_TRUE(Testing::InjectWindowEvent(w, SDL_WINDOWEVENT_MINIMIZED));
    Pump();
    EXPECT_TRUE(MessageIds().empty());

    Clear();
    ShowWindow(w, SW_RESTORE);
    m = Messages();
    ASSERT_EQ(MessageIds(), Ids({WM_SIZE, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(m[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(m[0].lParam, MAKELPARAM(64, 48));
    EXPECT_FALSE(IsIconic(w));
}

TEST_F(WindowTest, StylesFollowSetWindowLong) {
    HWND w = MakeWindow();
    LONG style = GetWindowLong(w, GWL_STYLE);
    EXPECT_EQ(static_cast<DWORD>(style), WS_OVERLAPPEDWINDOW);
    // SetWindowLong returns the previous value, hence the comparison with the old style. The mask
    // clears bits 16 to 19, 22 and 23 and leaves the others, which takes the whole of WS_CAPTION
    // away.
    EXPECT_EQ(SetWindowLong(w, GWL_STYLE, style & 0xFF30FFFF), style);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & WS_CAPTION, 0u);
    ShowWindow(w, SW_SHOW);
    // WS_VISIBLE was never set by the test; ShowWindow adds it to the stored style.
    EXPECT_NE(static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & WS_VISIBLE, 0u);
}

// A message is posted before the destruction to show that it is discarded with its window. Clear
// does not touch it, as it empties the log and not the queue.
TEST_F(WindowTest, DestroyingSendsDestroyOnceAndStaleHandlesFail) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    PostMessage(w, WM_COMMAND, 1, 0);
    Clear();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(MessageIds(), Ids({WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(GetFocus(), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "its queued messages go with it";
    // The handle is stale from here on: each call reports failure through its return value. Of the
    // three, just the repeated DestroyWindow adds to the refused count.
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_EQ(GetDC(w), nullptr);
    EXPECT_EQ(Testing::DestroyedWindowCount(), 1);
    EXPECT_EQ(Testing::RefusedDestroyCount(), 1);
}

// SetUp has already registered TEST, so the first attempt fails as a duplicate. The later cases
// change one thing at a time, so each refusal has a single cause; the last one uses a valid class
// with a negative width.
TEST_F(WindowTest, ClassesNeedAUniqueNameAndAProcedure) {
    WindowClass cls;
    cls.procedure = &WindowTest::Procedure;
    cls.className = L"TEST";
    EXPECT_FALSE(RegisterClass(cls)) << "already registered";
    cls.className = L"";
    EXPECT_FALSE(RegisterClass(cls));
    cls.className = L"OTHER";
    cls.procedure = nullptr;
    EXPECT_FALSE(RegisterClass(cls));
    EXPECT_EQ(CreateWindow(L"MISSING", L"x", 0, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(CreateWindow(L"TEST", L"x", 0, 0, 0, -1, 10), nullptr);
}

// Alt+/ matches by character and Ctrl+Q by virtual key, so they are caught at different messages:
// the first at the WM_SYSCHAR made from the text, the second at its WM_KEYDOWN. The final slash
// comes without Alt, matches no entry and is dispatched normally.
TEST_F(WindowTest, AltSlashIsASystemCharacterThatTheAcceleratorTurnsIntoItsCommand) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    const Accelerator table[] = {{FALT, '?', 104}, {FALT, '/', 104}, {FVIRTKEY | FCONTROL, 'Q', 200}};
    HACCEL accel = CreateAcceleratorTable(table, 3);
    ASSERT_NE(accel, nullptr);
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LALT, true, KMOD_LALT));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_SLASH, true, KMOD_LALT));
    ASSERT_TRUE(Testing::InjectText(w, "/"));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LALT, false, 0));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_LCTRL, true, KMOD_LCTRL));
    ASSERT_TRUE(Testing::InjectKey(w, SDL_SCANCODE_Q, true, KMOD_LCTRL));
    ASSERT_TRUE(Testing::InjectText(w, "/"));
    Clear();
    std::vector<UINT> taken;
    MSG msg;
    // Pump has no accelerator step, so the loop is written out here with the accelerator tried
    // first.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (TranslateAccelerator(w, accel, &msg)) {
            taken.push_back(msg.message);
            // A taken message must not be translated or dispatched as well, or the window would
            // get both the key and its command.
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(taken, Ids({WM_SYSCHAR, WM_KEYDOWN}));
    std::vector<WPARAM> commands;
    // The command id is in the low word of wParam, so the high word is cut off before comparing.
    for (const auto& r : Messages())
        if (r.message == WM_COMMAND) commands.push_back(LOWORD(r.wParam));
    EXPECT_EQ(commands, std::vector<WPARAM>({104, 200}));
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
}

// The window is moved to (30, 40) first so that client and screen coordinates differ and a mix-up
// between them would show.
TEST_F(WindowTest, MouseEventsMoveTheCursorPositionAndButtonsAndSetTheCursor) {
    HWND w = MakeWindow(100, 80);
    SetWindowPos(w, nullptr, 30, 40, 100, 80, SWP_NOSIZE);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(Testing::InjectMouseMotion(w, 12, 34));
    ASSERT_TRUE(Testing::InjectMouseButton(w, SDL_BUTTON_RIGHT, true, 12, 34));
    received.clear();
    Pump();
    int setCursor = 0;
    // Reads the raw log, since Messages() drops WM_SETCURSOR. The motion and the button press each
    // ask for the cursor once, giving 2.
    for (const auto& r : received) setCursor += r.message == WM_SETCURSOR;
    EXPECT_EQ(setCursor, 2);
    EXPECT_EQ(LOWORD(received.back().lParam), HTCLIENT);
    // The high word of lParam names the mouse message that caused the request, here the button
    // press because it was injected last.
    EXPECT_EQ(HIWORD(received.back().lParam), WM_RBUTTONDOWN);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    // Client (12, 34) plus the window origin (30, 40) is screen (42, 74); ScreenToClient takes the
    // origin off again.
    EXPECT_EQ(p.x, 42);
    EXPECT_EQ(p.y, 74);
    ASSERT_TRUE(ScreenToClient(w, &p));
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    ASSERT_TRUE(Testing::InjectMouseButton(w, SDL_BUTTON_RIGHT, false, 12, 34));
    Pump();
    EXPECT_GE(GetKeyState(VK_RBUTTON), 0);

    ASSERT_TRUE(SetCursorPos(50, 60));
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);
    // The opposite direction: (20, 20) plus (30, 40) is (50, 60).
    POINT c{20, 20};
    ASSERT_TRUE(ClientToScreen(w, &c));
    EXPECT_EQ(c.x, 50);
    EXPECT_EQ(c.y, 60);
}

// The cursor is cleared first, so the arrow can come from nothing but the default handler, which
// looks up the one SetUp gave the class.
TEST_F(WindowTest, TheDefaultHandlerSetsTheClassCursor) {
    HWND w = MakeWindow();
    ShowWindow(w, SW_SHOW);
    SetCursor(nullptr);
    DefWindowProc(w, WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadArrowCursor());
}
