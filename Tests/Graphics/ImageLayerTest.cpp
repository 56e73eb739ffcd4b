// The image layer: decoding through stb_image and uploads to core-profile GL textures.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Dependencies/Image/SOIL.h"
#include "Support/Engine/GLContext.h"
#include "Support/TempFolder.h"
#include "TextureTestSupport.h"

namespace {

using VeltraTest::WriteBytes;
using VeltraTest::WritePNG;

// The string is copied by its length, not up to a terminator, so zero bytes inside a PNG survive.
std::vector<unsigned char> FileBytes(const std::string& path) {
    const std::string text = VeltraTest::ReadTextFile(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Queries whatever texture is bound to GL_TEXTURE_2D, so the tests rely on an upload leaving its
// texture bound. The value starts at 0 because a failed GL query writes nothing.
GLint LevelParam(GLint level, GLenum param) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, param, &value);
    return value;
}

GLint TexParam(GLenum param) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, param, &value);
    return value;
}

TEST(ImageDecodeTest, ChannelsAndPixels) {
    for (int channels = 1; channels <= 4; ++channels) {
        const std::string path = "i" + std::to_string(channels) + ".png";
        WritePNG(path, 5, 3, channels);
        int w = 0, h = 0, c = 0;
        unsigned char* pixels = SOIL_load_image(path.c_str(), &w, &h, &c, SOIL_LOAD_AUTO);
        ASSERT_NE(pixels, nullptr) << path;
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 3);
        EXPECT_EQ(c, channels);
        // Pixel (4, 2), last channel: rows top first.
        EXPECT_EQ(pixels[(2 * 5 + 4) * channels + channels - 1], (4 * 16 + 2 * 4 + (channels - 1) * 64) & 255);
        // A successful load leaves an empty message, so the text can be used to tell success from
        // failure.
        EXPECT_STREQ(SOIL_last_result(), "");
        SOIL_free_image_data(pixels);

        pixels = SOIL_load_image(path.c_str(), &w, &h, &c, SOIL_LOAD_RGBA);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(c, channels); // the file's own count; the pixels have four
        SOIL_free_image_data(pixels);
    }
}

TEST(ImageDecodeTest, BadFilesDecodeToNothingWithAReason) {
    WritePNG("good.png", 8, 8, 3);
    std::vector<unsigned char> good = FileBytes("good.png");
    // Makes sure that the file is long enough for its first half to be a real fragment and not
    // just a few bytes.
    ASSERT_GT(good.size(), 40u);
    WriteBytes("truncated.png", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2));
    WriteBytes("empty.png", {});
    VeltraTest::WriteTextFile("text.png", "this is not an image");
    WritePNG("wide.png", 16385, 1, 1); // wider than any GL texture
    // A PNG whose header reads but whose pixels do not: stb_image gives no reason for it.
    const std::vector<unsigned char> headerOnly = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x08, 0x00, 0x00, 0x00,
        0x00, 0xdb, 0x6e, 0x80, 0x27, 0x00, 0x00, 0x06, 0x08, 0x00, 0x00, 0x00, 0x00, 0xdb,
        0x6e, 0x80, 0x27, 0x00, 0x00, 0x00, 0xc6, 0x0c, 0x18, 0xe3, 0x02, 0x8c, 0x61, 0x01,
        0x63, 0x2c, 0x80, 0x31, 0x38, 0xa0, 0x0c, 0x00, 0x78, 0x58, 0x04, 0x40, 0x88, 0x97,
        0x14, 0x86, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    WriteBytes("pixels_broken.png", headerOnly);
    // A directory with an image's name exists but cannot be read as a file. The mkdir must
    // succeed, so the name has to be unused in the working folder.
    ASSERT_EQ(mkdir("folder.png", 0755), 0);
    for (const char* path :
         {"missing.png", "truncated.png", "empty.png", "text.png", "wide.png", "folder.png", "pixels_broken.png"}) {
        // The outputs start at -1, a value no image can have, to show that a failed load does not
        // write the width.
        int w = -1, h = -1, c = -1;
        EXPECT_EQ(SOIL_load_image(path, &w, &h, &c, SOIL_LOAD_AUTO), nullptr) << path;
        EXPECT_STRNE(SOIL_last_result(), "") << path;
        EXPECT_EQ(w, -1) << path;
    }
    // The file is good, so the refusal comes from the arguments: 5 is not a valid channel count.
    EXPECT_EQ(SOIL_load_image("good.png", nullptr, nullptr, nullptr, 5), nullptr);
    EXPECT_EQ(SOIL_load_image_from_memory(nullptr, 0, nullptr, nullptr, nullptr, 0), nullptr);
    int w = 0, h = 0, c = 0;
    // The uncut bytes decode from memory, which shows that the truncated file fails because of the
    // cut and not because of its source.
    unsigned char* pixels =
        SOIL_load_image_from_memory(good.data(), int(good.size()), &w, &h, &c, SOIL_LOAD_AUTO);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 8);
    SOIL_free_image_data(pixels);
}

