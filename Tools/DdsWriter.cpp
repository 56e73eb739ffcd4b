/*
 * Builds a DDS file in memory: a 128-byte header, then the compressed 4x4 pixel blocks, row by row
 * from the top left. A 512-pixel DXT5 image has 128 x 128 blocks of 16 bytes, 262144 bytes of data
 * and 262272 in all.
 */
#include "DdsWriter.h"

#include <stb_dxt.h>

#include <algorithm>
#include <cstdint>

namespace {

void PutU32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    // Lowest byte first on any host: 124 becomes 124, 0, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

std::vector<unsigned char> DxtDDS(const std::vector<unsigned char>& rgba, int size, bool dxt5) {
    const uint32_t blockBytes = dxt5 ? 16 : 8;
    const uint32_t linearSize = uint32_t(size / 4) * uint32_t(size / 4) * blockBytes;
    // Zero-filled, so header fields not set below stay 0.
    std::vector<unsigned char> file(128 + linearSize, 0);
    PutU32(file, 0, 0x20534444);            // "DDS "
    PutU32(file, 4, 124);
    PutU32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    PutU32(file, 12, uint32_t(size));
    PutU32(file, 16, uint32_t(size));
    PutU32(file, 20, linearSize);
    PutU32(file, 28, 1);
    PutU32(file, 76, 32);
    PutU32(file, 80, 0x4);                  // FourCC present
    file[84] = 'D';
    file[85] = 'X';
    file[86] = 'T';
    file[87] = dxt5 ? '5' : '1';
    PutU32(file, 108, 0x1000);              // a texture
    unsigned char block[64];
    unsigned char* out = file.data() + 128;
    for (int by = 0; by < size / 4; ++by) {
        for (int bx = 0; bx < size / 4; ++bx) {
            // Gathers the block's four 16-byte pixel rows. With size 512, by 1, bx 2 and row 3 the
            // source starts at ((4 + 3) * 512 + 8) * 4 = 14368.
            for (int row = 0; row < 4; ++row)
                std::copy_n(&rgba[((size_t(by) * 4 + row) * size + bx * 4) * 4], 16, block + row * 16);
            stb_compress_dxt_block(out, block, dxt5 ? 1 : 0, STB_DXT_HIGHQUAL);
            out += blockBytes;
        }
    }
    return file;
}
