// Text on a real context: the game's made font (remade byte for byte by its maker, loaded back
// through the font cache), a text mesh's buffer, and a word drawn with the "DebugFont" program.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/ShaderProgram.h"
#include "Graphics/Text.h"
#include "Graphics/Texture.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/GLContext.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

namespace {

// Both folders are absolute, so the tests read the checked-in files whatever folder they run in;
// the trailing slash lets a bare file name be appended.
const std::string kFonts = std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Fonts/";
const std::string kShaders = std::string(VELTRA_SOURCE_DIR) + "/Game/Assets/Shaders/";

TEST(MadeFontTest, CheckedInFontIsWhatTheMakerWrites) {
    // mkdir fails if the folder is already there, so this test needs a working folder without
    // "made", and files left by an earlier run can't be mistaken for fresh ones.
    ASSERT_EQ(mkdir("made", 0755), 0);
    const std::string command = std::string(VELTRA_BINARY_DIR) +
                                "/Tools/MakeFont /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf made";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* file : {"arial.fnt", "arial_0.dds"}) {
        const std::string made = VeltraTest::ReadTextFile(std::string("made/") + file);
        // Without this check, an empty output would match an empty checked-in file.
        ASSERT_FALSE(made.empty()) << file;
        // The files are compared inside EXPECT_TRUE because EXPECT_EQ would print both whole
        // files, one of them binary, when they differ.
        EXPECT_TRUE(made == VeltraTest::ReadTextFile(kFonts + file))
            << file << ": remake with `cmake --build <build> --target font_atlas`";
    }
}

// The fixture drops both caches after each test, so the next one loads its font and program anew.
// That comes before the base teardown because texture and program names mean something only in the
// context they were made in.
class TextGLTest : public VeltraTest::GLTest {
protected:
    void TearDown() override {
        FontCache::DestroyInstance();
        ShaderCache::DestroyInstance();
        GLTest::TearDown();
    }
};

TEST_F(TextGLTest, MadeFontLoadsWithItsPageAndEveryPrintableCharacter) {
    std::shared_ptr<VeltraGraphics::TextAtlas> atlas;
    {
        // The capture lives only for this block, so the check for empty output covers the load and
        // nothing else.
        VeltraTest::StreamCapture capture;
        atlas = FontCache::GetInstance()->LoadTextAtlas(kFonts + "arial.fnt");
        EXPECT_EQ(capture.Stdout(), "");
    }
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->name, "arial");
    EXPECT_EQ(atlas->textureFile, "arial_0.dds");
    EXPECT_EQ(atlas->fontSize, 32);
    EXPECT_NE(atlas->textureId, 0u);
    EXPECT_EQ(atlas->width, 512u);
    EXPECT_EQ(atlas->height, 512u);
    // The characters 32 to 126 make 95 glyphs. The loop starts at 33 because a space needs no
    // width; its advance is checked on its own below.
    ASSERT_EQ(atlas->glyphs.size(), 95u);
    for (int c = 33; c <= 126; ++c) {
        const Glyph& g = atlas->glyphs.at(static_cast<unsigned char>(c));
        EXPECT_GT(g.width, 0) << c;
        EXPECT_GT(g.xAdvance, 0) << c;
        // u and v are fractions of the 512 pixel page, so multiplying by 512 gives back the pixel
        // position. A glyph at column 500 may be at most 12 wide.
        EXPECT_LE(g.u * 512 + g.width, 512.0f) << c;
        EXPECT_LE(g.v * 512 + g.height, 512.0f) << c;
    }
    EXPECT_GT(atlas->glyphs.at(' ').xAdvance, 0);
    EXPECT_EQ(VeltraTest::ConsoleText().find("TextAtlas"), std::string::npos) << VeltraTest::ConsoleText();
}

TEST_F(TextGLTest, CreateUploadsTheLaidOutVertices) {
    auto atlas = FontCache::GetInstance()->LoadTextAtlas(kFonts + "arial.fnt");
    TextMesh mesh;
    mesh.text = "Kelp";
    mesh.fontSize = 24;
    mesh.Create(*atlas);
    ASSERT_NE(mesh.vertexArray, 0u);
    ASSERT_NE(mesh.vertexBuffer, 0u);
    // Each character is two triangles, or 6 vertices: 4 letters give 24, and the 8 letters set
    // next give 48.
    EXPECT_EQ(mesh.vertexCount, 24);
    mesh.SetText("Kelpmoor", *atlas);
    ASSERT_EQ(mesh.vertexCount, 48);
    // A vertex is four floats (x, y, u, v) or 16 bytes, so the longer text needs a buffer of 768
    // bytes, twice what the first text took.
    std::vector<float> stored(48 * 4);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 48 * 16);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 48 * 16, stored.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Exact float comparison is right here, since an upload copies the bits unchanged.
    EXPECT_EQ(stored, mesh.GetVertices());
    GLint components = 0, stride = 0;
    // Attribute size and stride are state of the vertex array, so it must be bound while they are
    // queried.
    glBindVertexArray(mesh.vertexArray);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glBindVertexArray(0);
    EXPECT_EQ(components, 4);
    EXPECT_EQ(stride, 16);
}

