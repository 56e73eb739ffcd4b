// The render engine's display side through the platform layer's injected display modes: the
// offered list (filtered, de-duplicated, sorted, printed), the selected mode, the first run,
// SetResolution / GetResolution, fullscreen, window placement and the letterboxed viewport.
// No GL context: none of this touches GL while no view exists.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/UserFolder.h"
#include "Graphics/RenderEngine.h"
#include "Platform/Window/Display.h"
#include "Platform/Window/Window.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

using namespace Platform;

namespace {

// Filled by the window procedure and cleared by SetUp, by MakeWindow and by the tests just before
// the step they check, so what remains comes from that step alone. It sits outside the fixture
// because the window procedure is a free function with no access to the test object.
std::vector<std::pair<int, int>> g_sizes; // WM_SIZE client sizes the window received

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_SIZE packs the client width into the low word of lParam and the height into the high
    // word. The message still goes on to DefWindowProc, so recording does not change how the
    // window behaves.
    if (message == WM_SIZE) g_sizes.emplace_back(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    return DefWindowProc(window, message, wParam, lParam);
}

std::vector<Resolution> Sizes(std::initializer_list<std::pair<int, int>> list) {
    std::vector<Resolution> out;
    for (auto [w, h] : list) out.push_back(Resolution{w, h});
    return out;
}

// Turns a list into one string so that a single comparison checks contents, order and duplicates.
// An entry is followed by a space even when it is the last, which is why the expected strings end
// in one; an empty list gives an empty string.
std::string Listed(const std::vector<Resolution>& list) {
    std::string s;
    for (const Resolution& r : list) s += std::to_string(r.width) + "x" + std::to_string(r.height) + " ";
    return s;
}

class DisplayModes : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver hint has to be set before SDL starts its video subsystem; the offscreen
        // driver lets windows exist on a machine without a desktop.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        g_sizes.clear();
        WindowClass cls;
        cls.procedure = &Procedure;
        // MakeWindow creates its window by this same class name, so the two strings must stay
        // equal. Without the class, creation has no procedure to attach and g_sizes would stay
        // empty.
        cls.className = L"DisplayModesTest";
        ASSERT_TRUE(RegisterClass(cls)) << LastError();
    }
    // gtest runs this even when a fatal assertion ended the test early, so the reset does not
    // depend on the test body reaching its end.
    void TearDown() override { Testing::Reset(); }

    // The game window at the engine's window size, as window creation makes it.
    void MakeWindow(int width, int height) {
        app.window = CreateWindow(L"DisplayModesTest", L"Kelpmoor", WS_OVERLAPPEDWINDOW, 0, 0, width, height);
        ASSERT_NE(app.window, nullptr);
        ShowWindow(app.window, SW_SHOWNORMAL);
        // Drops the sizes reported while the window was created and shown; a test then sees just
        // what the engine caused.
        g_sizes.clear();
    }
    // Call this before RenderEngine::GetInstance, as the tests here do: one of them sizes its
    // window from the engine right after that call, so the options must already be on disk. The
    // text starts with width and height, and the second line is 0 for windowed or 1 for
    // fullscreen.
    void WriteOptions(const std::string& text) {
        Veltra::EnsureUserFolder();
        VeltraTest::WriteTextFile(RenderEngine::OptionsFilePath(), text);
    }
    // Gives the outer rectangle in screen coordinates as edges, not as a size: the width is right
    // minus left, the height bottom minus top.
    RECT WindowRect() {
        RECT r{};
        GetWindowRect(app.window, &r);
        return r;
    }

    Application app{};
};

} // namespace

