// The layer's GL context is the one the game asks for: 4.3 core, debug, 4x multisampled, depth 24,
// stencil 8, double buffered, without the forward-compatible flag. A missing context fails the test.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Window/GLContext.h"
#include "PlatformFixture.h"

using namespace Platform;
using PlatformTest::WindowTest;

namespace {

// Makes a real GL context through the layer and checks its attributes, a clear with a swap, and
// its lifetime. The fixture's steps build on each other: window, device context, pixel format,
// context, making it current, then GLEW. While a test runs, the debug callback gathers messages in
// this list, and TearDown turns them into failures. The last test uses the bare WindowTest,
// because it needs windows that have no GL surface yet.
std::vector<std::string> g_glErrors;

// Keeps errors of any severity and high-severity messages of any type, and drops the rest. The
// text is copied into a string, so it can be reported after the GL call has ended.
void GLAPIENTRY OnGLMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) g_glErrors.emplace_back(message);
}

PixelFormat GameFormat() {
    PixelFormat f;
    f.fullAcceleration = true;
    f.colourBits = 32;
    f.alphaBits = 8;
    f.depthBits = 24;
    f.stencilBits = 8;
    f.sampleBuffers = 1;
    f.samples = 4;
    return f;
}

// The forward-compatible flag is not asked for; the first test checks that the context comes
// without it.
ContextAttributes GameContext() {
    ContextAttributes a;
    a.majorVersion = 4;
    a.minorVersion = 3;
    a.debug = true;
    a.coreProfile = true;
    return a;
}

class GLContextTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = MakeWindow(64, 64);
        dc = GetDC(window);
        // The 1 is the index of the chosen format, and the next call passes it on.
        ASSERT_EQ(ChoosePixelFormat(dc, GameFormat()), 1) << LastError();
        ASSERT_TRUE(SetPixelFormat(dc, 1));
        context = CreateContext(dc, GameContext());
        ASSERT_NE(context, nullptr) << "no OpenGL 4.3 context: " << LastError();
        // GLEW loads its functions through the current context, so this must come before glewInit.
        ASSERT_TRUE(MakeCurrent(dc, context)) << LastError();
        // Makes GLEW load entry points without relying on the old extension string, which a core
        // profile no longer offers.
        glewExperimental = GL_TRUE;
        GLenum err = glewInit();
        // Code 4 is accepted too, provided that glGetString answers, which shows a working
        // context.
        ASSERT_TRUE(err == GLEW_OK || (err == 4 && glGetString(GL_VERSION))) << "glewInit " << err;
        // Drops an error that glewInit may have left behind, so that later glGetError checks see
        // only the test's own calls.
        glGetError();
        glEnable(GL_DEBUG_OUTPUT);
        // Messages now arrive on the calling thread before the GL call returns, so the list needs
        // no lock.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(OnGLMessage, nullptr);
    }
    // GL errors reported through the debug context fail the test.
    void TearDown() override {
        // A test may end with no current context, and then no GL call may be made.
        if (GetCurrentContext()) glFinish();
        for (const auto& e : g_glErrors) ADD_FAILURE() << "GL error: " << e;
        // The list is global; left filled, it would fail the next test as well.
        g_glErrors.clear();
        if (context) DeleteContext(context);
        WindowTest::TearDown();
    }
    // A failed assertion in SetUp still leads to TearDown, so these must start as null.
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};

} // namespace

TEST_F(GLContextTest, TheContextIsCoreDebugAndTheSurfaceMultisampledWithDepthAndStencil) {
    GLint major = 0, minor = 0, profile = 0, flags = 0, samples = 0, sampleBuffers = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    // Version 4.3 becomes 43, so a driver that hands out 4.6 (46) passes too.
    EXPECT_GE(major * 10 + minor, 43);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);
    EXPECT_FALSE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(sampleBuffers, 1);

    GLint depth = 0, stencil = 0;
    // The window's own framebuffer is bound, and for it the names are GL_DEPTH and GL_STENCIL, not
    // the attachment points of a framebuffer object.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);

    PixelFormat actual;
    ASSERT_TRUE(DescribeCurrentPixelFormat(&actual));
    EXPECT_EQ(actual.depthBits, 24);
    EXPECT_EQ(actual.stencilBits, 8);
    EXPECT_EQ(actual.samples, 4);

    // Without the forward-compatible flag, wide lines are allowed.
    glLineWidth(4.0f);
    // A forward-compatible context would answer a width above 1 with GL_INVALID_VALUE.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, ClearsTheWindowAndSwaps) {
    glViewport(0, 0, 64, 64);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A multisampled surface is read through a resolve into a plain framebuffer.
    GLuint fbo = 0, rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    // Only the draw binding has changed, so this still reads from the window. Resolving samples
    // requires source and target rectangles of equal size.
    glBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    unsigned char px[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Binds the window again before the helper objects go.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
    EXPECT_TRUE(SwapBuffers(dc));
}

TEST_F(GLContextTest, CurrentContextsAreTrackedAndReleased) {
    EXPECT_EQ(GetCurrentContext(), context);
    EXPECT_TRUE(MakeCurrent(nullptr, nullptr));
    EXPECT_EQ(GetCurrentContext(), nullptr);
    // A handle the layer did not give out is refused.
    EXPECT_FALSE(MakeCurrent(dc, reinterpret_cast<HGLRC>(12345)));
    EXPECT_TRUE(MakeCurrent(dc, context));
    // Destroying the window unbinds the context from it.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(GetCurrentContext(), nullptr);
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_TRUE(DeleteContext(context));
    EXPECT_FALSE(DeleteContext(context));
    // Already deleted above, so TearDown must not do it again.
    context = nullptr;
}

TEST_F(WindowTest, AContextNeedsAWindowWithAGLSurface) {
    HWND w = MakeWindow();
    HDC dc = GetDC(w);
    // No pixel format has been chosen for this window, so both calls must refuse.
    EXPECT_EQ(CreateContext(dc, GameContext()), nullptr);
    EXPECT_FALSE(SetPixelFormat(dc, 1));
    // A window shown before it got a pixel format has a plain surface for good.
    ShowWindow(w, SW_SHOW);
    // 0 means refusal; a successful choice gives 1.
    EXPECT_EQ(ChoosePixelFormat(dc, GameFormat()), 0);
    EXPECT_EQ(ChoosePixelFormat(nullptr, GameFormat()), 0);
}
