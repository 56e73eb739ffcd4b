#pragma once
// Runs the built game as a child process: in a temporary copy of Game/ with its own HOME, under
// a private Xvfb (display number from -displayfd, an xauth cookie of its own), with a timeout,
// capturing its standard output, error stream and exit status.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VeltraTest {

struct GameRunOptions {
    std::string executable;        // default: the Kelpmoor built next to the tests
    std::string gameDir;           // default: the repository's Game/
    double timeoutSeconds = 60.0;  // then the game is stopped (SIGTERM, SIGKILL 5 s later)
    bool underXvfb = true;         // false: no DISPLAY at all
    // Stop the game once its standard output holds every one of these texts, `settleSeconds`
    // later (it must still be running then). Empty: wait for it to end by itself.
    std::vector<std::string> stopWhenOutputHas;
    double settleSeconds = 0.0;
    // Extra environment, after HOME, XDG_CONFIG_HOME, DISPLAY, XAUTHORITY and LP_NUM_THREADS.
    std::vector<std::pair<std::string, std::string>> environment;
    // Runs on the copied game folder before the start (writes levels, removes assets, ...).
    std::function<void(const std::string& gameFolder)> prepare;
    // Runs once while the game still runs, after the awaited texts and the settle time, just
    // before the stop: with the X display the game is on and that server's xauth file.
    std::function<void(const std::string& display, const std::string& authFile)> whileRunning;
};

struct GameRun {
    bool started = false;        // the process was started at all (see error otherwise)
    std::string error;           // why it could not be started
    int exitCode = -1;           // when it exited by itself
    int signal = 0;              // the signal that ended it
    bool timedOut = false;       // stopped by the timeout
    bool stoppedAfterStartup = false; // stopped by us after its output had the awaited texts
    double seconds = 0.0;        // how long it ran
    std::string out;
    std::string err;
    std::string gameFolder;      // the copy it ran in (kept until the test's folder goes)
    std::string homeFolder;
};

// The Kelpmoor executable of this build.
std::string KelpmoorPath();

// Runs the game once. Temporary folders live inside the current test's folder.
GameRun RunGame(const GameRunOptions& options);

// The game's start-up lines on its standard output: "OpenGL Initialized:", then the vendor,
// renderer and version lines, the version 4.3 or later; then "Supported Resolutions: " with one
// line per mode, and "Render Engine Initialized".
bool HasStartupLines(const std::string& out);

// A private X server for this test process, started on first use and stopped at exit.
class XServer {
public:
    static XServer& Shared();
    // Starts the server when it is not running; false with the reason in *error.
    bool Start(std::string* error);
    const std::string& Display() const { return display_; }
    const std::string& AuthFile() const { return authFile_; }
    void Stop();
    ~XServer();

private:
    XServer() = default;
    int pid_ = -1;
    std::string display_;
    std::string authFile_;
    std::string folder_;
};

} // namespace VeltraTest
