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
// Seams for systems that are built elsewhere (`Systems`, each a no-op while empty; the systems
// fill them in InstallSystemHooks in Application.cpp): the render engine's window settings,
// start-up, resize and frame; the sound system's window and update; debug drawing's start-up;
// the editor's dropped-files handler; and the two eager services of the program entry that live
// in other folders (the script manager and the sound system).
#include <functional>

#include "Platform/Window/WinTypes.h"

class Application {
public:
    // The render engine's window size and fullscreen flag (from its options).
    struct WindowSettings {
        float width = 1280.0f;
        float height = 720.0f;
        bool fullscreen = false;
    };

    struct Systems {
        // Program entry, second and sixth of the eager services.
        std::function<void()> createScriptManager;
        std::function<void()> createSoundSystem;
        // Render engine. windowSettings' first call makes the engine, which reads "options.dat".
        std::function<WindowSettings()> windowSettings;
        // RenderEngine::InitDisplay(application), RenderEngine::Initialise(), then SetResolution
        // with the selected resolution.
        std::function<void(Application&)> initialiseRenderEngine;
        std::function<bool()> renderEngineInitialised;
        std::function<void(float width, float height)> storeWindowSize;
        std::function<void(int width, int height)> resizeFramebuffers;
        // The display refused the fullscreen switch at window creation; the game runs windowed.
        std::function<void()> fullscreenRefused;
        // PrepareFrame, ShadowPass, Render, EndFrame.
        std::function<void()> renderFrame;
        // Empties the engine's list of render views (the views are not deleted).
        std::function<void()> clearRenderViews;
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
    // The render engine's settings, or the start-up values while no render engine is wired.
    static WindowSettings CurrentWindowSettings();

    // Start-up, main loop, shutdown. A std::exception on the way runs Shutdown and is thrown on
    // as a std::runtime_error with the same message.
    void Run(Platform::HINSTANCE instance, int nCmdShow);
    // Window title and class from the string table, the window class, the window and its context,
    // the accelerator table.
    void InitWindow(Platform::HINSTANCE instance, int nCmdShow);
    // The game window with its 4.3 core debug context (4x multisampled, depth 24, stencil 8),
    // shown. Throws std::runtime_error on each failure. When the fullscreen display change is
    // refused the window stays windowed and still gets its context.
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
