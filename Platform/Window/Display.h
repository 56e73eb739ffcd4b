#pragma once
// Display modes, the screen and work area, and exclusive fullscreen, over SDL2.
// The layer always reports at least one mode: 1280x720 when the driver reports none or 0x0.
#include <vector>

#include "Platform/Window/WinTypes.h"

namespace Platform {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int frequency = 0;
};

// index 0, 1, 2, ... until false; ENUM_CURRENT_SETTINGS gives the desktop mode.
bool EnumDisplaySettings(int index, DisplayMode* mode);
// With CDS_FULLSCREEN and a mode: every window of the layer (and every one made later) goes to
// exclusive fullscreen in that mode. A null mode returns to the desktop. DISP_CHANGE_SUCCESSFUL,
// DISP_CHANGE_BADMODE (no such mode) or DISP_CHANGE_FAILED.
long ChangeDisplaySettings(const DisplayMode* mode, DWORD flags);
bool IsFullscreenActive();
// SM_CXSCREEN, SM_CYSCREEN: the desktop size of the primary display.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA: the usable part of the primary display.
bool GetWorkArea(RECT* area);

namespace Testing {
// Replaces what the driver reports, until ClearDisplayModes.
void SetDisplayModes(const std::vector<DisplayMode>& modes, const DisplayMode& desktop, const RECT& workArea);
void ClearDisplayModes();
// While set, every ChangeDisplaySettings with a mode fails with DISP_CHANGE_FAILED.
void FailDisplayChanges(bool fail);
} // namespace Testing

} // namespace Platform
