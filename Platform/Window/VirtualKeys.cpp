/*
 * Translates keys in both directions through one table that is searched from the top. TranslateKey
 * starts from the row of the physical key, then lets the keyboard layout replace the letter and
 * Num Lock replace the keypad's virtual key. MapVirtualKey searches the same rows by virtual key
 * or by scan code and handles the left and right modifier codes itself, because the rows hold the
 * generic ones. Where several rows share a code the first match wins, so row order is part of the
 * behaviour.
 */
#include "Platform/Window/VirtualKeys.h"

#include <SDL2/SDL.h>

namespace Platform {
namespace {

struct Row {
    SDL_Scancode sdl;
    UINT vk;
    // Zero means the key has no scan code here; MapVirtualKey skips such rows in both directions.
    UINT scan;
    // Tells apart keys that share a scan code, such as 0x4D for the right arrow (extended) and
    // keypad 6 (plain).
    bool extended;
};

// The US layout of a PC keyboard: physical key, virtual key, set-1 scan code, E0 prefix.
// Letters come from the SDL key code (the layout decides them, as it does for virtual keys).
constexpr Row kRows[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false}, {SDL_SCANCODE_B, 'B', 0x30, false}, {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false}, {SDL_SCANCODE_E, 'E', 0x12, false}, {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false}, {SDL_SCANCODE_H, 'H', 0x23, false}, {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false}, {SDL_SCANCODE_K, 'K', 0x25, false}, {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false}, {SDL_SCANCODE_N, 'N', 0x31, false}, {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false}, {SDL_SCANCODE_Q, 'Q', 0x10, false}, {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false}, {SDL_SCANCODE_T, 'T', 0x14, false}, {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false}, {SDL_SCANCODE_W, 'W', 0x11, false}, {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false}, {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false}, {SDL_SCANCODE_2, '2', 0x03, false}, {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false}, {SDL_SCANCODE_5, '5', 0x06, false}, {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false}, {SDL_SCANCODE_8, '8', 0x09, false}, {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false}, {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, 0x70, 0x3B, false}, {SDL_SCANCODE_F2, 0x71, 0x3C, false}, {SDL_SCANCODE_F3, 0x72, 0x3D, false},
    {SDL_SCANCODE_F4, 0x73, 0x3E, false}, {SDL_SCANCODE_F5, 0x74, 0x3F, false}, {SDL_SCANCODE_F6, 0x75, 0x40, false},
    {SDL_SCANCODE_F7, 0x76, 0x41, false}, {SDL_SCANCODE_F8, 0x77, 0x42, false}, {SDL_SCANCODE_F9, 0x78, 0x43, false},
    {SDL_SCANCODE_F10, 0x79, 0x44, false}, {SDL_SCANCODE_F11, 0x7A, 0x57, false}, {SDL_SCANCODE_F12, 0x7B, 0x58, false},
    {SDL_SCANCODE_F13, 0x7C, 0x64, false}, {SDL_SCANCODE_F14, 0x7D, 0x65, false}, {SDL_SCANCODE_F15, 0x7E, 0x66, false},
    {SDL_SCANCODE_F16, 0x7F, 0x67, false}, {SDL_SCANCODE_F17, 0x80, 0x68, false}, {SDL_SCANCODE_F18, 0x81, 0x69, false},
    {SDL_SCANCODE_F19, 0x82, 0x6A, false}, {SDL_SCANCODE_F20, 0x83, 0x6B, false}, {SDL_SCANCODE_F21, 0x84, 0x6C, false},
    {SDL_SCANCODE_F22, 0x85, 0x6D, false}, {SDL_SCANCODE_F23, 0x86, 0x6E, false}, {SDL_SCANCODE_F24, 0x87, 0x76, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false}, {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true}, {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true}, {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true}, {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true}, {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    // Keypad digits: the virtual key depends on Num Lock (see TranslateKey).
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false}, {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false}, {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false}, {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false}, {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false}, {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true}, {SDL_SCANCODE_SLEEP, VK_SLEEP, 0x5F, true},
    {SDL_SCANCODE_HELP, VK_HELP, 0x63, false}, {SDL_SCANCODE_SELECT, VK_SELECT, 0, false},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE, 0, false}, {SDL_SCANCODE_CLEAR, VK_CLEAR, 0, false},
    {SDL_SCANCODE_SEPARATOR, VK_SEPARATOR, 0, false}, {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR, 0x7E, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false}, {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false}, {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true}, {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
};

// With Num Lock off the keypad keys send the navigation keys (not extended) and 5 sends Clear.
UINT KeypadWithoutNumLock(SDL_Scancode sc) {
    // Zero from the default case tells TranslateKey to keep the virtual key it already has.
    switch (sc) {
    case SDL_SCANCODE_KP_1: return VK_END;
    case SDL_SCANCODE_KP_2: return VK_DOWN;
    case SDL_SCANCODE_KP_3: return VK_NEXT;
    case SDL_SCANCODE_KP_4: return VK_LEFT;
    case SDL_SCANCODE_KP_5: return VK_CLEAR;
    case SDL_SCANCODE_KP_6: return VK_RIGHT;
    case SDL_SCANCODE_KP_7: return VK_HOME;
    case SDL_SCANCODE_KP_8: return VK_UP;
    case SDL_SCANCODE_KP_9: return VK_PRIOR;
    case SDL_SCANCODE_KP_0: return VK_INSERT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DELETE;
    default: return 0;
    }
}

// The pointer refers to the static table, so it stays valid; null means the key has no row.
const Row* FindRow(SDL_Scancode sc) {
    for (const Row& r : kRows)
        if (r.sdl == sc) return &r;
    return nullptr;
}

} // namespace

