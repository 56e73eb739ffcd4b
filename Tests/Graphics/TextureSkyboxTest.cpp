// The default skybox faces: the checked-in files are what the maker writes, and they load as the
// render view's cube map.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics/Texture.h"
#include "Support/Engine/GLContext.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

namespace {

const char* kFaces[] = {"right", "left", "top", "bottom", "back", "front"};

std::string CheckedInFace(const char* face) {
    return std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Textures/Skybox/default_" + face + ".dds";
}

TEST(SkyboxFacesTest, CheckedInFacesAreWhatTheMakerWrites) {
    ASSERT_EQ(mkdir("made", 0755), 0);
    const std::string command = std::string(VELTRA_BINARY_DIR) + "/Tools/MakeSkybox made";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* face : kFaces) {
        const std::string made = VeltraTest::ReadTextFile(std::string("made/default_") + face + ".dds");
        ASSERT_EQ(made.size(), 128u + 64 * 64 * 8) << face;
        EXPECT_TRUE(made == VeltraTest::ReadTextFile(CheckedInFace(face)))
            << face << ": remake with `cmake --build <build> --target skybox_faces`";
    }
}

class SkyboxGLTest : public VeltraTest::GLTest {};

TEST_F(SkyboxGLTest, FacesLoadAsTheCubeMap) {
    std::vector<std::string> paths;
    for (const char* face : kFaces) paths.push_back(CheckedInFace(face));
    VeltraTest::StreamCapture capture;
    const GLuint id = LoadCubemap(paths);
    EXPECT_EQ(capture.Stdout(), "");
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    std::vector<std::vector<unsigned char>> pixels;
    for (int i = 0; i < 6; ++i) {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        GLint width = 0, format = 0;
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(width, 256) << i;
        EXPECT_EQ(format, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT) << i;
        pixels.emplace_back(256 * 256 * 4);
        glGetTexImage(face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.back().data());
    }
    auto at = [&](int face, int x, int y) { return &pixels[face][(size_t(y) * 256 + x) * 4]; };
    // The zenith is a deep blue, the sea below darker and greener than the sky at the horizon.
    const unsigned char* zenith = at(2, 128, 128);
    const unsigned char* nadir = at(3, 128, 128);
    EXPECT_GT(zenith[2], 100);
    EXPECT_GT(zenith[2], zenith[0] + 50);
    EXPECT_LT(nadir[2], 100);
    // Side faces meet without a seam: the last column of +X (right) against the first of -Z
    // (front), and the last of -Z against the first of -X (left).
    for (int y = 8; y < 248; y += 40) {
        const unsigned char* a = at(0, 255, y);
        const unsigned char* b = at(5, 0, y);
        const unsigned char* c2 = at(5, 255, y);
        const unsigned char* d = at(1, 0, y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(c2[c], d[c], 12) << y << " " << c;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 12) << y << " " << c;
    }
    glDeleteTextures(1, &id);
}

} // namespace
