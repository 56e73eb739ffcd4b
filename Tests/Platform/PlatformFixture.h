#pragma once
// Windows of the platform layer on SDL's offscreen driver, with a window procedure that records
// every message it gets.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Platform/Window/Window.h"

namespace PlatformTest {

struct Received {
    Platform::HWND window;
    Platform::UINT message;
    Platform::WPARAM wParam;
    Platform::LPARAM lParam;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of the recording class (not shown).
    Platform::HWND MakeWindow(int width = 64, int height = 48, Platform::DWORD style = Platform::WS_OVERLAPPEDWINDOW);
    // Translates what is pending and dispatches every queued message, as the game's pump does.
    void Pump();
    // The messages received since the last Clear(), filtered to the ones the engine handles.
    std::vector<Received> Messages() const;
    std::vector<Platform::UINT> MessageIds() const;
    void Clear();

    // Set to pass a message on to DefWindowProc after recording it (the default passes
    // WM_SYSCOMMAND, WM_SYSKEYDOWN and nothing else).
    static std::function<bool(Platform::UINT)> passToDefault;
    static std::vector<Received> received;
    static Platform::LRESULT Procedure(Platform::HWND, Platform::UINT, Platform::WPARAM, Platform::LPARAM);
};

} // namespace PlatformTest
