// Textures, the texture cache, the DDS reader and the skybox cube map.
#include "Graphics/Texture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/Console.h"
#include "Dependencies/Image/SOIL.h"
#include "Graphics/Material.h"

namespace {

constexpr uint32_t kDDSMagic = 0x20534444; // "DDS "
constexpr uint32_t kMipCountFlag = 0x20000;
constexpr size_t kHeaderBytes = 128;       // magic + 124-byte header
// No GL texture is larger; a header claiming more is not a usable file.
constexpr uint32_t kMaxDimension = 16384;

// Builds the value byte by byte, so the result depends neither on the pointer's alignment nor on
// the host's byte order: the bytes 0x44 0x44 0x53 0x20 give 0x20534444, the magic above. Reads
// four bytes unchecked, so the caller tests the size first.
uint32_t ReadU32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// What ParseHeader works out for LoadDDS and ParseDDS, mainly the sizes that decide how much is
// read and when a file is refused. They are 64-bit because linearSize, a full 32-bit header value,
// may be doubled.
struct DDSHeader {
    uint32_t width = 0, height = 0, linearSize = 0, flags = 0, headerMipCount = 0;
    GLenum format = 0;
    int components = 0;
    unsigned mipCount = 1;
    uint64_t partSize = 0;  // the linear size, doubled when the header's mip count is above 1
    uint64_t chainSize = 0; // the bytes the levels to be uploaded take
    uint64_t topSize = 0;   // the bytes of level 0
};

// Checks the first 128 bytes; returns 0 or 2 with `why` saying what is wrong.
int ParseHeader(const unsigned char* bytes, size_t size, bool sRGB, DDSHeader& h, const char*& why) {
    // Has to come first: the reads below go up to offset 87 (the end of the FourCC) without
    // another check.
    if (size < kHeaderBytes) {
        why = "shorter than its 128-byte header";
        return 2;
    }
    if (ReadU32(bytes) != kDDSMagic) {
        why = "no \"DDS \" magic";
        return 2;
    }
    if (ReadU32(bytes + 4) != 124) {
        why = "header size is not 124";
        return 2;
    }
    h.flags = ReadU32(bytes + 8);
    h.height = ReadU32(bytes + 12);
    h.width = ReadU32(bytes + 16);
    h.linearSize = ReadU32(bytes + 20);
    h.headerMipCount = ReadU32(bytes + 28);
    const unsigned char* fourCC = bytes + 84;
    if (std::memcmp(fourCC, "DXT1", 4) == 0) {
        h.format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        h.components = 3;
    } else if (std::memcmp(fourCC, "DXT3", 4) == 0) {
        h.format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        h.components = 4;
    } else if (std::memcmp(fourCC, "DXT5", 4) == 0) {
        h.format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        h.components = 4;
    } else {
        why = "FourCC is not DXT1, DXT3 or DXT5";
        return 2;
    }
    // Each sRGB S3TC enum lies 2140 above its linear RGBA counterpart, for instance 0x83F1 + 2140
    // = 0x8C4D for DXT1. The shift comes before the size calculations, which therefore see the
    // sRGB enum.
    if (sRGB) h.format += 2140;
    if (h.width == 0 || h.height == 0) {
        why = "width or height is 0";
        return 2;
    }
    if (h.width > kMaxDimension || h.height > kMaxDimension) {
        why = "width or height above 16384";
        return 2;
    }
    // Can be 0 when the flag is set and the header's count is 0; the level loops raise it to 1 for
    // themselves.
    h.mipCount = (h.flags & kMipCountFlag) ? h.headerMipCount : 1;
    // Goes by the header's count alone, whether or not the flag is set, so it can differ from what
    // mipCount suggests. It only raises the number of bytes asked for and never causes a refusal.
    h.partSize = uint64_t(h.linearSize) * (h.headerMipCount > 1 ? 2 : 1);
    h.topSize = CompressedLevelSize(h.format, h.width, h.height);
    // The levels the uploader walks (at most 15 at 16384; the walk ends at 1x1).
    uint64_t w = h.width, ht = h.height;
    const unsigned levels = std::max(1u, h.mipCount);
    // Stops at 1x1 however large the claimed count is. A DXT1 image of 8x2 with a count of 100
    // walks 8x2, 4x1, 2x1 and 1x1, which take 16 + 8 + 8 + 8 = 40 bytes. A side that has reached 0
    // is raised to 1 while the other is still shrinking. UploadLevels walks the same way, and the
    // two must stay in step or chainSize no longer matches what is uploaded.
    for (unsigned level = 0; level < levels; ++level) {
        if (w == 0 && ht == 0) break;
        w = std::max<uint64_t>(w, 1);
        ht = std::max<uint64_t>(ht, 1);
        h.chainSize += CompressedLevelSize(h.format, w, ht);
        w /= 2;
        ht /= 2;
    }
    return 0;
}

// The block to read: enough for the Part's size and for the whole chain, never more than the
// file holds after its header.
uint64_t BytesToRead(const DDSHeader& h, uint64_t available) {
    // For a 16x16 DXT1 image with 5 levels and a linear size of 128, the doubled size is 256 and
    // the chain 128 + 32 + 8 + 8 + 8 = 184. If 184 bytes follow the header, 184 are read.
    return std::min(std::max(h.partSize, h.chainSize), available);
}

// Hands `data` over to the image, which owns it from here until FreeImageData. The image's earlier
// pointer is overwritten without being freed, so callers pass an image that holds no data.
void Fill(const DDSHeader& h, unsigned char* data, size_t held, DDSImage& image, size_t& dataSize,
          unsigned& mipCount) {
    image.width = h.width;
    image.height = h.height;
    image.components = h.components;
    image.format = h.format;
    image.data = data;
    image.dataSize = held;
    dataSize = held;
    mipCount = h.mipCount;
}

// Rules out directories as well as missing files; on some systems fopen succeeds on a directory
// and the failure would show up only at the first read.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Compares case-sensitively: "a.DDS" is not taken as a DDS path and goes through the image layer.
bool IsDDSPath(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot != std::string::npos && path.compare(dot, std::string::npos, ".dds") == 0;
}

// Uploads the levels of `image` that its bytes hold to `target`, starting at the top level.
// Returns the number of levels uploaded.
unsigned UploadLevels(GLenum target, const DDSImage& image, unsigned mipCount) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const unsigned levels = std::max(1u, mipCount);
    uint64_t w = image.width, h = image.height, offset = 0;
    unsigned uploaded = 0;
    for (unsigned level = 0; level < levels; ++level) {
        if (w == 0 && h == 0) break;
        w = std::max<uint64_t>(w, 1);
        h = std::max<uint64_t>(h, 1);
        const uint64_t size = CompressedLevelSize(image.format, w, h);
        // A level that does not fit ends the walk instead of being skipped, so the uploaded levels
        // are an unbroken run from level 0. UploadCompressedTexture relies on that when it turns
        // the returned count into the maximum level.
        if (!image.data || offset + size > image.dataSize) break;
        if (w > uint64_t(maxSize) || h > uint64_t(maxSize)) break;
        glCompressedTexImage2D(target, GLint(level), image.format, GLsizei(w), GLsizei(h), 0, GLsizei(size),
                               image.data + offset);
        ++uploaded;
        offset += size;
        w /= 2;
        h /= 2;
    }
    return uploaded;
}

