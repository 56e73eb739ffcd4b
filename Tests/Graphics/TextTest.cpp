// Font atlases read from ".fnt" files, the font cache, and text layout (no GL: the mesh has no
// buffer, so only its vertex data is laid out).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/AssetManager.h"
#include "Graphics/Text.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/StreamCapture.h"
#include "Support/TempFolder.h"

using VeltraGraphics::TextAtlas;

namespace {

// Writes the text as given; binary mode keeps "\r\n" and "\n" as they are. A bare name such as
// "f.fnt" has no parent folder, and create_directories would throw on an empty path. The temporary
// stream closes at the end of its statement, so the file is complete before a test reads it.
void WriteFile(const std::string& path, const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary) << text;
}

// A font file of the given glyph lines (after the four header lines).
std::string FontFile(const std::string& chars, int count, int size = 32) {
    // The count is passed apart from the glyph lines so that a test can make the two disagree, as
    // with a count of 40 over two lines.
    return "info face=\"Test\" size=" + std::to_string(size) + " bold=0\n"
           "common lineHeight=38 base=30 scaleW=512 scaleH=512 pages=1\n"
           "page id=0 file=\"test_0.dds\"\n"
           "chars count=" + std::to_string(count) + "\n" + chars;
}

// B sits at 256, 128 so that on a 512 page its texture coordinates are exactly 0.5 and 0.25. The
// two glyphs differ in width, offset and advance, so a mix-up between them shows.
const std::string kAB = "char id=65 x=0 y=0 width=20 height=24 xoffset=1 yoffset=6 xadvance=22 page=0\n"
                        "char id=66 x=256 y=128 width=18 height=24 xoffset=2 yoffset=6 xadvance=21 page=0\n";

TEST(TextAtlasTest, HeaderGivesTheSizeAndThePageFileWithoutQuotes) {
    // The cases cover a quoted name, a bare name, and a quoted name with a space in it, which must
    // not be cut at the space.
    struct Case {
        const char* text;
        int size;
        const char* file;
    } cases[] = {
        {"info face=Arial size=32 bold=0\ncommon\npage id=0 file=\"arial_0.dds\"\n", 32, "arial_0.dds"},
        {"info face=Arial size=32\ncommon\npage id=0 file=arial_0.dds\n", 32, "arial_0.dds"},
        {"info size=18 bold=0\r\ncommon\r\npage id=0 file=\"a b.dds\"\r\n", 18, "a b.dds"}, // CRLF lines
    };
    for (const Case& c : cases) {
        TextAtlas atlas;
        std::istringstream stream(c.text);
        int size = 0;
        std::string file;
        ASSERT_EQ(atlas.ParseHeader(stream, size, file), 0) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(file, c.file) << c.text;
    }
}

// The count of 3 is spent on the kernings line, A and B, so the line for id 67 is never read and
// only two glyphs remain.
TEST(TextAtlasTest, CountedLinesGiveGlyphsAndOtherLinesUseUpTheCount) {
    TextAtlas atlas;
    std::istringstream stream("chars count=3\nkernings count=1\n" + kAB +
                              "char id=67 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n");
    ASSERT_EQ(atlas.ParseChars(stream), 0);
    ASSERT_EQ(atlas.glyphs.size(), 2u);
    const Glyph& b = atlas.glyphs.at('B');
    EXPECT_EQ(b.width, 18);
    EXPECT_EQ(b.height, 24);
    EXPECT_EQ(b.xOffset, 2);
    EXPECT_EQ(b.yOffset, 6);
    EXPECT_EQ(b.xAdvance, 21);
    // 256 / 512 and 128 / 512. No header was parsed into this atlas, so the page size of 512
    // doesn't depend on one.
    EXPECT_FLOAT_EQ(b.u, 0.5f);
    EXPECT_FLOAT_EQ(b.v, 0.25f);
}

