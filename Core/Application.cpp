/*
 * Brings up the game window and its OpenGL context, runs the frame loop on one thread and takes
 * both down again. wWinMain creates the long-lived services and hands over to Run, which goes
 * through Startup, the loop and Shutdown. Inside the loop the message pump dispatches to WndProc,
 * which has no Application object to work on and so passes what it learns to the engine
 * singletons; later phases of the same frame read it from there. Start-up order matters: the
 * window comes before the context, the context before GLEW, and GLEW before the asset scan and the
 * renderer's set-up.
 */
#include "Core/Application.h"

#include <GL/glew.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "Audio/SoundSystem.h"
#include "Core/AssetManager.h"
#include "Core/Console.h"
#include "Core/Event.h"
#include "Core/FrameTimer.h"
#include "Core/Input.h"
#include "Core/Log.h"
#include "Core/Resource.h"
#include "Core/UIContext.h"
#include "Editor/Editor.h"
#include "Graphics/RenderEngine.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/Display.h"
#include "Platform/Window/GLContext.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scripting/ScriptManager.h"

using namespace Platform;

namespace {

wchar_t g_title[100];
wchar_t g_className[100];
HCURSOR g_cursor = nullptr;

// The systems of other folders join here as they are built:
//   createScriptManager    = ScriptManager::GetInstance
//   createSoundSystem      = SoundSystem::GetInstance
//   giveSoundWindow, updateSound (SoundSystem::Update, then the listener reset)
//   initialiseDebugDraw    = DebugDraw::Init
//   dropFiles              = Editor::OnDropFiles
void InstallSystemHooks(Application::Systems& systems) {
    systems.createScriptManager = [] { ScriptManager::GetInstance(); };
    systems.createSoundSystem = [] { SoundSystem::GetInstance(); };
    systems.giveSoundWindow = [](HWND window) { SoundSystem::GetInstance()->SetWindow(window); };
    systems.updateSound = [] {
        SoundSystem* sound = SoundSystem::GetInstance();
        sound->Update();
        // The reset follows the update, so a listener placed during the scene phase counts for one
        // audio update and has to be placed again in the next frame.
        sound->ResetListener();
    };
}

template <class F, class... A>
void Call(const F& hook, A&&... args) {
    // Calling an empty std::function throws std::bad_function_call, so a hook that nobody filled
    // is skipped here.
    if (hook) hook(std::forward<A>(args)...);
}

// One timed phase: the time between the push and the end goes to the editor's slot.
template <class F>
void Timed(Editor::ProfileSlot slot, F&& phase) {
    // Samples nest: RunFrame pushes one for the whole frame and the phases push theirs inside it.
    // Each push therefore needs its own end, in reverse order, before the frame sample is closed.
    FrameTimer* timer = FrameTimer::GetInstance();
    timer->PushSample();
    phase();
    timer->EndSample(&Editor::GetInstance()->profileTimes[slot]);
}

PixelFormat GamePixelFormat() {
    PixelFormat f;
    f.drawToWindow = true;
    f.supportOpenGL = true;
    f.doubleBuffer = true;
    f.fullAcceleration = true;
    f.colourBits = 32;
    f.alphaBits = 8;
    f.depthBits = 24;
    f.stencilBits = 8;
    f.sampleBuffers = 1;
    f.samples = 4;
    return f;
}

ContextAttributes GameContextAttributes() {
    ContextAttributes a;
    a.majorVersion = 4;
    a.minorVersion = 3;
    a.debug = true;
    a.coreProfile = true;
    a.forwardCompatible = false; // wide lines must keep working
    return a;
}

// A key message to Input, under its left/right code.
void KeyToInput(WPARAM wParam, LPARAM lParam, bool isDown) {
    // Windows sends one virtual key for both Shift keys, for example; the side has to be worked
    // out from the scan code and extended bit in lParam.
    unsigned key = Input::MapLeftRightKey(wParam, lParam);
    Input::GetInstance()->OnKey(&key, &isDown);
}

} // namespace

Application::Systems& Application::GetSystems() {
    // Initialised once, even if two threads arrive together, and never deleted, so hooks can still
    // be called while static objects are being destroyed.
    static Systems* systems = [] {
        auto* s = new Systems();
        InstallSystemHooks(*s);
        return s;
    }();
    return *systems;
}

const wchar_t* Application::Title() { return g_title; }
const wchar_t* Application::ClassName() { return g_className; }
HCURSOR Application::GameCursor() { return g_cursor; }

