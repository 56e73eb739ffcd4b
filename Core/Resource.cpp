/*
 * Answers resource lookups from values built into the code, so the instance arguments are ignored
 * and an unknown id gives zero or null.
 */
#include "Core/Resource.h"

#include <algorithm>
#include <cwchar>

namespace Resource {

int LoadString(Platform::HINSTANCE, Platform::UINT id, wchar_t* buffer, int size) {
    const wchar_t* text = nullptr;
    if (id == IDS_APP_TITLE) text = L"Kelpmoor";
    if (id == IDC_VELTRA) text = L"VELTRA";
    if (!text || !buffer || size <= 0) return 0;
    // Keeps one place for the terminating zero: with size 5, "Kelpmoor" is cut to "Kelp" and 4 is
    // returned.
    int n = std::min(static_cast<int>(std::wcslen(text)), size - 1);
    std::wmemcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

Platform::HACCEL LoadAccelerators(Platform::HINSTANCE, Platform::UINT id) {
    if (id != IDC_VELTRA) return nullptr;
    const Platform::Accelerator table[] = {
        {Platform::FALT, '?', IDM_ABOUT},
        {Platform::FALT, '/', IDM_ABOUT},
    };
    return Platform::CreateAcceleratorTable(table, 2);
}

Platform::HICON LoadIcon(Platform::HINSTANCE, Platform::UINT) { return nullptr; }

} // namespace Resource
