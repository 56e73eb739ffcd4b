// The program's start-up, window procedure and frame loop, stepped frame by frame in this process
// on SDL's offscreen driver with the game's real window and GL context.
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Application.h"
#include "Core/AssetManager.h"
#include "Core/FrameTimer.h"
#include "Core/Input.h"
#include "Core/Singleton.h"
#include "Core/UIContext.h"
#include "Editor/Editor.h"
#include "Graphics/FeatureRenderer.h"
#include "Graphics/RenderEngine.h"
#include "Graphics/RenderView.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/Display.h"
#include "Platform/Window/GLContext.h"
#include "Platform/Window/Gamepad.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Core/UserFolder.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

using namespace Platform;

namespace {

// Filled by OnGLMessage, which is a plain callback without access to the fixture. The list
// outlives a test, so TearDown reports its messages and empties it before the next one.
std::vector<std::string> g_glErrors;

// A renderer whose frame update runs a test's probe.
class ProbeRenderer : public FeatureRenderer {
public:
    // The probe runs only if its renderer is registered and its slot is submitted for the frame.
    // Whatever the callback captures by reference must live as long as frames are run, and an
    // exception from it passes straight through Update.
    explicit ProbeRenderer(std::function<void()> onUpdate) : onUpdate_(std::move(onUpdate)) {}
    void Update() override { onUpdate_(); }
    void Draw(std::shared_ptr<VeltraGraphics::ShaderProgram>, bool) override {}
    void DrawSimple(std::shared_ptr<VeltraGraphics::ShaderProgram>) override {}
    void ReservedHook() override {}

private:
    std::function<void()> onUpdate_;
};

// "options.dat" for a windowed game of the offscreen driver's one mode.
void WriteOptions(const std::string& text) {
    // The folder must exist before the file can be written. Start-up reads the options, so a test
    // that wants other values calls this again before Start. The first line is the resolution, and
    // a 1 on the second asks for fullscreen.
    Veltra::EnsureUserFolder();
    VeltraTest::WriteTextFile(Veltra::GetUserFolder() + "/options.dat", text);
}

void GLAPIENTRY OnGLMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
    // Errors and high-severity messages are kept; other notices from the driver are ignored, so
    // they cannot fail a test.
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) g_glErrors.emplace_back(message);
}

class ApplicationTest : public ::testing::Test {
protected:
    // The driver hint has to be set before start-up brings up SDL's video, and a test may still
    // replace it in its own body. The empty splashScreen level is the one that start-up asks for,
    // so the first frame has something to load.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        VeltraTest::CopyGameAsset("Textures/UI_Cursor.cur");
        VeltraTest::CopyGameAsset("Shaders");
        VeltraTest::CopyGameAsset("BasicModels");
        VeltraTest::WriteLevel("splashScreen", "<Scene></Scene>");
        WriteOptions("1280 720\n0\n0.75\n0\n2.2\n");
    }
    // GL errors reported through the debug context fail the test.
    void TearDown() override {
        // Waits for outstanding commands, so that their errors are reported before the list is
        // read. After Shutdown no context is left and no GL call may be made.
        if (GetCurrentContext()) glFinish();
        for (const auto& e : g_glErrors) ADD_FAILURE() << "GL error: " << e;
        g_glErrors.clear();
        // The hooks are shared by the whole process, and the tests' lambdas capture local
        // variables by reference. Putting back a fresh set keeps the next test from calling into
        // variables that are gone.
        systems() = Application::Systems();
    }

    // Returns a reference, so a test can replace one hook and leave the others as they are.
    static Application::Systems& systems() { return Application::GetSystems(); }

    // Start-up as Run does it, then the timer's start; fails the test when it throws.
    void Start() {
        // A fatal assertion in here ends only this function, not the test that called it. The
        // debug callback needs the context made by Startup, so messages from start-up itself are
        // not collected.
        ASSERT_NO_THROW(app.Startup(nullptr, SW_SHOWNORMAL));
        ASSERT_NE(GetCurrentContext(), nullptr);
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output delivers a message inside the GL call that caused it and on the same
        // thread, so g_glErrors needs no lock.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(OnGLMessage, nullptr);
        // Comes last, so that the time spent on start-up does not count towards the first frame.
        app.BeginFrames();
    }
    // The scene manager's level has its scene after the first frame.
    void StartAndRunFirstFrame() {
        Start();
        ASSERT_TRUE(app.RunFrame());
        ASSERT_TRUE(SceneManager::GetInstance()->HasLevel());
    }

    Application app{};
};

} // namespace

