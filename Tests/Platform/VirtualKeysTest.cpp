// Physical keys become the virtual keys and scan codes of key messages.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "Platform/Window/VirtualKeys.h"

using namespace Platform;

// Each row checks the triple a key message is built from. Left and right Shift share VK_SHIFT and
// no extended flag, so just the scan code tells them apart (0x2A and 0x36), while the two Ctrl and
// Alt keys share a scan code and differ in the flag.
TEST(VirtualKeys, PhysicalKeysTranslateToVirtualKeysAndScanCodes) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        unsigned mod;
        UINT vk;
        UINT scan;
        bool extended;
    };
    // Keypad 7 appears twice with scan code 0x47: with KMOD_NUM it is VK_NUMPAD0 + 7, without it
    // VK_HOME. The last row expects zeros for a key that has no translation.
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0, 'A', 0x1E, false},
        // The layout decides the letter: an AZERTY Q key sends 'A' with the Q key's scan code.
        {SDL_SCANCODE_Q, SDLK_a, 0, 'A', 0x10, false},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 0, '1', 0x02, false},
        {SDL_SCANCODE_0, SDLK_0, 0, '0', 0x0B, false},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, VK_SHIFT, 0x2A, false},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, VK_SHIFT, 0x36, false},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, VK_CONTROL, 0x1D, false},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, VK_CONTROL, 0x1D, true},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0, VK_MENU, 0x38, false},
        {SDL_SCANCODE_RALT, SDLK_RALT, 0, VK_MENU, 0x38, true},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, VK_PRIOR, 0x49, true},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, VK_RETURN, 0x1C, true},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, VK_NUMPAD0 + 7, 0x47, false},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, VK_HOME, 0x47, false},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 0, VK_CLEAR, 0x4C, false},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, VK_OEM_1, 0x27, false},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, VK_OEM_3, 0x29, false},
        {SDL_SCANCODE_F12, SDLK_F12, 0, VK_F12, 0x58, false},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, 0, VK_LWIN, 0x5B, true},
        {SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        KeyTranslation t = TranslateKey(c.scancode, c.keycode, c.mod);
        EXPECT_EQ(t.virtualKey, c.vk);
        EXPECT_EQ(t.scanCode, c.scan);
        EXPECT_EQ(t.extended, c.extended);
    }
}

// The same code 0x2A gives VK_LSHIFT with MAPVK_VSC_TO_VK_EX but plain VK_SHIFT with
// MAPVK_VSC_TO_VK.
TEST(VirtualKeys, ScanCodesMapToLeftAndRightKeysOnlyInTheExtendedMapping) {
    struct Case {
        UINT code;
        UINT type;
        // Holds the expected result, which is a scan code in the MAPVK_VK_TO_VSC rows.
        UINT vk;
    };
    // A high byte of 0xE0 marks an extended key: 0x35 is VK_OEM_2, 0xE035 is VK_DIVIDE. An unknown
    // code (0x1234) or mapping type (7) gives 0.
    const Case cases[] = {
        {0x2A, MAPVK_VSC_TO_VK_EX, VK_LSHIFT},   {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT},
        {0x1D, MAPVK_VSC_TO_VK_EX, VK_LCONTROL}, {0xE01D, MAPVK_VSC_TO_VK_EX, VK_RCONTROL},
        {0x38, MAPVK_VSC_TO_VK_EX, VK_LMENU},    {0xE038, MAPVK_VSC_TO_VK_EX, VK_RMENU},
        {0x2A, MAPVK_VSC_TO_VK, VK_SHIFT},       {0x36, MAPVK_VSC_TO_VK, VK_SHIFT},
        {0x10, MAPVK_VSC_TO_VK_EX, 'Q'},         {0xE048, MAPVK_VSC_TO_VK_EX, VK_UP},
        {0x35, MAPVK_VSC_TO_VK, VK_OEM_2},       {0xE035, MAPVK_VSC_TO_VK, VK_DIVIDE},
        {0x1234, MAPVK_VSC_TO_VK_EX, 0},         {'Q', MAPVK_VK_TO_VSC, 0x10},
        {VK_RSHIFT, MAPVK_VK_TO_VSC, 0x36},      {0x2A, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MapVirtualKey(c.code, c.type), c.vk);
    }
}
