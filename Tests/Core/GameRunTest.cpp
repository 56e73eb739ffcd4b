// The built game as a child process: under Xvfb on X11 and GLX, in a copy of Game/ with its own HOME.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Window/Cursor.h"
#include "Support/Engine/GameProcess.h"
#include "Support/TempFolder.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// Last: Xlib's macros (None, Status, Bool) stay out of the other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

using VeltraTest::GameRun;
using VeltraTest::GameRunOptions;
using VeltraTest::RunGame;

namespace {

// The top-level windows of an X server, as the game's run sees them.
struct ShownWindow {
    std::string title;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// The cursor picture the X server shows: ARGB, premultiplied, rows top-down.
struct ShownCursor {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;
};

struct ServerView {
    bool opened = false;
    std::vector<ShownWindow> windows;
    ShownCursor cursor; // after the pointer moved over the game's window
};

// Moves the pointer over the window at the screen's top-left corner until the game has set its
// cursor (it does so in the frame after a move), or about two seconds have passed.
ShownCursor CursorAfterMoves(Display* x) {
    ShownCursor shown;
    for (int i = 0; i < 40; ++i) {
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 200 + i % 2, 200);
        XSync(x, False);
        usleep(50000);
        XFixesCursorImage* image = XFixesGetCursorImage(x);
        if (!image) continue;
        shown.width = image->width;
        shown.height = image->height;
        shown.hotX = image->xhot;
        shown.hotY = image->yhot;
        shown.argb.clear();
        for (int p = 0; p < image->width * image->height; ++p)
            shown.argb.push_back(static_cast<uint32_t>(image->pixels[p] & 0xFFFFFFFFu));
        XFree(image);
        if (shown.width == 32) break;
    }
    return shown;
}

ServerView LookAtTheServer(const std::string& display, const std::string& authFile) {
    ServerView view;
    setenv("XAUTHORITY", authFile.c_str(), 1);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return view;
    view.opened = true;
    std::vector<ShownWindow>& shown = view.windows;
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x, children[i], &a)) continue;
            ShownWindow w;
            w.width = a.width;
            w.height = a.height;
            w.viewable = a.map_state == IsViewable;
            XTextProperty name;
            if (XGetWMName(x, children[i], &name) && name.value) {
                w.title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
                XFree(name.value);
            }
            shown.push_back(w);
        }
        if (children) XFree(children);
    }
    view.cursor = CursorAfterMoves(x);
    XCloseDisplay(x);
    return view;
}

} // namespace

