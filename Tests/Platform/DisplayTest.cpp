// Display modes, the screen size, the work area and the exclusive fullscreen switch.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Platform/Window/Display.h"
#include "Platform/Window/GLContext.h"
#include "PlatformFixture.h"

using namespace Platform;
using PlatformTest::WindowTest;

// Checks the mode list, the screen metrics, the work area and the fullscreen switch. The first
// test takes what the driver offers, the second replaces modes and work area through the Testing
// seam, and the third switches a real window to fullscreen and back. The seam's settings stay in
// force after the call, so the forced failure has to be turned off before the switch that should
// succeed.
TEST_F(WindowTest, TheOffscreenDriverStillReportsOneMode) {
    // The offscreen driver reports a single 0x0 mode; the layer stands in 1280x720.
    DisplayMode m;
    ASSERT_TRUE(EnumDisplaySettings(0, &m));
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
    EXPECT_EQ(m.bitsPerPixel, 32);
    int count = 0;
    while (EnumDisplaySettings(count, &m)) ++count;
    // The loop stops at the first refused index, so count is the length of the list.
    EXPECT_GE(count, 1);
    // A negative index other than ENUM_CURRENT_SETTINGS is refused.
    EXPECT_FALSE(EnumDisplaySettings(-5, &m));
    ASSERT_TRUE(EnumDisplaySettings(ENUM_CURRENT_SETTINGS, &m));
    EXPECT_EQ(m.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(m.height, GetSystemMetrics(SM_CYSCREEN));
    RECT area;
    ASSERT_TRUE(GetWorkArea(&area));
    EXPECT_GT(area.right - area.left, 0);
    EXPECT_LE(area.right - area.left, GetSystemMetrics(SM_CXSCREEN));
    RECT desktop;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(WindowTest, ModesFromTheSeamAreReportedInTheirOrder) {
    // The list is in no order of size, so any sorting by the layer would show. The work area is 40
    // pixels shorter than the screen.
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 1024, 32, 75}, {1366, 768, 32, 60}},
                             {1920, 1080, 32, 60}, {0, 0, 1920, 1040});
    DisplayMode m;
    ASSERT_TRUE(EnumDisplaySettings(1, &m));
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 1024);
    EXPECT_EQ(m.frequency, 75);
    EXPECT_FALSE(EnumDisplaySettings(3, &m));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    RECT area;
    GetWorkArea(&area);
    EXPECT_EQ(area.bottom, 1040);
    // With no modes and a 0x0 desktop, the layer must fall back to a single mode of 1280x720.
    Testing::SetDisplayModes({}, {0, 0, 0, 0}, {0, 0, 1280, 720});
    ASSERT_TRUE(EnumDisplaySettings(0, &m));
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 720);
    EXPECT_FALSE(EnumDisplaySettings(1, &m));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

TEST_F(WindowTest, FullscreenSwitchesTheWindowsAndBack) {
    HWND w = MakeWindow(64, 64);
    PixelFormat f;
    ASSERT_EQ(ChoosePixelFormat(GetDC(w), f), 1) << LastError();
    DisplayMode desktop;
    ASSERT_TRUE(EnumDisplaySettings(ENUM_CURRENT_SETTINGS, &desktop));

    DisplayMode odd{1234, 567, 32, 0};
    EXPECT_EQ(ChangeDisplaySettings(&odd, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    // Only the depth differs from the desktop mode, so the refusal must come from the depth.
    DisplayMode deep = desktop;
    deep.bitsPerPixel = 16;
    EXPECT_EQ(ChangeDisplaySettings(&deep, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    EXPECT_FALSE(IsFullscreenActive());

    Testing::FailDisplayChanges(true);
    // The same mode succeeds below, so this failure comes from the switch itself, and it must
    // leave the layer windowed.
    EXPECT_EQ(ChangeDisplaySettings(&desktop, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    EXPECT_FALSE(IsFullscreenActive());
    Testing::FailDisplayChanges(false);

    ASSERT_EQ(ChangeDisplaySettings(&desktop, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL) << LastError();
    EXPECT_TRUE(IsFullscreenActive());
    // Asks SDL as well as the layer's own flag. The bit is also part of
    // SDL_WINDOW_FULLSCREEN_DESKTOP, so either kind of fullscreen passes.
    EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindow(w)) & SDL_WINDOW_FULLSCREEN);
    // A null mode asks for the return to the desktop's own mode.
    EXPECT_EQ(ChangeDisplaySettings(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(IsFullscreenActive());
    EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindow(w)) & SDL_WINDOW_FULLSCREEN);
}
