// The DDS reader: the bytes are parsed from memory and read once more as a ".dds" file. Both
// must agree; a usable image never claims more bytes than the file holds and always holds its
// top level. No GL context here: the level walk of the uploader is replayed over the bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "Graphics/Texture.h"

namespace {

volatile unsigned char g_sink;

// Touches every byte the uploader would hand to GL, the way it walks the levels.
void WalkLevels(const DDSImage& image, unsigned mipCount) {
    uint64_t w = image.width, h = image.height, offset = 0;
    const unsigned levels = mipCount == 0 ? 1 : mipCount;
    for (unsigned level = 0; level < levels; ++level) {
        if (w == 0 && h == 0) break;
        if (w == 0) w = 1;
        if (h == 0) h = 1;
        const uint64_t size = CompressedLevelSize(image.format, w, h);
        if (offset + size > image.dataSize) break;
        for (uint64_t i = 0; i < size; ++i) g_sink = image.data[offset + i];
        offset += size;
        w /= 2;
        h /= 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool sRGB = size % 2 == 1;
    DDSImage parsed;
    size_t parsedSize = 0;
    unsigned parsedMips = 0;
    const int parsedResult = ParseDDS(data, size, sRGB, parsed, parsedSize, parsedMips);

    VeltraFuzz::WriteFile("Fuzz.dds", data, size);
    DDSImage loaded;
    size_t loadedSize = 0;
    unsigned loadedMips = 0;
    const int loadedResult = LoadDDS("Fuzz.dds", sRGB, loaded, loadedSize, loadedMips);
    VeltraFuzz::QuietConsole();

    if (parsedResult != loadedResult) std::abort();
    if (parsedResult == 0) {
        if (parsed.dataSize != parsedSize || parsedSize != loadedSize || parsedMips != loadedMips) std::abort();
        if (size < 128 || parsedSize > size - 128) std::abort();
        if (parsedSize < CompressedLevelSize(parsed.format, parsed.width, parsed.height)) std::abort();
        if (parsed.components != (parsed.format == 0x83F1 || parsed.format == 0x8C4D ? 3 : 4)) std::abort();
        if (std::memcmp(parsed.data, data + 128, parsedSize) != 0) std::abort();
        if (std::memcmp(loaded.data, parsed.data, parsedSize) != 0) std::abort();
        WalkLevels(parsed, parsedMips);
        std::free(parsed.data);
        std::free(loaded.data);
    } else if (parsedResult != 2 || parsed.data || loaded.data) {
        std::abort(); // a file that exists is usable or not; a refusal allocates nothing
    }
    return 0;
}