void Application::Run(HINSTANCE instance, int nCmdShow) {
    try {
        Startup(instance, nCmdShow);
        MainLoop();
        Shutdown();
    } catch (const std::exception& e) {
        // Also reached when Shutdown itself throws. A second run skips each handle that the first
        // one released, since a released handle is set to null.
        Shutdown();
        throw std::runtime_error(e.what());
    }
}

void Application::Startup(HINSTANCE instance, int nCmdShow) {
    // Key handling reads the UI library's state from the first message on.
    UIContext::GetInstance()->Ensure();
    InitWindow(instance, nCmdShow);
    InitOpenGL();
    Input::GetInstance()->SetUp(window);
    RenderEngine* engine = RenderEngine::GetInstance();
    engine->InitDisplay(*this);
    engine->Initialise();
    engine->SetResolution(engine->GetSelectedResolutionIndex());
    Systems& systems = GetSystems();
    Call(systems.giveSoundWindow, window);
    SceneManager* scenes = SceneManager::GetInstance();
    scenes->LoadLevel("splashScreen");
    scenes->windowActive = true;
    Call(systems.initialiseDebugDraw);
}

void Application::InitWindow(HINSTANCE instance, int nCmdShow) {
    Resource::LoadString(instance, Resource::IDS_APP_TITLE, g_title, 100);
    Resource::LoadString(instance, Resource::IDC_VELTRA, g_className, 100);
    WindowClass cls;
    // CS_OWNDC gives the window a device context of its own, which is why the one from GetDC can
    // be kept until Shutdown. The two redraw styles repaint the whole client area when its width
    // or height changes.
    cls.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    cls.procedure = &Application::WndProc;
    cls.instance = instance;
    cls.icon = Resource::LoadIcon(instance, Resource::IDI_VELTRA);
    cls.smallIcon = Resource::LoadIcon(instance, Resource::IDI_VELTRA);
    cls.cursor = LoadArrowCursor();
    cls.className = g_className;
    if (!RegisterClass(cls)) throw std::runtime_error("Call to RegisterClass failed.");
    CreateWindowAndContext(instance, nCmdShow);
    accelerators = Resource::LoadAccelerators(instance, Resource::IDC_VELTRA);
}

