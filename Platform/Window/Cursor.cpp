/*
 * Turns .cur files or ready RGBA pictures into cursors, and keeps the chosen cursor, the show
 * count and the pointer position in step with SDL. A file goes through the directory reader and
 * the DIB decoder, and the winning picture becomes a record in a table keyed by number; handles
 * are those numbers cast to a pointer type, not addresses. Records can be made before video runs,
 * because the SDL cursor is built when the record is first applied with video ready. Mouse
 * position and windows come from the layer's shared state, where the mouse is held relative to the
 * window it is in.
 */
#include "Platform/Window/Cursor.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "Platform/Window/LayerState.h"

namespace Platform {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// The bit depth travels with the picture because DecodeCursorFile needs it to break ties, while
// CursorImage has no place for it.
struct Decoded {
    CursorImage image;
    int bitCount = 0;
};

// Returning false lets each check report and leave in one statement; a caller that wants no reason
// passes null.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// One DIB image of a cursor entry: header, palette, colour rows, AND mask rows (both bottom-up).
bool DecodeDib(const uint8_t* data, size_t size, Decoded* out, std::string* error) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(kPng, kPng + 8, data)) return Fail(error, "PNG-compressed cursor images are not supported");
    if (size < 40) return Fail(error, "cursor image header is truncated");
    uint32_t headerSize = U32(data);
    // Larger headers are accepted, since the palette is looked for at headerSize rather than at a
    // fixed 40 bytes.
    if (headerSize < 40 || headerSize > size) return Fail(error, "cursor image header has a bad size");
    int32_t width = S32(data + 4);
    // The stored height counts the colour rows and the mask rows together, so a 32-pixel-high
    // cursor says 64. Zero, negative and odd values are refused below, which is also why the rows
    // can be taken as bottom-up.
    int32_t doubleHeight = S32(data + 8);
    uint16_t planes = U16(data + 12);
    uint16_t bits = U16(data + 14);
    uint32_t compression = U32(data + 16);
    uint32_t coloursUsed = U32(data + 32);
    if (planes != 1) return Fail(error, "cursor image must have one plane");
    if (compression != 0) return Fail(error, "compressed cursor images are not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Fail(error, "cursor image has an unsupported bit depth");
    if (width <= 0 || width > 256 || doubleHeight <= 0 || doubleHeight > 512 || doubleHeight % 2 != 0)
        return Fail(error, "cursor image has a bad size");
    int height = doubleHeight / 2;
    size_t offset = headerSize;
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        uint32_t maxColours = 1u << bits;
        // Zero colours used means a full palette, for instance 16 entries at 4 bits. A smaller
        // count is kept as given, so pixel indexes have to be checked against the real palette
        // size later.
        uint32_t count = coloursUsed ? coloursUsed : maxColours;
        if (count > maxColours) return Fail(error, "cursor palette is too large");
        if (offset + static_cast<size_t>(count) * 4 > size) return Fail(error, "cursor palette is truncated");
        for (uint32_t i = 0; i < count; ++i) palette.push_back(U32(data + offset + i * 4));
        offset += static_cast<size_t>(count) * 4;
    }
    // Rows are padded to whole 32-bit words. A 24-bit row 5 pixels wide has 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes; a mask row 33 pixels wide takes 2 words, so 8 bytes. The size
    // limits above keep these products small.
    size_t colourStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t colourBytes = colourStride * static_cast<size_t>(height);
    size_t maskBytes = maskStride * static_cast<size_t>(height);
    if (offset + colourBytes > size) return Fail(error, "cursor picture is truncated");
    const uint8_t* colour = data + offset;
    // A 32-bit picture carries its own alpha and may come without a mask.
    bool hasMask = offset + colourBytes + maskBytes <= size;
    if (!hasMask && bits != 32) return Fail(error, "cursor mask is truncated");
    const uint8_t* mask = hasMask ? colour + colourBytes : nullptr;

    CursorImage& img = out->image;
    img.width = width;
    img.height = height;
    img.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // A 32-bit picture whose alpha bytes are all zero would come out wholly invisible. It is
    // treated as having no alpha instead: pixels start opaque and the mask, if present, cuts them
    // out.
    bool anyAlpha = false;
    if (bits == 32) {
        for (int y = 0; y < height && !anyAlpha; ++y)
            for (int x = 0; x < width; ++x)
                if (colour[static_cast<size_t>(y) * colourStride + x * 4 + 3]) {
                    anyAlpha = true;
                    break;
                }
    }
    for (int row = 0; row < height; ++row) {
        int y = height - 1 - row; // rows are stored bottom-up
        const uint8_t* c = colour + static_cast<size_t>(row) * colourStride;
        const uint8_t* m = mask ? mask + static_cast<size_t>(row) * maskStride : nullptr;
        for (int x = 0; x < width; ++x) {
            uint8_t r = 0, g = 0, b = 0, a = 255;
            if (bits == 32 || bits == 24) {
                const uint8_t* p = c + static_cast<size_t>(x) * (bits / 8);
                b = p[0];
                g = p[1];
                r = p[2];
                if (bits == 32 && anyAlpha) a = p[3];
            } else {
                uint32_t index;
                // Packed pixels start at the high end of each byte. At 4 bits, x = 3 reads the low
                // half of byte 1; at 1 bit, x = 10 reads byte 1 shifted right by 5.
                if (bits == 8) index = c[x];
                else if (bits == 4) index = (c[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
                else index = (c[x / 8] >> (7 - x % 8)) & 1;
                // Reached when the palette is shorter than the depth allows, for example index 12
                // with 10 colours stored.
                if (index >= palette.size()) return Fail(error, "cursor pixel names a missing palette entry");
                // Palette bytes lie in the order blue, green, red, unused, so the little-endian
                // read puts blue lowest: 0x00FF8000 gives red 255, green 128, blue 0.
                uint32_t entry = palette[index];
                b = entry & 0xFF;
                g = (entry >> 8) & 0xFF;
                r = (entry >> 16) & 0xFF;
            }
            bool transparent = m && ((m[x / 8] >> (7 - x % 8)) & 1);
            // The mask counts only where the picture has no alpha of its own. A masked pixel keeps
            // its colour and just loses its alpha, so mask bits that ask for inverting the screen
            // have no such effect here.
            if (!(bits == 32 && anyAlpha) && transparent) a = 0;
            uint8_t* o = img.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = a;
        }
    }
    out->bitCount = bits;
    return true;
}

// For the system arrow the image stays empty. The sdl pointer is a raw one that the record does
// not free, so whoever removes a record must call SDL_FreeCursor first.
struct CursorRecord {
    CursorImage image;
    bool system = false;
    SDL_Cursor* sdl = nullptr;
};

// Both current and arrow hold table keys, with 0 for none, so a lookup shows whether the record
// still exists.
struct CursorState {
    std::map<uintptr_t, std::unique_ptr<CursorRecord>> cursors;
    uintptr_t current = 0;
    uintptr_t arrow = 0;
    int showCount = 0;
};

// Allocated once and not deleted, so the table can still be used while other static objects are
// being destroyed at exit.
CursorState& C() {
    static CursorState* state = new CursorState();
    return *state;
}

// The pointer stays good until the record is erased by DestroyCursor or the table is replaced by
// ResetCursors; adding other cursors does not move it.
CursorRecord* FindCursor(HCURSOR cursor) {
    auto it = C().cursors.find(detail::FromHandle(cursor));
    return it == C().cursors.end() ? nullptr : it->second.get();
}

// Makes the SDL cursor of a record once video runs.
SDL_Cursor* SdlCursor(CursorRecord& r) {
    // Returns the cached cursor, or null while video is not ready. A failed creation leaves r.sdl
    // null, so the next call tries again.
    if (r.sdl || !detail::S().videoReady) return r.sdl;
    if (r.system) {
        r.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        return r.sdl;
    }
    // The surface borrows the record's pixels instead of copying them, so freeing it below leaves
    // r.image.rgba intact.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(r.image.rgba.data(), r.image.width, r.image.height, 32,
                                                              r.image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    r.sdl = SDL_CreateColorCursor(surface, r.image.hotspotX, r.image.hotspotY);
    SDL_FreeSurface(surface);
    return r.sdl;
}

// Pushes the recorded choice to SDL after SetCursor or ShowCursor changes it. Before video runs it
// does nothing, and the recorded state waits for the next call.
void ApplyVisibility() {
    if (!detail::S().videoReady) return;
    CursorState& c = C();
    CursorRecord* r = c.current ? FindCursor(reinterpret_cast<HCURSOR>(c.current)) : nullptr;
    if (r) {
        if (SDL_Cursor* s = SdlCursor(*r)) SDL_SetCursor(s);
    }
    // Both conditions are needed: with no current cursor the pointer is hidden even when the count
    // is 0 or more.
    SDL_ShowCursor(c.showCount >= 0 && r ? SDL_ENABLE : SDL_DISABLE);
}

HCURSOR AddCursor(std::unique_ptr<CursorRecord> record) {
    // The counter is shared with OpenGL contexts, so a cursor and a context do not get the same
    // number.
    uintptr_t id = ++detail::S().nextId;
    C().cursors[id] = std::move(record);
    return reinterpret_cast<HCURSOR>(id);
}

// Picks the window that SetCursorPos measures from: the one the mouse is in, else the focused one,
// else the first in the table. Null only when the layer has no window.
detail::WindowRecord* MouseWindow() {
    detail::State& s = detail::S();
    if (auto* w = detail::FindById(s.mouseWindow)) return w;
    if (auto* w = detail::FindById(s.focus)) return w;
    return s.windows.empty() ? nullptr : s.windows.begin()->second.get();
}

} // namespace

