// Textures, the texture cache, the DDS reader and cube maps, against a real GL context.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Graphics/Texture.h"
#include "Support/Engine/GLContext.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"
#include "TextureTestSupport.h"

namespace {

using VeltraGraphics::FileNameFromPath;
using VeltraGraphics::Texture;
using VeltraTest::DDSFields;
using VeltraTest::MakeDDS;
using VeltraTest::Pattern;
using VeltraTest::StreamCapture;
using VeltraTest::WriteBytes;
using VeltraTest::WritePNG;

// Checks how images get from disk to GL: the stem that names a texture, the DDS reader's return
// codes and sizes, the state that uploads leave behind, reloads in place, the stem-keyed cache and
// cube maps. ChainDDS and WritePNG make input files, the code under test loads them, and
// LevelParam, TexParam and CompressedLevel read the result back from GL. Those helpers look at
// whatever is bound on the active unit, so a texture must be bound before it is queried. Tests
// that upload derive from TextureGLTest, and console messages are checked through StreamCapture.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A DXT1 file with a full chain of honest levels.
std::vector<unsigned char> ChainDDS(uint32_t w, uint32_t h, uint32_t mips, const char* fourCC = "DXT1") {
    DDSFields f;
    f.width = w;
    f.height = h;
    f.fourCC = fourCC;
    f.mipCount = mips;
    // 0x20000 marks the mip count as valid; without it the reader reports one level, as
    // MipCountOnlyWithItsFlag shows.
    f.flags = 0x1007 | 0x20000;
    const GLenum format = std::string(fourCC) == "DXT1" ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                         : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    // The linear size covers the top level alone, so 4x1 DXT1 gives 8 even when the chain brings
    // the file's data to 24 bytes.
    f.linearSize = uint32_t(CompressedLevelSize(format, w, h));
    size_t total = 0;
    // Each side halves on its own and counts as at least 1 for the size. 4x1 with 3 levels runs
    // 4x1, 2x1, 1x1 at one 8-byte block each, 24 in all. The loop also ends once both sides have
    // reached 0, so a count larger than the full chain adds no bytes.
    for (uint32_t level = 0, lw = w, lh = h; level < mips && (lw || lh); ++level, lw /= 2, lh /= 2)
        total += CompressedLevelSize(format, lw ? lw : 1, lh ? lh : 1);
    return MakeDDS(f, Pattern(total));
}

// GL answers 0 for the width of a level that was never defined, which the tests use to prove that
// a level is absent. For cube maps the target has to be a single face, not GL_TEXTURE_CUBE_MAP.
GLint LevelParam(GLenum target, GLint level, GLenum param) {
    GLint value = 0;
    glGetTexLevelParameteriv(target, level, param, &value);
    return value;
}

GLint TexParam(GLenum param) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, param, &value);
    return value;
}

// The size is asked for first because GL writes the whole level into the buffer without knowing
// its length. The level must hold a compressed format, otherwise both queries are GL errors.
std::vector<unsigned char> CompressedLevel(GLint level) {
    std::vector<unsigned char> bytes(size_t(LevelParam(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)));
    glGetCompressedTexImage(GL_TEXTURE_2D, level, bytes.data());
    return bytes;
}

// ---- Names ----

TEST(TextureNameTest, FileNameFromPathTakesTheLaterSeparator) {
    // The name runs from the last slash or backslash, whichever comes later, to the last dot after
    // it. So c.d.png keeps its inner dot as c.d, a dot in a folder such as Folder.v2 cuts nothing,
    // and a file called .png has an empty name.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"Textures/Wall.png", "Wall"},
        {"C:\\x\\y.tga", "y"},
        {"a/b\\c.d.png", "c.d"},
        {"a\\b/c.png", "c"},
        {"Wall", "Wall"},
        {"Wall.png", "Wall"},
        {"Folder.v2/Wall", "Wall"},
        {"", ""},
        {"Textures/.png", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameFromPath(c.path), c.name) << c.path;
}

// ---- The DDS reader ----

