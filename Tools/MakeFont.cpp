// Writes the game's bitmap font: "arial.fnt" (BMFont text format) and its page "arial_0.dds",
// a 512x512 DXT5 texture holding a signed distance field of each glyph in the alpha channel
// (128 on the outline, larger inside; white colour). Glyphs are the printable ASCII characters
// of DejaVu Sans, rasterised at 32 pixels (near the sizes the UI draws at) with room around
// each glyph for outlines and shadows, and packed with stb_rect_pack. The output is deterministic.
//
// Usage: MakeFont <font.ttf> <output folder>
#include <stb_truetype.h>
#include <stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DdsWriter.h"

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

// The page: white with the distance field in alpha, DXT5.
std::vector<unsigned char> PageDDS(const std::vector<unsigned char>& alpha) {
    std::vector<unsigned char> rgba(size_t(kPage) * kPage * 4, 255);
    for (size_t i = 0; i < alpha.size(); ++i) rgba[i * 4 + 3] = alpha[i];
    return DxtDDS(rgba, kPage, true);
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
