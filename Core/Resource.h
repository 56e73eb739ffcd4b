#pragma once
// The game's resources: its string table, its accelerator table and the commands they name.
#include "Platform/Window/Window.h"

namespace Resource {

constexpr Platform::UINT IDS_APP_TITLE = 103; // "Kelpmoor"
constexpr Platform::UINT IDC_VELTRA = 109;    // "VELTRA": the window class; also the accelerator table
constexpr Platform::UINT IDI_VELTRA = 107;    // the class icon
constexpr Platform::WORD IDM_ABOUT = 104;     // Help/About
constexpr Platform::WORD IDM_EXIT = 105;      // File/Exit

// Copies string `id` into buffer (at most size - 1 characters and a terminating zero) and
// returns the number of characters copied; 0 for an unknown id.
int LoadString(Platform::HINSTANCE instance, Platform::UINT id, wchar_t* buffer, int size);
// Table 109: Alt with '?' and Alt with '/' give IDM_ABOUT. Null for an unknown id.
Platform::HACCEL LoadAccelerators(Platform::HINSTANCE instance, Platform::UINT id);
// The game ships no icon picture: null, and windows keep the desktop's default icon.
Platform::HICON LoadIcon(Platform::HINSTANCE instance, Platform::UINT id);

} // namespace Resource
