// Writes the game's bitmap font: "arial.fnt" (BMFont text format) and its page "arial_0.dds",
// a 512x512 DXT5 texture holding a signed distance field of each glyph in the alpha channel
// (128 on the outline, larger inside; white colour). Glyphs are the printable ASCII characters
// of DejaVu Sans, rasterised at 32 pixels (near the sizes the UI draws at) with room around
// each glyph for outlines and shadows, and packed with stb_rect_pack. The output is deterministic.
//
// Usage: MakeFont <font.ttf> <output folder>
#include <stb_truetype.h>
#include <stb_rect_pack.h>
#include <stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPage = 512;
constexpr int kFontSize = 32;
constexpr int kPadding = 6;      // distance-field reach around a glyph, in pixels
constexpr int kSpacing = 1;      // empty pixels between packed glyphs
constexpr int kFirst = 32, kLast = 126;

struct GlyphOut {
    int id = 0, x = 0, y = 0, width = 0, height = 0, xOffset = 0, yOffset = 0, xAdvance = 0;
    unsigned char* field = nullptr;
};

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return !bytes.empty();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::fprintf(stderr, "Cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void PutU32(std::vector<unsigned char>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::vector<unsigned char> PageDDS(const std::vector<unsigned char>& alpha) {
    const uint32_t linearSize = (kPage / 4) * (kPage / 4) * 16;
    std::vector<unsigned char> file(128 + linearSize, 0);
    PutU32(file, 0, 0x20534444);            // "DDS "
    PutU32(file, 4, 124);
    PutU32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    PutU32(file, 12, kPage);
    PutU32(file, 16, kPage);
    PutU32(file, 20, linearSize);
    PutU32(file, 28, 1);
    PutU32(file, 76, 32);
    PutU32(file, 80, 0x4);                  // FourCC present
    file[84] = 'D';
    file[85] = 'X';
    file[86] = 'T';
    file[87] = '5';
    PutU32(file, 108, 0x1000);              // a texture
    unsigned char block[64];
    unsigned char* out = file.data() + 128;
    for (int by = 0; by < kPage / 4; ++by) {
        for (int bx = 0; bx < kPage / 4; ++bx) {
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col) {
                    unsigned char* p = block + (row * 4 + col) * 4;
                    p[0] = p[1] = p[2] = 255;
                    p[3] = alpha[(size_t(by) * 4 + row) * kPage + bx * 4 + col];
                }
            stb_compress_dxt_block(out, block, 1, STB_DXT_HIGHQUAL);
            out += 16;
        }
    }
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s <font.ttf> <output folder>\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> ttf;
    stbtt_fontinfo font;
    if (!ReadFile(argv[1], ttf) || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        std::fprintf(stderr, "Cannot read the font %s\n", argv[1]);
        return 1;
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, kFontSize);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    const int base = static_cast<int>(std::lround(ascent * scale));
    const int lineHeight = static_cast<int>(std::lround((ascent - descent + lineGap) * scale));

    std::vector<GlyphOut> glyphs;
    std::vector<stbrp_rect> rects;
    for (int c = kFirst; c <= kLast; ++c) {
        GlyphOut g;
        g.id = c;
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, c, &advance, &bearing);
        g.xAdvance = static_cast<int>(std::lround(advance * scale));
        int xoff = 0, yoff = 0;
        g.field = stbtt_GetCodepointSDF(&font, scale, c, kPadding, 128, 128.0f / kPadding, &g.width, &g.height,
                                        &xoff, &yoff);
        if (!g.field) g.width = g.height = 0;
        g.xOffset = xoff;
        g.yOffset = base + yoff; // from the line's top down to the glyph's top
        stbrp_rect r{};
        r.id = static_cast<int>(glyphs.size());
        r.w = g.width ? g.width + kSpacing : 0;
        r.h = g.height ? g.height + kSpacing : 0;
        rects.push_back(r);
        glyphs.push_back(g);
    }
    std::vector<stbrp_node> nodes(kPage);
    stbrp_context context;
    stbrp_init_target(&context, kPage, kPage, nodes.data(), static_cast<int>(nodes.size()));
    if (!stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()))) {
        std::fprintf(stderr, "The glyphs do not fit on a %dx%d page\n", kPage, kPage);
        return 1;
    }
    std::vector<unsigned char> alpha(size_t(kPage) * kPage, 0);
    for (const stbrp_rect& r : rects) {
        GlyphOut& g = glyphs[r.id];
        g.x = g.width ? r.x : 0;
        g.y = g.height ? r.y : 0;
        for (int row = 0; row < g.height; ++row)
            std::copy_n(g.field + size_t(row) * g.width, g.width, &alpha[size_t(g.y + row) * kPage + g.x]);
        if (g.field) stbtt_FreeSDF(g.field, nullptr);
        g.field = nullptr;
    }

    std::string text;
    char line[256];
    std::snprintf(line, sizeof line,
                  "info face=\"DejaVu Sans\" size=%d bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 "
                  "aa=1 padding=%d,%d,%d,%d spacing=%d,%d\n",
                  kFontSize, kPadding, kPadding, kPadding, kPadding, kSpacing, kSpacing);
    text += line;
    std::snprintf(line, sizeof line, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n",
                  lineHeight, base, kPage, kPage);
    text += line;
    text += "page id=0 file=\"arial_0.dds\"\n";
    std::snprintf(line, sizeof line, "chars count=%zu\n", glyphs.size());
    text += line;
    for (const GlyphOut& g : glyphs) {
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=15\n",
                      g.id, g.x, g.y, g.width, g.height, g.xOffset, g.yOffset, g.xAdvance);
        text += line;
    }
    const std::string folder = argv[2];
    const std::vector<unsigned char> dds = PageDDS(alpha);
    if (!WriteFile(folder + "/arial_0.dds", dds.data(), dds.size())) return 1;
    if (!WriteFile(folder + "/arial.fnt", text.data(), text.size())) return 1;
    return 0;
}
