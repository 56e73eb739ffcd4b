#pragma once
// 2-D textures from image files, the cache that owns them by file stem, the engine's own DDS
// reader (DXT1/3/5 with mip chains), and the skybox cube map from six DDS faces.
//
// DDS files are read here; every other image goes through the image layer
// (Dependencies/Image/SOIL.h). Main thread only, with a current GL context.
#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Singleton.h"

// What LoadDDS fills. `data` is the compressed mip chain as read (levels one after the other);
// the uploader frees it.
struct DDSImage {
    unsigned width = 0;
    unsigned height = 0;
    int components = 0;       // 3 for DXT1, 4 for DXT3 and DXT5
    GLenum format = 0;        // GL compressed format
    unsigned char* data = nullptr;
    size_t dataSize = 0;      // bytes held in `data`
};

// 0 success, 1 the file cannot be opened, 2 not a usable DDS file (a console line says why).
// On success `mipCount` is the header's mip-map count when its flag 0x20000 is set, else 1, and
// `dataSize` the bytes read into `image.data` (never more than the file holds).
int LoadDDS(const std::string& path, bool sRGB, DDSImage& image, size_t& dataSize, unsigned& mipCount);

// As LoadDDS, from the bytes of a whole file.
int ParseDDS(const unsigned char* bytes, size_t size, bool sRGB, DDSImage& image, size_t& dataSize,
             unsigned& mipCount);

// Byte size of one level of a compressed texture: ((w + 3) / 4) * ((h + 3) / 4) * block bytes.
uint64_t CompressedLevelSize(GLenum format, uint64_t width, uint64_t height);

// Creates a GL texture from a loaded image and frees the image data. Every level is uploaded only
// when the bytes read hold it; the texture's maximum level is the last one uploaded. Returns 0.
int UploadCompressedTexture(DDSImage& image, unsigned mipCount, GLuint& textureId, GLenum wrap, GLenum filter);

// A new cube map from one DDS file per face (+X, -X, +Y, -Y, +Z, -Z in list order; top levels,
// sRGB). A face that fails prints "Cubemap texture failed to load at path: <path>" and stays
// undefined. Returns the id also when faces failed.
GLuint LoadCubemap(const std::vector<std::string>& paths);

namespace VeltraGraphics {

// The text between the later of the last '/' and the last '\' and the last '.'.
std::string FileNameFromPath(const std::string& path);

class Texture {
public:
    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // 0, or LoadDDS's error for a DDS file. Other images return 0 whether or not they decoded; one
    // that does not stays unbuilt and a console line says so.
    int Load(const std::string& path, int wrap, GLenum filter);
    // 1 when the image decoded (path, name, size, channels and format recorded), else 0.
    int LoadImageData(const std::string& path);
    // Creates the GL texture of a decoded image through the image layer.
    void Upload();
    // Binds to GL_TEXTURE0 + unit, or prints "Attempting to bind unbuilt texture: <path>".
    void Bind(uint8_t unit) const;
    // Re-reads the file into the same GL texture; an unbuilt texture is built once the file is good.
    void Reload(const std::string& path);

    const std::string& GetPath() const { return path; }
    const std::string& GetName() const { return name; }
    GLuint GetId() const { return id; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetComponents() const { return components; }
    GLenum GetPixelFormat() const { return pixelFormat; }
    int GetWrapMode() const { return wrapMode; }

private:
    std::string path;
    std::string name;
    GLuint id = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    GLenum pixelFormat = 0;
    int wrapMode = 0;
};

// GL wrap enum of a wrap mode for DDS textures: 0 repeat, 1 and 2 clamp to the edge, 3 mirrored
// repeat, anything else repeat.
GLenum DDSWrapEnum(int wrap);

// The file to open for a texture path: the path itself when it exists, else the path with '\'
// turned into '/' when that exists, else the path unchanged.
std::string TextureFileToOpen(const std::string& path);

} // namespace VeltraGraphics

// TextureCache::GetInstance() -> TextureCache* (made on first use, destroyed at exit).
class TextureCache {
    VELTRA_SINGLETON(TextureCache)

public:
    // The cached texture under the path's stem, or a new one loaded; empty when a DDS file fails.
    std::shared_ptr<VeltraGraphics::Texture> Load(const std::string& path, int wrap, GLenum filter);
    // By name, unchanged (no stem is taken); empty when absent.
    std::shared_ptr<VeltraGraphics::Texture> Find(const std::string& name) const;
    // Reloads in place when cached, else loads with wrap 1 and GL_NEAREST.
    std::shared_ptr<VeltraGraphics::Texture> Reload(const std::string& path);
    // True when an entry under the path's stem was erased.
    bool Remove(const std::string& path);
    // All names, in case-insensitive order.
    std::vector<const std::string*> GetNames() const;

private:
    TextureCache() = default;
    ~TextureCache() = default;
    std::unordered_map<std::string, std::shared_ptr<VeltraGraphics::Texture>> textures;
};