// Feeds mode lists to the platform layer and compares the offered list as text. In the long case
// nine of thirteen modes survive. 1000 x 800 is an exact 5:4 and falls to the width limit alone,
// while 1024 x 576 stays, so the limit of 1024 is inclusive and applies to the width. 1024 x 1024
// and 1050 x 1680 are wide enough but have no accepted shape.
TEST_F(DisplayModes, OnlyWideKnownShapesAreOfferedOnceEachInSizeOrder) {
    const struct {
        std::vector<DisplayMode> modes;
        std::string listed;
    } cases[] = {
        // 1366 x 768 has none of the shapes; 1280 x 1024 passes as 4:3 by truncation.
        {{{1366, 768, 32, 60}, {1280, 1024, 32, 60}}, "1280x1024 "},
        // Refresh rates and colour depths fold together.
        {{{1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1920, 1080, 16, 60}}, "1920x1080 "},
        {{{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1280, 1024, 32, 60}}, "1280x720 1280x1024 1920x1080 "},
        // 16:10, 16:9, 4:3, 5:4; narrower than 1024 is dropped.
        {{{2560, 1600, 32, 60}, {1024, 768, 32, 60}, {800, 600, 32, 60}, {1280, 800, 32, 60}, {1680, 1050, 32, 60},
          {1280, 960, 32, 60}, {1600, 900, 32, 60}, {1024, 576, 32, 60}, {1152, 864, 32, 60}, {1440, 1152, 32, 60},
          {1000, 800, 32, 60}, {1024, 1024, 32, 60}, {1050, 1680, 32, 60}},
         "1024x576 1024x768 1152x864 1280x800 1280x960 1440x1152 1600x900 1680x1050 2560x1600 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        // The second argument is the desktop mode and the third the work area. The first mode of
        // the case serves as both here, since these lists hold a mode that passes the filter and
        // need no fallback.
        Testing::SetDisplayModes(c.modes, c.modes.front(), {0, 0, c.modes.front().width, c.modes.front().height});
        EXPECT_EQ(Listed(RenderEngine::SupportedResolutions()), c.listed);
    }
}

TEST_F(DisplayModes, AScreenWithoutAWideModeOffersItsDesktopSize) {
    // Both modes are 4:3, so it is their width below 1024 that removes them. The list would be
    // empty, and the desktop mode, 800 x 600, takes its place; 640 x 480 is not offered.
    Testing::SetDisplayModes({{800, 600, 32, 60}, {640, 480, 32, 60}}, {800, 600, 32, 60}, {0, 0, 800, 570});
    EXPECT_EQ(Listed(RenderEngine::SupportedResolutions()), "800x600 ");
    WriteOptions("800 600\n0\n0.75\n0\n2.2\n");
    RenderEngine* engine = RenderEngine::GetInstance();
    MakeWindow(800, 600);
    engine->InitDisplay(app);
    ASSERT_EQ(engine->GetNumberOfResolutions(), 1);
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 0);
    // The fallback entry has to work like an ordinary one: it can be selected, applied and read
    // back by index 0.
    engine->SetResolution(engine->GetSelectedResolutionIndex());
    EXPECT_EQ(engine->GetResolution(0), (Resolution{800, 600}));
}

TEST_F(DisplayModes, SortingIsByWidthThenHeightAsUnsigned) {
    // Two widths occur twice, both times with the taller size first. A sort that looked at the
    // width alone could leave 1920 x 1200 ahead of 1920 x 1080, so the expected text also proves
    // the tie-break by height.
    std::vector<Resolution> list = Sizes({{1920, 1200}, {1280, 1024}, {1920, 1080}, {1280, 720}, {1024, 768}});
    RenderEngine::SortResolutions(list);
    EXPECT_EQ(Listed(list), "1024x768 1280x720 1280x1024 1920x1080 1920x1200 ");
}

TEST_F(DisplayModes, TheListIsPrintedAndTheWindowsSizeIsSelected) {
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1600, 900, 32, 60}}, {1920, 1080, 32, 60},
                             {0, 0, 1920, 1040});
    WriteOptions("1600 900\n0\n0.75\n0\n2.2\n");
    RenderEngine* engine = RenderEngine::GetInstance();
    // The size comes from the engine, which at this point already holds the 1600 x 900 written to
    // the options.
    MakeWindow(static_cast<int>(engine->windowWidth), static_cast<int>(engine->windowHeight));
    // The capture must exist before InitDisplay, because that call prints the list. The printed
    // numbers are the indices that SetResolution and GetResolution take, counted after sorting:
    // 1600 x 900 was injected last but is printed as 1.
    VeltraTest::StreamCapture capture;
    engine->InitDisplay(app);
    EXPECT_EQ(capture.Stdout(), "Supported Resolutions: \n0. 1280 x 720\n1. 1600 x 900\n2. 1920 x 1080\n");
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    EXPECT_EQ(engine->window, app.window);
    // Windowed: the window is centred in the work area at its size.
    RECT r = WindowRect();
    EXPECT_EQ(r.left, 1920 / 2 - 1600 / 2);
    // The work area is 1040 high, not the screen's 1080, so the top edge is 520 - 450 = 70;
    // centring on the whole screen would give 90. The left edge is 960 - 800 = 160.
    EXPECT_EQ(r.top, 1040 / 2 - 900 / 2);
    EXPECT_EQ(r.right - r.left, 1600);
    EXPECT_FALSE(engine->fullscreen);
}

