#pragma once
// Bitmap-font text: atlases read from BMFont-style text ".fnt" files with one DXT DDS page (a
// distance field in the alpha channel), the cache that owns them, and the text mesh that lays one
// line out as textured quads (x, y, u, v per vertex) for the "DebugFont" program.
// Main thread only; GL work needs the current context.
#include <GL/glew.h>

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Singleton.h"
#include "VeltraMath.h"

namespace VeltraGraphics {
class ShaderProgram;
}

// One character of an atlas, in atlas pixels; u and v are its x and y divided by 512.
struct Glyph {
    int width = 0;
    int height = 0;
    int xOffset = 0;
    int yOffset = 0;
    int xAdvance = 0;
    float u = 0.0f;
    float v = 0.0f;
};

// The integer after the word's first '=' (std::stoi: throws std::invalid_argument or
// std::out_of_range on a bad number).
int ParseIntAfterEquals(const std::string& word);

namespace VeltraGraphics {

class TextAtlas {
public:
    TextAtlas() = default;
    ~TextAtlas();
    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    // 0 on success, -1 when the file cannot be opened or is not a usable font file (the atlas is
    // then left without glyphs and a console line says why). A page that does not load leaves the
    // atlas without texture but is not a failure.
    int Load(const std::string& path);
    // Lines 1 to 3: the font size and the page's file name. 0 or -1.
    int ParseHeader(std::istream& stream, int& size, std::string& textureFile);
    // Line 4 (the character count) and the glyph lines. 0 or -1.
    int ParseChars(std::istream& stream);

    GLuint textureId = 0;
    unsigned width = 0;
    unsigned height = 0;
    int fontSize = 0;
    std::string name;
    std::string path;
    std::string textureFile;
    std::unordered_map<unsigned char, Glyph> glyphs;
};

} // namespace VeltraGraphics

// FontCache::GetInstance() -> FontCache* (made on first use, destroyed at exit).
class FontCache {
    VELTRA_SINGLETON(FontCache)

public:
    // The atlas cached under the path's file stem, or a new one read from the file; a file that
    // fails is cached too (empty), so it is read once.
    std::shared_ptr<VeltraGraphics::TextAtlas> LoadTextAtlas(const std::string& path);
    // A TrueType registration: an empty atlas (no glyphs, no texture) of that name and size.
    std::shared_ptr<VeltraGraphics::TextAtlas> GetTextAtlas(const std::string& path, int size);

    struct Record {
        std::string name;
        int size = 0;
        std::shared_ptr<VeltraGraphics::TextAtlas> atlas;
    };
    const std::vector<Record>& GetRecords() const { return records; }
    const std::map<std::string, std::string>& GetFontPaths() const { return fontPaths; }
    const std::map<std::string, std::shared_ptr<VeltraGraphics::TextAtlas>>& GetAtlases() const { return atlases; }

private:
    FontCache();
    ~FontCache() = default;
    std::vector<Record> records;
    std::map<std::string, std::string> fontPaths;
    std::map<std::string, std::shared_ptr<VeltraGraphics::TextAtlas>> atlases;
};

// Distance-field settings of the "DebugFont" program.
struct TextStyle {
    TextStyle();
    float width;
    float edge;
    int outline;
    VeltraMath::Vector3 outlineColour;
    float borderWidth;
    float borderEdge;
    int dropShadow;
    float shadowWidth;
    float shadowEdge;
    VeltraMath::Vector3 shadowColour;
    VeltraMath::Vector2 shadowOffset;
};

// One line of text as glyph quads, six vertices (x, y, u, v) per glyph; the pen starts at x = 0,
// the line's top at y = 0, y up.
class TextMesh {
public:
    TextMesh();
    ~TextMesh();
    TextMesh(const TextMesh&) = delete;
    TextMesh& operator=(const TextMesh&) = delete;

    // Makes the vertex array and buffer (attribute 0: 4 floats), then lays out the own text.
    void Create(const VeltraGraphics::TextAtlas& atlas);
    // Lays the text out against the atlas (at font size / the atlas's size, times the scale) and
    // uploads it when the buffer exists. A character the atlas has no glyph for is skipped. The
    // text is not stored.
    void SetText(const std::string& text, const VeltraGraphics::TextAtlas& atlas);
    // The program must be in use and the atlas texture bound to unit 0.
    void Draw(const VeltraGraphics::ShaderProgram& program) const;

    // The vertices of the last layout, four floats each.
    const std::vector<float>& GetVertices() const { return vertices; }

    TextStyle style;
    std::string text;
    VeltraMath::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    float x = 25.0f;
    float y = 25.0f;
    float z = -1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    GLuint vertexBuffer = 0;
    GLuint vertexArray = 0;
    int vertexCount = 0;
    float lineWidth = 0.0f;
    int fontSize = 0;

private:
    std::vector<float> vertices;
};
