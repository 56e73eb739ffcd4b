// The image layer over stb_image (decoding) and stb_dxt (DXT compression).
#include "Dependencies/Image/SOIL.h"

#include <stb_dxt.h>
#include <stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text behind SOIL_last_result, shared by the functions below: a failure stores its reason
// here, and a completed decode or upload empties it. It has no lock, so calls must not overlap
// between threads.
std::string lastResult;

// Larger images are refused before decoding: no GL texture can hold them anyway, and a header
// claiming one must not make the decoder allocate gigabytes.
constexpr int kMaxDimension = 16384;

bool ReadWholeFile(const char* filename, std::vector<unsigned char>& bytes) {
    struct stat info {};
    if (!filename || stat(filename, &info) != 0) {
        lastResult = "Unable to open file";
        return false;
    }
    // Tested before the open, because opening a pipe for reading could block until a writer
    // appears.
    if (!S_ISREG(info.st_mode)) {
        lastResult = "Not a regular file";
        return false;
    }
    FILE* file = std::fopen(filename, "rb");
    if (!file) {
        lastResult = "Unable to open file";
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // Keeps just the bytes that arrived, in case the file shrank or a read failed after the size
    // was taken. An empty file still returns true and is refused later by Decode.
    bytes.resize(got);
    return true;
}

// stb_image leaves its reason empty for some failures.
const char* DecodeFailure() {
    const char* reason = stbi_failure_reason();
    return reason && reason[0] ? reason : "Image does not decode";
}

// Checks the arguments and the header before decoding any pixels. With forceChannels 0 the pixels
// keep the image's own channel count; 1 to 4 converts them. Either way *channels receives the
// count in the file, not the converted one. The outputs are written only on success, and the
// caller must release the pixels with SOIL_free_image_data.
unsigned char* Decode(const unsigned char* buffer, int length, int* width, int* height, int* channels,
                      int forceChannels) {
    if (!buffer || length <= 0) {
        lastResult = "Image is empty";
        return nullptr;
    }
    if (forceChannels < 0 || forceChannels > 4) {
        lastResult = "Invalid channel count requested";
        return nullptr;
    }
    int w = 0, h = 0, c = 0;
    if (!stbi_info_from_memory(buffer, length, &w, &h, &c)) {
        lastResult = DecodeFailure();
        return nullptr;
    }
    if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension) {
        lastResult = "Image dimensions out of range";
        return nullptr;
    }
    unsigned char* pixels = stbi_load_from_memory(buffer, length, &w, &h, &c, forceChannels);
    if (!pixels) {
        lastResult = DecodeFailure();
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (channels) *channels = c;
    lastResult.clear();
    return pixels;
}

// One 2x2 box-filter step; odd edges repeat their last row or column.
std::vector<unsigned char> HalfSize(const std::vector<unsigned char>& src, int w, int h, int channels, int& nw,
                                    int& nh) {
    // Rounds down but never below 1, which matches GL's mipmap sizes: 5x3 becomes 2x1.
    nw = std::max(1, w / 2);
    nh = std::max(1, h / 2);
    std::vector<unsigned char> dst(static_cast<size_t>(nw) * nh * channels);
    for (int y = 0; y < nh; ++y) {
        // The clamp matters when a side is 1: both samples then read the same row or column
        // instead of running past the image.
        int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (int x = 0; x < nw; ++x) {
            int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            for (int c = 0; c < channels; ++c) {
                unsigned sum = src[(static_cast<size_t>(y0) * w + x0) * channels + c] +
                               src[(static_cast<size_t>(y0) * w + x1) * channels + c] +
                               src[(static_cast<size_t>(y1) * w + x0) * channels + c] +
                               src[(static_cast<size_t>(y1) * w + x1) * channels + c];
                // Adding 2 before the division rounds to the nearest value: a sum of 10 gives 3,
                // where plain division would give 2.
                dst[(static_cast<size_t>(y) * nw + x) * channels + c] = static_cast<unsigned char>((sum + 2) / 4);
            }
        }
    }
    return dst;
}

// DXT1 (3 channels) or DXT5 (4 channels) blocks of one level; edge blocks repeat the last pixels.
std::vector<unsigned char> CompressLevel(const unsigned char* pixels, int w, int h, int channels) {
    const bool alpha = channels == 4;
    const int blockBytes = alpha ? 16 : 8;
    // Rounds up to whole 4x4 blocks: 5x5 pixels need 2x2 blocks, which is 32 bytes at 8 bytes each
    // or 64 at 16.
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    std::vector<unsigned char> out(static_cast<size_t>(bw) * bh * blockBytes);
    unsigned char block[64];
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            for (int py = 0; py < 4; ++py) {
                // In an image 5 pixels high, the second row of blocks covers rows 4 to 7, and all
                // four are read from row 4.
                int y = std::min(by * 4 + py, h - 1);
                for (int px = 0; px < 4; ++px) {
                    int x = std::min(bx * 4 + px, w - 1);
                    const unsigned char* p = pixels + (static_cast<size_t>(y) * w + x) * channels;
                    unsigned char* q = block + (py * 4 + px) * 4;
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                    // The compressor takes four bytes per pixel in either mode, so images without
                    // alpha are filled up as opaque.
                    q[3] = alpha ? p[3] : 255;
                }
            }
            stb_compress_dxt_block(out.data() + (static_cast<size_t>(by) * bw + bx) * blockBytes, block,
                                   alpha ? 1 : 0, STB_DXT_HIGHQUAL);
        }
    }
    return out;
}

