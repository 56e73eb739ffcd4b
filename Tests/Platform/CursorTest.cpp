// Our .cur reader, the shipped cursor, and the cursor state of the layer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/Window/Cursor.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

using namespace Platform;

namespace {

// Builds .cur files byte by byte in memory, checks what DecodeCursorFile makes of them, then
// drives the layer's cursor state. A Dib becomes one image block through DibBytes, and CurFile
// puts such blocks behind a directory that carries the hot spots. The refused files come mostly
// from the same helpers, with one property spoiled in each. Put16 and Put32 write the low byte
// first, the order the format uses. The last two tests work on state that outlives a call: the
// current cursor, and a display counter that must start at 0.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Nothing here is checked for agreement: DibBytes writes the fields as they stand, so a test can
// pair a depth with a palette or rows that do not suit it.
struct Dib {
    int width, height, bits;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> colourRows; // bottom-up, padded
    std::vector<uint8_t> maskRows;   // bottom-up, padded
};

std::vector<uint8_t> DibBytes(const Dib& d) {
    std::vector<uint8_t> b;
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(d.width));
    // A cursor's header counts the colour rows and the mask rows together, so a picture 2 pixels
    // high is written as 4.
    Put32(b, static_cast<uint32_t>(d.height * 2));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(d.bits));
    // Compression, image size and the two resolutions stay 0; compression 0 means plain,
    // uncompressed rows.
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    Put32(b, static_cast<uint32_t>(d.palette.size()));
    Put32(b, 0);
    // Low byte first gives the palette's order of blue, green, red, spare: 0x00AABBCC is stored as
    // CC BB AA 00.
    for (uint32_t c : d.palette) Put32(b, c);
    b.insert(b.end(), d.colourRows.begin(), d.colourRows.end());
    b.insert(b.end(), d.maskRows.begin(), d.maskRows.end());
    return b;
}

// Needs a hot spot for each image, since hot is indexed along with images. Type 2 marks a cursor
// and 1 an icon.
std::vector<uint8_t> CurFile(const std::vector<std::vector<uint8_t>>& images, const std::vector<std::pair<int, int>>& hot,
                             uint16_t type = 2) {
    std::vector<uint8_t> b;
    Put16(b, 0);
    Put16(b, type);
    Put16(b, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: at 22 for one
    // image, at 38 for two.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Width, height, colour count and the reserved byte stay 0, so the directory gives no size
        // to tell the images apart by.
        b.push_back(0);
        b.push_back(0);
        b.push_back(0);
        b.push_back(0);
        // These two words hold the hot spot in a cursor; an icon keeps its planes and bit count
        // there.
        Put16(b, static_cast<uint32_t>(hot[i].first));
        Put16(b, static_cast<uint32_t>(hot[i].second));
        Put32(b, static_cast<uint32_t>(images[i].size()));
        Put32(b, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& img : images) b.insert(b.end(), img.begin(), img.end());
    return b;
}

// A 2x2 picture, one-bit colour: top row white/black, bottom row black/transparent.
Dib TwoByTwoMono() {
    // Palette index 0 is black and 1 is white. The highest bit of a row byte is the leftmost
    // pixel, so 0x80 sets x = 0 and 0x40 sets x = 1.
    Dib d{2, 2, 1, {0x000000, 0xFFFFFF}, {}, {}};
    // Rows bottom-up, each padded to 4 bytes. Bottom row: black(0), black(0); top: white(1), black(0).
    d.colourRows = {0x00, 0, 0, 0, 0x80, 0, 0, 0};
    // AND mask: bottom row second pixel transparent.
    d.maskRows = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
    return d;
}

// Decoded rows run from the top down with 4 bytes per pixel: (1, 1) in a picture 2 wide starts at
// byte 12. Coordinates are not checked, and the pointer lasts only as long as the image's buffer.
const uint8_t* Pixel(const CursorImage& img, int x, int y) { return img.rgba.data() + (y * img.width + x) * 4; }

} // namespace

