// A ".fnt" file: the bytes become "Fonts/Fuzz.fnt" and a fresh font cache reads it. Nothing may
// throw; a failed read leaves no glyphs; every glyph lays out to finite vertices. No GL context
// here: no DDS file exists in the working folder, and a page line naming the font file itself
// (which could pass as a DDS file) is not loaded.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "Graphics/Text.h"

namespace {

const char* const kPath = "Fonts/Fuzz.fnt";

bool NamesItself(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    VeltraGraphics::TextAtlas probe;
    int fontSize = 0;
    std::string page;
    try {
        if (probe.ParseHeader(stream, fontSize, page) != 0) return false;
    } catch (const std::logic_error&) {
        return false;
    }
    return page.find("Fuzz.fnt") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (NamesItself(data, size)) return 0;
    VeltraFuzz::WriteFile(kPath, data, size);
    FontCache* cache = FontCache::GetInstance();
    auto atlas = cache->LoadTextAtlas(kPath);
    if (!atlas || cache->LoadTextAtlas(kPath) != atlas || cache->GetAtlases().size() != 1) std::abort();
    if (atlas->textureId != 0 || atlas->name != "Fuzz") std::abort();
    if (atlas->fontSize < 0 || (atlas->fontSize == 0 && !atlas->glyphs.empty())) std::abort();
    std::string text;
    for (const auto& [code, glyph] : atlas->glyphs) {
        if (glyph.width < 0 || glyph.height < 0) std::abort();
        text += static_cast<char>(code);
    }
    TextMesh mesh;
    mesh.fontSize = 24;
    mesh.SetText(text, *atlas);
    if (mesh.vertexCount != 6 * static_cast<int>(atlas->glyphs.size())) std::abort();
    for (float v : mesh.GetVertices())
        if (!std::isfinite(v)) std::abort();
    if (!std::isfinite(mesh.lineWidth)) std::abort();
    FontCache::DestroyInstance();
    VeltraFuzz::QuietConsole();
    return 0;
}