TEST_F(ApplicationTest, StartUpOpensTheGameWindowWithItsContextAndPrintsTheGlLines) {
    // Both files must be there before Start, because the asset scan is part of start-up. The
    // scan's result is checked further down, where notes.xml is looked up in the Levels folder.
    VeltraTest::WriteExtensionConfig({"xml"});
    VeltraTest::WriteAsset("Levels/notes.xml", "<Notes/>");
    VeltraTest::StreamCapture capture;
    Start();
    std::string out = capture.Stdout();
    // Vendor and renderer differ between machines, so any non-empty text will do; the version must
    // be 4.3 to 4.9.
    EXPECT_TRUE(std::regex_search(out, std::regex("OpenGL Initialized:\nVendor: [^\n]+\nRenderer: [^\n]+\nVersion: 4\\.[3-9][^\n]*\n")))
        << out;
    // The render engine: the display modes offered, then its start.
    EXPECT_NE(out.find("Supported Resolutions: \n0. 1280 x 720\nRender Engine Initialized\n"), std::string::npos) << out;
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_TRUE(engine->initialised);
    EXPECT_EQ(engine->window, app.window);
    GLint camera = 0, lights = 0;
    // Uniform buffers are found by binding point: 0 must hold the camera and 1 the lights right
    // after start-up.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &camera);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &lights);
    EXPECT_EQ(static_cast<GLuint>(camera), engine->cameraBuffer);
    EXPECT_EQ(static_cast<GLuint>(lights), engine->lightBuffer);

    ASSERT_TRUE(IsWindow(app.window));
    EXPECT_EQ(GetWindowText(app.window), L"Kelpmoor");
    EXPECT_EQ(std::wstring(Application::Title()), L"Kelpmoor");
    EXPECT_EQ(std::wstring(Application::ClassName()), L"VELTRA");
    RECT client;
    ASSERT_TRUE(GetClientRect(app.window, &client));
    // The client area is measured, not the outer window: the frame and caption come on top of the
    // 1280 x 720 from the options.
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 720);
    EXPECT_TRUE(IsWindowVisible(app.window));
    EXPECT_EQ(GetFocus(), app.window);
    // WS_OVERLAPPEDWINDOW is several bits in one, so the masked style is compared with the whole
    // value; a test for non-zero would pass with a single bit set.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

    // The context: 4.3 core debug, 4x multisampled, depth 24, stencil 8; depth test and culling on.
    ASSERT_EQ(GetCurrentContext(), app.glContext);
    GLint major = 0, minor = 0, profile = 0, flags = 0, samples = 0, depth = 0, stencil = 0, viewport[4] = {};
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_SAMPLES, &samples);
    // The core profile has no query for depth and stencil bits as such, so the sizes are read from
    // the attachments of the default framebuffer.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Major and minor version become one number, so 4.3 is 43 and a later major version such as
    // 5.0, which is 50, passes too.
    EXPECT_GE(major * 10 + minor, 43);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);
    EXPECT_FALSE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(viewport[2], 1280);
    EXPECT_EQ(viewport[3], 720);

    // The cursor from our file, the asset scan, the level request, Input and the UI context.
    ASSERT_NE(Application::GameCursor(), nullptr);
    ASSERT_NE(GetCursorImage(Application::GameCursor()), nullptr);
    EXPECT_EQ(GetCursorImage(Application::GameCursor())->width, 32);
    const AssetRegistry& root = AssetManager::GetInstance()->rootRegistry;
    // A fatal check, because at() on the next line throws for a folder that is not there.
    ASSERT_TRUE(root.folders.count("Levels"));
    EXPECT_NE(root.folders.at("Levels").files.Find("notes.xml"), nullptr);
    SceneManager* scenes = SceneManager::GetInstance();
    EXPECT_EQ(scenes->currentLevel, "splashScreen");
    // Start-up only asks for the level; it is loaded by the first frame, which
    // StartAndRunFirstFrame relies on.
    EXPECT_EQ(scenes->nextState, SceneManager::kLoad);
    EXPECT_TRUE(scenes->windowActive);
    EXPECT_EQ(Input::GetInstance()->window, app.window);
    // -1 stands for no controller; FocusLossMinimisesPausesEveryScenesAndStopsTheVibration puts
    // one in slot 0 before Start and then sees 0.
    EXPECT_EQ(Input::GetInstance()->controllerId, -1);
    EXPECT_NE(UIContext::GetInstance()->Context(), nullptr);
    EXPECT_FALSE(Veltra::Singleton<Editor>::Exists()) << "the editor comes with the first frame";
}

