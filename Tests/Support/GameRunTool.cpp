// The smoke run of the built game (Tools/smoke.sh, .ci/run) through the helper the game-run tests
// use: a private Xvfb, a temporary copy of Game/ with its own HOME, a timeout, captured output.
//
// Usage: GameRunTool <path to Kelpmoor>. SMOKE_TIMEOUT (seconds, default 60) bounds the whole
// run; SMOKE_SETTLE (default 3) is how long the game keeps running after its start-up lines.
// Exit status 0 when the start-up lines came and the game was still running when it was stopped,
// or ended by itself with 0; 1 otherwise; 2 when the run could not be made.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Support/Engine/GameProcess.h"

namespace {

double Seconds(const char* variable, double fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    return end && *end == 0 && value >= 0.0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <path to Kelpmoor>\n", argv[0]);
        return 2;
    }
    VeltraTest::GameRunOptions options;
    options.executable = std::filesystem::absolute(argv[1]).string();
    options.timeoutSeconds = Seconds("SMOKE_TIMEOUT", 60.0);
    options.settleSeconds = Seconds("SMOKE_SETTLE", 3.0);
    // Until the first level quits by script the game never ends by itself: it is stopped once it
    // has started and kept running for the settle time.
    options.stopWhenOutputHas = {"OpenGL Initialized:", "Version: ", "Render Engine Initialized"};
    VeltraTest::GameRun run = VeltraTest::RunGame(options);
    if (!run.gameFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(run.gameFolder).parent_path(), ec);
    }
    if (!run.started) {
        std::fprintf(stderr, "smoke: %s\n", run.error.c_str());
        return 2;
    }

    const char* how = run.stoppedAfterStartup ? "stopped" : run.timedOut ? "timed out" : "exited";
    std::printf("--- game stdout\n%s--- game stderr\n%s--- %s, ", run.out.c_str(), run.err.c_str(), how);
    if (run.signal) std::printf("signal %d\n", run.signal);
    else std::printf("exit status %d\n", run.exitCode);

    if (!VeltraTest::HasStartupLines(run.out)) {
        std::fprintf(stderr, "smoke: the game did not print its start-up lines (OpenGL Initialized:, Vendor, "
                             "Renderer, Version 4.3 or later, Supported Resolutions: and its list, Render "
                             "Engine Initialized)\n");
        return 1;
    }
    if (run.stoppedAfterStartup) {
        std::printf("smoke: the game started and was still running after %g s; stopped\n", options.settleSeconds);
        return 0;
    }
    if (run.timedOut) {
        std::fprintf(stderr, "smoke: the run timed out after %g s\n", options.timeoutSeconds);
        return 1;
    }
    if (run.signal == 0 && run.exitCode == 0) {
        std::printf("smoke: the game started and ended with exit code 0\n");
        return 0;
    }
    std::fprintf(stderr, "smoke: the game ended by itself (exit status %d, signal %d)\n", run.exitCode, run.signal);
    return 1;
}