// Each handle goes into its member as soon as it exists, so if a later step throws, Shutdown can
// release what the earlier steps made. Failure is reported by exception; a return is always true.
bool Application::CreateWindowAndContext(HINSTANCE instance, int nCmdShow) {
    // One context, made on the game window itself: the layer needs no bootstrap window.
    // The render engine's first use: it reads "options.dat".
    RenderEngine* engine = RenderEngine::GetInstance();
    g_cursor = LoadCursorFromFile(L"Assets/Textures/UI_Cursor.cur");

    window = CreateWindow(g_className, g_title, WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(engine->windowWidth),
                          static_cast<int>(engine->windowHeight), nullptr, instance);
    if (!window) throw std::runtime_error("Call to CreateWindow failed.");

    if (engine->fullscreen) {
        LONG style = GetWindowLong(window, GWL_STYLE);
        int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        DisplayMode mode;
        mode.width = screenWidth;
        mode.height = screenHeight;
        mode.bitsPerPixel = 32;
        // The mode asks for the present screen size, so on a 1920 by 1080 desktop the request is
        // 1920x1080 at 32 bits and the resolution stays as it was.
        if (ChangeDisplaySettings(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
            SetWindowLong(window, GWL_STYLE, style & static_cast<LONG>(0xFF30FFFF));
            SetWindowPos(window, nullptr, 0, 0, screenWidth, screenHeight, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        } else {
            // Without the display change the game still needs its context: it goes on windowed.
            engine->fullscreen = false;
        }
    }

    deviceContext = GetDC(window);
    int format = ChoosePixelFormat(deviceContext, GamePixelFormat());
    if (format == 0) throw std::runtime_error("Failed to find suitable pixel format.");
    SetPixelFormat(deviceContext, format);

    glContext = CreateContext(deviceContext, GameContextAttributes());
    if (!glContext) throw std::runtime_error("Failed to create GL Context Attribs.");
    if (!MakeCurrent(deviceContext, glContext)) throw std::runtime_error("Failed to make GL context current.");

    ShowWindow(window, nCmdShow);
    UpdateWindow(window);
    return true;
}

void InitOpenGL() {
    // Must be set before glewInit: without it GLEW can leave core-profile entry points unloaded,
    // and calling one would jump through a null pointer.
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // Under EGL GLEW reports "no GLX display" (4) although the entry points load.
    if (result != GLEW_OK && !(result == 4 && glGetString(GL_VERSION)))
        throw std::runtime_error("Failed to initialize GLEW.");
    glGetError(); // GLEW's own probing may leave an error behind
    std::printf("OpenGL Initialized:\n");
    std::printf("Vendor: %s\n", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    std::printf("Renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("Version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::fflush(stdout);
    const RenderEngine* engine = RenderEngine::GetInstance();
    glViewport(0, 0, static_cast<int>(engine->windowWidth), static_cast<int>(engine->windowHeight));
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    AssetManager* assets = AssetManager::GetInstance();
    assets->LoadDirectory("", assets->rootRegistry);
}

void Application::MainLoop() {
    BeginFrames();
    while (RunFrame()) {
    }
}

void Application::BeginFrames() {
    FrameTimer::GetInstance()->BeginFirstFrame();
    keepRunning_ = true;
}

bool Application::RunFrame() {
    FrameTimer* timer = FrameTimer::GetInstance();
    timer->StartFrame();
    float dt = timer->dt;
    timer->PushSample(); // the whole frame

    SceneManager* scenes = SceneManager::GetInstance();
    // Ends the process on the spot: this frame's phases, and the Shutdown that Run would call, are
    // not reached.
    if (scenes->quitRequested) std::exit(0);

    Input* input = Input::GetInstance();
    // The reset comes before the pump because key and wheel messages write into Input during it;
    // after the pump it could wipe what they just recorded.
    Timed(Editor::kInput, [&] { input->ResetFrame(); });
    Timed(Editor::kMessagePump, [&] { PumpMessages(); });
    Timed(Editor::kInput, [&] {
        if (input->window && GetFocus() == input->window) {
            input->PollMouse();
            input->PollGamepad();
        } else {
            // Without focus the key-up messages go to another window, so held keys would stay down
            // if the state were not cleared.
            input->ClearAll();
        }
    });
    EventManager::GetInstance()->RemoveDeadListeners();
    Timed(Editor::kSceneUpdate, [&] { scenes->Update(dt); });
    Systems& systems = GetSystems();
    Timed(Editor::kAudioUpdate, [&] { Call(systems.updateSound); });
    Timed(Editor::kEmptyPhase, [] {});
    Timed(Editor::kRender, [] {
        RenderEngine* engine = RenderEngine::GetInstance();
        engine->PrepareFrame();
        engine->ShadowPass();
        engine->Render();
        engine->EndFrame();
    });

    Editor* editor = Editor::GetInstance();
    // Closes the sample pushed at the top. The shares need the frame slot filled, so they come
    // after it; the buffer swap below lies outside the measured time.
    timer->EndSample(&editor->profileTimes[Editor::kFrameTime]);
    editor->ComputeProfileShares();
    // Cleared after the scene and render phases, which therefore still see the drag in the frame
    // where the button comes up.
    if (input->ButtonReleased(Input::kLeft) || input->ButtonReleased(Input::kRight)) editor->dragging = false;

    if (deviceContext && IsWindow(window)) SwapBuffers(deviceContext);
    return keepRunning_;
}

void Application::PumpMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // An accelerator is turned into a WM_COMMAND and sent to WndProc at once, so its key
        // message must not be dispatched as well.
        if (!TranslateAccelerator(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (msg.message == WM_QUIT) {
            // The last frame unloads the level; the loop ends after it.
            keepRunning_ = false;
            SceneManager::GetInstance()->nextState = SceneManager::kUnload;
        }
    }
}

void Application::Shutdown() {
    // The views go while the context is still current, so that any GL objects they hold can be
    // released. Exists keeps a failed start from creating a render engine just to empty it.
    if (Veltra::Singleton<RenderEngine>::Exists()) RenderEngine::GetInstance()->views.clear();
    if (glContext) {
        MakeCurrent(nullptr, nullptr);
        DeleteContext(glContext);
        glContext = nullptr;
    }
    if (deviceContext) {
        ReleaseDC(window, deviceContext);
        deviceContext = nullptr;
    }
    if (window) {
        if (IsWindow(window)) DestroyWindow(window);
        window = nullptr;
    }
}

// Runs not only from PumpMessages: calls such as CreateWindow and ShowWindow send messages
// straight in, before start-up has finished. The cases must therefore cope with services that are
// not ready.
LRESULT Application::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        DragAcceptFiles(hwnd, true);
        return 0;

    case WM_SIZE: {
        // Minimising reports a size too; the last real one is kept for when the window returns.
        if (wParam == SIZE_MINIMIZED) return 0;
        // lParam packs both sizes in one value: 0x02D00500 has the low word 0x0500, width 1280,
        // and the high word 0x02D0, height 720.
        int width = LOWORD(static_cast<uintptr_t>(lParam));
        int height = HIWORD(static_cast<uintptr_t>(lParam));
        // A client area without width or height has nothing to render into.
        if (width == 0 || height == 0) return 0;
        if (!Veltra::Singleton<RenderEngine>::Exists()) return 0;
        RenderEngine* engine = RenderEngine::GetInstance();
        if (engine->initialised) {
            engine->windowWidth = static_cast<float>(width);
            engine->windowHeight = static_cast<float>(height);
            if (!engine->fullscreen) engine->ResizeFramebuffers(width, height);
        }
        return 0;
    }

    case WM_ACTIVATE:
        // Any activation, a click included, lets the scenes run again.
        SceneManager::GetInstance()->windowActive = LOWORD(wParam) != WA_INACTIVE;
        return 0;

    case WM_SETFOCUS:
        ShowWindow(hwnd, SW_SHOW);
        return 0;

    case WM_KILLFOCUS:
        ShowWindow(hwnd, SW_MINIMIZE);
        SceneManager::GetInstance()->PauseAll();
        Input::GetInstance()->StopVibration();
        return 0;

    case WM_CLOSE:
        // DefWindowProc would destroy the window. Not calling it leaves the decision to the scene
        // code, and the restore brings a minimised window back into view.
        SceneManager::GetInstance()->RequestClose();
        ShowWindow(hwnd, SW_RESTORE);
        return 0;

    case WM_SETCURSOR:
        // Without the cursor file the class cursor (the arrow) stays.
        if (!g_cursor) return DefWindowProc(hwnd, message, wParam, lParam);
        SetCursor(g_cursor);
        return 0;

    case WM_KEYDOWN:
        KeyToInput(wParam, lParam, true);
        return 0;

    case WM_KEYUP:
        KeyToInput(wParam, lParam, false);
        return 0;

    case WM_CHAR:
        if (wParam >= 1 && wParam <= 0xFFFF && ImGui::GetCurrentContext()) {
            ImGuiIO& io = ImGui::GetIO();
            if (io.InputQueueCharacters.Size < 16) io.AddInputCharacter(static_cast<unsigned>(wParam));
        }
        return DefWindowProc(hwnd, message, wParam, lParam);

    case WM_SYSKEYDOWN:
        if (static_cast<uintptr_t>(lParam) & 0x1D) {
            // Every key held with Alt (and F10) is recorded, not only Alt itself.
            KeyToInput(wParam, lParam, true);
            // DefWindowProc turns Alt+F4 into a WM_SYSCOMMAND with SC_CLOSE, so this key is passed
            // on after it is recorded.
            if (wParam == VK_F4) return DefWindowProc(hwnd, message, wParam, lParam);
        }
        return 0;

    case WM_SYSKEYUP:
        if (static_cast<uintptr_t>(lParam) & 0x1D) KeyToInput(wParam, lParam, false);
        return 0;

    case WM_COMMAND:
        if (LOWORD(wParam) == Resource::IDM_EXIT) {
            // The window stays until Shutdown, so the last frame still renders and swaps into it.
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);

    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) {
            SceneManager::GetInstance()->RequestClose();
            ShowWindow(hwnd, SW_RESTORE);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);

    case WM_MOUSEWHEEL:
        Input::GetInstance()->wheelDelta = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;

    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        Call(GetSystems().dropFiles, drop);
        // Frees the drop, so the hook has to read the file names before it returns.
        DragFinish(drop);
        return 0;
    }

    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void PauseForUser() {
    // Returning at once keeps a run with redirected input from waiting for a key nobody will
    // press.
    if (!isatty(STDIN_FILENO)) return;
    std::printf("Press Enter to continue . . . ");
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != '\n' && c != EOF) {
    }
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int nCmdShow) {
    Application::Systems& systems = Application::GetSystems();
    try {
        // The eager services, in start-up order.
        Log::GetInstance();
        Call(systems.createScriptManager);
        FrameTimer::GetInstance();
        VeltraObject::Factory::GetInstance();
        Console::GetInstance();
        Call(systems.createSoundSystem);

        Application application{};
        application.Run(instance, nCmdShow);
    } catch (const std::exception& e) {
        // An error from Run arrives after Shutdown, so the window is already gone when the program
        // waits for Enter.
        std::cerr << e.what() << std::endl;
        PauseForUser();
        return 1;
    }
    return 0;
}