TEST_F(ApplicationTest, AFrameRunsItsPhasesInOrderAndTimesThemIntoTheSlots) {
    std::vector<std::string> order;
    ProbeRenderer probe([&] {
        order.push_back("render");
        EXPECT_EQ(SceneManager::GetInstance()->currentState, SceneManager::kRunning) << "after the scene update";
    });
    const int32_t slot = RenderEngine::GetInstance()->RegisterRenderer(&probe);
    // Submitted during the audio phase, the probe is updated by the render phase's PrepareFrame.
    systems().updateSound = [&] {
        order.push_back("audio");
        RenderEngine::GetInstance()->SubmitRenderer(slot);
    };
    Start();
    ASSERT_FALSE(Veltra::Singleton<Editor>::Exists());
    // The first frame creates the editor, so the time slots can be prepared only after it. The
    // second frame is the one that is measured.
    ASSERT_TRUE(app.RunFrame());
    Editor* editor = Editor::GetInstance();
    // No measured time can be negative, so a slot that still holds -1 afterwards was not written.
    for (float& t : editor->profileTimes) t = -1.0f;
    ASSERT_TRUE(app.RunFrame());
    EXPECT_EQ(order, (std::vector<std::string>{"audio", "render", "audio", "render"}));
    for (int slot : {0, 1, 2, 3, 5, 6, 8}) {
        SCOPED_TRACE(slot);
        EXPECT_GE(editor->profileTimes[slot], 0.0f);
    }
    for (int slot : {4, 7, 9}) EXPECT_EQ(editor->profileTimes[slot], -1.0f) << slot << " is never written";
    // Slot 0 times the whole frame and so must reach at least the sum of its phases; 0.002 is
    // allowed for differences between the readings.
    float phases = 0.0f;
    for (int slot : {1, 2, 3, 5, 6, 8}) phases += editor->profileTimes[slot];
    EXPECT_GE(editor->profileTimes[0] + 0.002f, phases);
    // Guards the division for a frame too short for the timer to measure. A share sits one index
    // below its time: share 0 belongs to slot 1 and share 7 to slot 8.
    if (editor->profileTimes[0] > 0.0f) {
        EXPECT_FLOAT_EQ(editor->profileShares[0], editor->profileTimes[1] / editor->profileTimes[0]);
        EXPECT_FLOAT_EQ(editor->profileShares[7], editor->profileTimes[8] / editor->profileTimes[0]);
    }
    EXPECT_TRUE(FrameTimer::GetInstance()->samples.empty());
}

TEST_F(ApplicationTest, ClosingRaisesThePromptRestoresTheWindowAndKeepsTheGameRunning) {
    StartAndRunFirstFrame();
    SceneManager* scenes = SceneManager::GetInstance();
    // A level with a script handler: its scripts answer the prompt.
    BasePool* scripts = VeltraObject::Factory::GetInstance()->GetPool("LuaScriptHandler");
    ASSERT_NE(scripts, nullptr);
    // One handler taken from the pool is enough for the level to count as having scripts. Without
    // it the same closing would end the process, as the next test shows.
    ComponentHandle handler = scripts->GrabComponent();
    const char* ways[] = {"close button", "Alt+F4", "system menu"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        // Cleared on each pass because the way before has already raised it. Minimising the window
        // afterwards makes the restore visible.
        scenes->destructivePrompt = false;
        ShowWindow(app.window, SW_MINIMIZE);
        std::string w = way;
        if (w == "close button") {
            ASSERT_TRUE(Testing::InjectWindowEvent(app.window, SDL_WINDOWEVENT_CLOSE));
        } else if (w == "Alt+F4") {
            // The key events come in the order a user would cause them, with Alt in the modifiers
            // while F4 goes down and up. The releases matter: the check after the loop finds F4 no
            // longer held.
            ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_LALT, true, KMOD_LALT));
            ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_F4, true, KMOD_LALT));
            ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_F4, false, KMOD_LALT));
            ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_LALT, false, 0));
        } else {
            // Posted, so the message is handled by the next frame's own message pump like the
            // other two ways.
            PostMessage(app.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        EXPECT_TRUE(app.RunFrame());
        EXPECT_TRUE(scenes->destructivePrompt);
        EXPECT_FALSE(scenes->quitRequested);
        EXPECT_TRUE(IsWindow(app.window));
        EXPECT_FALSE(IsIconic(app.window)) << "restored";
        // Another frame still runs to its end: raising the prompt does not stop the loop.
        EXPECT_TRUE(app.RunFrame());
    }
    EXPECT_FALSE(Input::GetInstance()->down[VK_F4]) << "no key is left held";
    // Must go back to the pool. A handler left in use would count as a script in later tests and
    // change what closing the window does there.
    scripts->ReturnComponent(handler);
}