TEST(GameRun, TheGameStartsUnderXvfbAndRunsUntilStopped) {
    GameRunOptions options;
    options.stopWhenOutputHas = {"OpenGL Initialized:", "Version: ", "Render Engine Initialized"};
    options.settleSeconds = 2.0; // frames keep running after the start-up lines
    options.timeoutSeconds = 60.0;
    ServerView view;
    std::string optionsFile; // the game's HOME sits beside its copied folder
    options.prepare = [&](const std::string& gameFolder) {
        optionsFile = std::filesystem::path(gameFolder).parent_path().string() + "/home/Documents/Veltra/options.dat";
    };
    options.whileRunning = [&](const std::string& display, const std::string& authFile) {
        view = LookAtTheServer(display, authFile);
        // The first frame writes the options; on a loaded machine it may come after the settle time.
        for (int i = 0; i < 200 && !std::filesystem::exists(optionsFile); ++i) usleep(100000);
    };
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_TRUE(run.stoppedAfterStartup) << "exit " << run.exitCode << " signal " << run.signal << "\n" << run.out << run.err;
    EXPECT_EQ(run.signal, SIGTERM) << "it was still running when stopped";
    EXPECT_TRUE(VeltraTest::HasStartupLines(run.out)) << run.out;
    // The X server's one mode is the list the render engine offers, and the engine started.
    EXPECT_NE(run.out.find("Supported Resolutions: \n0. 1280 x 720\nRender Engine Initialized\n"), std::string::npos)
        << run.out;
    // No sound card here: the sound layer falls back quietly, without ALSA's own error lines.
    EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
    // The X server shows one window: the game's, titled, at the desktop size (a first run is
    // fullscreen at the desktop size).
    ASSERT_TRUE(view.opened) << "the game's X server";
    std::vector<ShownWindow> viewable;
    for (const ShownWindow& w : view.windows)
        if (w.viewable) viewable.push_back(w);
    ASSERT_EQ(viewable.size(), 1u) << view.windows.size() << " top-level windows";
    EXPECT_EQ(viewable[0].title, "Kelpmoor");
    EXPECT_EQ(viewable[0].width, 1280);
    EXPECT_EQ(viewable[0].height, 720);
    // Over it, the cursor is the picture of the game's cursor file, with its hot spot.
    Platform::CursorImage file;
    std::string error;
    std::string bytes = VeltraTest::ReadTextFile(run.gameFolder + "/Assets/Textures/UI_Cursor.cur");
    ASSERT_TRUE(Platform::DecodeCursorFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), &file, &error)) << error;
    const ShownCursor& cursor = view.cursor;
    ASSERT_EQ(cursor.width, file.width);
    ASSERT_EQ(cursor.height, file.height);
    EXPECT_EQ(cursor.hotX, file.hotspotX);
    EXPECT_EQ(cursor.hotY, file.hotspotY);
    int differing = 0;
    for (size_t p = 0; p < cursor.argb.size(); ++p) {
        const uint8_t* rgba = &file.rgba[p * 4];
        uint32_t a = rgba[3];
        uint32_t expected = (a << 24) | ((rgba[0] * a / 255) << 16) | ((rgba[1] * a / 255) << 8) | (rgba[2] * a / 255);
        if (cursor.argb[p] != expected) ++differing;
    }
    EXPECT_EQ(differing, 0);
    // Its own HOME got the per-user folder, and its working folder was the copy.
    EXPECT_TRUE(std::filesystem::exists(run.homeFolder + "/Documents/Veltra/log.txt"));
    // The first frame wrote the options of that first run: the desktop size, fullscreen.
    EXPECT_EQ(VeltraTest::ReadTextFile(run.homeFolder + "/Documents/Veltra/options.dat"), "1280 720\n1\n0.75\n0\n2.2\n");
    EXPECT_TRUE(std::filesystem::exists(run.gameFolder + "/Assets/Textures/UI_Cursor.cur"));
}

TEST(GameRun, AStartUpFailureIsReportedOnTheErrorStreamWithExitCodeOne) {
    GameRunOptions options;
    options.underXvfb = false;
    options.environment = {{"SDL_VIDEODRIVER", "no-such-driver"}};
    options.timeoutSeconds = 30.0;
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("Call to RegisterClass failed.\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("OpenGL Initialized:"), std::string::npos);
}

namespace {

// The game's window as the X server shows it: RGB bytes, rows top-down.
struct Grab {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    double Luminance(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    }
    // Mean luminance over a rectangle given in fractions of the picture.
    double Mean(double x0, double y0, double x1, double y1) const {
        double sum = 0.0;
        int n = 0;
        for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
            for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x, ++n) sum += Luminance(x, y);
        return n ? sum / n : 0.0;
    }
};

Grab GrabGameWindow(const std::string& display, const std::string& authFile) {
    Grab grab;
    setenv("XAUTHORITY", authFile.c_str(), 1);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return grab;
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && grab.rgb.empty(); ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
            XImage* image = XGetImage(x, children[i], 0, 0, a.width, a.height, AllPlanes, ZPixmap);
            if (!image) continue;
            grab.width = a.width;
            grab.height = a.height;
            grab.rgb.resize(static_cast<size_t>(a.width) * a.height * 3);
            for (int py = 0; py < a.height; ++py)
                for (int px = 0; px < a.width; ++px) {
                    const unsigned long pixel = XGetPixel(image, px, py);
                    uint8_t* out = &grab.rgb[(static_cast<size_t>(py) * a.width + px) * 3];
                    out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
                    out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
                    out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
                }
            XDestroyImage(image);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(x);
    return grab;
}

} // namespace