// The window and the options disagree on purpose, and both sizes are in the list. Index 1 would
// mean that the selection was looked up from the window's rectangle instead of the engine's own
// size.
TEST_F(DisplayModes, TheEnginesWindowSizeWinsOverTheOuterSize) {
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1600, 900, 32, 60}}, {1920, 1080, 32, 60},
                             {0, 0, 1920, 1040});
    WriteOptions("1280 720\n0\n0.75\n0\n2.2\n");
    RenderEngine* engine = RenderEngine::GetInstance();
    MakeWindow(1600, 900); // outer size: index 1; the engine's 1280 x 720: index 0
    engine->InitDisplay(app);
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 0);
    // A window larger than the options' size is cut to them.
    EXPECT_EQ(WindowRect().right - WindowRect().left, 1280);
}

// No options are written here, which leaves optionsLoaded false until InitDisplay has chosen the
// desktop size and set the flag itself. The sorted list is 1280 x 720, 1920 x 1080, so the desktop
// size has index 1 although it was injected first.
TEST_F(DisplayModes, TheFirstRunGoesFullscreenAtTheDesktopSize) {
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}}, {1920, 1080, 32, 60}, {0, 0, 1920, 1040});
    RenderEngine* engine = RenderEngine::GetInstance();
    ASSERT_FALSE(engine->optionsLoaded);
    MakeWindow(1280, 720);
    engine->InitDisplay(app);
    EXPECT_TRUE(engine->optionsLoaded);
    EXPECT_TRUE(engine->fullscreen);
    EXPECT_TRUE(IsFullscreenActive());
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    EXPECT_EQ(engine->windowWidth, 1920.0f);
    EXPECT_EQ(engine->GetScreenWidth(), 1920);
    EXPECT_EQ(engine->GetScreenHeight(), 1080);
    // WS_CAPTION is made of more than one bit, so the masked style is compared with zero to prove
    // that none of them is left.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE)) & WS_CAPTION, 0u);
    RECT r = WindowRect();
    EXPECT_EQ(r.right - r.left, 1920);
    // Fullscreen covers the whole 1080 lines of the screen, not the 1040 of the work area.
    EXPECT_EQ(r.bottom - r.top, 1080);
}

TEST_F(DisplayModes, FullscreenOptionsKeepTheirSizeCutToTheScreen) {
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}}, {1920, 1080, 32, 60}, {0, 0, 1920, 1040});
    // The 1 on the second line asks for fullscreen, and 2560 x 1440 exceeds the screen in both
    // directions. Framebuffer and window must both come out at 1920 x 1080.
    WriteOptions("2560 1440\n1\n0.75\n0\n2.2\n");
    RenderEngine* engine = RenderEngine::GetInstance();
    MakeWindow(1920, 1080);
    engine->InitDisplay(app);
    EXPECT_EQ(engine->framebufferWidth, 1920.0f);
    EXPECT_EQ(engine->framebufferHeight, 1080.0f);
    EXPECT_EQ(engine->windowWidth, 1920.0f);
}

