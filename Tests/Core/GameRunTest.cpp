// The built game as a child process: under Xvfb on X11 and GLX, in a copy of Game/ with its own HOME.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/Engine/GameProcess.h"
#include "Support/TempFolder.h"

// Last: Xlib's macros (None, Status, Bool) stay out of the other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

std::vector<ShownWindow> TopLevelWindows(const std::string& display, const std::string& authFile) {
    std::vector<ShownWindow> shown;
    setenv("XAUTHORITY", authFile.c_str(), 1);
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return shown;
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
    XCloseDisplay(x);
    return shown;
}

} // namespace

TEST(GameRun, TheGameStartsUnderXvfbAndRunsUntilStopped) {
    GameRunOptions options;
    options.stopWhenOutputHas = {"OpenGL Initialized:", "Version: "};
    options.settleSeconds = 2.0; // frames keep running after the start-up lines
    options.timeoutSeconds = 60.0;
    std::vector<ShownWindow> shown;
    bool looked = false;
    options.whileRunning = [&](const std::string& display, const std::string& authFile) {
        looked = true;
        shown = TopLevelWindows(display, authFile);
    };
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_TRUE(run.stoppedAfterStartup) << "exit " << run.exitCode << " signal " << run.signal << "\n" << run.out << run.err;
    EXPECT_EQ(run.signal, SIGTERM) << "it was still running when stopped";
    EXPECT_TRUE(VeltraTest::HasStartupLines(run.out)) << run.out;
    // The X server shows one window: the game's, titled, at its start-up size.
    ASSERT_TRUE(looked);
    std::vector<ShownWindow> viewable;
    for (const ShownWindow& w : shown)
        if (w.viewable) viewable.push_back(w);
    ASSERT_EQ(viewable.size(), 1u) << shown.size() << " top-level windows";
    EXPECT_EQ(viewable[0].title, "Kelpmoor");
    EXPECT_EQ(viewable[0].width, 1280);
    EXPECT_EQ(viewable[0].height, 720);
    // Its own HOME got the per-user folder, and its working folder was the copy.
    EXPECT_TRUE(std::filesystem::exists(run.homeFolder + "/Documents/Veltra/log.txt"));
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