TEST(CursorFile, TheShippedCursorIsA32BitArrowWithItsHotSpotAtTheTip) {
    std::ifstream in(VeltraTest::GameDir() + "/Assets/Textures/UI_Cursor.cur", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CursorImage img;
    std::string error;
    ASSERT_TRUE(DecodeCursorFile(bytes, &img, &error)) << error;
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.height, 32);
    EXPECT_EQ(img.hotspotX, 1);
    EXPECT_EQ(img.hotspotY, 1);
    EXPECT_EQ(Pixel(img, 1, 1)[3], 255) << "the hot spot lies on the arrow";
    EXPECT_EQ(Pixel(img, 31, 0)[3], 0) << "the top right corner is clear";
    EXPECT_EQ(Pixel(img, 31, 31)[3], 0);
    EXPECT_EQ(Pixel(img, 5, 10)[3], 255) << "the arrow's body is filled";
    EXPECT_GT(Pixel(img, 5, 10)[1], Pixel(img, 5, 10)[0]) << "in green";
}

TEST(CursorFile, PalettedPicturesTakeTheirTransparencyFromTheMask) {
    CursorImage img;
    std::string error;
    ASSERT_TRUE(DecodeCursorFile(CurFile({DibBytes(TwoByTwoMono())}, {{1, 0}}), &img, &error)) << error;
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(img.hotspotX, 1);
    // This pixel is in the second stored row, so the check also proves that the bottom-up rows are
    // turned over.
    EXPECT_EQ(std::vector<uint8_t>(Pixel(img, 0, 0), Pixel(img, 0, 0) + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(Pixel(img, 1, 0), Pixel(img, 1, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(img, 0, 1)[3], 255);
    // Both bottom pixels have colour index 0; only the mask bit 0x40 makes this one transparent.
    EXPECT_EQ(Pixel(img, 1, 1)[3], 0);

    // 8 bits and 24 bits: colours come through as RGB.
    Dib eight{1, 1, 8, {0x00112233, 0x00AABBCC}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    ASSERT_TRUE(DecodeCursorFile(CurFile({DibBytes(eight)}, {{0, 0}}), &img, &error)) << error;
    // The pixel byte is 1, so the second palette entry is used, with its bytes turned from
    // blue-first to red-first.
    EXPECT_EQ(std::vector<uint8_t>(Pixel(img, 0, 0), Pixel(img, 0, 0) + 4), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 255}));
    // One pixel stored as blue, green, red and a padding byte. Its mask bit is set, so alpha must
    // be 0 while the colour still comes through.
    Dib deep{1, 1, 24, {}, {0x30, 0x20, 0x10, 0}, {0x80, 0, 0, 0}};
    ASSERT_TRUE(DecodeCursorFile(CurFile({DibBytes(deep)}, {{0, 0}}), &img, &error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(Pixel(img, 0, 0), Pixel(img, 0, 0) + 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0}));
}

TEST(CursorFile, TheEntryClosestTo32PixelsIsChosen) {
    Dib small = TwoByTwoMono();
    // 32 one-bit pixels fill exactly 4 bytes, so the rows need no padding and each plane takes 128
    // bytes.
    Dib big{32, 32, 1, {0, 0xFFFFFF}, std::vector<uint8_t>(32 * 4, 0xFF), std::vector<uint8_t>(32 * 4, 0)};
    CursorImage img;
    std::string error;
    ASSERT_TRUE(DecodeCursorFile(CurFile({DibBytes(small), DibBytes(big)}, {{0, 0}, {7, 9}}), &img, &error)) << error;
    EXPECT_EQ(img.width, 32);
    // The hot spot must come from the chosen image's own entry, not from the first one.
    EXPECT_EQ(img.hotspotX, 7);
    EXPECT_EQ(img.hotspotY, 9);
}

TEST(CursorFile, MalformedFilesAreRefusedWithAReason) {
    std::vector<uint8_t> good = CurFile({DibBytes(TwoByTwoMono())}, {{0, 0}});
    auto truncated = good;
    // Cuts the last mask row and one byte of the row before it, while the directory still states
    // the full size.
    truncated.resize(good.size() - 5);
    auto icon = CurFile({DibBytes(TwoByTwoMono())}, {{0, 0}}, 1);
    auto empty = CurFile({}, {});
    // x = 2 is the first column outside a picture 2 wide.
    auto hotOutside = CurFile({DibBytes(TwoByTwoMono())}, {{2, 0}});
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(64, 0);
    auto pngFile = CurFile({png}, {{0, 0}});
    Dib sixteen = TwoByTwoMono();
    // Two 16-bit pixels fill 4 bytes, so the existing colour rows still have the right length and
    // the depth alone is at issue.
    sixteen.bits = 16;
    sixteen.palette.clear();
    auto deepFile = CurFile({DibBytes(sixteen)}, {{0, 0}});
    auto outside = good;
    // Byte 18 is the low byte of the first entry's offset (6 + 12). It turns 22 into 255, in a
    // file of 86 bytes.
    outside[18] = 0xFF; // image offset far past the end
    auto wrongPlanes = good;
    // Skips the header and the one entry to reach the image, then goes 12 bytes in to its plane
    // count.
    wrongPlanes[6 + 16 + 12] = 2;
    Dib hugePalette = TwoByTwoMono();
    // One bit per pixel can address two colours, so three entries are too many.
    hugePalette.palette.assign(3, 0);
    auto paletteFile = CurFile({DibBytes(hugePalette)}, {{0, 0}});

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short", {0, 0, 2}}, {"truncated", truncated}, {"icon, not cursor", icon}, {"no image", empty},
        {"hot spot outside", hotOutside}, {"png", pngFile}, {"16 bits", deepFile}, {"offset outside", outside},
        {"two planes", wrongPlanes}, {"palette too large", paletteFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CursorImage img;
        // Made anew for each case, so a text found here can only come from this call.
        std::string error;
        EXPECT_FALSE(DecodeCursorFile(c.bytes, &img, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Cursor, LoadingFromAFileGivesAHandleWithThePicture) {
    auto bytes = CurFile({DibBytes(TwoByTwoMono())}, {{1, 1}});
    {
        // The inner block closes the stream, so the bytes are on disk before the file is loaded.
        std::ofstream out("pointer.cur", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    HCURSOR c = LoadCursorFromFile(L"pointer.cur");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(GetCursorImage(c), nullptr);
    EXPECT_EQ(GetCursorImage(c)->hotspotY, 1);
    EXPECT_EQ(LoadCursorFromFile(L"missing.cur"), nullptr);
    VeltraTest::WriteTextFile("text.cur", "not a cursor");
    EXPECT_EQ(LoadCursorFromFile(L"text.cur"), nullptr);

    // SetCursor returns the cursor it replaces; null here means that none was set before this
    // test.
    EXPECT_EQ(SetCursor(c), nullptr);
    EXPECT_EQ(GetCursor(), c);
    EXPECT_FALSE(DestroyCursor(c)) << "in use";
    // The arrow has to take over first, because a cursor in use cannot be destroyed.
    EXPECT_EQ(SetCursor(LoadArrowCursor()), c);
    EXPECT_EQ(GetCursorImage(LoadArrowCursor()), nullptr);
    EXPECT_TRUE(DestroyCursor(c));
    // A destroyed handle must answer null rather than its old picture.
    EXPECT_EQ(GetCursorImage(c), nullptr);
}

TEST(Cursor, TheDisplayCounterShowsTheCursorFromZeroUp) {
    // The returned value is the count after the change. Two hides and two shows bring it back to 0
    // for whatever runs next.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
}
