/*
 * Runs the game in a prepared copy of its folder and reports how it ended. RunGame builds the
 * folders and the environment, starts the shared Xvfb if asked, forks, and then loops: it drains
 * both output pipes, looks for the child's end, and decides whether to stop it. XServer keeps one
 * server for later runs; its display number and cookie file are valid only after Start has
 * succeeded.
 */
#include "Support/Engine/GameProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;

namespace VeltraTest {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, so that a change of the system time cannot shorten or stretch a
// timeout.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// mkdtemp replaces the six X's in place with a unique ending, so tmpl then holds the real path. An
// empty result means failure.
std::string MakeTempFolder(const std::string& under, const std::string& prefix) {
    std::string tmpl = (fs::path(under) / (prefix + "XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

// Gives 32 hex digits, which is 128 bits, the form xauth expects for the protocol it abbreviates
// as ".".
std::string Cookie() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string c;
    for (int i = 0; i < 32; ++i) c += hex[rd() % 16];
    return c;
}

// Runs a short helper program and waits for it; true when it exits with 0.
bool RunQuietly(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit leaves without running the parent's exit handlers in
        // the forked copy, and the non-zero code makes the parent return false.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the status would be read before the child
    // has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads until nothing is left for now. The descriptor must be non-blocking, or the last read would
// hang while the writer is alive. Only end of file clears *open; after EAGAIN the caller tries
// again later.
void DrainInto(int fd, std::string& into, bool* open) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) *open = false;
        return; // EAGAIN or EOF
    }
}

// True for an empty list, which is why RunGame checks for that case before calling it.
bool HasAll(const std::string& text, const std::vector<std::string>& needles) {
    for (const auto& n : needles)
        if (text.find(n) == std::string::npos) return false;
    return true;
}

} // namespace

std::string KelpmoorPath() { return std::string(VELTRA_BINARY_DIR) + "/Kelpmoor"; }

bool HasStartupLines(const std::string& out) {
    // The GL lines, then the display modes the render engine offers and its start.
    static const std::regex lines(
        "(^|\n)OpenGL Initialized:\nVendor: [^\n]+\nRenderer: [^\n]+\nVersion: 4\\.[3-9][^\n]*\n"
        "Supported Resolutions: \n(\\d+\\. \\d+ x \\d+\n)+Render Engine Initialized\n");
    // A search, not a full match: other output may stand before and after the block, but its lines
    // must follow each other directly, with at least one display mode.
    return std::regex_search(out, lines);
}

XServer& XServer::Shared() {
    static XServer server;
    return server;
}

bool XServer::Start(std::string* error) {
    // Signal 0 delivers nothing and only asks whether the process exists, so later runs share the
    // server already started.
    if (pid_ > 0 && kill(pid_, 0) == 0) return true;
    folder_ = MakeTempFolder(fs::temp_directory_path().string(), "veltra-xvfb-");
    if (folder_.empty()) {
        *error = "cannot make a folder for the X server";
        return false;
    }
    authFile_ = folder_ + "/Xauthority";
    std::string cookie = Cookie();
    // The server accepts every cookie its -auth file holds, whatever display the entry names;
    // the client's entry for the real display number is added once the server has told it.
    if (!RunQuietly({"xauth", "-q", "-f", authFile_, "add", ":0", ".", cookie})) {
        *error = "xauth could not write the cookie (is xauth installed?)";
        return false;
    }
    // Xvfb picks a free display itself and writes its number and a newline to this pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    std::string log = folder_ + "/Xvfb.log";
    pid_t pid = fork();
    if (pid < 0) {
        *error = "fork failed";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (logFd >= 0) {
            dup2(logFd, STDOUT_FILENO);
            dup2(logFd, STDERR_FILENO);
        }
        // A process group of its own keeps a Ctrl-C in the terminal, which goes to the test's
        // group, from ending the server.
        setpgid(0, 0);
        // The write end stays open across exec, so the server can be told its number as text.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-auth",
               authFile_.c_str(), "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, the read below sees end of file if the server dies without an
    // answer.
    close(fds[1]);
    pid_ = pid;
    std::string number;
    auto start = Clock::now();
    // Waits up to 20 seconds, taking one byte at a time until the newline. The bytes '9', '9' and
    // newline give "99", hence the display ":99".
    while (Since(start) < 20.0) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char c;
            ssize_t n = read(fds[0], &c, 1);
            if (n <= 0) break;
            if (c == '\n') break;
            number += c;
        }
        int status;
        // This wait has already reaped the server, so pid_ is cleared to keep Stop() from
        // signalling a number that may belong to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
    close(fds[0]);
    if (pid_ < 0 || number.empty()) {
        *error = "Xvfb did not start: " + ReadTextFile(log);
        // Stop() deletes the folder with the log, so the log has to be read into the message
        // before this.
        Stop();
        return false;
    }
    display_ = ":" + number;
    if (!RunQuietly({"xauth", "-q", "-f", authFile_, "add", display_, ".", cookie})) {
        *error = "xauth could not add the display's cookie";
        Stop();
        return false;
    }
    return true;
}

// Asks with SIGTERM, looks every 20 ms for up to 5 seconds, then uses SIGKILL and reaps the
// process. Clearing pid_ and folder_ makes a second call do nothing, as when the destructor
// follows an explicit Stop().
void XServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        auto start = Clock::now();
        int status;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Since(start) > 5.0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(20000);
        }
    }
    pid_ = -1;
    display_.clear();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        folder_.clear();
    }
}

XServer::~XServer() { Stop(); }