TEST(DDSReaderTest, UnusableFilesYieldTwoAndAConsoleLine) {
    // 136 bytes: the 128-byte header and one 8-byte DXT1 block. The cut copies below end inside
    // the header, right after it, or one byte short of the block.
    const std::vector<unsigned char> good = ChainDDS(4, 4, 1);
    DDSFields f;
    // Builds a valid 4x4 file with only the named change applied, so a failure can be put down to
    // that change.
    auto with = [&](auto change) {
        DDSFields copy = f;
        change(copy);
        return MakeDDS(copy, Pattern(8));
    };
    // The huge width is there for its arithmetic: 0x80000000 x 4 pixels is 0x20000000 DXT1 blocks
    // of 8 bytes, 2^32 in total, which becomes 0 when kept in 32 bits. At 1024 x 1024 the top
    // level would take 524,288 bytes where the file has 8.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"123 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 123)},
        {"124 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 124)},
        {"127 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 127)},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 128)},
        {"top level short by one byte", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"bad magic", with([](DDSFields& d) { d.magic = 0x20534445; })},
        {"header size 125", with([](DDSFields& d) { d.headerSize = 125; })},
        {"DXT2", with([](DDSFields& d) { d.fourCC = "DXT2"; })},
        {"ATI2", with([](DDSFields& d) { d.fourCC = "ATI2"; })},
        {"DX10", with([](DDSFields& d) { d.fourCC = "DX10"; })},
        {"no FourCC", with([](DDSFields& d) { d.fourCC = "\0\0\0\0"; })},
        {"width 0", with([](DDSFields& d) { d.width = 0; })},
        {"height 0", with([](DDSFields& d) { d.height = 0; })},
        {"huge width", with([](DDSFields& d) { d.width = 0x80000000u; })},
        {"sizes claim more than the file", with([](DDSFields& d) { d.width = d.height = 1024; })},
    };
    for (const auto& c : cases) {
        WriteBytes("bad.dds", c.bytes);
        DDSImage image;
        size_t size = 99;
        unsigned mips = 99;
        StreamCapture capture;
        // Both entry points must give the same verdict: LoadDDS from the file, ParseDDS below from
        // the bytes in memory. The null image.data means a failed load leaves the caller nothing
        // to free.
        EXPECT_EQ(LoadDDS("bad.dds", false, image, size, mips), 2) << c.what;
        EXPECT_TRUE(Contains(capture.Stdout(), "bad.dds")) << c.what;
        EXPECT_EQ(image.data, nullptr) << c.what;
        EXPECT_EQ(ParseDDS(c.bytes.data(), c.bytes.size(), false, image, size, mips), 2) << c.what;
    }
}

TEST(DDSReaderTest, MissingFilesAndFoldersYieldOne) {
    DDSImage image;
    size_t size = 0;
    unsigned mips = 0;
    EXPECT_EQ(LoadDDS("missing.dds", false, image, size, mips), 1);
    // A folder exists, and on Linux it can even be opened for reading, with only the read failing.
    // It still has to count as unreadable (1) and not as a malformed DDS (2).
    ASSERT_EQ(mkdir("folder.dds", 0755), 0);
    EXPECT_EQ(LoadDDS("folder.dds", false, image, size, mips), 1);
}

// The sRGB switch changes only the format; the component count follows the FourCC, 3 for DXT1 and
// 4 for DXT3 and DXT5.
TEST(DDSReaderTest, FormatsComponentsAndSRGB) {
    const struct {
        const char* fourCC;
        bool sRGB;
        GLenum format;
        int components;
    } cases[] = {
        {"DXT1", false, 0x83F1, 3}, {"DXT1", true, 0x8C4D, 3}, {"DXT3", false, 0x83F2, 4},
        {"DXT3", true, 0x8C4E, 4},  {"DXT5", false, 0x83F3, 4}, {"DXT5", true, 0x8C4F, 4},
    };
    for (const auto& c : cases) {
        DDSFields f;
        f.fourCC = c.fourCC;
        // 16 bytes is one whole 4x4 block of DXT3 or DXT5; DXT1 needs 8 of them, so one file body
        // serves each case.
        f.linearSize = 16;
        WriteBytes("t.dds", MakeDDS(f, Pattern(16)));
        DDSImage image;
        size_t size = 0;
        unsigned mips = 0;
        ASSERT_EQ(LoadDDS("t.dds", c.sRGB, image, size, mips), 0) << c.fourCC;
        EXPECT_EQ(image.format, c.format) << c.fourCC;
        EXPECT_EQ(image.components, c.components) << c.fourCC;
        EXPECT_EQ(image.width, 4u);
        EXPECT_EQ(mips, 1u);
        // On success the caller owns the pixel block and releases it with free, not delete.
        std::free(image.data);
    }
}

TEST(DDSReaderTest, MipCountOnlyWithItsFlag) {
    DDSFields f;
    f.mipCount = 10;
    f.flags = 0x1007; // no 0x20000
    // A 4x4 DXT1 level fills only 8 bytes; the data is 16 so that the doubled block the reader
    // asks for is there in full.
    WriteBytes("t.dds", MakeDDS(f, Pattern(16)));
    DDSImage image;
    size_t size = 0;
    unsigned mips = 0;
    ASSERT_EQ(LoadDDS("t.dds", false, image, size, mips), 0);
    EXPECT_EQ(mips, 1u);
    EXPECT_EQ(size, 16u); // twice the linear size: the mip count is above 1 whatever the flags say
    std::free(image.data);
}

TEST(DDSReaderTest, ReadsTheWholeChainOfAnHonestFileAndNoMoreThanTheFileHolds) {
    // 4x1 DXT1 with 3 levels: 8 + 8 + 8 bytes, more than twice the linear size of 8.
    WriteBytes("chain.dds", ChainDDS(4, 1, 3));
    DDSImage image;
    size_t size = 0;
    unsigned mips = 0;
    ASSERT_EQ(LoadDDS("chain.dds", false, image, size, mips), 0);
    EXPECT_EQ(mips, 3u);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(image.dataSize, 24u);
    std::free(image.data);

    // The Part's block (16 bytes) from a file that holds only that: levels 0 and 1.
    std::vector<unsigned char> shortChain = ChainDDS(4, 1, 3);
    // The header still promises 3 levels while the data ends after two. The reader is expected to
    // succeed with what is there and say so on the console, unlike a file whose top level is cut,
    // which is refused with 2.
    shortChain.resize(128 + 16);
    WriteBytes("short.dds", shortChain);
    StreamCapture capture;
    ASSERT_EQ(LoadDDS("short.dds", false, image, size, mips), 0);
    EXPECT_EQ(size, 16u);
    EXPECT_TRUE(Contains(capture.Stdout(), "fewer mip levels")) << capture.Stdout();
    std::free(image.data);
}

// ---- Uploads ----

class TextureGLTest : public VeltraTest::GLTest {
protected:
    // The cache is a singleton that would outlive the test. Destroying it here also gives the next
    // test an empty one; otherwise a stem such as Wall loaded by one test would be returned to
    // another.
    void TearDown() override {
        TextureCache::DestroyInstance(); // its textures go while the context is current
        GLTest::TearDown();
    }
};

TEST_F(TextureGLTest, EveryLevelOfAnHonestChainUploadsFromItsOwnBytes) {
    const std::vector<unsigned char> file = ChainDDS(4, 1, 3);
    WriteBytes("chain.dds", file);
    Texture texture;
    ASSERT_EQ(texture.Load("chain.dds", 0, GL_NEAREST), 0);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    // The highest level index is the count less one. GL's default is 1000, under which a chain
    // that stops early makes the texture incomplete for mip-mapped filters.
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 2);
    const GLint widths[] = {4, 2, 1};
    for (GLint level = 0; level < 3; ++level) {
        EXPECT_EQ(LevelParam(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), widths[level]);
        EXPECT_EQ(LevelParam(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), 1);
        // Pattern counts up from 1, so level 0 holds bytes 1 to 8, level 1 holds 9 to 16 and level
        // 2 holds 17 to 24. A wrong offset for a level would therefore show up as different bytes.
        std::vector<unsigned char> expected(file.begin() + 128 + 8 * level, file.begin() + 128 + 8 * level + 8);
        EXPECT_EQ(CompressedLevel(level), expected) << "level " << level;
    }
}