// One malformed entry refuses the whole file, even if a better entry was already found. The
// caller's image is written only on success.
bool DecodeCursorFile(const std::vector<uint8_t>& bytes, CursorImage* image, std::string* error) {
    if (!image) return Fail(error, "no image to fill");
    if (bytes.size() < 6) return Fail(error, "cursor file is too short");
    const uint8_t* d = bytes.data();
    if (U16(d) != 0 || U16(d + 2) != 2) return Fail(error, "not a cursor file");
    int count = U16(d + 4);
    if (count == 0) return Fail(error, "cursor file holds no image");
    // A 6-byte header and 16 bytes per entry: two entries need at least 38 bytes.
    if (6 + static_cast<size_t>(count) * 16 > bytes.size()) return Fail(error, "cursor directory is truncated");
    bool found = false;
    Decoded best;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + i * 16;
        uint32_t size = U32(e + 8);
        uint32_t offset = U32(e + 12);
        // Subtracting after the offset check avoids the wrap-around that offset + size could
        // suffer in 32 bits.
        if (offset > bytes.size() || size > bytes.size() - offset || size == 0)
            return Fail(error, "cursor image lies outside the file");
        Decoded decoded;
        if (!DecodeDib(d + offset, size, &decoded, error)) return false;
        int hx = U16(e + 4), hy = U16(e + 6);
        if (hx >= decoded.image.width || hy >= decoded.image.height) return Fail(error, "cursor hot spot lies outside the image");
        decoded.image.hotspotX = hx;
        decoded.image.hotspotY = hy;
        // A 48x48 and a 16x16 entry both score 32, so the deeper one wins; at equal depth the
        // earlier entry stays.
        int distance = std::abs(decoded.image.width - 32) + std::abs(decoded.image.height - 32);
        if (!found || distance < bestDistance || (distance == bestDistance && decoded.bitCount > best.bitCount)) {
            best = std::move(decoded);
            bestDistance = distance;
            found = true;
        }
    }
    *image = std::move(best.image);
    return true;
}