// Counts the levels down to 1x1, halving just as HalfSize does so that the compressed chain ends
// at the same size: 8x2, 4x1, 2x1 and 1x1 make 4.
int LevelCount(int w, int h) {
    int levels = 1;
    while (w > 1 || h > 1) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++levels;
    }
    return levels;
}

} // namespace

unsigned char* SOIL_load_image(const char* filename, int* width, int* height, int* channels, int force_channels) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(filename, bytes)) return nullptr;
    // Decode takes the length as an int, so a larger size must be refused before the cast.
    if (bytes.size() > 0x7fffffffu) {
        lastResult = "File too large";
        return nullptr;
    }
    return Decode(bytes.data(), static_cast<int>(bytes.size()), width, height, channels, force_channels);
}

unsigned char* SOIL_load_image_from_memory(const unsigned char* buffer, int buffer_length, int* width, int* height,
                                           int* channels, int force_channels) {
    return Decode(buffer, buffer_length, width, height, channels, force_channels);
}

void SOIL_free_image_data(unsigned char* img_data) { stbi_image_free(img_data); }

// Uploads tightly packed 8-bit pixels to a new texture, or into reuse_texture_ID when that is not
// zero, and returns the id or 0 on failure. It needs a current GL context. Once past the argument
// checks it leaves the texture bound to GL_TEXTURE_2D, so a caller that relies on another binding
// must restore it.
GLuint SOIL_create_OGL_texture(const unsigned char* data, int* width, int* height, int channels,
                               GLuint reuse_texture_ID, unsigned int flags) {
    if (!data || !width || !height || *width <= 0 || *height <= 0 || channels < 1 || channels > 4) {
        lastResult = "Invalid image data";
        return 0;
    }
    const int w = *width, h = *height;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) {
        lastResult = "Image larger than the largest GL texture";
        return 0;
    }
    if (reuse_texture_ID != 0 && !glIsTexture(reuse_texture_ID)) {
        lastResult = "Reused id is not a texture";
        return 0;
    }
    // Drops errors left by earlier GL calls, so that the check at the end judges this upload
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }

    GLuint id = reuse_texture_ID;
    if (id == 0) glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);

    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    // Rows have no padding. With an alignment of 4, a row of three RGB pixels, 9 bytes long, would
    // be read as 12 and skew the image. The old value is put back below because this setting is
    // shared by the whole context.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const bool mipmaps = (flags & SOIL_FLAG_MIPMAPS) != 0;
    // The compressed formats used here hold three or four channels, so one- and two-channel images
    // are uploaded uncompressed even when the flag is set.
    const bool compress = (flags & SOIL_FLAG_COMPRESS_TO_DXT) != 0 && channels >= 3;
    const int levels = mipmaps ? LevelCount(w, h) : 1;

    if (compress) {
        const GLenum format = channels == 4 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        // A working copy, because each pass replaces it with the next smaller level while the
        // caller's pixels stay unchanged.
        std::vector<unsigned char> level(data, data + static_cast<size_t>(w) * h * channels);
        int lw = w, lh = h;
        for (int i = 0; i < levels; ++i) {
            std::vector<unsigned char> blocks = CompressLevel(level.data(), lw, lh, channels);
            glCompressedTexImage2D(GL_TEXTURE_2D, i, format, lw, lh, 0, static_cast<GLsizei>(blocks.size()),
                                   blocks.data());
            if (i + 1 < levels) {
                int nw = 0, nh = 0;
                // The next level is made from the uncompressed pixels, so compression losses do
                // not add up from level to level.
                level = HalfSize(level, lw, lh, channels, nw, nh);
                lw = nw;
                lh = nh;
            }
        }
    } else {
        static const GLenum formats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
        static const GLenum internals[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
        // Both tables are indexed by channels - 1, which relies on the range check at the top.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internals[channels - 1]), w, h, 0, formats[channels - 1],
                     GL_UNSIGNED_BYTE, data);
    }

    // Grey and grey-plus-alpha images read as the luminance formats did.
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    if (channels == 1 && !compress) {
        // A one-channel texture stores its value in red; red is repeated for green and blue, and
        // alpha reads as one.
        GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        std::memcpy(swizzle, grey, sizeof(swizzle));
    } else if (channels == 2 && !compress) {
        // The second channel is stored in green, so alpha is read from there.
        GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        std::memcpy(swizzle, greyAlpha, sizeof(swizzle));
    }
    // Set for colour images too, since a reused texture may still carry the grey mapping of its
    // former content.
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to the levels that exist: 3 for an 8x2 image with mipmaps, 0 without. It
    // must come before glGenerateMipmap, which stops at this level; a reused texture still limited
    // to 0 would get no smaller levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (mipmaps && !compress) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = (flags & SOIL_FLAG_TEXTURE_REPEATS) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);

    if (glGetError() != GL_NO_ERROR) {
        lastResult = "GL upload failed";
        // Only an id made here is deleted. A reused one still belongs to the caller, though its
        // former content may already be replaced.
        if (reuse_texture_ID == 0) glDeleteTextures(1, &id);
        return 0;
    }
    lastResult.clear();
    return id;
}

GLuint SOIL_load_OGL_texture(const char* filename, int force_channels, GLuint reuse_texture_ID, unsigned int flags) {
    int w = 0, h = 0, c = 0;
    unsigned char* pixels = SOIL_load_image(filename, &w, &h, &c, force_channels);
    if (!pixels) return 0;
    // The pixels have the forced layout while c holds the file's count: an RGB file forced to 4
    // must be uploaded as 4 channels, and with 0 the file's own count applies.
    const int channels = force_channels >= 1 && force_channels <= 4 ? force_channels : c;
    GLuint id = SOIL_create_OGL_texture(pixels, &w, &h, channels, reuse_texture_ID, flags);
    // GL has taken its own copy by now, so the pixels can go whether or not the upload worked.
    SOIL_free_image_data(pixels);
    return id;
}

// Points into the shared text, so a caller that wants to keep the message must copy it before the
// next call into this layer.
const char* SOIL_last_result(void) { return lastResult.c_str(); }