// These tests call GL and need a current context, unlike the decoding tests above, which use plain
// TEST.
class ImageUploadTest : public VeltraTest::GLTest {};

TEST_F(ImageUploadTest, FormatsSwizzlesAndMipmaps) {
    // The core profile has no luminance formats, so grey images are stored in red and spread over
    // the colour channels by the swizzle. One channel reads as opaque grey; with two, green
    // supplies the alpha.
    const struct {
        int channels;
        GLint internal;
        GLint swizzle[4];
    } cases[] = {
        {1, GL_R8, {GL_RED, GL_RED, GL_RED, GL_ONE}},
        {2, GL_RG8, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
        {3, GL_RGB8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
        {4, GL_RGBA8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    };
    for (const auto& c : cases) {
        const std::string path = "u" + std::to_string(c.channels) + ".png";
        WritePNG(path, 8, 2, c.channels);
        const GLuint id = SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_MIPMAPS);
        ASSERT_NE(id, 0u) << path;
        GLint bound = 0;
        // The new texture must still be bound after the load, since LevelParam and TexParam below
        // read the bound one.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), id);
        EXPECT_EQ(LevelParam(0, GL_TEXTURE_INTERNAL_FORMAT), c.internal) << path;
        GLint swizzle[4] = {};
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(swizzle[i], c.swizzle[i]) << path << " " << i;
        EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 3); // 8x2, 4x1, 2x1, 1x1
        EXPECT_EQ(LevelParam(3, GL_TEXTURE_WIDTH), 1);
        EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        // The top level holds the file's pixels (odd widths need the unpack alignment of 1).
        std::vector<unsigned char> back(8 * 2 * 4);
        GLint alignment = 0;
        // Uploading tightly packed rows needs an unpack alignment of 1; the loader has to put the
        // default of 4 back so that later uploads are not affected.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4);
        // Reading only red works for all four formats, and glGetTexImage ignores the swizzle. A
        // row is 8 bytes, a multiple of the default pack alignment, so row 1 starts at index 8:
        // pixel (3, 1) holds 48 + 4 = 52.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(back[7], (7 * 16) & 255);
        EXPECT_EQ(back[8 + 3], (3 * 16 + 4) & 255);
        glDeleteTextures(1, &id);
    }

    WritePNG("odd.png", 3, 3, 3);
    const GLuint plain =
        SOIL_load_OGL_texture("odd.png", SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_TEXTURE_REPEATS);
    ASSERT_NE(plain, 0u);
    // Without the mipmap flag there is a single level, and the filter must not ask for others, or
    // the texture would be incomplete.
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_T), GL_REPEAT);
    std::vector<unsigned char> back(3 * 3 * 3);
    // A row has 9 bytes; with the default alignment of 4 GL would pad it to 12 and write past the
    // 27 bytes of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    // Pixel (2, 1), green: index (3 + 2) * 3 + 1 = 16, value 32 + 4 + 64 = 100.
    EXPECT_EQ(back[(1 * 3 + 2) * 3 + 1], (2 * 16 + 4 + 64) & 255);
    glDeleteTextures(1, &plain);
}