// A null path returns null without setting an error; open and decode failures record one that
// starts with the path.
HCURSOR LoadCursorFromFile(const wchar_t* path) {
    if (!path) return nullptr;
    std::string narrow = detail::Narrow(path);
    std::ifstream in(narrow, std::ios::binary);
    if (!in) {
        detail::SetError("cannot open " + narrow);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CursorImage image;
    std::string error;
    if (!DecodeCursorFile(bytes, &image, &error)) {
        detail::SetError(narrow + ": " + error);
        return nullptr;
    }
    return CreateCursorFromImage(image);
}

HCURSOR CreateCursorFromImage(const CursorImage& image) {
    // The size must match exactly, because SdlCursor hands SDL a bare pointer and SDL reads width
    // * height * 4 bytes from it.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return nullptr;
    auto record = std::make_unique<CursorRecord>();
    record->image = image;
    return AddCursor(std::move(record));
}

HCURSOR LoadArrowCursor() {
    CursorState& c = C();
    // Repeated calls share one handle. After ResetCursors the stored key is 0 again and a new
    // record is made.
    if (c.arrow && FindCursor(reinterpret_cast<HCURSOR>(c.arrow))) return reinterpret_cast<HCURSOR>(c.arrow);
    auto record = std::make_unique<CursorRecord>();
    record->system = true;
    HCURSOR h = AddCursor(std::move(record));
    c.arrow = detail::FromHandle(h);
    return h;
}

bool DestroyCursor(HCURSOR cursor) {
    CursorState& c = C();
    CursorRecord* r = FindCursor(cursor);
    // The arrow is refused because its handle is shared by every caller of LoadArrowCursor.
    if (!r || r->system) return false;
    if (c.current == detail::FromHandle(cursor)) return false; // in use
    if (r->sdl) SDL_FreeCursor(r->sdl);
    c.cursors.erase(detail::FromHandle(cursor));
    return true;
}

// Points into the record itself, so it must not be kept past DestroyCursor or ResetCursors.
const CursorImage* GetCursorImage(HCURSOR cursor) {
    CursorRecord* r = FindCursor(cursor);
    return r && !r->system ? &r->image : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    CursorState& c = C();
    auto previous = reinterpret_cast<HCURSOR>(c.current);
    // An unknown or destroyed handle acts like null and hides the pointer.
    c.current = cursor && FindCursor(cursor) ? detail::FromHandle(cursor) : 0;
    ApplyVisibility();
    return previous;
}

HCURSOR GetCursor() { return reinterpret_cast<HCURSOR>(C().current); }

// Calls nest: two hides take the count from 0 to -2, and two shows are needed before the pointer
// is back.
int ShowCursor(bool show) {
    CursorState& c = C();
    c.showCount += show ? 1 : -1;
    ApplyVisibility();
    return c.showCount;
}

bool GetCursorPos(POINT* point) {
    detail::State& s = detail::S();
    if (!point || !s.videoReady) return false;
    // The stored mouse position is relative to this window: a window at (100, 50) with the mouse
    // at (10, 5) gives (110, 55). With no such window the stored values are already screen
    // coordinates.
    detail::WindowRecord* w = detail::FindById(s.mouseWindow);
    if (w) {
        *point = {w->x + s.mouseX, w->y + s.mouseY};
    } else {
        *point = {s.mouseX, s.mouseY};
    }
    return true;
}

bool SetCursorPos(int x, int y) {
    detail::State& s = detail::S();
    if (!s.videoReady) return false;
    detail::WindowRecord* w = MouseWindow();
    if (!w) {
        s.mouseX = x;
        s.mouseY = y;
        return true;
    }
    // The window is recorded together with the relative position, so GetCursorPos returns x and y
    // again at once. A window with no SDL window yet gets the new state without a warp.
    s.mouseWindow = w->id;
    s.mouseX = x - w->x;
    s.mouseY = y - w->y;
    s.mouseKnown = true;
    if (w->sdl) SDL_WarpMouseInWindow(w->sdl, s.mouseX, s.mouseY);
    return true;
}

bool ScreenToClient(HWND window, POINT* point) {
    detail::WindowRecord* w = detail::Find(window);
    if (!w || !point) return false;
    point->x -= w->x;
    point->y -= w->y;
    return true;
}

bool ClientToScreen(HWND window, POINT* point) {
    detail::WindowRecord* w = detail::Find(window);
    if (!w || !point) return false;
    point->x += w->x;
    point->y += w->y;
    return true;
}

namespace detail {
void ResetCursors() {
    CursorState& c = C();
    // The SDL cursors go first, since replacing the state destroys the records without freeing
    // them.
    for (auto& [id, r] : c.cursors)
        if (r->sdl) SDL_FreeCursor(r->sdl);
    c = CursorState();
}
} // namespace detail

} // namespace Platform