TEST_F(ApplicationTest, ClosingALevelWithoutScriptsEndsTheGameAtTheNextFrame) {
    // EXPECT_EXIT runs the block in a child process and checks how that process ends. The first
    // frame after the close event handles the message, and the next one must exit with 0. If both
    // return, abort ends the child with a signal and the test fails.
    EXPECT_EXIT(
        {
            Start();
            app.RunFrame();  // the level loads; it has no script that could answer the prompt
            Testing::InjectWindowEvent(app.window, SDL_WINDOWEVENT_CLOSE);
            app.RunFrame();
            app.RunFrame();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, ClosingWithoutALevelEndsTheGameAtTheNextFrame) {
    // The bad level file is written between Start and the first frame, since the load happens in
    // that frame. The rest works as in the test before: exit code 0 passes, and reaching abort
    // fails.
    EXPECT_EXIT(
        {
            Start();
            // No level file could be read: nothing could answer the prompt.
            VeltraTest::WriteTextFile("splashScreen.xml", "not xml");
            app.RunFrame();
            Testing::InjectWindowEvent(app.window, SDL_WINDOWEVENT_CLOSE);
            app.RunFrame();
            app.RunFrame();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, FocusLossMinimisesPausesEveryScenesAndStopsTheVibration) {
    XINPUT_STATE pad{};
    // The pad must be there before Start, so that Input finds it in slot 0; the assertion on
    // controllerId depends on this.
    Testing::InjectGamepadState(0, pad);
    StartAndRunFirstFrame();
    SceneManager* scenes = SceneManager::GetInstance();
    Input* input = Input::GetInstance();
    ASSERT_EQ(input->controllerId, 0);
    XINPUT_VIBRATION on{50000, 50000};
    // Brings the pad and Input into the same state, as if a vibration with 10 seconds left were
    // running. Holding D as well gives the loss of focus a key to clear.
    XInputSetState(0, &on);
    input->vibration = on;
    input->vibrating = true;
    input->vibrationTimeLeft = 10.0f;
    unsigned k = 'D';
    bool down = true;
    input->OnKey(&k, &down);

    ASSERT_TRUE(Testing::InjectWindowEvent(app.window, SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(app.RunFrame());
    EXPECT_TRUE(IsIconic(app.window));
    EXPECT_TRUE(scenes->paused);
    // The manager's own flag is not enough, as every scene carries a pause flag of its own.
    for (auto& scene : scenes->scenes) EXPECT_TRUE(scene.object->paused);
    EXPECT_FALSE(scenes->windowActive);
    EXPECT_FALSE(input->vibrating);
    // Two values are kept apart here: the motor speed sent to the pad must drop to 0, while the
    // speed stored in Input stays at 50000.
    EXPECT_EQ(Testing::GamepadVibration(0).leftMotorSpeed, 0);
    EXPECT_EQ(input->vibration.leftMotorSpeed, 50000) << "kept for the scripts' resume";
    EXPECT_FALSE(input->down['D']) << "no focus, no input";

    // Coming back shows the window and activates the scenes, but the pause stays for the scripts.
    ASSERT_TRUE(Testing::InjectWindowEvent(app.window, SDL_WINDOWEVENT_RESTORED));
    ASSERT_TRUE(Testing::InjectWindowEvent(app.window, SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(app.RunFrame());
    EXPECT_FALSE(IsIconic(app.window));
    EXPECT_EQ(GetFocus(), app.window);
    EXPECT_TRUE(scenes->windowActive);
    EXPECT_TRUE(scenes->paused);
}

TEST_F(ApplicationTest, EveryActivationLetsTheScenesRunAndDeactivationStopsThem) {
    Start();
    SceneManager* scenes = SceneManager::GetInstance();
    const struct {
        WORD how;
        bool active;
    } cases[] = {{WA_INACTIVE, false}, {WA_CLICKACTIVE, true}, {WA_INACTIVE, false}, {WA_ACTIVE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The window procedure is called directly, so no frame and no other message comes between;
        // 0 means the message was handled.
        EXPECT_EQ(Application::WndProc(app.window, WM_ACTIVATE, MAKEWPARAM(c.how, 0), 0), 0);
        EXPECT_EQ(scenes->windowActive, c.active);
    }
}

TEST_F(ApplicationTest, AScriptsQuitRequestEndsTheProcessWithZeroBeforeTheFrameDoesAnything) {
    // The audio hook and the render probe both abort. If either phase ran before the quit request
    // was seen, the child would die by a signal and not exit with 0. The abort after RunFrame
    // catches a frame that returns.
    EXPECT_EXIT(
        {
            systems().updateSound = [] { std::abort(); };
            Start();
            static ProbeRenderer renderPhase([] { std::abort(); });
            RenderEngine* engine = RenderEngine::GetInstance();
            engine->SubmitRenderer(engine->RegisterRenderer(&renderPhase));
            SceneManager::GetInstance()->quitRequested = true;
            app.RunFrame();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, TheExitCommandFinishesTheFrameUnloadsTheLevelAndShutsDownOnce) {
    bool windowAliveWhileRendering = false;
    ProbeRenderer probe([&] { windowAliveWhileRendering = IsWindow(app.window); });
    RenderEngine* engine = RenderEngine::GetInstance();
    const int32_t slot = engine->RegisterRenderer(&probe);
    // A renderer has to be submitted anew for each frame, so the audio hook does it. The probe
    // then records whether the window was still there while the last frame was drawn.
    systems().updateSound = [&] { engine->SubmitRenderer(slot); };
    StartAndRunFirstFrame();
    RenderView view(nullptr); // no owner: never rendered
    // The engine holds a bare pointer to a local variable, so it must not use the view beyond this
    // test; Shutdown empties the list while the view still exists.
    engine->views.push_back(&view);
    SceneManager* scenes = SceneManager::GetInstance();
    ASSERT_TRUE(scenes->HasLevel());
    PostMessage(app.window, WM_COMMAND, 105, 0);
    EXPECT_FALSE(app.RunFrame()) << "the loop ends after this frame";
    EXPECT_TRUE(windowAliveWhileRendering);
    EXPECT_FALSE(scenes->HasLevel()) << "the last frame unloaded the level";
    // Ending the loop and destroying the window are separate steps: RunFrame returns false with
    // the window still open, and Shutdown closes it.
    EXPECT_TRUE(IsWindow(app.window));

    // Copied beforehand, because the check below needs the old handle after the application has
    // let go of it.
    HWND window = app.window;
    app.Shutdown();
    EXPECT_TRUE(engine->views.empty()) << "the render engine's views list is emptied";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetCurrentContext(), nullptr);
    EXPECT_EQ(app.glContext, nullptr);
    // The second call must find nothing left to do. The counts below would show a second
    // destruction, whether it was carried out or refused.
    app.Shutdown();
    EXPECT_EQ(Testing::DestroyedWindowCount(), 1);
    EXPECT_EQ(Testing::RefusedDestroyCount(), 0) << "the window is destroyed once";
}

TEST_F(ApplicationTest, RunEndsAfterTheFrameThatSawTheQuitMessage) {
    int frames = 0;
    systems().updateSound = [&] {
        // The quit message is posted during the third frame, after that frame's message pump. The
        // fourth frame's pump sees it, and that frame still reaches the audio phase before the
        // loop ends, which makes 4.
        if (++frames == 3) PostQuitMessage(0);
    };
    // Run does start-up, frames and shutdown on its own, so Start is not called and GL messages
    // are not collected in this test.
    ASSERT_NO_THROW(app.Run(nullptr, SW_SHOWNORMAL));
    EXPECT_EQ(frames, 4) << "the frame that saw the quit message runs to its end";
    EXPECT_EQ(app.window, nullptr);
    EXPECT_EQ(Testing::DestroyedWindowCount(), 1);
}

TEST_F(ApplicationTest, SizesReachTheRenderEngineOnlyWhenTheyHaveAnArea) {
    Start();
    RenderEngine* engine = RenderEngine::GetInstance();
    ASSERT_TRUE(engine->initialised);
    // For each size, stores says whether the window size is taken over and resizes whether the
    // framebuffer follows. In fullscreen the window size is stored but the framebuffer keeps its
    // own.
    const struct {
        WPARAM kind;
        int w, h;
        bool full;
        bool stores, resizes;
    } cases[] = {
        {SIZE_RESTORED, 300, 200, false, true, true}, {SIZE_MAXIMIZED, 640, 480, false, true, true},
        {SIZE_MINIMIZED, 0, 0, false, false, false},  {SIZE_RESTORED, 0, 200, false, false, false},
        {SIZE_RESTORED, 300, 0, false, false, false}, {SIZE_RESTORED, 1920, 1080, true, true, false},
    };
    for (const auto& c : cases) {
        // Packs both numbers into one trace value: 300 x 200 shows as 3000200.
        SCOPED_TRACE(c.w * 10000 + c.h);
        // Taken before the message, because a refused size must leave exactly these values in
        // place.
        const float windowBefore[2] = {engine->windowWidth, engine->windowHeight};
        const float framebufferBefore[2] = {engine->framebufferWidth, engine->framebufferHeight};
        engine->fullscreen = c.full;
        EXPECT_EQ(Application::WndProc(app.window, WM_SIZE, c.kind, MAKELPARAM(c.w, c.h)), 0);
        EXPECT_EQ(engine->windowWidth, c.stores ? float(c.w) : windowBefore[0]);
        EXPECT_EQ(engine->windowHeight, c.stores ? float(c.h) : windowBefore[1]);
        EXPECT_EQ(engine->framebufferWidth, c.resizes ? float(c.w) : framebufferBefore[0]);
        EXPECT_EQ(engine->framebufferHeight, c.resizes ? float(c.h) : framebufferBefore[1]);
        if (c.resizes) {
            EXPECT_EQ(engine->GetScreenWidth(), c.w);
            EXPECT_EQ(engine->GetScreenHeight(), c.h);
        }
    }
    // Before the engine's start, a size reaches nothing.
    engine->fullscreen = false;
    engine->initialised = false;
    Application::WndProc(app.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 400));
    // Left over from the table: 1920 was stored by the fullscreen row, and 640 is the last
    // framebuffer width, from the maximised row. The 500 x 400 has changed neither.
    EXPECT_EQ(engine->windowWidth, 1920.0f);
    EXPECT_EQ(engine->framebufferWidth, 640.0f);
    // Put back by hand, as the engine really is started and only the flag was cleared for this
    // check.
    engine->initialised = true;
}

TEST_F(ApplicationTest, TypedCharactersReachTheUiQueueUpToSixteen) {
    Start();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // ImGui works on one current context for the process, so the UI's own is selected for reading
    // its queue and the previous one is put back at the end.
    ImGui::SetCurrentContext(UIContext::GetInstance()->Context());
    ImGuiIO& io = ImGui::GetIO();
    io.InputQueueCharacters.clear();
    Application::WndProc(app.window, WM_CHAR, 0, 1);
    Application::WndProc(app.window, WM_CHAR, 0x10000, 1);
    EXPECT_EQ(io.InputQueueCharacters.Size, 0) << "0 and codes past 0xFFFF are not characters";
    // Sends 'a' to 'q' without a frame in between, so nothing empties the queue. Sixteen fit,
    // index 15 holds 'p', and 'q' is lost.
    for (int i = 0; i < 17; ++i) Application::WndProc(app.window, WM_CHAR, 'a' + i, 1);
    ASSERT_EQ(io.InputQueueCharacters.Size, 16) << "the 17th pending character is dropped";
    EXPECT_EQ(io.InputQueueCharacters[15], 'p');
    // Characters typed into the window get there through the pump.
    io.InputQueueCharacters.clear();
    ASSERT_TRUE(Testing::InjectText(app.window, "hi"));
    app.RunFrame();
    ASSERT_EQ(io.InputQueueCharacters.Size, 2);
    EXPECT_EQ(io.InputQueueCharacters[0], 'h');
    ImGui::SetCurrentContext(previous);
}

TEST_F(ApplicationTest, KeysReachInputUnderTheirLeftOrRightCodes) {
    Start();
    Input* input = Input::GetInstance();
    // The right Shift must show up under its own code and under the general one. For Ctrl the left
    // code is checked too, as it must stay up when the right key is pressed.
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_RSHIFT, true, KMOD_RSHIFT));
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_RCTRL, true, KMOD_RCTRL));
    app.RunFrame();
    EXPECT_TRUE(input->down[VK_RSHIFT]);
    EXPECT_TRUE(input->pressed[VK_RSHIFT]);
    EXPECT_TRUE(input->down[VK_SHIFT]);
    EXPECT_TRUE(input->down[VK_RCONTROL]);
    EXPECT_FALSE(input->down[VK_LCONTROL]);
    // Shift goes up while Ctrl stays down, hence the remaining modifier. Next frame the release
    // shows as an edge, while Ctrl is still held but no longer newly pressed.
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_RSHIFT, false, KMOD_RCTRL));
    app.RunFrame();
    EXPECT_FALSE(input->down[VK_RSHIFT]);
    EXPECT_TRUE(input->released[VK_RSHIFT]);
    EXPECT_FALSE(input->pressed[VK_RCONTROL]) << "edges last one frame";
}

TEST_F(ApplicationTest, KeysHeldWithAltAndF10AreRecordedAndReleased) {
    Start();
    Input* input = Input::GetInstance();
    // Windows sends keys pressed with Alt, and F10 even without it, as system key messages. They
    // take a different path through the window procedure than ordinary keys and must still reach
    // Input.
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_LALT, true, KMOD_LALT));
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_RETURN, true, KMOD_LALT));
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_F10, true, 0));
    app.RunFrame();
    EXPECT_TRUE(input->down[VK_LMENU]);
    EXPECT_TRUE(input->down[VK_MENU]);
    EXPECT_TRUE(input->pressed[VK_RETURN]);
    EXPECT_TRUE(input->down[VK_F10]);
    // Released while Alt is still held: a system key-up, and the key does not stay down.
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_RETURN, false, KMOD_LALT));
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_F10, false, KMOD_LALT));
    app.RunFrame();
    EXPECT_FALSE(input->down[VK_RETURN]);
    EXPECT_TRUE(input->released[VK_RETURN]);
    EXPECT_FALSE(input->down[VK_F10]);
    ASSERT_TRUE(Testing::InjectKey(app.window, SDL_SCANCODE_LALT, false, 0));
    app.RunFrame();
    EXPECT_FALSE(input->down[VK_MENU]);
    // The key-data guard: a message whose low bits 0x1D are all clear is left alone.
    unsigned before = input->down['Z'];
    // 0x20000002 & 0x1D is 0: of the low five bits only 0x02 is set, and the mask leaves that one
    // out. The key's state must therefore stay as it was.
    Application::WndProc(app.window, WM_SYSKEYDOWN, 'Z', 0x20000002);
    EXPECT_EQ(input->down['Z'], before);
}

