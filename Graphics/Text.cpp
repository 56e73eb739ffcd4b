/*
 * Reads text-format font descriptions with their DDS page and turns lines of text into textured
 * quads. An atlas parses its header, then its glyph lines, then uploads the page; a text mesh
 * looks up each byte of a line in the atlas and writes six vertices per glyph found. The caches
 * hand out shared atlases keyed by file name. Uploading, deleting and drawing need a current GL
 * context.
 */
#include "Graphics/Text.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Core/Console.h"
#include "Graphics/ShaderProgram.h"
#include "Graphics/Texture.h"

namespace {

// Glyph u and v are divided by this, whatever the page's real size.
constexpr float kAtlasScale = 512.0f;

// Drops the carriage return that files with Windows line endings leave at the end of each line.
bool ReadLine(std::istream& stream, std::string& line) {
    if (!std::getline(stream, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// A page name must stay inside the font's folder.
bool PageNameIsLocal(const std::string& file) {
    if (file.empty() || file[0] == '/' || file[0] == '\\') return false;
    size_t start = 0;
    // Compares each part between slashes, so "../a.dds" is refused while "a..b.dds" passes. The
    // bound includes the size itself, so an empty part after a trailing slash is visited once
    // before the loop ends.
    while (start <= file.size()) {
        size_t end = file.find_first_of("/\\", start);
        if (end == std::string::npos) end = file.size();
        if (file.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// "width=12" gives 12, and a word without an equals sign is parsed whole. An empty or non-numeric
// word makes std::stoi throw, which Load catches.
int ParseIntAfterEquals(const std::string& word) {
    const size_t equals = word.find('=');
    return std::stoi(equals == std::string::npos ? word : word.substr(equals + 1));
}

namespace VeltraGraphics {

TextAtlas::~TextAtlas() {
    if (textureId != 0) glDeleteTextures(1, &textureId);
}

// Expects a fixed order: the size on the first line, a second line that is read and ignored, and
// the page name on the third. The stream is left at the character count line that ParseChars reads
// next.
int TextAtlas::ParseHeader(std::istream& stream, int& size, std::string& texture) {
    std::string line;
    ReadLine(stream, line);
    const size_t at = line.find("size=");
    if (at == std::string::npos) {
        std::printf("[TextAtlas] Invalid file: Failed to find font size\n");
        return -1;
    }
    const size_t start = at + 5;
    const size_t end = line.find(' ', start);
    // From "size=32 bold=0" this takes "32"; without a following space it takes the rest of the
    // line.
    size = std::stoi(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    ReadLine(stream, line);
    // A read at the end of the stream can leave the string untouched, so without this the second
    // line could be searched in place of a missing third.
    line.clear();
    ReadLine(stream, line);
    const size_t file = line.find("file=");
    if (file == std::string::npos) return -1;
    texture.clear();
    // Everything after "file=" to the end of the line becomes the name, with the quotes removed.
    for (char c : line.substr(file + 5))
        if (c != '"') texture += c;
    return 0;
}

int TextAtlas::ParseChars(std::istream& stream) {
    std::string line;
    ReadLine(stream, line);
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        std::printf("[TextAtlas] Invalid file: Failed to find character count\n");
        return -1;
    }
    const int count = std::stoi(line.substr(equals + 1));
    // Stops at the stated count or at the end of the file, whichever comes first. Lines that do
    // not begin with "char" still use up one of the count.
    for (int i = 0; i < count && ReadLine(stream, line); ++i) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "char") continue;
        // Values are taken by position, not by key: code, page x, page y, width, height, x offset,
        // y offset, advance.
        int values[8];
        for (int& value : values) {
            // Extraction at the end of the line can leave the old word in place. Clearing it makes
            // a line with too few values throw rather than repeat its last number.
            word.clear();
            words >> word;
            value = ParseIntAfterEquals(word);
        }
        const int id = values[0];
        if (id < 0 || values[3] < 0 || values[4] < 0) {
            // No glyph has a negative code or size; the rest of the font is still usable.
            Console::GetInstance()->AddLog("[TextAtlas] Glyph skipped (id %d, size %dx%d): %s", id, values[3],
                                           values[4], path.c_str());
            continue;
        }
        Glyph glyph;
        glyph.width = values[3];
        glyph.height = values[4];
        glyph.xOffset = values[5];
        glyph.yOffset = values[6];
        glyph.xAdvance = values[7];
        // A glyph at x 128 on the page gets u = 128 / 512 = 0.25.
        glyph.u = static_cast<float>(values[1]) / kAtlasScale;
        glyph.v = static_cast<float>(values[2]) / kAtlasScale;
        // The key is the low byte of the code, matching the byte-wise lookup in SetText. Codes 65
        // and 321 therefore share an entry, and the later line wins.
        glyphs[static_cast<unsigned char>(id & 0xFF)] = glyph;
    }
    return 0;
}

// Returns -1 when the description cannot be used and 0 otherwise, even if the page image failed;
// textureId is then 0. An early failure clears the glyphs but keeps the texture and font size of a
// previous load.
int TextAtlas::Load(const std::string& path_) {
    const size_t slash = path_.rfind('/');
    name = FileNameFromPath(path_);
    path = path_;
    glyphs.clear();

    std::ifstream file(path_);
    if (!file) {
        Console::GetInstance()->AddLog("[TextAtlas] Font file cannot be opened: %s", path_.c_str());
        return -1;
    }
    int size = 0;
    std::string texture;
    // The parsers convert numbers with std::stoi, whose exceptions are turned into a logged
    // failure here.
    try {
        if (ParseHeader(file, size, texture) != 0) {
            Console::GetInstance()->AddLog("[TextAtlas] Font file lacks its size or page line: %s", path_.c_str());
            return -1;
        }
        if (size <= 0) {
            Console::GetInstance()->AddLog("[TextAtlas] Font file has a font size of %d: %s", size, path_.c_str());
            return -1;
        }
        if (ParseChars(file) != 0) {
            Console::GetInstance()->AddLog("[TextAtlas] Font file lacks its character count: %s", path_.c_str());
            glyphs.clear();
            return -1;
        }
    } catch (const std::logic_error& error) { // std::invalid_argument, std::out_of_range
        Console::GetInstance()->AddLog("[TextAtlas] Font file has a bad number (%s): %s", error.what(), path_.c_str());
        glyphs.clear();
        return -1;
    }
    file.close();

    // The old page is released only once the new description has parsed. Zeroing the id and size
    // makes a page that fails to load show as absent rather than as a deleted texture.
    if (textureId != 0) glDeleteTextures(1, &textureId);
    textureId = 0;
    width = height = 0;
    textureFile = texture;
    if (!PageNameIsLocal(texture)) {
        Console::GetInstance()->AddLog("[TextAtlas] Font page \"%s\" is not in the font's folder: %s", texture.c_str(),
                                       path_.c_str());
    } else {
        // The page is looked for beside the font: "Fonts/a.fnt" naming "a_0.dds" gives
        // "Fonts/a_0.dds".
        const std::string page = slash == std::string::npos ? texture : path_.substr(0, slash) + "/" + texture;
        DDSImage image;
        size_t dataSize = 0;
        unsigned mips = 0;
        if (LoadDDS(page, false, image, dataSize, mips) == 0) {
            UploadCompressedTexture(image, mips, textureId, GL_CLAMP_TO_EDGE, GL_NEAREST);
            width = image.width;
            height = image.height;
        } else {
            Console::GetInstance()->AddLog("[TextAtlas] Font page failed to load: %s", page.c_str());
        }
    }
    fontSize = size;
    return 0;
}

} // namespace VeltraGraphics

FontCache::FontCache() { records.reserve(64); }

// The key is the file name, so equal names in different folders share the atlas loaded first. The
// result of Load is not checked: a failed atlas is cached too, and later calls return it without
// retrying.
std::shared_ptr<VeltraGraphics::TextAtlas> FontCache::LoadTextAtlas(const std::string& path) {
    const std::string key = VeltraGraphics::FileNameFromPath(path);
    auto found = atlases.find(key);
    if (found != atlases.end()) return found->second;
    auto atlas = std::make_shared<VeltraGraphics::TextAtlas>();
    atlas->Load(path);
    atlases[key] = atlas;
    return atlas;
}

// Searches records by name and size, apart from the atlases that LoadTextAtlas keeps. A new entry
// only has its size, name and path filled in; no font file is read here.
std::shared_ptr<VeltraGraphics::TextAtlas> FontCache::GetTextAtlas(const std::string& path, int size) {
    const std::string key = VeltraGraphics::FileNameFromPath(path);
    for (const Record& record : records)
        if (record.name == key && record.size == size) return record.atlas;
    auto atlas = std::make_shared<VeltraGraphics::TextAtlas>();
    atlas->fontSize = size;
    atlas->name = key;
    atlas->path = path;
    records.push_back({key, size, atlas});
    fontPaths[key] = path;
    return atlas;
}

TextStyle::TextStyle()
    : width(0.5f), edge(0.02f), outline(0), outlineColour(0.0f, 0.0f, 0.0f), borderWidth(0.6f), borderEdge(0.1f),
      dropShadow(0), shadowWidth(0.6f), shadowEdge(0.1f), shadowColour(0.0f, 0.0f, 0.0f),
      shadowOffset(-0.006f, -0.006f) {}

TextMesh::TextMesh() = default;

TextMesh::~TextMesh() {
    if (vertexBuffer != 0 && vertexArray != 0) {
        glDeleteBuffers(1, &vertexBuffer);
        glDeleteVertexArrays(1, &vertexArray);
    }
}

// Existing GL names are reused, so calling this again does not create more of them. It ends by
// laying out the current text, which gives the buffer its real size.
void TextMesh::Create(const VeltraGraphics::TextAtlas& atlas) {
    if (vertexArray == 0) glGenVertexArrays(1, &vertexArray);
    if (vertexBuffer == 0) glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // Room for one glyph: 6 vertices of 4 floats, 4 bytes each, make 96 bytes.
    glBufferData(GL_ARRAY_BUFFER, 96, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    // Position and texture coordinates share one four-float attribute. The vertex array remembers
    // the buffer from this call, so unbinding it below, or refilling it later, does not break the
    // link.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    SetText(text, atlas);
}

// Can run before Create: the vertices are then only stored, and nothing is uploaded.
void TextMesh::SetText(const std::string& line, const VeltraGraphics::TextAtlas& atlas) {
    vertices.clear();
    float pen = 0.0f;
    // An atlas that did not load has no size; nothing can be laid out against it.
    if (atlas.fontSize > 0) {
        // Text of size 16 from an atlas of size 32 scales by 0.5, so an advance of 20 moves the
        // pen by 10 when scaleX is 1.
        const float fontScale = static_cast<float>(fontSize) / static_cast<float>(atlas.fontSize);
        const float sx = scaleX * fontScale;
        const float sy = scaleY * fontScale;
        // Without a page the texture coordinates are only kept finite.
        const float pageWidth = atlas.width ? static_cast<float>(atlas.width) : kAtlasScale;
        const float pageHeight = atlas.height ? static_cast<float>(atlas.height) : kAtlasScale;
        for (char ch : line) {
            auto found = atlas.glyphs.find(static_cast<unsigned char>(ch));
            // A character the font lacks takes no room; the pen stays where it is.
            if (found == atlas.glyphs.end()) continue;
            const Glyph& g = found->second;
            const float xl = pen + static_cast<float>(g.xOffset) * sx;
            const float xr = xl + static_cast<float>(g.width) * sx;
            // The line's top is y = 0 and glyphs hang below it. An offset of 4 and a height of 20
            // at a scale of 0.5 give a top of -2 and a bottom of -12.
            const float yt = -static_cast<float>(g.yOffset) * sy;
            const float yb = -(static_cast<float>(g.yOffset) + static_cast<float>(g.height)) * sy;
            const float ul = g.u, vt = g.v;
            const float ur = ul + static_cast<float>(g.width) / pageWidth;
            const float vb = vt + static_cast<float>(g.height) / pageHeight;
            // Two triangles: top left, bottom left, bottom right, then top left, bottom right, top
            // right.
            const float quad[24] = {xl, yt, ul, vt, xl, yb, ul, vb, xr, yb, ur, vb,
                                    xl, yt, ul, vt, xr, yb, ur, vb, xr, yt, ur, vt};
            vertices.insert(vertices.end(), quad, quad + 24);
            pen += static_cast<float>(g.xAdvance) * sx;
        }
    }
    // The width is the sum of the scaled advances, not the right edge of the last glyph; an empty
    // line gives 0.
    lineWidth = pen;
    // Each vertex is 4 floats, so three glyphs give 72 floats and 18 vertices.
    vertexCount = static_cast<int>(vertices.size() / 4);
    if (vertexBuffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

// The program must be in use and the atlas page bound to unit 0 beforehand, since only the sampler
// uniform is set here.
void TextMesh::Draw(const VeltraGraphics::ShaderProgram& program) const {
    program.SetInt("text", 0);
    program.SetMatrix4("model", VeltraMath::Matrix4x4::Translation(x, y, z));
    if (vertexArray == 0) return;
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glBindVertexArray(0);
}