TEST_F(TextureGLTest, AShortChainUploadsOnlyTheLevelsItHolds) {
    std::vector<unsigned char> file = ChainDDS(4, 1, 3);
    file.resize(128 + 16);
    WriteBytes("short.dds", file);
    DDSImage image;
    size_t size = 0;
    unsigned mips = 0;
    ASSERT_EQ(LoadDDS("short.dds", false, image, size, mips), 0);
    GLuint id = 0;
    // The upload takes over the pixel block: image.data is null afterwards, so there is no free
    // here, unlike in the reader tests.
    EXPECT_EQ(UploadCompressedTexture(image, mips, id, GL_REPEAT, GL_NEAREST), 0);
    EXPECT_EQ(image.data, nullptr);
    glBindTexture(GL_TEXTURE_2D, id);
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 1);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 2);
    // Width 0 means level 2 was never defined; the maximum level of 1 keeps GL from looking for
    // it.
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH), 0);
    glDeleteTextures(1, &id);
}

TEST_F(TextureGLTest, LevelSizesAndTheMaximumLevel) {
    // 256x256 DXT5: 65,536 bytes, then 16,384.
    WriteBytes("big.dds", ChainDDS(256, 256, 9, "DXT5"));
    // DXT5 uses 16 bytes per 4x4 block: 64 x 64 blocks for the top level, 32 x 32 for the next.
    // Nine levels go from 256 down to 1, so the maximum level is 8.
    Texture chain;
    ASSERT_EQ(chain.Load("big.dds", 0, GL_LINEAR), 0);
    glBindTexture(GL_TEXTURE_2D, chain.GetId());
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 65536);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 16384);
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 8);
    // A DDS texture keeps the filter it was loaded with, unlike images, which get a mip-mapped
    // one.
    EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // Without the mip-count flag one level, maximum level 0, even with a count of 10.
    DDSFields f;
    f.mipCount = 10;
    WriteBytes("one.dds", MakeDDS(f, Pattern(16)));
    Texture one;
    ASSERT_EQ(one.Load("one.dds", 0, GL_NEAREST), 0);
    glBindTexture(GL_TEXTURE_2D, one.GetId());
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(one.GetComponents(), 3);
    // A DDS texture reports pixel format 0 where an image reports one such as GL_RGB, so code that
    // reads it must expect 0.
    EXPECT_EQ(one.GetPixelFormat(), 0u);
    EXPECT_EQ(one.GetName(), "one");

    // A count of 0 with its flag still uploads the top level.
    f.flags = 0x1007 | 0x20000;
    f.mipCount = 0;
    WriteBytes("zero.dds", MakeDDS(f, Pattern(8)));
    Texture zero;
    ASSERT_EQ(zero.Load("zero.dds", 0, GL_NEAREST), 0);
    glBindTexture(GL_TEXTURE_2D, zero.GetId());
    // Taking 1 from a count of 0 would give -1, so the count has to be treated as at least 1 here.
    EXPECT_EQ(TexParam(GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
}

TEST_F(TextureGLTest, DDSWrapModes) {
    WriteBytes("w.dds", ChainDDS(4, 4, 1));
    // 1 and 2 both clamp, 3 mirrors, and values outside the known range, such as 7 and -1, fall
    // back to repeat. GetWrapMode still returns the number that was passed in, not the mode it
    // ended up as.
    const struct {
        int wrap;
        GLint expected;
    } cases[] = {{0, GL_REPEAT}, {1, GL_CLAMP_TO_EDGE}, {2, GL_CLAMP_TO_EDGE}, {3, GL_MIRRORED_REPEAT},
                 {7, GL_REPEAT}, {-1, GL_REPEAT}};
    for (const auto& c : cases) {
        Texture texture;
        ASSERT_EQ(texture.Load("w.dds", c.wrap, GL_NEAREST), 0);
        glBindTexture(GL_TEXTURE_2D, texture.GetId());
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), c.expected) << c.wrap;
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_T), c.expected) << c.wrap;
        EXPECT_EQ(texture.GetWrapMode(), c.wrap);
    }
}

