// The deferred pair end to end on Mesa: the G-buffer program writes its five outputs from the
// mesh and the material, and the lighting program lights them with a light record written at
// the engine's byte offsets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "Graphics/ShaderProgram.h"
#include "Support/Engine/GLContext.h"

namespace {

// The test compiles the shader files in the game's own asset folder, so an edit to those files can
// change the pixel values checked below.
const std::string kShaders = std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Shaders/";

class ShaderPassTest : public VeltraTest::GLTest {
protected:
    // The cache is emptied before the base tear-down because destroying a ShaderProgram deletes
    // its GL program, which needs the context. The test body's own handles are already gone by
    // then.
    void TearDown() override {
        ShaderCache::DestroyInstance();
        GLTest::TearDown();
    }

    // Passing nullptr allocates 64 x 64 texels with undefined contents, so the caller must clear
    // or draw before reading. The nearest filters matter: GL's default minifying filter expects
    // mipmaps, and with level 0 alone the texture would be incomplete for sampling. The texture
    // stays bound to the active unit, and the caller deletes it.
    GLuint MakeTexture(GLenum internalFormat, GLenum format) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 64, 64, 0, format, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    // Reads from whichever framebuffer is currently bound, so the same call serves the G-buffer
    // first and the HDR target later. Pixel (0, 0) is the lower-left corner. An RGB attachment has
    // no stored alpha, and GL returns 1 for it.
    std::array<float, 4> ReadAttachment(int attachment, int x, int y) {
        std::array<float, 4> value{};
        glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, value.data());
        return value;
    }
};

// Compares the first channels values. RGB attachments pass 3, because their alpha reads back as 1
// whatever the shader wrote.
void ExpectNear(const std::array<float, 4>& actual, const std::array<float, 4>& expected, int channels,
                const char* what) {
    for (int i = 0; i < channels; ++i) EXPECT_NEAR(actual[i], expected[i], 0.01f) << what << " channel " << i;
}