// Draws `text` at font size 24 into a 96x32 target (y up, the line's top at the top edge) and
// returns the red channel of every pixel.
std::vector<unsigned char> DrawWord(const std::string& text, float x) {
    auto atlas = FontCache::GetInstance()->LoadTextAtlas(kFonts + "arial.fnt");
    auto program = ShaderCache::GetInstance()->Load("DebugFont", kShaders + "Text.vert", kShaders + "Text.frag", "");
    const int w = 96, h = 32;
    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // This can't be an ASSERT, which returns without a value and so doesn't compile in a function
    // that returns one.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // With this blend a white fragment of alpha a over the black clear leaves red near 255a, so
    // partly covered edge pixels come out darker than solid strokes.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    TextMesh mesh;
    mesh.fontSize = 24;
    mesh.x = x;
    mesh.y = 0;
    mesh.z = 0;
    // Create runs first, while the mesh has no text, so that SetText has a buffer to upload into.
    mesh.Create(*atlas);
    mesh.SetText(text, *atlas);
    glUseProgram(program->GetProgram());
    // One unit is one pixel and y runs from -32 at the bottom to 0 at the top, so a line placed at
    // y 0 hangs down from the top edge.
    program->SetMatrix4("projection", VeltraMath::Matrix4x4::Orthographic(0, w, -h, 0, -1, 1));
    program->SetMatrix4("view", VeltraMath::Matrix4x4::Identity());
    program->SetVector4("Color", VeltraMath::Vector4(1, 1, 1, 1));
    program->SetFloat("width", mesh.style.width);
    program->SetFloat("edge", mesh.style.edge);
    program->SetFloat("GammaValue", 1.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas->textureId);
    mesh.Draw(*program);

    std::vector<unsigned char> rgba(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // This must come before the framebuffer is unbound below, as it reads whichever one is bound.
    // Row 0 of the result is the bottom row.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<unsigned char> red(size_t(w) * h);
    for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDisable(GL_BLEND);
    return red;
}

// Counts the bright pixels in columns x0 up to but not including x1, over all rows. The 96 must
// match the target width in DrawWord: index 197 is column 5 of row 2.
int Lit(const std::vector<unsigned char>& red, int x0, int x1) {
    int lit = 0;
    for (size_t i = 0; i < red.size(); ++i) {
        const int x = static_cast<int>(i % 96);
        if (x >= x0 && x < x1 && red[i] > 200) ++lit;
    }
    return lit;
}

TEST_F(TextGLTest, AWordDrawnWithTheTextProgramShowsItsGlyphs) {
    // An empty word must leave the target dark, which shows that the counts below come from glyphs
    // and not from the background.
    const std::vector<unsigned char> none = DrawWord("", 2);
    EXPECT_EQ(Lit(none, 0, 96), 0);

    const std::vector<unsigned char> word = DrawWord("Hi", 2);
    // "H" is about 19 pixels wide at size 24; its two stems are solid.
    const int h = Lit(word, 0, 20), i = Lit(word, 20, 40);
    EXPECT_GT(h, 60);
    EXPECT_GT(i, 10);
    EXPECT_EQ(Lit(word, 40, 96), 0);
    // The first column of the "H" stem: rows inside the glyph are lit, the row above it is not.
    const auto column = [&](int x) {
        int lit = 0;
        for (int y = 0; y < 32; ++y) lit += word[size_t(y) * 96 + x] > 200;
        return lit;
    };
    // Column 5 is 3 pixels right of the pen at 2, past the blank space before the stem.
    EXPECT_GT(column(5), 12);
    EXPECT_EQ(word[size_t(31) * 96 + 5], 0); // the line's top row is above the cap height
    // The same word placed further right moves its pixels with it.
    const std::vector<unsigned char> moved = DrawWord("Hi", 50);
    EXPECT_EQ(Lit(moved, 0, 48), 0);
    // The move is a whole 48 pixels, so each glyph is sampled at the same points and the count
    // must match exactly, not just roughly.
    EXPECT_EQ(Lit(moved, 48, 96), h + i);
}

} // namespace
