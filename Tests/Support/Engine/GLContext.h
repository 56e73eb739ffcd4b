#pragma once
// A real OpenGL 4.3 core context for GL tests: SDL's offscreen driver (EGL, no X server),
// a small hidden window, and debug output whose errors fail the test.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct SDL_Window;

namespace VeltraTest {

class GLContext {
public:
    // Throws std::runtime_error when no 4.3 core context can be made (a GL test fails, never skips).
    GLContext(int width = 64, int height = 64);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    SDL_Window* Window() const { return window_; }
    // GL debug messages of type error seen so far.
    const std::vector<std::string>& Errors() const;
    void ClearErrors();

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_, height_;
};

// Fixture: a context per test; debug-output errors fail the test at tear-down.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GLContext& Context() { return *context_; }
    // Reads one RGBA8 pixel of the bound read framebuffer.
    std::vector<unsigned char> ReadPixel(int x, int y);

    GLContext* context_ = nullptr;
};

} // namespace VeltraTest