// The test level of Tests/Fixtures/Levels as the game's first level: the player sees the lit
// floor, the meshes, the skybox, and the roof's shadow over the left half of the floor.
TEST(GameRun, TheShadowTestLevelShowsLitAndShadowedFloor) {
    GameRunOptions options;
    options.prepare = [](const std::string& folder) {
        std::filesystem::copy_file(std::string(VELTRA_SOURCE_DIR) + "/Tests/Fixtures/Levels/ShadowTest.xml",
                                   folder + "/splashScreen.xml", std::filesystem::copy_options::overwrite_existing);
    };
    options.stopWhenOutputHas = {"Render Engine Initialized"};
    options.settleSeconds = 8.0; // a few frames on the software renderer
    options.timeoutSeconds = 90.0;
    Grab grab;
    options.whileRunning = [&](const std::string& display, const std::string& authFile) {
        grab = GrabGameWindow(display, authFile);
    };
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.stoppedAfterStartup) << "exit " << run.exitCode << " signal " << run.signal << "\n" << run.out << run.err;
    ASSERT_EQ(grab.width, 1280) << run.out;
    ASSERT_EQ(grab.height, 720);

    // Kept with the test's files; VELTRA_GRAB_PNG names a copy to keep (the README's picture).
    stbi_write_png("grab.png", grab.width, grab.height, 3, grab.rgb.data(), grab.width * 3);
    if (const char* keep = std::getenv("VELTRA_GRAB_PNG"))
        stbi_write_png(keep, grab.width, grab.height, 3, grab.rgb.data(), grab.width * 3);

    // Not blank: the luminance spreads over the picture.
    double sum = 0.0, squares = 0.0;
    const int n = grab.width * grab.height;
    for (int y = 0; y < grab.height; ++y)
        for (int x = 0; x < grab.width; ++x) {
            const double l = grab.Luminance(x, y);
            sum += l;
            squares += l * l;
        }
    const double mean = sum / n;
    EXPECT_GT(std::sqrt(squares / n - mean * mean), 10.0) << "mean " << mean;
    // The floor near the camera: the right half in the sun, the left half in the roof's shadow.
    const double lit = grab.Mean(0.62, 0.85, 0.9, 0.97);
    const double shadowed = grab.Mean(0.1, 0.85, 0.38, 0.97);
    EXPECT_GT(lit, shadowed + 20.0) << "lit " << lit << " shadowed " << shadowed;
    EXPECT_GT(shadowed, 2.0) << "the shadowed floor still has its ambient light";
}

// A level with the skinned bar as the game's first level: its initial clip plays from the
// start, so pictures of the window taken a little apart show the bar in different poses.
TEST(GameRun, TheSkinnedBarOfALevelPlaysItsInitialAnimation) {
    GameRunOptions options;
    options.prepare = [](const std::string& folder) {
        std::filesystem::copy_file(std::string(VELTRA_SOURCE_DIR) + "/Tests/Fixtures/Levels/SkinnedTest.xml",
                                   folder + "/splashScreen.xml", std::filesystem::copy_options::overwrite_existing);
    };
    options.stopWhenOutputHas = {"Render Engine Initialized"};
    options.settleSeconds = 8.0;
    options.timeoutSeconds = 90.0;
    std::vector<Grab> grabs;
    options.whileRunning = [&](const std::string& display, const std::string& authFile) {
        for (int i = 0; i < 4; ++i) {
            if (i) usleep(450000);
            grabs.push_back(GrabGameWindow(display, authFile));
        }
    };
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.stoppedAfterStartup) << "exit " << run.exitCode << " signal " << run.signal << "\n" << run.out << run.err;
    ASSERT_EQ(grabs.size(), 4u);
    for (const Grab& g : grabs) ASSERT_EQ(g.width, 1280) << run.out;
    for (size_t i = 0; i < grabs.size(); ++i)
        stbi_write_png(("skinned" + std::to_string(i) + ".png").c_str(), grabs[i].width, grabs[i].height, 3,
                       grabs[i].rgb.data(), grabs[i].width * 3);

    // The bar is there: lit pixels in the middle of the picture.
    int lit = 0;
    const Grab& first = grabs.front();
    for (int y = 0; y < first.height; ++y)
        for (int x = first.width / 4; x < 3 * first.width / 4; ++x) lit += first.Luminance(x, y) > 20.0;
    EXPECT_GT(lit, 2000) << "the bar is drawn";
    // And it moves: some pair of pictures differs in many pixels.
    int most = 0;
    for (size_t a = 0; a < grabs.size(); ++a)
        for (size_t b = a + 1; b < grabs.size(); ++b) {
            int changed = 0;
            for (int y = 0; y < first.height; ++y)
                for (int x = 0; x < first.width; ++x)
                    changed += std::fabs(grabs[a].Luminance(x, y) - grabs[b].Luminance(x, y)) > 30.0;
            most = std::max(most, changed);
        }
    EXPECT_GT(most, 1000) << "the pose changes between the pictures";
}