// Later steps override earlier ones. On a French layout the key in the US A position arrives with
// key code 'q', so the result is virtual key 'Q' with scan code 0x1E.
KeyTranslation TranslateKey(int sdlScancode, int sdlKeycode, unsigned sdlModifiers) {
    auto sc = static_cast<SDL_Scancode>(sdlScancode);
    const Row* row = FindRow(sc);
    KeyTranslation t{0, 0, false};
    if (row) t = {row->vk, row->scan, row->extended};
    // Key codes outside a..z leave the table's virtual key in place. A letter from a key without a
    // row still gets its virtual key, with scan code 0.
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z') {
        // The layout decides the letter; its scan code stays the physical key's.
        t.virtualKey = static_cast<UINT>('A' + (sdlKeycode - 'a'));
    }
    // Keypad 1 with Num Lock off becomes VK_END with scan code 0x4F and extended false, while the
    // separate End key gives the same two codes with extended true.
    if (!(sdlModifiers & KMOD_NUM)) {
        if (UINT nav = KeypadWithoutNumLock(sc)) t.virtualKey = nav;
    }
    return t;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
    if (mapType == MAPVK_VK_TO_VSC) {
        // The sided codes do not occur in the table, so they are answered before the search.
        if (code == VK_LSHIFT) return 0x2A;
        if (code == VK_RSHIFT) return 0x36;
        if (code == VK_LCONTROL || code == VK_RCONTROL) return 0x1D;
        if (code == VK_LMENU || code == VK_RMENU) return 0x38;
        // The first row with a scan code decides: VK_RETURN gives 0x1C from the main key, and
        // VK_SEPARATOR passes over its row with scan 0 to reach 0x7E. The result carries no E0
        // marker, so VK_END gives plain 0x4F.
        for (const Row& r : kRows)
            if (r.vk == code && r.scan != 0) return r.scan;
        return 0;
    }
    if (mapType != MAPVK_VSC_TO_VK && mapType != MAPVK_VSC_TO_VK_EX) return 0;
    // The second byte carries the prefix: 0xE035 is keypad divide, 0x35 is the slash key.
    bool extended = (code & 0xFF00) == 0xE000;
    UINT scan = code & 0xFF;
    // A second byte other than 0 or 0xE0 has no mapping.
    if ((code & 0xFF00) != 0 && !extended) return 0;
    // Only the EX type separates the sides. For 0x36 it answers VK_RSHIFT, while the plain type
    // goes on to the table and gets VK_SHIFT.
    if (mapType == MAPVK_VSC_TO_VK_EX) {
        // The Shift keys have different scan codes, 0x2A and 0x36. Control and Alt share one code
        // between their sides, so there the prefix decides.
        if (scan == 0x2A && !extended) return VK_LSHIFT;
        if (scan == 0x36 && !extended) return VK_RSHIFT;
        if (scan == 0x1D) return extended ? VK_RCONTROL : VK_LCONTROL;
        if (scan == 0x38) return extended ? VK_RMENU : VK_LMENU;
    }
    for (const Row& r : kRows) {
        // Skipping scan 0 keeps code 0 from matching the first row that has no scan code. For the
        // modifiers the prefix may differ, since both sides lead to the same generic virtual key.
        if (r.scan != scan || r.scan == 0) continue;
        // Plain scan codes of the keypad name the keypad keys, not the arrow block.
        if (r.extended != extended && !(r.vk == VK_SHIFT || r.vk == VK_CONTROL || r.vk == VK_MENU)) continue;
        return r.vk;
    }
    return 0;
}

} // namespace Platform