TEST_F(DisplayModes, GetResolutionClampsItsIndexAndSetResolutionRefusesOneOutside) {
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_EQ(engine->GetResolution(0), (Resolution{1280, 720})) << "before the list: the framebuffer's size";
    // The list is set directly, without InitDisplay, so the index rules are tested without a
    // window. Reading clamps: -3 gives the first entry, while 3, one past the end, and 40 both
    // give the last. Setting does not clamp; it refuses.
    engine->resolutions = Sizes({{1280, 720}, {1600, 900}, {1920, 1080}});
    const struct {
        int index;
        Resolution expected;
    } cases[] = {{-3, {1280, 720}}, {0, {1280, 720}}, {1, {1600, 900}}, {3, {1920, 1080}}, {40, {1920, 1080}}};
    for (const auto& c : cases) EXPECT_EQ(engine->GetResolution(c.index), c.expected) << c.index;
    EXPECT_EQ(engine->GetNumberOfResolutions(), 3);

    VeltraTest::ClearConsole();
    // The middle entry is selected so that a wrong result shows: clamping -1 would select 0, and
    // clamping 3 or 99 would select 2. One console line is expected for each refused index.
    engine->selectedResolution = 1;
    for (int bad : {-1, 3, 99}) engine->SetResolution(bad);
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "SetResolution: -1 is not one of the 3 display modes; nothing changed.");
}

TEST_F(DisplayModes, SetResolutionMovesTheWindowOrInFullscreenOnlyTheFramebuffer) {
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1600, 900, 32, 60}}, {1920, 1080, 32, 60},
                             {0, 0, 1920, 1040});
    WriteOptions("1280 720\n0\n0.75\n0\n2.2\n");
    RenderEngine* engine = RenderEngine::GetInstance();
    MakeWindow(1280, 720);
    engine->InitDisplay(app);
    // InitDisplay may already have sized the window; clearing here leaves the one WM_SIZE that
    // SetResolution causes. Index 1 is 1600 x 900 in the sorted list, placed at 160, 70 in the
    // work area.
    g_sizes.clear();
    engine->SetResolution(1);
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    RECT r = WindowRect();
    EXPECT_EQ(r.left, 960 - 800);
    EXPECT_EQ(r.top, 520 - 450);
    EXPECT_EQ(r.right - r.left, 1600);
    EXPECT_EQ(g_sizes, (std::vector<std::pair<int, int>>{{1600, 900}})) << "the client size reaches WM_SIZE";

    engine->SetFullscreen(true);
    ASSERT_TRUE(engine->fullscreen);
    // The procedure of this test only records sizes and does not pass them to the engine, so the
    // fullscreen window size is stored by hand before the next SetResolution.
    engine->windowWidth = 1920.0f; // as the window procedure stores it
    engine->windowHeight = 1080.0f;
    g_sizes.clear();
    engine->SetResolution(0);
    EXPECT_TRUE(g_sizes.empty()) << "the window keeps the screen size";
    // GetScreenWidth and GetScreenHeight report the framebuffer, not the window: they drop to 1280
    // x 720 while the window stays 1920 wide.
    EXPECT_EQ(engine->GetScreenWidth(), 1280);
    EXPECT_EQ(engine->GetScreenHeight(), 720);
    EXPECT_EQ(WindowRect().right - WindowRect().left, 1920);
}

TEST_F(DisplayModes, FullscreenOnAndOffChangesStyleSizeAndFlag) {
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}}, {1920, 1080, 32, 60}, {0, 0, 1920, 1040});
    RenderEngine* engine = RenderEngine::GetInstance();
    MakeWindow(1280, 720);
    // InitDisplay is not called here, so the engine is given its window by hand before
    // SetFullscreen works on it.
    engine->window = app.window;
    engine->SetFullscreen(true);
    EXPECT_TRUE(engine->fullscreen);
    EXPECT_TRUE(IsFullscreenActive());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE)) &
                  (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              0u);
    RECT r = WindowRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1920);
    engine->SetFullscreen(true); // already on: nothing
    EXPECT_TRUE(IsFullscreenActive());

    engine->SetFullscreen(false);
    EXPECT_FALSE(engine->fullscreen);
    EXPECT_FALSE(IsFullscreenActive());
    // The window has been shown, so its visible bit is masked out before the style is compared
    // with the one it was created with.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE)) & ~WS_VISIBLE, WS_OVERLAPPEDWINDOW);
    r = WindowRect();
    EXPECT_EQ(r.right - r.left, 1280) << "the framebuffer's size";
    EXPECT_EQ(r.left, 960 - 640);

    // A display that refuses the switch leaves the flag, the style and the window as they were.
    Testing::FailDisplayChanges(true);
    // The window is back in windowed mode here, so a refused switch has to leave the flag false
    // and the full overlapped style in place.
    engine->SetFullscreen(true);
    EXPECT_FALSE(engine->fullscreen);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE)) & ~WS_VISIBLE, WS_OVERLAPPEDWINDOW);
    // Lifts the forced failure again so that it does not outlast this check.
    Testing::FailDisplayChanges(false);
}