// A failure before the fork returns early with the reason in run.error and started still false.
// After the fork the result is told by exitCode, signal and the two stop flags.
GameRun RunGame(const GameRunOptions& options) {
    GameRun run;
    std::string executable = options.executable.empty() ? KelpmoorPath() : options.executable;
    std::string source = options.gameDir.empty() ? GameDir() : options.gameDir;
    if (access(executable.c_str(), X_OK) != 0) {
        run.error = "no game executable at " + executable;
        return run;
    }
    std::string base = TestRoot().empty() ? fs::temp_directory_path().string() : TestRoot();
    std::string folder = MakeTempFolder(base, "game-run-");
    if (folder.empty()) {
        run.error = "cannot make the run's folder";
        return run;
    }
    run.gameFolder = folder + "/Game";
    run.homeFolder = folder + "/home";
    std::error_code ec;
    // The game works on a copy, so neither its own writes nor the prepare callback, which runs
    // after this, change the source folder.
    fs::copy(source, run.gameFolder, fs::copy_options::recursive, ec);
    if (ec) {
        run.error = "cannot copy " + source + ": " + ec.message();
        return run;
    }
    fs::create_directories(run.homeFolder + "/.config");
    if (options.prepare) options.prepare(run.gameFolder);

    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", run.homeFolder},
        {"XDG_CONFIG_HOME", run.homeFolder + "/.config"},
        {"LP_NUM_THREADS", "2"},
    };
    // The child's environment is emptied before the start, so the shader cache setting must be
    // carried over by hand.
    if (const char* cache = std::getenv("MESA_SHADER_CACHE_DIR")) env.emplace_back("MESA_SHADER_CACHE_DIR", cache);
    std::string display, authFile;
    if (options.underXvfb) {
        XServer& x = XServer::Shared();
        if (!x.Start(&run.error)) return run;
        display = x.Display();
        authFile = x.AuthFile();
        env.emplace_back("DISPLAY", display);
        env.emplace_back("XAUTHORITY", authFile);
        // The game runs on X11 and GLX: no silent fallback to another video driver.
        env.emplace_back("SDL_VIDEODRIVER", "x11");
    }
#ifdef VELTRA_SANITIZE
    // The game ends its own way (exit from a frame, or our SIGTERM) with its services still in
    // use, which the leak check would count; memory errors and undefined behaviour still stop it.
    env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    env.emplace_back("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1");
#endif
    // The caller's entries come last and setenv overwrites, so they win: {"LP_NUM_THREADS", "1"}
    // replaces the "2" set above.
    for (const auto& e : options.environment) env.push_back(e);

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        run.error = "pipe failed";
        return run;
    }
    pid_t pid = fork();
    if (pid < 0) {
        run.error = "fork failed";
        return run;
    }
    if (pid == 0) {
        // The pipe ends become the standard streams, and the original descriptors are then closed,
        // so that the streams are the child's only hold on the pipes and end of file arrives when
        // they close.
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        // Code 126 stands for a failed chdir and 127 for a failed exec; the caller sees either one
        // as run.exitCode.
        if (chdir(run.gameFolder.c_str()) != 0) _exit(126);
        clearenv();
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must drop its write ends, or its reads would never reach end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    // DrainInto relies on this to return once a pipe is empty.
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    run.started = true;

    auto start = Clock::now();
    bool outOpen = true, errOpen = true, exited = false, stopping = false;
    // Negative means not set; both are seconds since start.
    double stopAt = -1.0, killAt = -1.0;
    int status = 0;
    while (!exited) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        // Sleeps at most 50 ms, so the deadlines below are checked even when the game prints
        // nothing. Draining on each pass also keeps the game from blocking on a full pipe.
        poll(fds, 2, 50);
        if (outOpen) DrainInto(outPipe[0], run.out, &outOpen);
        if (errOpen) DrainInto(errPipe[0], run.err, &errOpen);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        double now = Since(start);
        // Set once, when the last awaited text arrives: texts complete at 3.0 s with settleSeconds
        // 1.5 give stopAt 4.5.
        if (!stopping && !options.stopWhenOutputHas.empty() && stopAt < 0 && HasAll(run.out, options.stopWhenOutputHas))
            stopAt = now + options.settleSeconds;
        if (!stopping && stopAt >= 0 && now >= stopAt) {
            // Called before the SIGTERM, so that the game and its display are still there. The
            // loop waits for the callback and reads no output meanwhile.
            if (options.whileRunning) options.whileRunning(display, authFile);
            stopping = true;
            run.stoppedAfterStartup = true;
            kill(pid, SIGTERM);
            killAt = now + 5.0;
        }
        // The stopping flag lets only one of the two stops happen. With the default of 60 seconds,
        // SIGTERM goes out at about 60 and SIGKILL at about 65.
        if (!stopping && now >= options.timeoutSeconds) {
            stopping = true;
            run.timedOut = true;
            kill(pid, SIGTERM);
            killAt = now + 5.0;
        }
        if (stopping && killAt >= 0 && now >= killAt) {
            kill(pid, SIGKILL);
            // Unset again so that SIGKILL is sent once; the loop goes on until waitpid has reaped
            // the child.
            killAt = -1.0;
        }
    }
    // What the pipes still hold.
    for (int i = 0; i < 20 && (outOpen || errOpen); ++i) {
        if (outOpen) DrainInto(outPipe[0], run.out, &outOpen);
        if (errOpen) DrainInto(errPipe[0], run.err, &errOpen);
        // At most 20 rounds of 10 ms, about 0.2 s: a process started by the game may have
        // inherited the pipes and would otherwise hold up the end of file without limit.
        if (outOpen || errOpen) usleep(10000);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    run.seconds = Since(start);
    // Only one of these two applies, and the other field keeps its default: exitCode -1 after a
    // signal, signal 0 after a normal exit.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

} // namespace VeltraTest