TEST_F(ApplicationTest, TheWheelDeltaLastsTheFrameOfItsMessage) {
    Start();
    // Two notches towards the user at 120 per notch give -240. The second frame gets no wheel
    // message and must read 0, so the value does not add up or stick.
    ASSERT_TRUE(Testing::InjectWheel(app.window, -2));
    app.RunFrame();
    EXPECT_EQ(Input::GetInstance()->wheelDelta, -240.0f);
    app.RunFrame();
    EXPECT_EQ(Input::GetInstance()->wheelDelta, 0.0f);
}

TEST_F(ApplicationTest, DroppedFilesGoToTheEditorsHandler) {
    std::vector<std::wstring> names;
    HDROP seen = nullptr;
    systems().dropFiles = [&](HDROP drop) {
        seen = drop;
        // The index 0xFFFFFFFF asks for the number of files, not for a name. The names have to be
        // copied inside the handler, because the drop is released as soon as it returns.
        UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            wchar_t buffer[256];
            if (DragQueryFile(drop, i, buffer, 256)) names.emplace_back(buffer);
        }
    };
    Start();
    ASSERT_TRUE(Testing::InjectDrop(app.window, {"/tmp/rock.png", "/tmp/fish.ogg"}));
    app.RunFrame();
    EXPECT_EQ(names, (std::vector<std::wstring>{L"/tmp/rock.png", L"/tmp/fish.ogg"}));
    EXPECT_EQ(DragQueryFile(seen, 0xFFFFFFFF, nullptr, 0), 0u) << "the drop is released after the handler";
}