TEST_F(TextureGLTest, ImagesThroughTheImageLayer) {
    const struct {
        int channels;
        GLenum pixelFormat;
    } cases[] = {{1, GL_RED}, {2, GL_LUMINANCE_ALPHA}, {3, GL_RGB}, {4, GL_RGBA}};
    for (const auto& c : cases) {
        const std::string path = "img" + std::to_string(c.channels) + ".png";
        WritePNG(path, 8, 4, c.channels);
        for (int wrap : {0, 1}) {
            Texture texture;
            ASSERT_EQ(texture.Load(path, wrap, GL_NEAREST), 0);
            // Load returns 0 even for images that could not be decoded, so the id is what proves
            // the texture was built.
            ASSERT_NE(texture.GetId(), 0u) << path;
            EXPECT_EQ(texture.GetWidth(), 8);
            EXPECT_EQ(texture.GetHeight(), 4);
            EXPECT_EQ(texture.GetComponents(), c.channels);
            EXPECT_EQ(texture.GetPixelFormat(), c.pixelFormat);
            EXPECT_EQ(texture.GetPath(), path);
            glBindTexture(GL_TEXTURE_2D, texture.GetId());
            EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            // Mip-mapped filtering whatever filter was asked for; the chain is generated.
            EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
            // 8 pixels halve to 4, 2 and 1, so a width of 1 at level 3 shows that the generated
            // chain goes all the way down.
            EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
        }
    }
}

