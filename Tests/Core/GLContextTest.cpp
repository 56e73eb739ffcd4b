// The GL test fixture gives a real 4.3 core context: clear a framebuffer and read it back.
#include <gtest/gtest.h>

#include "Support/Engine/GLContext.h"

using VeltraTest::GLTest;

// Draws off-screen with the fixture's context: after checking version and profile, it attaches an
// 8 x 8 texture to a framebuffer, clears it to a known colour and reads one pixel back.
TEST_F(GLTest, ClearsAFramebufferAndReadsTheColourBack) {
    ASSERT_NE(context_, nullptr);
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 43);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);

    GLuint fbo = 0, tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The null data pointer only allocates storage; without it the framebuffer would have no
    // complete attachment to clear.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 8);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto px = ReadPixel(3, 4);
    EXPECT_EQ(px[0], 255);
    // 0.5 * 255 is 127.5, so a driver may store 127 or 128.
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}