// The data comes from malloc, so it must go back through free. Clearing the pointer lets this be
// called again, or on an image that never loaded, without effect.
void FreeImageData(DDSImage& image) {
    std::free(image.data);
    image.data = nullptr;
    image.dataSize = 0;
}

} // namespace

// Sides are rounded up to whole 4x4 blocks, of 8 bytes for DXT1 and 16 otherwise. A 10x6 DXT5
// level has 3 * 2 blocks and takes 96 bytes; a 1x1 level still takes one full block.
uint64_t CompressedLevelSize(GLenum format, uint64_t width, uint64_t height) {
    const uint64_t blockBytes =
        (format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || format == GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT) ? 8 : 16;
    return ((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

int ParseDDS(const unsigned char* bytes, size_t size, bool sRGB, DDSImage& image, size_t& dataSize,
             unsigned& mipCount) {
    DDSHeader h;
    const char* why = "";
    // A null pointer is treated as an empty file and so fails the header's size check with 2.
    // Unlike LoadDDS, this function logs nothing; `why` is dropped.
    if (!bytes) size = 0;
    if (int result = ParseHeader(bytes, size, sRGB, h, why)) return result;
    // Cannot wrap below zero, since ParseHeader has refused anything under 128 bytes. The top
    // level is at least one block, so the malloc below is never asked for 0 bytes.
    const uint64_t held = BytesToRead(h, size - kHeaderBytes);
    if (held < h.topSize) return 2;
    auto* data = static_cast<unsigned char*>(std::malloc(held));
    if (!data) return 2;
    std::memcpy(data, bytes + kHeaderBytes, held);
    Fill(h, data, held, image, dataSize, mipCount);
    return 0;
}

int LoadDDS(const std::string& path, bool sRGB, DDSImage& image, size_t& dataSize, unsigned& mipCount) {
    if (!IsRegularFile(path)) return 1;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 1;
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // A failed ftell (-1) counts as an empty file, which ParseHeader then refuses as too short.
    const uint64_t fileSize = end > 0 ? uint64_t(end) : 0;

    unsigned char header[kHeaderBytes];
    const size_t got = std::fread(header, 1, std::min<uint64_t>(kHeaderBytes, fileSize), file);
    DDSHeader h;
    const char* why = "";
    // Checks the bytes actually read, not the file size. Passing means all 128 arrived, so the
    // file is at least that long and the subtraction below cannot wrap.
    if (ParseHeader(header, got, sRGB, h, why) != 0) {
        std::fclose(file);
        Console::GetInstance()->AddLog("DDS file is not usable (%s): %s", why, path.c_str());
        return 2;
    }
    const uint64_t want = BytesToRead(h, fileSize - kHeaderBytes);
    if (want < h.topSize) {
        std::fclose(file);
        Console::GetInstance()->AddLog("DDS file is not usable (data shorter than its top level): %s", path.c_str());
        return 2;
    }
    auto* data = static_cast<unsigned char*>(std::malloc(want));
    // A short read is accepted as long as the top level is complete; `held`, not `want`, is what
    // the image reports as its size.
    const size_t held = data ? std::fread(data, 1, want, file) : 0;
    std::fclose(file);
    if (!data || held < h.topSize) {
        std::free(data);
        Console::GetInstance()->AddLog("DDS file is not usable (data shorter than its top level): %s", path.c_str());
        return 2;
    }
    // Missing lower levels are logged but are no failure: the uploader stops at the last level the
    // bytes hold.
    if (held < h.chainSize)
        Console::GetInstance()->AddLog("DDS file holds fewer mip levels than its header claims: %s", path.c_str());
    Fill(h, data, held, image, dataSize, mipCount);
    return 0;
}

int UploadCompressedTexture(DDSImage& image, unsigned mipCount, GLuint& textureId, GLenum wrap, GLenum filter) {
    // Overwrites textureId without deleting a texture it may name; a caller that replaces one
    // deletes the old id itself. The new texture stays bound to the active unit.
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    const unsigned uploaded = UploadLevels(GL_TEXTURE_2D, image, mipCount);
    // A chain the file does not hold in full ends at its last level, so the texture stays complete.
    const unsigned levels = std::min(std::max(1u, mipCount), std::max(1u, uploaded));
    // With 10 levels claimed and 4 uploaded, the maximum level becomes 3. With none uploaded it
    // becomes 0. Left at GL's default of 1000, a mipmapping filter would find the chain
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    FreeImageData(image);
    return 0;
}

GLuint LoadCubemap(const std::vector<std::string>& paths) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    for (size_t i = 0; i < paths.size() && i < 6; ++i) {
        DDSImage image;
        size_t size = 0;
        unsigned mips = 0;
        const int result = LoadDDS(VeltraGraphics::TextureFileToOpen(paths[i]), true, image, size, mips);
        // Cube faces must be square; GL refuses any other face.
        if (result != 0 || image.width != image.height) {
            // Needed for the non-square case, where the load succeeded and the data is still held;
            // after a failed load it does nothing.
            FreeImageData(image);
            std::printf("Cubemap texture failed to load at path: %s\n", paths[i].c_str());
            continue;
        }
        // The six face targets are consecutive enums, so index 2 is +Y. A mip count of 1 uploads
        // just level 0, which is enough because the minifying filter set below uses no mipmaps.
        UploadLevels(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), image, 1);
        FreeImageData(image);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping on all three axes keeps filtering at a face's border from wrapping round to its
    // opposite side, which would show as seams.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return id;
}

namespace VeltraGraphics {

std::string FileNameFromPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    size_t start = 0;
    if (slash != std::string::npos) start = slash + 1;
    if (backslash != std::string::npos && backslash + 1 > start) start = backslash + 1;
    const size_t dot = path.rfind('.');
    const size_t end = (dot == std::string::npos || dot < start) ? path.size() : dot;
    return path.substr(start, end - start);
}

GLenum DDSWrapEnum(int wrap) {
    switch (wrap) {
    case 1: // GL_CLAMP has no core-profile meaning; clamping to the edge is what it did on texels.
    case 2: return GL_CLAMP_TO_EDGE;
    case 3: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

std::string TextureFileToOpen(const std::string& path) {
    // A path without a backslash is returned without touching the disk.
    if (path.find('\\') == std::string::npos || IsRegularFile(path)) return path;
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return IsRegularFile(slashed) ? slashed : path;
}

Texture::~Texture() {
    if (id != 0) glDeleteTextures(1, &id);
}

int Texture::Load(const std::string& path_, int wrap, GLenum filter) {
    const std::string file = TextureFileToOpen(path_);
    if (IsDDSPath(path_)) {
        DDSImage image;
        size_t size = 0;
        unsigned mips = 0;
        if (int result = LoadDDS(file, false, image, size, mips)) {
            // Result 2 has already been logged by LoadDDS; result 1 has not, so it is logged here.
            if (result == 1) Console::GetInstance()->AddLog("Texture file cannot be opened: %s", path_.c_str());
            return result;
        }
        GLuint newId = 0;
        UploadCompressedTexture(image, mips, newId, DDSWrapEnum(wrap), filter);
        // The old texture goes only once the new one exists. A DDS file that fails returns earlier
        // and leaves the object as it was.
        if (id != 0) glDeleteTextures(1, &id);
        id = newId;
        path = path_;
        width = int(image.width);
        height = int(image.height);
        components = image.components;
        wrapMode = wrap;
        name = FileNameFromPath(path_);
        return 0;
    }
    if (LoadImageData(path_) == 1) {
        // The wrap mode must be set before Upload, which reads it to choose its flags. The filter
        // argument is used by the DDS branch alone.
        wrapMode = wrap;
        Upload();
    }
    return 0;
}

// Decodes the image to learn its size and channel count, then releases the pixels; Upload reads
// the file again through the recorded path. On failure the recorded fields keep their old values.
int Texture::LoadImageData(const std::string& path_) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = SOIL_load_image(TextureFileToOpen(path_).c_str(), &w, &h, &channels, SOIL_LOAD_AUTO);
    if (!pixels) {
        Console::GetInstance()->AddLog("Texture image failed to decode (%s): %s", SOIL_last_result(), path_.c_str());
        return 0;
    }
    path = path_;
    name = FileNameFromPath(path_);
    width = w;
    height = h;
    components = channels;
    static const GLenum formats[] = {GL_RED, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    // Indexed by channel count, so 3 channels give GL_RGB; a count outside 1 to 4 gives 0.
    pixelFormat = channels >= 1 && channels <= 4 ? formats[channels - 1] : 0;
    SOIL_free_image_data(pixels);
    return 1;
}

void Texture::Upload() {
    unsigned flags = SOIL_FLAG_MIPMAPS;
    if (wrapMode == 0) flags |= SOIL_FLAG_TEXTURE_REPEATS;
    const GLuint made =
        SOIL_load_OGL_texture(TextureFileToOpen(path).c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, flags);
    if (made == 0)
        Console::GetInstance()->AddLog("Texture failed to upload (%s): %s", SOIL_last_result(), path.c_str());
    // Runs after a failed upload too: id becomes 0 and Bind then reports the texture as unbuilt.
    if (id != 0) glDeleteTextures(1, &id);
    id = made;
}

// Leaves the given unit active. For an unbuilt texture nothing is changed, so whatever was bound
// to the unit stays bound.
void Texture::Bind(uint8_t unit) const {
    if (id == 0) {
        std::printf("Attempting to bind unbuilt texture: %s\n", path.c_str());
        return;
    }
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id);
}

void Texture::Reload(const std::string& path_) {
    // A texture whose image never decoded has no path of its own; the file named now decides.
    if (IsDDSPath(path.empty() ? path_ : path)) {
        DDSImage image;
        size_t size = 0;
        unsigned mips = 0;
        // Nothing has been modified yet, so a failed reload keeps the texture that is already on
        // the GPU.
        if (LoadDDS(TextureFileToOpen(path_), false, image, size, mips) != 0) {
            Console::GetInstance()->AddLog("Texture reload failed: %s", path_.c_str());
            return;
        }
        if (id == 0) {
            // Never built: make and record it as a first load with the recorded wrap mode would.
            width = int(image.width);
            height = int(image.height);
            components = image.components;
            pixelFormat = 0;
            path = path_;
            name = FileNameFromPath(path_);
            UploadCompressedTexture(image, mips, id, DDSWrapEnum(wrapMode), GL_NEAREST);
            return;
        }
        // Same id, same wrap, filter and maximum level; the recorded sizes stay as loaded.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, id);
        UploadLevels(GL_TEXTURE_2D, image, mips);
        FreeImageData(image);
        return;
    }
    if (LoadImageData(path_) != 1) return;
    const unsigned flags = SOIL_FLAG_MIPMAPS | SOIL_FLAG_TEXTURE_REPEATS | SOIL_FLAG_COMPRESS_TO_DXT; // 38
    // Passing the current id makes the image layer refill that texture, so ids held elsewhere
    // remain valid.
    const GLuint result = SOIL_load_OGL_texture(TextureFileToOpen(path_).c_str(), SOIL_LOAD_AUTO, id, flags);
    if (result == 0) {
        Console::GetInstance()->AddLog("Texture failed to upload (%s): %s", SOIL_last_result(), path_.c_str());
        return;
    }
    // An unbuilt texture asked for a new id: keep it, so the texture is built and nothing leaks.
    if (id == 0) id = result;
}

} // namespace VeltraGraphics

// Entries are keyed by stem, so "a/wood.dds" and "b/wood.png" share one: the first loaded wins,
// and on a hit wrap and filter are ignored. A DDS file that fails is not cached and is tried again
// next time. Another image that fails to decode returns 0 from Texture::Load and is cached
// unbuilt.
std::shared_ptr<VeltraGraphics::Texture> TextureCache::Load(const std::string& path, int wrap, GLenum filter) {
    const std::string key = VeltraGraphics::FileNameFromPath(path);
    if (key.empty()) std::printf("tried to load empty name\n");
    auto found = textures.find(key);
    if (found != textures.end()) return found->second;
    auto texture = std::make_shared<VeltraGraphics::Texture>();
    if (texture->Load(path, wrap, filter) != 0) return nullptr;
    textures.emplace(key, texture);
    return texture;
}

std::shared_ptr<VeltraGraphics::Texture> TextureCache::Find(const std::string& name) const {
    auto found = textures.find(name);
    return found == textures.end() ? nullptr : found->second;
}

std::shared_ptr<VeltraGraphics::Texture> TextureCache::Reload(const std::string& path) {
    auto found = textures.find(VeltraGraphics::FileNameFromPath(path));
    if (found == textures.end()) return Load(path, 1, GL_NEAREST);
    // Works on the shared object, so everyone holding the texture sees the new content. The
    // pointer is returned even when the reload failed.
    found->second->Reload(path);
    return found->second;
}

// Drops the cache's reference; the GL texture is deleted when the last shared_ptr to it goes.
bool TextureCache::Remove(const std::string& path) {
    return textures.erase(VeltraGraphics::FileNameFromPath(path)) > 0;
}

// The pointers refer to the map's own keys. They survive later insertions but dangle once their
// entry is removed.
std::vector<const std::string*> TextureCache::GetNames() const {
    std::vector<const std::string*> names;
    names.reserve(textures.size());
    for (const auto& entry : textures) names.push_back(&entry.first);
    std::sort(names.begin(), names.end(),
              [](const std::string* a, const std::string* b) { return CompareNamesCaseInsensitive(*a, *b); });
    return names;
}
