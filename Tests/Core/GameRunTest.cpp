// The built game as a child process: under Xvfb on X11 and GLX, in a copy of Game/ with its own HOME.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "Support/Engine/GameProcess.h"
#include "Support/TempFolder.h"

using VeltraTest::GameRun;
using VeltraTest::GameRunOptions;
using VeltraTest::RunGame;

TEST(GameRun, TheGameStartsUnderXvfbAndRunsUntilStopped) {
    GameRunOptions options;
    options.stopWhenOutputHas = {"OpenGL Initialized:", "Version: "};
    options.settleSeconds = 2.0; // frames keep running after the start-up lines
    options.timeoutSeconds = 60.0;
    GameRun run = RunGame(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_TRUE(run.stoppedAfterStartup) << "exit " << run.exitCode << " signal " << run.signal << "\n" << run.out << run.err;
    EXPECT_EQ(run.signal, SIGTERM) << "it was still running when stopped";
    EXPECT_TRUE(std::regex_search(run.out, std::regex("OpenGL Initialized:\nVendor: [^\n]+\nRenderer: [^\n]+\nVersion: 4\\.[3-9]")))
        << run.out;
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
