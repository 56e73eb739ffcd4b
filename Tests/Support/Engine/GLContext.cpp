/*
 * Builds a hidden SDL window with a debug OpenGL context, loads the entry points through GLEW and
 * collects driver messages in one list. The fixture makes such a context before each test, and at
 * tear-down turns each collected message into a test failure before deleting the context.
 */
#include "Support/Engine/GLContext.h"

#include <SDL2/SDL.h>

#include "Platform/Window/GLContext.h"

#include <stdexcept>

namespace VeltraTest {
namespace {
// Shared by all contexts, because the callback is registered with a null user pointer and so
// cannot find its object. The constructor empties it, so messages of an earlier context do not
// count against a new one.
std::vector<std::string> g_errors;

void GLAPIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                               const void*) {
    // High-severity messages are kept even when their type is not an error.
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) g_errors.emplace_back(message);
}
}

GLContext::GLContext(int width, int height) : width_(width), height_(height) {
    // The hint must be set before the video subsystem starts, as SDL chooses the driver there.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("SDL video init failed: ") + SDL_GetError());
    // SDL reads these attributes when it makes the window and the context, so they have to come
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("GLTest", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) throw std::runtime_error(std::string("SDL window failed: ") + SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) throw std::runtime_error(std::string("GL 4.3 core context failed: ") + SDL_GetError());
    // As the platform layer does: the driver stays loaded after the window closes.
    Platform::KeepDriverLoaded();
    SDL_GL_MakeCurrent(window_, context_);
    glewExperimental = GL_TRUE;
    GLenum err = glewInit();
    // Under EGL GLEW reports "no GLX display" although the entry points load.
    if (err != GLEW_OK && !(err == 4 && glGetString(GL_VERSION)))
        throw std::runtime_error("glewInit failed");
    // Drops an error that glewInit may have left, so that it is not blamed on the test.
    glGetError();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Version 4.3 gives 4 * 10 + 3 = 43 and passes; 4.2 gives 42 and throws.
    if (major * 10 + minor < 43) throw std::runtime_error("GL context below 4.3");
    g_errors.clear();
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused it, on the same thread,
    // so g_errors needs no lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(OnDebugMessage, nullptr);
    glViewport(0, 0, width, height);
}

GLContext::~GLContext() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const std::vector<std::string>& GLContext::Errors() const { return g_errors; }
void GLContext::ClearErrors() { g_errors.clear(); }

void GLTest::SetUp() {
    try {
        context_ = new GLContext();
    } catch (const std::exception& e) {
        // A fatal failure in SetUp makes gtest skip the test body, but TearDown still runs, with
        // context_ null.
        FAIL() << "no OpenGL context: " << e.what();
    }
}

void GLTest::TearDown() {
    if (!context_) return;
    // Waits for all submitted commands, so that their messages are in the list before it is read.
    glFinish();
    for (const auto& e : context_->Errors()) ADD_FAILURE() << "GL error: " << e;
    delete context_;
    context_ = nullptr;
}

std::vector<unsigned char> GLTest::ReadPixel(int x, int y) {
    std::vector<unsigned char> px(4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

} // namespace VeltraTest