// 321 is 256 + 65, so its low byte is that of 'A'. The later line wins: the advance becomes 7
// instead of the 22 from the first line.
TEST(TextAtlasTest, AGlyphIdAbove255IsStoredUnderItsLowByteAndReplacesIt) {
    TextAtlas atlas;
    std::istringstream stream("chars count=2\n" + kAB.substr(0, kAB.find('\n') + 1) +
                              "char id=321 x=0 y=0 width=5 height=6 xoffset=0 yoffset=0 xadvance=7\n");
    ASSERT_EQ(atlas.ParseChars(stream), 0);
    ASSERT_EQ(atlas.glyphs.size(), 1u);
    EXPECT_EQ(atlas.glyphs.at('A').xAdvance, 7);
}

// Text without an equals sign is parsed whole. 99999999999 is beyond the int maximum of
// 2147483647, hence out_of_range rather than invalid_argument. Load turns such errors into a
// console line, as the cases of the next test show.
TEST(TextAtlasTest, ParseIntAfterEqualsThrowsTheStandardErrors) {
    EXPECT_EQ(ParseIntAfterEquals("x=-12"), -12);
    EXPECT_EQ(ParseIntAfterEquals("17"), 17);
    EXPECT_THROW(ParseIntAfterEquals("x=abc"), std::invalid_argument);
    EXPECT_THROW(ParseIntAfterEquals("x=99999999999"), std::out_of_range);
}

// A bad font file is cached empty with a console line; nothing throws, so the scan goes on.
TEST(TextAtlasTest, BadFilesFailWithAConsoleLineAndNoGlyphs) {
    // A result of -1 means the file was given up and no glyphs are kept. A result of 0 can still
    // come with a console line: a bad glyph is skipped or the page is not loaded, and the other
    // glyphs stay usable. Where a case edits the text, the position is looked up in a second,
    // identical FontFile string.
    struct Case {
        const char* what;
        std::string text;     // empty: no file at all
        int result;
        const char* console;  // part of a console line
        size_t glyphs;
    } cases[] = {
        {"no file", "", -1, "Font file cannot be opened", 0},
        {"no size", "info face=x\ncommon\npage file=a.dds\nchars count=0\n", -1, "lacks its size or page line", 0},
        {"no page line", "info size=32\ncommon\npage id=0\nchars count=0\n", -1, "lacks its size or page line", 0},
        {"no count", "info size=32\ncommon\npage file=a.dds\nchars\n", -1, "lacks its character count", 0},
        {"size not a number", FontFile(kAB, 2).replace(FontFile(kAB, 2).find("size=32"), 7, "size=big"), -1,
         "bad number (stoi)", 0},
        {"size zero", FontFile(kAB, 2, 0), -1, "font size of 0", 0},
        {"size negative", FontFile(kAB, 2, -4), -1, "font size of -4", 0},
        {"count not a number", FontFile(kAB, 2).replace(FontFile(kAB, 2).find("count=2"), 7, "count=x"), -1,
         "bad number", 0},
        {"glyph number out of range", FontFile("char id=65 x=99999999999 y=0 width=1 height=1 xoffset=0 yoffset=0 "
                                               "xadvance=1\n", 1), -1, "bad number (stoi)", 0},
        {"glyph line too short", FontFile("char id=65 x=0 y=0 width=1\n", 1), -1, "bad number", 0},
        {"negative glyph id", FontFile("char id=-1 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n" + kAB,
                                       3), 0, "Glyph skipped (id -1", 2},
        {"negative glyph size", FontFile("char id=67 x=0 y=0 width=-3 height=1 xoffset=0 yoffset=0 xadvance=1\n",
                                         1), 0, "Glyph skipped (id 67, size -3x1)", 0},
        {"missing page", FontFile(kAB, 2), 0, "Font page failed to load: Fonts/test_0.dds", 2},
        {"page outside the folder", FontFile(kAB, 2).replace(FontFile(kAB, 2).find("test_0"), 6, "../../x"), 0,
         "is not in the font's folder", 2},
        {"count past the end", FontFile(kAB, 40), 0, "Font page failed", 2},
    };
    for (const Case& c : cases) {
        // The console and the file are cleared for each case, so that neither an old message nor
        // an old font can satisfy it; the first case relies on the file being absent.
        VeltraTest::ClearConsole();
        std::remove("Fonts/test.fnt");
        if (!c.text.empty()) WriteFile("Fonts/test.fnt", c.text);
        TextAtlas atlas;
        VeltraTest::StreamCapture capture;
        // Starts at a value that no case expects, so a load that throws fails the result check
        // too.
        int result = 1;
        EXPECT_NO_THROW(result = atlas.Load("Fonts/test.fnt")) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_NE(VeltraTest::ConsoleText().find(c.console), std::string::npos)
            << c.what << ": " << VeltraTest::ConsoleText();
        // A skipped glyph uses up one of the count: the negative id case counts 3 lines and keeps
        // A and B. A count of 40 over two lines just stops at the end of the file.
        EXPECT_EQ(atlas.glyphs.size(), c.glyphs) << c.what;
        // Zero in every case, also where Load returns 0, because none of these files leads to a
        // page that can be loaded.
        EXPECT_EQ(atlas.textureId, 0u) << c.what;
        // The size is kept only by a load that succeeds. The case without a count has a valid size
        // of 32 in its header, yet the atlas stays at 0.
        EXPECT_EQ(atlas.fontSize, c.result == 0 ? 32 : 0) << c.what;
        // The name comes from the file's stem and is set even when the file can't be opened.
        EXPECT_EQ(atlas.name, "test") << c.what;
    }
}