TEST_F(TextureGLTest, UpperCaseDDSAndPathsWithoutExtensionGoToTheImageLayer) {
    // The DDS branch is chosen by a lower-case .dds ending; these two names go to the image layer
    // instead. There the PNG named plain loads from its contents, with no extension to go by.
    WriteBytes("Upper.DDS", ChainDDS(4, 4, 1));
    WritePNG("plain", 4, 4, 3);
    StreamCapture capture;
    Texture upper, plain;
    EXPECT_EQ(upper.Load("Upper.DDS", 0, GL_NEAREST), 0);
    EXPECT_EQ(upper.GetId(), 0u); // the image layer does not read DDS
    EXPECT_EQ(plain.Load("plain", 0, GL_NEAREST), 0);
    EXPECT_NE(plain.GetId(), 0u);
    EXPECT_TRUE(Contains(capture.Stdout(), "Upper.DDS"));
}

TEST_F(TextureGLTest, BackslashPathsOpenTheirFile) {
    ASSERT_EQ(mkdir("Textures", 0755), 0);
    WritePNG("Textures/Wall.png", 4, 4, 3);
    WriteBytes("Textures/Floor.dds", ChainDDS(4, 4, 1));
    Texture wall, floor;
    // Linux treats a backslash as an ordinary character in a file name, so the path has to be
    // converted before the file is opened. The image and the DDS branch are both covered.
    EXPECT_EQ(wall.Load("Textures\\Wall.png", 1, GL_NEAREST), 0);
    EXPECT_NE(wall.GetId(), 0u);
    EXPECT_EQ(wall.GetName(), "Wall");
    EXPECT_EQ(floor.Load("Textures\\Floor.dds", 1, GL_NEAREST), 0);
    EXPECT_NE(floor.GetId(), 0u);
    // Names are case-sensitive: another case is another file.
    Texture other;
    EXPECT_EQ(other.Load("Textures/wall.png", 1, GL_NEAREST), 0);
    EXPECT_EQ(other.GetId(), 0u);
}

TEST_F(TextureGLTest, BindActivatesTheUnitOrReportsAnUnbuiltTexture) {
    WriteBytes("b.dds", ChainDDS(4, 4, 1));
    Texture texture;
    ASSERT_EQ(texture.Load("b.dds", 0, GL_NEAREST), 0);
    texture.Bind(3);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE0 + 3);
    EXPECT_EQ(GLuint(bound), texture.GetId());

    // Unit 0 is made active again so that a switch to unit 5 by the failed Bind would be seen.
    glActiveTexture(GL_TEXTURE0);
    Texture unbuilt;
    StreamCapture capture;
    unbuilt.Bind(5);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    // Nothing follows the colon because an unbuilt texture has an empty name.
    EXPECT_EQ(capture.Stdout(), "Attempting to bind unbuilt texture: \n");
}

