#pragma once
// The program's spine: the game window with its OpenGL context, the window procedure, and the
// frame loop that runs one frame per pass on the main thread until a WM_QUIT, or until a script's
// quit request ends the process.
//
// Frame, in order: frame time; quit check; per-frame input reset (timed into the input slot);
// message pump (messages slot); input poll (input slot again); dead-listener sweep; scene update
// (scene slot); audio (audio slot); an empty phase (its own slot); render (render slot); frame
// slot and shares; the editor's drag flag; buffer swap.
//
// The render engine is called directly: its options give the window's size and fullscreen flag
// (its first use, at window creation, reads "options.dat"); start-up runs its InitDisplay,
// Initialise and SetResolution; WM_SIZE hands it the client size; the render phase is its
// PrepareFrame, ShadowPass, Render and EndFrame; Shutdown empties its list of views.
//
// Seams for systems that are built elsewhere (`Systems`, each a no-op while empty; the systems
// fill them in InstallSystemHooks in Application.cpp): the sound system's window and update;
// debug drawing's start-up; the editor's dropped-files handler; and the two eager services of
// the program entry that live in other folders (the script manager and the sound system).
#include <functional>

#include "Platform/Window/WinTypes.h"

class Application {
public:
    struct Systems {
        // Program entry, second and sixth of the eager services.
        std::function<void()> createScriptManager;
        std::function<void()> createSoundSystem;
        // Sound system: the window handle, and the per-frame update followed by the reset of the
        // stored listener to position (1, 0, 0), up (0, 1, 0), forward (0, 0, -1), no velocity.
        std::function<void(Platform::HWND)> giveSoundWindow;
        std::function<void()> updateSound;
        // DebugDraw::Init.
        std::function<void()> initialiseDebugDraw;
        // The editor's dropped-files handler; the drop handle is released after it.
        std::function<void(Platform::HDROP)> dropFiles;
    };
    // Process-wide; made (and filled by InstallSystemHooks) on first use.
    static Systems& GetSystems();

    // Start-up, main loop, shutdown. A std::exception on the way runs Shutdown and is thrown on
    // as a std::runtime_error with the same message.
    void Run(Platform::HINSTANCE instance, int nCmdShow);
    // Window title and class from the string table, the window class, the window and its context,
    // the accelerator table.
    void InitWindow(Platform::HINSTANCE instance, int nCmdShow);
    // The game window with its 4.3 core debug context (4x multisampled, depth 24, stencil 8),
    // shown. Throws std::runtime_error on each failure. When the fullscreen display change is
    // refused the window stays windowed (the render engine's flag is cleared) and still gets its
    // context.
    bool CreateWindowAndContext(Platform::HINSTANCE instance, int nCmdShow);
    // Frames until a WM_QUIT has been seen (that frame finishes first).
    void MainLoop();
    // The renderer's views list, the context, the device context and the window; each once.
    void Shutdown();
    static Platform::LRESULT WndProc(Platform::HWND window, Platform::UINT message, Platform::WPARAM wParam,
                                     Platform::LPARAM lParam);

    // Run's steps before the loop, for tests that step the game frame by frame.
    void Startup(Platform::HINSTANCE instance, int nCmdShow);
    // Before the first frame: the frame timer starts its window now.
    void BeginFrames();
    // One pass of the loop; false once the frame that saw WM_QUIT has finished.
    bool RunFrame();

    // The window title and class name buffers (100 wide characters each), and the game cursor.
    static const wchar_t* Title();
    static const wchar_t* ClassName();
    static Platform::HCURSOR GameCursor();

    Platform::HWND window = nullptr;
    Platform::HDC deviceContext = nullptr;
    Platform::HGLRC glContext = nullptr;
    Platform::HACCEL accelerators = nullptr;

private:
    void PumpMessages();

    bool keepRunning_ = true;
};

// GLEW, the start-up lines, viewport, depth test and back-face culling, then the asset scan.
void InitOpenGL();

// Program entry: the eager services, then Application::Run. Returns 0 when Run returns; prints a
// failure's message to the error stream, pauses and returns 1.
int wWinMain(Platform::HINSTANCE instance, Platform::HINSTANCE previous, Platform::LPWSTR commandLine, int nCmdShow);

// The "pause" after a fatal start-up error: waits for Enter, only when standard input is a terminal.
void PauseForUser();