TEST_F(ApplicationTest, ReleasingEitherMouseButtonEndsTheEditorsDrag) {
    StartAndRunFirstFrame();
    Editor* editor = Editor::GetInstance();
    for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Testing::InjectMouseButton(app.window, button, true, 10, 10));
        app.RunFrame();
        // Set by hand after the press has been handled. The next frame has the button held but no
        // new message, and must leave the drag alone; the frame with the release must end it.
        editor->dragging = true;
        app.RunFrame();
        EXPECT_TRUE(editor->dragging) << "held, not released";
        ASSERT_TRUE(Testing::InjectMouseButton(app.window, button, false, 10, 10));
        app.RunFrame();
        EXPECT_FALSE(editor->dragging);
    }
    editor->dragging = true;
    ASSERT_TRUE(Testing::InjectMouseButton(app.window, SDL_BUTTON_MIDDLE, true, 10, 10));
    app.RunFrame();
    ASSERT_TRUE(Testing::InjectMouseButton(app.window, SDL_BUTTON_MIDDLE, false, 10, 10));
    app.RunFrame();
    EXPECT_TRUE(editor->dragging) << "the middle button does not end a drag";
}

TEST_F(ApplicationTest, TheGameCursorIsSetOverTheWindow) {
    Start();
    // Removes the cursor first, so the one found below must have been set in answer to the mouse
    // movement.
    SetCursor(nullptr);
    ASSERT_TRUE(Testing::InjectMouseMotion(app.window, 20, 20));
    app.RunFrame();
    EXPECT_EQ(GetCursor(), Application::GameCursor());
}

