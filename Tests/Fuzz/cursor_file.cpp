// The cursor file reader (".cur"): the bytes are decoded from memory, as the file loader does
// after reading the whole file, and once more through the file loader itself.
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform/Window/Cursor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    Platform::CursorImage image;
    std::string error;
    if (Platform::DecodeCursorFile(bytes, &image, &error)) {
        // A decoded picture is whole and its hot spot lies on it.
        if (image.width <= 0 || image.height <= 0 ||
            image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4 ||
            image.hotspotX < 0 || image.hotspotY < 0 || image.hotspotX >= image.width ||
            image.hotspotY >= image.height)
            std::abort();
    } else if (error.empty()) {
        std::abort(); // a refusal always says why
    }

    VeltraFuzz::WriteFile("UI_Cursor.cur", data, size);
    if (Platform::HCURSOR cursor = Platform::LoadCursorFromFile(L"UI_Cursor.cur")) {
        const Platform::CursorImage* loaded = Platform::GetCursorImage(cursor);
        if (!loaded || loaded->rgba != image.rgba) std::abort();
        Platform::DestroyCursor(cursor);
    }
    return 0;
}