// These messages go to standard output, with wording of their own, besides the console lines
// checked above. The first file lacks a page line as well, but the missing size is what gets
// printed.
TEST(TextAtlasTest, MissingSizeAndCountLinesPrintTheirMessages) {
    const std::pair<std::string, const char*> cases[] = {
        {"info face=x\n", "[TextAtlas] Invalid file: Failed to find font size\n"},
        {"info size=32\ncommon\npage file=a.dds\nchars\n", "[TextAtlas] Invalid file: Failed to find character count\n"},
    };
    for (const auto& [text, message] : cases) {
        WriteFile("f.fnt", text);
        VeltraTest::StreamCapture capture;
        TextAtlas atlas;
        EXPECT_EQ(atlas.Load("f.fnt"), -1);
        EXPECT_NE(capture.Stdout().find(message), std::string::npos) << capture.Stdout();
    }
}

TEST(FontCacheTest, AFontFileIsReadOnceAndAFailedOneIsCachedEmpty) {
    WriteFile("Fonts/test.fnt", FontFile(kAB, 2));
    VeltraTest::StreamCapture capture;
    FontCache* cache = FontCache::GetInstance();
    auto first = cache->LoadTextAtlas("Fonts/test.fnt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->glyphs.size(), 2u);
    // The file on disk now has no glyphs, so a second read would show up as a different atlas or
    // an emptied one.
    WriteFile("Fonts/test.fnt", FontFile("", 0));
    EXPECT_EQ(cache->LoadTextAtlas("Fonts/test.fnt"), first);
    // No file was written under "Other"; the stem "test" alone finds the cached atlas. Two fonts
    // with the same file name in different folders therefore share one entry.
    EXPECT_EQ(cache->LoadTextAtlas("Other/test.fnt"), first); // keyed by the file stem
    EXPECT_EQ(first->glyphs.size(), 2u);

    auto broken = cache->LoadTextAtlas("Fonts/none.fnt");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->glyphs.empty());
    // Repairing the file doesn't help: the empty atlas stays cached under its stem, and later
    // loads return that same object.
    WriteFile("Fonts/none.fnt", FontFile(kAB, 2));
    EXPECT_EQ(cache->LoadTextAtlas("Fonts/none.fnt"), broken);
    EXPECT_TRUE(broken->glyphs.empty());
}

TEST(FontCacheTest, TrueTypeRegistrationsAreEmptyAtlasesPerNameAndSize) {
    FontCache* cache = FontCache::GetInstance();
    auto a24 = cache->GetTextAtlas("Fonts/sans.ttf", 24);
    ASSERT_NE(a24, nullptr);
    EXPECT_EQ(a24->fontSize, 24);
    EXPECT_EQ(a24->name, "sans");
    EXPECT_EQ(a24->path, "Fonts/sans.ttf");
    EXPECT_TRUE(a24->glyphs.empty());
    EXPECT_EQ(a24->textureId, 0u);
    // The same name and size give back the same atlas and add no record, which is why there are
    // two records below and not three.
    EXPECT_EQ(cache->GetTextAtlas("Fonts/sans.ttf", 24), a24);
    auto a12 = cache->GetTextAtlas("Other/sans.ttf", 12);
    EXPECT_NE(a12, a24);
    EXPECT_EQ(cache->GetRecords().size(), 2u);
    // Paths are kept per name, not per size, so the later registration from another folder
    // replaces the first path.
    EXPECT_EQ(cache->GetFontPaths().at("sans"), "Other/sans.ttf");
    // Laying text out against it gives nothing, and no division by zero.
    TextMesh mesh;
    mesh.fontSize = 24;
    // The atlas has no glyphs, so all five letters are skipped and the pen never moves.
    mesh.SetText("Hello", *a24);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.lineWidth, 0.0f);
}