TEST_F(ShaderPassTest, GBufferThenLightingGiveTheLitSurface) {
    auto cache = ShaderCache::GetInstance();
    auto gpass = cache->Load("DeferredGPass", kShaders + "DeferredGPass.vert", kShaders + "DeferredGPass.frag", "");
    auto lighting =
        cache->Load("DeferredLightingPass", kShaders + "Screen.vert", kShaders + "DeferredLighting.frag", "");

    // Identity camera: clip space is world space.
    const VeltraMath::Matrix4x4 identity = VeltraMath::Matrix4x4::Identity();
    // Buffer 0 holds the camera matrices, 1 the triangle, 2 the light record and 3 the full-screen
    // quad.
    GLuint buffers[4] = {};
    glGenBuffers(4, buffers);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    glBufferData(GL_UNIFORM_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 64, identity.Data());
    glBufferSubData(GL_UNIFORM_BUFFER, 64, 64, identity.Data());
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);

    // G-buffer with the view's formats.
    const GLenum formats[5][2] = {
        {GL_RGBA32F, GL_RGBA}, {GL_RGB16F, GL_RGB}, {GL_RGBA16F, GL_RGBA}, {GL_RGB16F, GL_RGB}, {GL_RGBA16F, GL_RGBA}};
    GLuint gbuffer = 0, textures[5] = {};
    glGenFramebuffers(1, &gbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, gbuffer);
    // The index is the colour attachment here and becomes the texture unit in the lighting pass,
    // so the order of formats has to suit both programs.
    for (int i = 0; i < 5; ++i) {
        textures[i] = MakeTexture(formats[i][0], formats[i][1]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, textures[i], 0);
    }
    // A new framebuffer draws to attachment 0 alone; this list sends fragment output i to
    // attachment i. The HDR target reuses its first two entries.
    const GLenum drawBuffers[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    glDrawBuffers(5, drawBuffers);
    // GL does not oblige an implementation to render to RGB16F, so completeness is asserted before
    // anything is drawn.
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // A triangle over the lower-left half, facing +z.
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    GLuint vaos[2] = {};
    glGenVertexArrays(2, vaos);
    glBindVertexArray(vaos[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    // Attribute 3 has no array enabled, so this constant is fed to all three vertices as their
    // normal.
    glVertexAttrib3f(3, 0, 0, 1);

    glUseProgram(gpass->GetProgram());
    gpass->SetMatrix4("Model", identity);
    gpass->SetInt("IsSkeletalMesh", 0);
    gpass->SetVector4("InputMaterial.diffuse", {0.5f, 0.25f, 1.0f, 1.0f});
    gpass->SetVector3("InputMaterial.specular", {0.2f, 0.3f, 0.4f});
    gpass->SetVector3("InputMaterial.emissive", {0.1f, 0.2f, 0.3f});
    gpass->SetFloat("InputMaterial.shininess", 16.0f);
    // With no maps, the material's constants should reach the G-buffer unchanged, which is what
    // the checks below compare.
    for (const char* count : {"InputMaterial.diffuseMapCount", "InputMaterial.specularMapCount",
                              "InputMaterial.normalMapCount", "InputMaterial.emissiveMapCount"})
        gpass->SetInt(count, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Pixel centres lie at half coordinates: 16.5 / 64 = 0.2578, times 2 minus 1 gives -0.4844.
    // The sum of x and y is negative, so the pixel is inside the triangle. Pixel 60 gives 0.8906
    // on both axes and falls outside.
    const float centre = (16.5f / 64.0f) * 2.0f - 1.0f;  // clip coordinate of pixel 16
    ExpectNear(ReadAttachment(0, 16, 16), {centre, centre, 0.0f, 1.0f}, 4, "gPosition");
    ExpectNear(ReadAttachment(1, 16, 16), {0.0f, 0.0f, 1.0f, 0.0f}, 3, "gNormal");
    ExpectNear(ReadAttachment(2, 16, 16), {0.5f, 0.25f, 1.0f, 1.0f}, 4, "gAlbedoSpec");
    ExpectNear(ReadAttachment(3, 16, 16), {0.1f, 0.2f, 0.3f, 0.0f}, 3, "gEmissive");
    ExpectNear(ReadAttachment(4, 16, 16), {0.2f, 0.3f, 0.4f, 16.0f}, 4, "gSpecularShininess");
    ExpectNear(ReadAttachment(0, 60, 60), {0.0f, 0.0f, 0.0f, 0.0f}, 4, "gPosition outside the triangle");

    // One white directional light shining along -z, written at the engine's offsets.
    std::array<unsigned char, 12832> lightData{};
    // Copies raw bytes without a bounds check, so offset + size must stay within the array. Bytes
    // not written stay zero.
    auto put = [&](size_t offset, const void* value, size_t size) { std::memcpy(&lightData[offset], value, size); };
    const int one = 1, type = 0, noShadow = -1;
    const float ambient[3] = {0.1f, 0.1f, 0.1f}, direction[3] = {0, 0, -1}, white[3] = {1, 1, 1};
    put(0, &one, 4);
    put(16, ambient, 12);
    // The first light record starts at byte 32; the second addend is the field's offset inside it.
    put(32 + 0, &type, 4);
    put(32 + 32, direction, 12);
    put(32 + 48, white, 12);
    // The array starts zeroed, so -1 has to be written explicitly or the field would read as 0.
    put(32 + 72, &noShadow, 4);
    glBindBuffer(GL_UNIFORM_BUFFER, buffers[2]);
    glBufferData(GL_UNIFORM_BUFFER, lightData.size(), lightData.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[2]);

    // HDR target: scene colour and bright colour.
    GLuint hdr = 0, hdrTextures[2] = {MakeTexture(GL_RGBA16F, GL_RGBA), MakeTexture(GL_RGBA16F, GL_RGBA)};
    glGenFramebuffers(1, &hdr);
    // This replaces the G-buffer as both draw and read target, so its textures can now be sampled
    // without being rendered to at the same time.
    glBindFramebuffer(GL_FRAMEBUFFER, hdr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hdrTextures[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, hdrTextures[1], 0);
    glDrawBuffers(2, drawBuffers);
    // 0.3 differs from the G-buffer's zeros and from the lit result, so an untouched pixel can be
    // recognised.
    glClearColor(0.3f, 0.3f, 0.3f, 0.3f);
    glClear(GL_COLOR_BUFFER_BIT);

    // No sampler uniform is set in this test, so these units must match the ones the lighting
    // shader expects.
    for (int i = 0; i < 5; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
    }
    // No occlusion (1) on unit 6.
    const float noOcclusion = 1.0f;
    GLuint occlusion = 0;
    glGenTextures(1, &occlusion);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, occlusion);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 1, 1, 0, GL_RED, GL_FLOAT, &noOcclusion);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);

    // Two triangles of x, y, u, v per vertex, 16 bytes apart with u at byte 8. Pixel 16 gets u =
    // 16.5 / 64, the centre of texel 16, so both passes address the same pixel.
    const float quad[24] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1};
    glBindVertexArray(vaos[1]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[3]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(2);

    glUseProgram(lighting->GetProgram());
    // From z = 10 the view direction at pixel 16 is about 3.9 degrees off the normal, so N.H is
    // about 0.9994. Even to the power 16 that is 0.991, which costs blue 0.004, within the 0.01
    // tolerance.
    lighting->SetVector3("ViewPos", {0.0f, 0.0f, 10.0f});
    lighting->SetFloat("GammaValue", 1.0f);  // linear: no decoding of the albedo
    // The expected colour is (0.85, 0.775, 1.8); blue above 1 needs the float target, which does
    // not clamp.
    glDrawArrays(GL_TRIANGLES, 0, 6);

    // albedo x ambient + emissive + albedo x (N.L = 1) + specular x (N.H = 1).
    ExpectNear(ReadAttachment(0, 16, 16), {0.5f * 1.1f + 0.1f + 0.2f, 0.25f * 1.1f + 0.2f + 0.3f, 1.1f + 0.3f + 0.4f, 1.0f},
               4, "lit colour");
    // Black with alpha 1 instead of 0.3 means the program must write this output for a dim pixel
    // too.
    ExpectNear(ReadAttachment(1, 16, 16), {0.0f, 0.0f, 0.0f, 1.0f}, 4, "not bright");
    ExpectNear(ReadAttachment(0, 60, 60), {0.3f, 0.3f, 0.3f, 0.3f}, 4, "no geometry keeps the clear colour");

    // Unbinding the program lets the cache's later delete take effect at once; GL defers deleting
    // a program that is in use.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &gbuffer);
    glDeleteFramebuffers(1, &hdr);
    glDeleteTextures(5, textures);
    glDeleteTextures(2, hdrTextures);
    glDeleteTextures(1, &occlusion);
    glDeleteVertexArrays(2, vaos);
    glDeleteBuffers(4, buffers);
}

} // namespace