TEST_F(ApplicationTest, WithoutTheCursorFileTheArrowStays) {
    // Removed before Start, because start-up loads the cursor. A missing file must not stop the
    // game: GameCursor stays null, and moving the mouse brings up the window class's arrow.
    std::remove("Assets/Textures/UI_Cursor.cur");
    Start();
    EXPECT_EQ(Application::GameCursor(), nullptr);
    SetCursor(nullptr);
    ASSERT_TRUE(Testing::InjectMouseMotion(app.window, 20, 20));
    app.RunFrame();
    EXPECT_EQ(GetCursor(), LoadArrowCursor()) << "the class cursor, not none";
}

TEST_F(ApplicationTest, FullscreenTakesTheDesktopSizeWithoutAFrame) {
    // Must come before Start. The desktop is 1920 x 1080 while the options ask for 1280 x 720, so
    // the checks show which of the two sizes fullscreen takes.
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}}, {1920, 1080, 32, 60}, {0, 0, 1920, 1040});
    WriteOptions("1280 720\n1\n0.75\n0\n2.2\n");
    Start();
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_TRUE(engine->fullscreen);
    EXPECT_EQ(engine->windowWidth, 1920.0f);
    EXPECT_EQ(engine->windowHeight, 1080.0f);
    EXPECT_TRUE(IsFullscreenActive());
    DisplayMode mode;
    ASSERT_TRUE(EnumDisplaySettings(ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.width, 1920);
    EXPECT_EQ(mode.height, 1080);
    EXPECT_EQ(mode.bitsPerPixel, 32);
    auto style = static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE));
    // None of the frame's bits may remain, so the masked style must be exactly 0. The window
    // rectangle then equals the picture, 1920 x 1080 from the corner.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    RECT r;
    GetWindowRect(app.window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(r.bottom, 1080);
    EXPECT_NE(app.glContext, nullptr);
}