// One scan meets a good font, a broken one and a TrueType file. The broken one must not stop the
// scan and still takes a place in the cache, so there are two atlases. The TrueType file only
// becomes a record, so its content needn't be a real font. The exact counts need a cache that
// starts out empty.
TEST(FontCacheTest, AssetScanHandsFontFilesToTheCache) {
    VeltraTest::WriteExtensionConfig({"fnt", "ttf"});
    VeltraTest::WriteAsset("Fonts/test.fnt", FontFile(kAB, 2));
    VeltraTest::WriteAsset("Fonts/bad.fnt", "info size=x\n");
    VeltraTest::WriteAsset("Fonts/sans.ttf", "not rasterised");
    VeltraTest::StreamCapture capture;
    AssetManager* manager = AssetManager::GetInstance();
    EXPECT_NO_THROW(manager->LoadDirectory("", manager->rootRegistry));
    FontCache* cache = FontCache::GetInstance();
    ASSERT_EQ(cache->GetAtlases().size(), 2u);
    EXPECT_EQ(cache->GetAtlases().at("test")->glyphs.size(), 2u);
    EXPECT_TRUE(cache->GetAtlases().at("bad")->glyphs.empty());
    ASSERT_EQ(cache->GetRecords().size(), 1u);
    EXPECT_EQ(cache->GetRecords()[0].name, "sans");
    // No size is given anywhere in this test, so 24 is what the scan itself registers.
    EXPECT_EQ(cache->GetRecords()[0].size, 24);
    EXPECT_NE(VeltraTest::ConsoleText().find("Font file has a bad number"), std::string::npos);
}

// Pins the values that a style has before anything sets them, since changing one would alter the
// look of text that relies on it.
TEST(TextStyleTest, Defaults) {
    TextStyle s;
    EXPECT_FLOAT_EQ(s.width, 0.5f);
    EXPECT_FLOAT_EQ(s.edge, 0.02f);
    EXPECT_EQ(s.outline, 0);
    EXPECT_FLOAT_EQ(s.borderWidth, 0.6f);
    EXPECT_FLOAT_EQ(s.borderEdge, 0.1f);
    EXPECT_EQ(s.dropShadow, 0);
    EXPECT_FLOAT_EQ(s.shadowWidth, 0.6f);
    EXPECT_FLOAT_EQ(s.shadowEdge, 0.1f);
    EXPECT_FLOAT_EQ(s.shadowOffset.x, -0.006f);
    EXPECT_FLOAT_EQ(s.shadowOffset.y, -0.006f);
}

// Builds the atlas without a file. ParseChars reads only the glyphs, so the font size and page
// size that a header would give are set by hand. The kernings line takes one of the three counted
// places.
class TextMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::istringstream stream("chars count=3\nkernings count=1\n" + kAB);
        ASSERT_EQ(atlas.ParseChars(stream), 0);
        atlas.fontSize = 32;
        atlas.width = atlas.height = 512;
    }
    TextAtlas atlas;
};

