#pragma once
// Small image files for the texture and image-layer tests: DDS files built byte by byte and
// PNG files written with stb_image_write.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace VeltraTest {

struct DDSFields {
    uint32_t width = 4, height = 4;
    uint32_t linearSize = 8;
    uint32_t flags = 0x1007;
    uint32_t mipCount = 1;
    const char* fourCC = "DXT1";
    uint32_t magic = 0x20534444;
    uint32_t headerSize = 124;
};

inline void PutU32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The 128-byte header followed by `data`.
inline std::vector<unsigned char> MakeDDS(const DDSFields& f, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> bytes(128 + data.size(), 0);
    PutU32(bytes, 0, f.magic);
    PutU32(bytes, 4, f.headerSize);
    PutU32(bytes, 8, f.flags);
    PutU32(bytes, 12, f.height);
    PutU32(bytes, 16, f.width);
    PutU32(bytes, 20, f.linearSize);
    PutU32(bytes, 28, f.mipCount);
    PutU32(bytes, 76, 32);
    PutU32(bytes, 80, 4);
    std::memcpy(bytes.data() + 84, f.fourCC, 4);
    if (!data.empty()) std::memcpy(bytes.data() + 128, data.data(), data.size());
    return bytes;
}

// `count` bytes counting up from `first`, so every block differs.
inline std::vector<unsigned char> Pattern(size_t count, unsigned first = 1) {
    std::vector<unsigned char> data(count);
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(first + i);
    return data;
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A w x h PNG with `channels` channels; pixel (x, y) channel c is (x * 16 + y * 4 + c * 64) & 255.
inline void WritePNG(const std::string& path, int w, int h, int channels) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * w + x) * channels + c] =
                    static_cast<unsigned char>((x * 16 + y * 4 + c * 64) & 255);
    stbi_write_png(path.c_str(), w, h, channels, pixels.data(), w * channels);
}

} // namespace VeltraTest