TEST_F(ImageUploadTest, CompressionToDXT) {
    // Solid colours come back exactly from DXT1 (565) and DXT5 (8-bit alpha).
    const struct {
        int channels;
        GLint internal;
        unsigned char pixel[4];
    } cases[] = {
        {3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, {255, 0, 0, 255}},
        {4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, {0, 255, 255, 128}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> pixels;
        // Fills all 30 pixels with one colour, taking just as many bytes of it as the case has
        // channels.
        for (int i = 0; i < 6 * 5; ++i) pixels.insert(pixels.end(), c.pixel, c.pixel + c.channels);
        int w = 6, h = 5;
        const GLuint id = SOIL_create_OGL_texture(pixels.data(), &w, &h, c.channels, SOIL_CREATE_NEW_ID,
                                                  SOIL_FLAG_MIPMAPS | SOIL_FLAG_COMPRESS_TO_DXT);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(LevelParam(0, GL_TEXTURE_INTERNAL_FORMAT), c.internal);
        EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 2); // 6x5, 3x2, 1x1
        // Neither 6 x 5 nor the smaller levels are whole 4 x 4 blocks, yet each level must be
        // compressed. The buffer is sized for the top level and so holds the others too. Comparing
        // the first pixel suffices for a solid colour; the three-channel case reads back an alpha
        // of 255.
        for (GLint level = 0; level < 3; ++level) {
            EXPECT_EQ(LevelParam(level, GL_TEXTURE_COMPRESSED), GL_TRUE) << level;
            std::vector<unsigned char> back(6 * 5 * 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], c.pixel[i]) << level << " " << i;
        }
        glDeleteTextures(1, &id);
    }
    // Grey images are not compressed.
    WritePNG("grey.png", 4, 4, 1);
    const GLuint grey = SOIL_load_OGL_texture("grey.png", SOIL_LOAD_AUTO, 0, SOIL_FLAG_COMPRESS_TO_DXT);
    ASSERT_NE(grey, 0u);
    EXPECT_EQ(LevelParam(0, GL_TEXTURE_COMPRESSED), GL_FALSE);
    glDeleteTextures(1, &grey);
}

TEST_F(ImageUploadTest, ReusedIdsAndFailures) {
    WritePNG("big.png", 8, 8, 4);
    WritePNG("small.png", 4, 2, 3);
    const GLuint id = SOIL_load_OGL_texture("big.png", SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_MIPMAPS);
    ASSERT_NE(id, 0u);
    // Reuse returns the same name with new contents. The 8 x 8 image had levels 0 to 3; the 4 x 2
    // one ends at 2, so the maximum level has to shrink or the texture would keep an old,
    // unrelated level.
    EXPECT_EQ(SOIL_load_OGL_texture("small.png", SOIL_LOAD_AUTO, id, SOIL_FLAG_MIPMAPS), id);
    EXPECT_EQ(LevelParam(0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 2);
    EXPECT_EQ(LevelParam(2, GL_TEXTURE_WIDTH), 1);

    VeltraTest::WriteTextFile("bad.png", "nope");
    EXPECT_EQ(SOIL_load_OGL_texture("bad.png", SOIL_LOAD_AUTO, id, SOIL_FLAG_MIPMAPS), 0u);
    // Binds the texture explicitly, so the check does not depend on what the failed load left
    // bound.
    glBindTexture(GL_TEXTURE_2D, id);
    EXPECT_EQ(LevelParam(0, GL_TEXTURE_WIDTH), 4); // a failed reuse leaves the texture as it was
    EXPECT_EQ(SOIL_load_OGL_texture("bad.png", SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, 0), 0u);
    // An unused number must be refused, not turned into a new texture.
    EXPECT_EQ(SOIL_load_OGL_texture("small.png", SOIL_LOAD_AUTO, id + 100, 0), 0u); // not a texture
    EXPECT_STRNE(SOIL_last_result(), "");
    int w = 0, h = 0;
    EXPECT_EQ(SOIL_create_OGL_texture(nullptr, &w, &h, 3, 0, 0), 0u);
    // No failure above took a name.
    GLuint probe = 0;
    // Relies on the driver handing out names in sequence: a name leaked by one of the failed calls
    // would have taken id + 1, and the probe would get a higher one.
    glGenTextures(1, &probe);
    EXPECT_EQ(probe, id + 1);
    glDeleteTextures(1, &probe);
    glDeleteTextures(1, &id);
}

} // namespace