// ---- Reload ----

TEST_F(TextureGLTest, AnUndecodableImageIsCachedUnbuiltAndReloadBuildsItOnce) {
    VeltraTest::WriteTextFile("Broken.png", "not an image");
    StreamCapture capture;
    // An image that fails to decode is still cached, under the stem Broken, though its own name
    // and path stay empty. Holders of the pointer can then pick up the picture when a later Reload
    // succeeds. A failing DDS is treated differently and is not cached, see CacheKeysByStem.
    auto texture = TextureCache::GetInstance()->Load("Broken.png", 1, GL_NEAREST);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetId(), 0u);
    EXPECT_EQ(texture->GetPath(), "");
    EXPECT_EQ(texture->GetName(), "");
    EXPECT_TRUE(Contains(capture.Stdout(), "Broken.png")) << capture.Stdout();
    // A second capture is opened so that the bind message is compared on its own, apart from the
    // decoding message in the first.
    StreamCapture bindCapture;
    texture->Bind(0);
    EXPECT_EQ(bindCapture.Stdout(), "Attempting to bind unbuilt texture: \n");

    // Still bad: nothing built, no id taken.
    TextureCache::GetInstance()->Reload("Broken.png");
    EXPECT_EQ(texture->GetId(), 0u);

    WritePNG("Broken.png", 8, 8, 4);
    // The first pass builds the texture and the other two refresh it. Each returns the same
    // object, so pointers handed out earlier remain valid.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TextureCache::GetInstance()->Reload("Broken.png"), texture);
    const GLuint id = texture->GetId();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(texture->GetPath(), "Broken.png");
    EXPECT_EQ(texture->GetName(), "Broken");
    // Later reloads reuse the one id: no texture names beyond it were taken.
    GLuint probe = 0;
    // glGenTextures is expected to hand out the next number, so a reload that took a name without
    // using it would push the probe past id + 1.
    glGenTextures(1, &probe);
    EXPECT_EQ(probe, id + 1);
    glDeleteTextures(1, &probe);
}

// An image reload does not repeat the settings of the first load: the texture turns from clamped
// and uncompressed into repeating and compressed, while GetWrapMode still answers 1. The recorded
// wrap mode therefore does not tell what GL uses after a reload.
TEST_F(TextureGLTest, ImageReloadUsesFlags38WhateverTheWrapMode) {
    WritePNG("r.png", 8, 8, 3);
    WritePNG("a.png", 8, 8, 4);
    for (const char* path : {"r.png", "a.png"}) {
        Texture texture;
        ASSERT_EQ(texture.Load(path, 1, GL_NEAREST), 0);
        const GLuint id = texture.GetId();
        glBindTexture(GL_TEXTURE_2D, id);
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), GL_FALSE);
        texture.Reload(path);
        EXPECT_EQ(texture.GetId(), id);
        glBindTexture(GL_TEXTURE_2D, id);
        EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), GL_TRUE);
        // Three channels compress to DXT1 and four to DXT5, whose blocks carry a full alpha
        // channel.
        EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  std::string(path) == "r.png" ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        EXPECT_EQ(texture.GetWrapMode(), 1);
    }
}