// The scale is 16 / 32 = 0.5. A's advance of 22 moves the pen to 11 and B's 21 adds 10.5, so the
// line is 21.5 wide.
TEST_F(TextMeshTest, LayoutScalesByFontSizeAndAdvancesThePen) {
    TextMesh mesh;
    EXPECT_EQ(mesh.x, 25.0f);
    EXPECT_EQ(mesh.z, -1.0f);
    mesh.fontSize = 16;
    mesh.SetText("AB", atlas);
    EXPECT_EQ(mesh.vertexCount, 12);
    EXPECT_FLOAT_EQ(mesh.lineWidth, (22 + 21) * 0.5f);
    EXPECT_TRUE(mesh.text.empty()); // layout does not store the text
    // Positions are relative to the mesh's origin: the default x of 25 is not in them. Each glyph
    // is two triangles, in the order top left, bottom left, bottom right, then top left, bottom
    // right, top right. Its y runs downwards into negative values while v grows from the glyph's
    // top to its bottom.
    const std::vector<float>& v = mesh.GetVertices();
    ASSERT_EQ(v.size(), 48u);
    // A: left 0.5, right 10.5, top -3, bottom -15; B starts at the pen 11.
    const float a[24] = {0.5f, -3, 0, 0, 0.5f, -15, 0, 24 / 512.0f, 10.5f, -15, 20 / 512.0f, 24 / 512.0f,
                         0.5f, -3, 0, 0, 10.5f, -15, 20 / 512.0f, 24 / 512.0f, 10.5f, -3, 20 / 512.0f, 0};
    for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(v[i], a[i]) << i;
    // Each glyph takes 24 floats, so index 24 is B's first x: the pen at 11 plus its offset of 2
    // halved, giving 12.
    EXPECT_FLOAT_EQ(v[24], 11.0f + 1.0f);
    EXPECT_FLOAT_EQ(v[26], 0.5f);
    EXPECT_FLOAT_EQ(v[27], 0.25f);
}

// The font scale is 1 here, so only the axis scales act: left is 1 * 2, top is -6 * 0.5, bottom is
// -(6 + 24) * 0.5, and the line is 2 * 22 * 2 = 88 wide.
TEST_F(TextMeshTest, ScaleMultipliesEachAxisAndKerningIsNotApplied) {
    TextMesh mesh;
    mesh.fontSize = 32;
    mesh.scaleX = 2.0f;
    mesh.scaleY = 0.5f;
    mesh.SetText("AA", atlas);
    const std::vector<float>& v = mesh.GetVertices();
    EXPECT_FLOAT_EQ(mesh.lineWidth, 88.0f);
    EXPECT_FLOAT_EQ(v[0], 2.0f);
    EXPECT_FLOAT_EQ(v[1], -3.0f);
    EXPECT_FLOAT_EQ(v[5], -15.0f);
    EXPECT_FLOAT_EQ(v[24], 44.0f + 2.0f); // the second A at the plain advance
}

// The newline neither draws nor moves the pen, so the width is 22 + 21 as for "AB".
TEST_F(TextMeshTest, OneLineOnlyNewlinesAndCharactersWithoutGlyphsAreSkipped) {
    TextMesh mesh;
    mesh.fontSize = 32;
    mesh.SetText("A\nB", atlas);
    EXPECT_EQ(mesh.vertexCount, 12);
    EXPECT_FLOAT_EQ(mesh.lineWidth, 43.0f);
    EXPECT_FLOAT_EQ(mesh.GetVertices()[24], 22.0f + 2.0f); // B on the same line
    // Setting an empty text must also clear what the earlier text left behind, both the vertex
    // count and the width.
    mesh.SetText("", atlas);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.lineWidth, 0.0f);
}

// The bottom edge is the offset plus the height, here 2147483647 + 1, which doesn't fit in an int.
// The sum must be made in floating point; a wrapped result would put the bottom far above the line
// instead of near -2147483648.
TEST(TextMeshLimitsTest, ExtremeGlyphNumbersLayOutWithoutIntegerOverflow) {
    TextAtlas atlas;
    std::istringstream stream("chars count=1\nchar id=65 x=0 y=0 width=1 height=1 xoffset=0 yoffset=2147483647 "
                              "xadvance=1\n");
    ASSERT_EQ(atlas.ParseChars(stream), 0);
    atlas.fontSize = 32;
    TextMesh mesh;
    mesh.fontSize = 32;
    mesh.SetText("A", atlas);
    ASSERT_EQ(mesh.vertexCount, 6);
    EXPECT_LT(mesh.GetVertices()[5], -2.0e9f); // the bottom, far below the line
}

} // namespace