TEST_F(ApplicationTest, TheFirstRunGoesFullscreenAtTheDesktopSizeAndTheFirstFrameWritesTheOptions) {
    const std::string options = Veltra::GetUserFolder() + "/options.dat";
    // Deleting the options written by SetUp makes this a first run.
    std::remove(options.c_str());
    // 1280 x 720 is offered at two refresh rates but must be listed once. The list runs from small
    // to large, although the modes are given the other way round, so the desktop's 1920 x 1080 has
    // index 1.
    Testing::SetDisplayModes({{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1280, 720, 32, 75}}, {1920, 1080, 32, 60},
                             {0, 0, 1920, 1040});
    VeltraTest::StreamCapture capture;
    Start();
    EXPECT_NE(capture.Stdout().find("Supported Resolutions: \n0. 1280 x 720\n1. 1920 x 1080\n"), std::string::npos)
        << capture.Stdout();
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_TRUE(engine->optionsLoaded);
    EXPECT_TRUE(engine->fullscreen);
    EXPECT_TRUE(IsFullscreenActive());
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    EXPECT_EQ(engine->GetScreenWidth(), 1920);
    EXPECT_EQ(engine->GetScreenHeight(), 1080);
    RECT r;
    GetWindowRect(app.window, &r);
    EXPECT_EQ(r.right - r.left, 1920);
    EXPECT_EQ(r.bottom - r.top, 1080);
    EXPECT_FALSE(VeltraTest::FileExists(options)) << "written by the first frame, not at start-up";
    ASSERT_TRUE(app.RunFrame());
    EXPECT_EQ(VeltraTest::ReadTextFile(options), "1920 1080\n1\n0.75\n0\n2.2\n");
}

TEST_F(ApplicationTest, ARefusedFullscreenSwitchStillGivesAWindowedGameWithAContext) {
    WriteOptions("1280 720\n1\n0.75\n0\n2.2\n");
    // The options ask for fullscreen, but the display refuses the change. Start-up must go on all
    // the same: Start fails the test if it throws or leaves no context.
    Testing::FailDisplayChanges(true);
    Start();
    EXPECT_FALSE(RenderEngine::GetInstance()->fullscreen) << "the render engine goes on windowed too";
    EXPECT_FALSE(IsFullscreenActive());
    EXPECT_NE(app.glContext, nullptr);
    EXPECT_EQ(GetCurrentContext(), app.glContext);
    EXPECT_TRUE(app.RunFrame());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(app.window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
}

TEST_F(ApplicationTest, AStartUpFailureIsPrintedAndTheProgramReturnsOne) {
    // Replaces the hint from SetUp with a driver SDL does not know, so start-up fails at its first
    // step, before there is a window.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "no-such-driver");
    {
        Application failing{};
        try {
            // Run lets the exception out, while wWinMain catches it, prints its text with a line
            // end to stderr and returns 1. The inner block destroys this application before
            // wWinMain is called.
            failing.Run(nullptr, SW_SHOWNORMAL);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Call to RegisterClass failed.");
        }
    }
    VeltraTest::StreamCapture capture;
    int code = wWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(capture.Stderr(), "Call to RegisterClass failed.\n");
}

TEST_F(ApplicationTest, AnExceptionFromAnotherSystemTakesTheSameRoad) {
    // A render-phase failure: a renderer whose frame update throws.
    systems().updateSound = [] {
        // The hook runs in each frame, so renderer and slot are static: the registration happens
        // once, and the renderer outlives the hook call. It throws a logic_error, unlike the
        // runtime_error of a failed start-up, and must be caught as well.
        static ProbeRenderer failing([] { throw std::logic_error("Cannot bind unbuilt shader."); });
        RenderEngine* engine = RenderEngine::GetInstance();
        static const int32_t slot = engine->RegisterRenderer(&failing);
        engine->SubmitRenderer(slot);
    };
    VeltraTest::StreamCapture capture;
    // Here start-up succeeds and a window exists when the exception comes, so the clean-up has to
    // destroy it on the way out.
    int code = wWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(capture.Stderr(), "Cannot bind unbuilt shader.\n");
    EXPECT_EQ(Testing::DestroyedWindowCount(), 1) << "Shutdown ran";
}

TEST_F(ApplicationTest, TheProgramEntryMakesTheEagerServicesInOrder) {
    // The unknown driver makes the entry return before the frame loop. The services made ahead of
    // start-up are still listed as live afterwards, and only their order matters here.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "no-such-driver");
    VeltraTest::StreamCapture capture;
    wWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    int count = 0;
    const char* const* names = Veltra::LiveSingletonNames(&count);
    std::vector<std::string> live(names, names + count);
    // Looks for a part of the name, so qualified names match too, and gives the position of the
    // first match or -1.
    auto at = [&](const std::string& part) {
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i].find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    // Log must be present; the following comparisons then also prove the others present, because a
    // missing name gives -1 and cannot be larger than the position before it.
    ASSERT_GE(at("Log"), 0);
    EXPECT_LT(at("Log"), at("FrameTimer"));
    EXPECT_LT(at("FrameTimer"), at("Factory"));
    EXPECT_LT(at("Factory"), at("Console"));
}