// A DDS reload replaces the pixels under the same id and keeps the wrap mode, but the recorded
// width and height are those of the first load: GetWidth answers 8 while GL's level 0 is now 4
// wide. Code that needs the present size has to ask GL.
TEST_F(TextureGLTest, DDSReloadKeepsTheRecordedSizesAndSettings) {
    WriteBytes("d.dds", ChainDDS(8, 8, 1));
    Texture texture;
    ASSERT_EQ(texture.Load("d.dds", 3, GL_NEAREST), 0);
    const GLuint id = texture.GetId();
    const std::vector<unsigned char> smaller = ChainDDS(4, 4, 1);
    WriteBytes("d.dds", smaller);
    // A unit other than 0 is made active so that Reload's switch to unit 0 can be seen. Callers
    // that depend on the active unit must set it again after a reload.
    glActiveTexture(GL_TEXTURE2);
    texture.Reload("d.dds");
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(texture.GetId(), id);
    EXPECT_EQ(texture.GetWidth(), 8);
    EXPECT_EQ(texture.GetHeight(), 8);
    glBindTexture(GL_TEXTURE_2D, id);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(TexParam(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(CompressedLevel(0), std::vector<unsigned char>(smaller.begin() + 128, smaller.end()));

    // A reload from a bad file changes nothing.
    WriteBytes("d.dds", std::vector<unsigned char>(smaller.begin(), smaller.begin() + 100));
    // The 100 bytes on disk end inside the 128-byte header, so the reader refuses the file and the
    // 4x4 pixels of the previous reload stay.
    StreamCapture capture;
    texture.Reload("d.dds");
    EXPECT_EQ(texture.GetId(), id);
    glBindTexture(GL_TEXTURE_2D, id);
    EXPECT_EQ(LevelParam(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
    EXPECT_TRUE(Contains(capture.Stdout(), "d.dds"));
}

// ---- The cache ----

TEST_F(TextureGLTest, CacheKeysByStem) {
    ASSERT_EQ(mkdir("Textures", 0755), 0);
    ASSERT_EQ(mkdir("Other", 0755), 0);
    WritePNG("Textures/Wall.png", 4, 4, 3);
    WriteBytes("Other/Wall.dds", ChainDDS(4, 4, 1));
    WritePNG("Textures/brick.png", 4, 4, 3);
    TextureCache& cache = *TextureCache::GetInstance();
    auto wall = cache.Load("Textures/Wall.png", 0, GL_LINEAR);
    ASSERT_NE(wall, nullptr);
    // The key is the bare stem, so another folder, file type, wrap mode and filter still lead to
    // the first Wall, not to a texture made from Other/Wall.dds.
    EXPECT_EQ(cache.Load("Other/Wall.dds", 1, GL_NEAREST), wall);
    // Find compares its argument with the stems as it stands and strips nothing, while Load,
    // Reload and Remove take paths.
    EXPECT_EQ(cache.Find("Wall.png"), nullptr);
    EXPECT_EQ(cache.Find("Wall"), wall);
    EXPECT_EQ(cache.Find("wall"), nullptr);

    // A DDS that fails is not cached.
    WriteBytes("Other/Bad.dds", std::vector<unsigned char>(130, 0));
    EXPECT_EQ(cache.Load("Other/Bad.dds", 0, GL_LINEAR), nullptr);
    EXPECT_EQ(cache.Find("Bad"), nullptr);
    EXPECT_EQ(cache.Load("Other/Missing.dds", 0, GL_LINEAR), nullptr);

    // Reload of an unknown file loads it with wrap 1 and GL_NEAREST.
    auto brick = cache.Reload("Textures/brick.png");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->GetWrapMode(), 1);
    EXPECT_EQ(cache.Find("brick"), brick);

    WritePNG("Textures/Apple.png", 4, 4, 3);
    cache.Load("Textures/Apple.png", 0, GL_LINEAR);
    std::vector<std::string> names;
    for (const std::string* name : cache.GetNames()) names.push_back(*name);
    // The order ignores case: by byte values Wall would come before brick, as capitals sort first.
    // GetNames returns pointers, so the strings are copied to compare them by value.
    EXPECT_EQ(names, (std::vector<std::string>{"Apple", "brick", "Wall"}));

    // Remove reduces its argument to the stem, so a path in a folder that does not exist removes
    // Wall, and the second call finds nothing left.
    EXPECT_TRUE(cache.Remove("Elsewhere/Wall.tga"));
    EXPECT_FALSE(cache.Remove("Textures/Wall.png"));
    EXPECT_EQ(cache.Find("Wall"), nullptr);
    EXPECT_NE(wall->GetId(), 0u); // users keep their reference
}

TEST_F(TextureGLTest, AModelsAbsoluteTexturePathIsBuiltByTheAssetScanUnderItsStem) {
    // A model names a texture by a Windows path of the artist's machine; import prefixes its folder.
    StreamCapture capture;
    // What follows the later separator is Kelp.png, so the failed load is cached under Kelp
    // although no image was read.
    auto fromModel = TextureCache::GetInstance()->Load("Assets/Models/C:\\Art\\Kelp.png", 1, GL_NEAREST);
    ASSERT_NE(fromModel, nullptr);
    EXPECT_EQ(fromModel->GetId(), 0u);
    EXPECT_TRUE(Contains(capture.Stdout(), "Kelp.png")) << capture.Stdout();
    // The scan then reaches the real file: the same texture is built in place.
    ASSERT_EQ(mkdir("Assets", 0755), 0);
    ASSERT_EQ(mkdir("Assets/Textures", 0755), 0);
    WritePNG("Assets/Textures/Kelp.png", 4, 4, 3);
    // The scan's path has the same stem, so Reload finds the unbuilt entry, fills it and records
    // the path that worked. The model's pointer becomes usable without another load.
    EXPECT_EQ(TextureCache::GetInstance()->Reload("Assets/Textures/Kelp.png"), fromModel);
    EXPECT_NE(fromModel->GetId(), 0u);
    EXPECT_EQ(fromModel->GetPath(), "Assets/Textures/Kelp.png");
}

TEST_F(TextureGLTest, EmptyNamesAreReportedAndCached) {
    WritePNG(".png", 4, 4, 3);
    StreamCapture capture;
    // The stem of .png is empty. That is reported but not refused: the texture is stored under the
    // empty key, which other files without a stem would share.
    auto texture = TextureCache::GetInstance()->Load(".png", 0, GL_LINEAR);
    EXPECT_TRUE(Contains(capture.Stdout(), "tried to load empty name\n"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(TextureCache::GetInstance()->Find(""), texture);
}

// ---- Cube maps ----

TEST_F(TextureGLTest, CubemapFacesInListOrderAndAMissingFace) {
    std::vector<std::string> paths;
    // Widths are 4 << i, thus 4, 16, 32, 64 and 128 with face 1 left out, so an image uploaded to
    // the wrong side would show by its size.
    for (int i = 0; i < 6; ++i) {
        paths.push_back("face" + std::to_string(i) + ".dds");
        if (i != 1) WriteBytes(paths.back(), ChainDDS(4u << i, 4u << i, 3));
    }
    StreamCapture capture;
    const GLuint id = LoadCubemap(paths);
    // One bad face does not stop the rest, and an id is still returned, so the console line is
    // what tells that the cube map has a hole.
    EXPECT_EQ(capture.Stdout(), "Cubemap texture failed to load at path: face1.dds\n");
    ASSERT_NE(id, 0u);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    for (int i = 0; i < 6; ++i) {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        EXPECT_EQ(LevelParam(face, 0, GL_TEXTURE_WIDTH), i == 1 ? 0 : (4 << i)) << i;
        if (i != 1) {
            // The same value the reader test expects for DXT1 with sRGB on, so cube map faces are
            // uploaded as sRGB.
            EXPECT_EQ(LevelParam(face, 0, GL_TEXTURE_INTERNAL_FORMAT), 0x8C4D) << i;
        }
        EXPECT_EQ(LevelParam(face, 1, GL_TEXTURE_WIDTH), 0) << i; // top levels only
    }
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glDeleteTextures(1, &id);

    // A face that is not square is refused like a missing one; the list stops at six faces.
    WriteBytes("face1.dds", ChainDDS(8, 4, 1));
    // face6.dds is never written: if a seventh path were tried, the captured output would hold a
    // second line for it.
    paths.push_back("face6.dds");
    StreamCapture second;
    const GLuint again = LoadCubemap(paths);
    EXPECT_EQ(second.Stdout(), "Cubemap texture failed to load at path: face1.dds\n");
    glBindTexture(GL_TEXTURE_CUBE_MAP, again);
    // GL takes only square cube map faces; the width of 0 shows that the 8x4 image never reached
    // face 1.
    EXPECT_EQ(LevelParam(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 1, 0, GL_TEXTURE_WIDTH), 0);
    glDeleteTextures(1, &again);
}

} // namespace
