/*
 * Gives the window tests a registered class whose procedure logs into a static list, since a plain
 * function pointer carries no fixture instance. SetUp empties that list, restores the default hook
 * and registers the class before MakeWindow can use it. Sent messages are logged inside the call
 * that causes them, queued ones when Pump dispatches them.
 */
#include "PlatformFixture.h"

#include "Platform/Window/Cursor.h"

namespace PlatformTest {

using namespace Platform;

std::function<bool(UINT)> WindowTest::passToDefault;
std::vector<Received> WindowTest::received;

LRESULT WindowTest::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam});
    // Recording comes first, so messages that DefWindowProc sends in turn land after their cause.
    if (passToDefault && passToDefault(message)) return DefWindowProc(window, message, wParam, lParam);
    return 0;
}

void WindowTest::SetUp() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    received.clear();
    passToDefault = [](UINT m) { return m == WM_SYSCOMMAND || m == WM_SYSKEYDOWN; };
    ASSERT_TRUE(InitialiseVideo()) << LastError();
    WindowClass cls;
    cls.style = CS_OWNDC;
    cls.procedure = &Procedure;
    cls.className = L"TEST";
    cls.cursor = LoadArrowCursor();
    ASSERT_TRUE(RegisterClass(cls)) << LastError();
}

void WindowTest::TearDown() { Testing::Reset(); }

HWND WindowTest::MakeWindow(int width, int height, DWORD style) {
    HWND w = CreateWindow(L"TEST", L"Test window", style, 0, 0, width, height);
    EXPECT_NE(w, nullptr) << LastError();
    return w;
}

void WindowTest::Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

std::vector<Received> WindowTest::Messages() const {
    std::vector<Received> out;
    // Cursor requests follow mouse events and would upset exact sequence checks; tests wanting
    // them read received directly.
    for (const auto& r : received)
        if (r.message != WM_SETCURSOR) out.push_back(r);
    return out;
}

std::vector<UINT> WindowTest::MessageIds() const {
    std::vector<UINT> ids;
    for (const auto& r : Messages()) ids.push_back(r.message);
    return ids;
}

void WindowTest::Clear() { received.clear(); }

} // namespace PlatformTest