// The framebuffer is scaled by the smaller of the two window ratios and centred along the other
// axis. For 1280 x 1024 in 1920 x 1080 the ratios are 1.5 and about 1.055; the second gives 1350 x
// 1080, and (1920 - 1350) / 2 = 285 is left at the side. For 32 x 16 in 64 x 64 the factor is 2,
// giving 64 x 32 with 16 above.
TEST_F(DisplayModes, TheCompositeViewportLetterboxesTheFramebufferIntoTheWindow) {
    RenderEngine* engine = RenderEngine::GetInstance();
    const struct {
        float windowW, windowH;
        int fbW, fbH;
        int x, y, w, h;
    } cases[] = {
        {1920, 1080, 1280, 1024, 285, 0, 1350, 1080},
        {1920, 1200, 1280, 720, 0, 60, 1920, 1080},
        {1280, 720, 1280, 720, 0, 0, 1280, 720},
        {64, 64, 32, 16, 0, 16, 64, 32},
    };
    for (const auto& c : cases) {
        // Packs both sizes into one readable number: 1280 x 1024 is traced as 12801024.
        SCOPED_TRACE(c.fbW * 10000 + c.fbH);
        // The window size has to be in place first, because ResizeFramebuffers computes the
        // viewport from it.
        engine->windowWidth = c.windowW;
        engine->windowHeight = c.windowH;
        engine->ResizeFramebuffers(c.fbW, c.fbH);
        EXPECT_EQ(engine->compositeViewport[0], c.x);
        EXPECT_EQ(engine->compositeViewport[1], c.y);
        EXPECT_EQ(engine->compositeViewport[2], c.w);
        EXPECT_EQ(engine->compositeViewport[3], c.h);
        EXPECT_EQ(engine->GetScreenWidth(), c.fbW);
        EXPECT_EQ(engine->GetScreenHeight(), c.fbH);
        EXPECT_FLOAT_EQ(engine->aspect, float(c.fbW) / float(c.fbH));
    }
}

TEST_F(DisplayModes, SizesThatCannotBeAWindowOrATargetAreRefusedWithAConsoleLine) {
    RenderEngine* engine = RenderEngine::GetInstance();
    MakeWindow(1280, 720);
    engine->window = app.window;
    // Sets a known good size; the refused calls below must leave the framebuffer at exactly this
    // 800 x 600.
    engine->ResizeFramebuffers(800, 600);
    // Covers zero and negative values on either side and sizes that are too large, in one
    // direction or in both. 16385 x 16 shows that one excessive side is enough.
    const struct {
        int w, h;
    } bad[] = {{0, 720}, {1280, 0}, {-5, 10}, {10, -5}, {100000, 10}, {16385, 16}, {20000, 20000}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        VeltraTest::ClearConsole();
        g_sizes.clear();
        engine->ResizeFramebuffers(c.w, c.h);
        engine->ResizeApplication(c.w, c.h);
        EXPECT_EQ(engine->GetScreenWidth(), 800);
        EXPECT_EQ(engine->framebufferHeight, 600.0f);
        EXPECT_TRUE(g_sizes.empty()) << "the window is not resized";
        const std::vector<std::string> lines = VeltraTest::ConsoleLines();
        ASSERT_EQ(lines.size(), 2u);
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // that the line begins with this text. The order of the two lines follows the order of the
        // two calls.
        EXPECT_EQ(lines[0].rfind("ResizeFramebuffers: " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                     " is not a usable size",
                                 0),
                  0u)
            << lines[0];
        EXPECT_EQ(lines[1].rfind("ResizeApplication: ", 0), 0u) << lines[1];
    }
    // The smallest size is still accepted, so the lower limit refuses zero but not one.
    engine->ResizeFramebuffers(1, 1);
    EXPECT_EQ(engine->GetScreenWidth(), 1);
}
