#pragma once
// Cursors (our own .cur reader), the cursor's visibility and position, over SDL2.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Window/WinTypes.h"

namespace Platform {

// One cursor picture: straight (not premultiplied) RGBA, rows top-down, with its hot spot.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<uint8_t> rgba;
};

// Reads a Windows cursor file (.cur): an icon directory of type 2 whose entries carry hot spots,
// each image a DIB (1, 4, 8, 24 or 32 bits per pixel, colour picture then 1-bit AND mask).
// Picks the entry closest to 32x32, the deeper one among equals. PNG-compressed entries are
// refused. False with a reason in *error for anything malformed.
bool DecodeCursorFile(const std::vector<uint8_t>& bytes, CursorImage* image, std::string* error);

// Null when the file is missing or not a cursor (LastError() tells why).
HCURSOR LoadCursorFromFile(const wchar_t* path);
HCURSOR CreateCursorFromImage(const CursorImage& image);
// The system arrow (IDC_ARROW).
HCURSOR LoadArrowCursor();
bool DestroyCursor(HCURSOR cursor);
// The picture of a cursor made from an image or file; null for the system arrow or a bad handle.
const CursorImage* GetCursorImage(HCURSOR cursor);
// Sets the cursor shown over our windows; null hides it. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The display counter: the cursor shows while it is 0 or more. Returns the new count.
int ShowCursor(bool show);

// The cursor in screen coordinates. False when there is no video subsystem.
bool GetCursorPos(POINT* point);
bool SetCursorPos(int x, int y);
bool ScreenToClient(HWND window, POINT* point);
bool ClientToScreen(HWND window, POINT* point);

} // namespace Platform