// The game's own splash screen: its canvas shows the emblem picture below the centre and the
// title text near the top, over the camera's black image.
TEST(GameRun, TheSplashScreenShowsItsEmblemAndTitle) {
    GameRunOptions options;
    options.stopWhenOutputHas = {"Render Engine Initialized"};
    options.settleSeconds = 6.0;
    options.timeoutSeconds = 90.0;
    Grab grab;
    options.whileRunning = [&](const std::string& display, const std::string& authFile) {
        grab = GrabGameWindow(display, authFile);
    };
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.stoppedAfterStartup) << "exit " << run.exitCode << " signal " << run.signal << "\n" << run.out << run.err;
    ASSERT_EQ(grab.width, 1280) << run.out;
    ASSERT_EQ(grab.height, 720);
    if (const char* keep = std::getenv("VELTRA_SPLASH_PNG"))
        stbi_write_png(keep, grab.width, grab.height, 3, grab.rgb.data(), grab.width * 3);
    SCOPED_TRACE(run.out);

    // Share of the pixels of a rectangle (in pixels, rows top-down) that pass a test.
    auto share = [&](int x0, int y0, int x1, int y1, auto test) {
        int hits = 0, n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                const uint8_t* p = &grab.rgb[(static_cast<size_t>(y) * grab.width + x) * 3];
                if (test(p[0], p[1], p[2])) ++hits;
            }
        return n ? static_cast<double>(hits) / n : 0.0;
    };
    auto kelp = [](int r, int g, int b) { return g > r + 50 && g > b + 30; };
    auto gold = [](int r, int g, int b) { return r > 110 && g > 80 && b < r / 2 && r >= g; };
    auto bright = [](int r, int g, int b) { return r + g + b > 300; };
    auto dark = [](int r, int g, int b) { return r + g + b < 30; };

    // The emblem: 320 x 320 pixels centred at (640, 432): kelp fronds inside a gold rim.
    EXPECT_GT(share(500, 292, 780, 572, kelp), 0.05) << "kelp green in the emblem";
    EXPECT_GT(share(480, 272, 800, 592, gold), 0.05) << "its gold rim";
    EXPECT_GT(share(150, 292, 400, 572, dark), 0.95) << "nothing beside it";
    EXPECT_GT(share(880, 292, 1130, 572, dark), 0.95);
    // The title: bright glyphs around y = 101, centred; strokes, not a filled box.
    const double title = share(240, 50, 1040, 152, bright);
    EXPECT_GT(title, 0.03) << "the title's glyphs";
    EXPECT_LT(title, 0.7);
    EXPECT_GT(share(240, 0, 1040, 30, dark), 0.95) << "above the title";
    EXPECT_GT(share(240, 180, 1040, 260, dark), 0.95) << "between the title and the emblem";
}
