// The image layer's decoder: the bytes are decoded from memory, with every channel request, and
// once more from a file, as a texture load does. No GL context here; uploads are not reached.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Dependencies/Image/SOIL.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    int w = 0, h = 0, c = 0;
    unsigned char* pixels = SOIL_load_image_from_memory(data, int(size), &w, &h, &c, SOIL_LOAD_AUTO);
    if (pixels) {
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || c < 1 || c > 4) std::abort();
        if (SOIL_last_result()[0] != '\0') std::abort();
        const size_t bytes = size_t(w) * size_t(h) * size_t(c);
        volatile unsigned char sink = pixels[0];
        sink = pixels[bytes - 1];
        (void)sink;
    } else if (SOIL_last_result()[0] == '\0') {
        std::abort(); // a refusal says why
    }

    // The forced channel counts decode exactly when the automatic one does.
    const int forced = int(size % 4) + 1;
    int fw = 0, fh = 0, fc = 0;
    unsigned char* converted = SOIL_load_image_from_memory(data, int(size), &fw, &fh, &fc, forced);
    if ((converted != nullptr) != (pixels != nullptr)) std::abort();
    if (converted && (fw != w || fh != h || fc != c)) std::abort();
    SOIL_free_image_data(converted);

    VeltraFuzz::WriteFile("Fuzz.png", data, size);
    int lw = 0, lh = 0, lc = 0;
    unsigned char* loaded = SOIL_load_image("Fuzz.png", &lw, &lh, &lc, SOIL_LOAD_AUTO);
    if ((loaded != nullptr) != (pixels != nullptr)) std::abort();
    if (loaded && (lw != w || lh != h || lc != c || std::memcmp(loaded, pixels, size_t(w) * h * c) != 0))
        std::abort();
    SOIL_free_image_data(loaded);
    SOIL_free_image_data(pixels);
    return 0;
}
