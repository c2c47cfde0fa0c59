// Keys in the window: the window's own three, and what every other key puts into the PC's
// keyboard buffer.
#include <gtest/gtest.h>

#include "host/window/WindowKeys.h"

namespace {

// Checks the translation of one SDL key press at a time, with no window or event loop involved. A
// table pairs a scancode and modifier mask with the action, scan code and character expected, and
// a single loop passes each row to InterpretKey and compares all three results. Rows share no
// state, so their order does not matter and a new key needs only a new row.
struct KeyCase {
    SDL_Scancode scancode;
    uint16_t modifiers;
    WindowKeyAction action;
    // An ascii of 0 means the key carries no character, as with F1, which is known by 0x3B alone.
    // Rows whose action is not PcKey expect 0 in both.
    uint8_t scanCode, ascii;
};

TEST(WindowKeysReachThePc, WindowKeysStayInTheWindowAndTheRestReachTheBuffer) {
    // Modifiers change the character but not the scan code: A stays 0x1E, giving 'a' plain, 'A'
    // with Shift or Caps Lock, and 'a' again with both, since they cancel out. Return keeps 0x1C
    // while Ctrl turns 13 into 10.
    const KeyCase cases[] = {
        {SDL_SCANCODE_F11, KMOD_NONE, WindowKeyAction::ToggleFullscreen, 0, 0},
        {SDL_SCANCODE_RETURN, KMOD_LALT, WindowKeyAction::ToggleFullscreen, 0, 0},
        {SDL_SCANCODE_KP_ENTER, KMOD_RALT, WindowKeyAction::ToggleFullscreen, 0, 0},
        {SDL_SCANCODE_F12, KMOD_NONE, WindowKeyAction::Screenshot, 0, 0},
        {SDL_SCANCODE_RETURN, KMOD_NONE, WindowKeyAction::PcKey, 0x1C, 13},
        {SDL_SCANCODE_A, KMOD_NONE, WindowKeyAction::PcKey, 0x1E, 'a'},
        {SDL_SCANCODE_A, KMOD_LSHIFT, WindowKeyAction::PcKey, 0x1E, 'A'},
        {SDL_SCANCODE_A, KMOD_CAPS, WindowKeyAction::PcKey, 0x1E, 'A'},
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, WindowKeyAction::PcKey, 0x1E, 'a'},
        {SDL_SCANCODE_C, KMOD_LCTRL, WindowKeyAction::PcKey, 0x2E, 3},   // Ctrl+C in the window is a key
        {SDL_SCANCODE_X, KMOD_LALT, WindowKeyAction::PcKey, 0x2D, 0},    // Alt+X: scan code only
        {SDL_SCANCODE_Z, KMOD_NONE, WindowKeyAction::PcKey, 0x2C, 'z'},
        {SDL_SCANCODE_1, KMOD_NONE, WindowKeyAction::PcKey, 0x02, '1'},
        {SDL_SCANCODE_0, KMOD_LSHIFT, WindowKeyAction::PcKey, 0x0B, ')'},
        {SDL_SCANCODE_SPACE, KMOD_NONE, WindowKeyAction::PcKey, 0x39, ' '},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, WindowKeyAction::PcKey, 0x01, 27},
        {SDL_SCANCODE_F1, KMOD_NONE, WindowKeyAction::PcKey, 0x3B, 0},
        {SDL_SCANCODE_F10, KMOD_NONE, WindowKeyAction::PcKey, 0x44, 0},
        {SDL_SCANCODE_UP, KMOD_NONE, WindowKeyAction::PcKey, 0x48, 0},
        {SDL_SCANCODE_SLASH, KMOD_LSHIFT, WindowKeyAction::PcKey, 0x35, '?'},
        {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, WindowKeyAction::PcKey, 0, 0},  // still a key waiting
        {SDL_SCANCODE_PAUSE, KMOD_NONE, WindowKeyAction::Pause, 0, 0},          // holds the machine
        {SDL_SCANCODE_KP_7, KMOD_NONE, WindowKeyAction::PcKey, 0x47, 0},
        {SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, WindowKeyAction::PcKey, 0x28, '"'},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, WindowKeyAction::PcKey, 0x1C, 10},
        {SDL_SCANCODE_LGUI, KMOD_LGUI, WindowKeyAction::None, 0, 0},
        // Shift, Ctrl, Alt and the locks alone put nothing into a PC's buffer.
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, WindowKeyAction::None, 0, 0},
        {SDL_SCANCODE_RALT, KMOD_RALT, WindowKeyAction::None, 0, 0},
        {SDL_SCANCODE_CAPSLOCK, KMOD_NONE, WindowKeyAction::None, 0, 0},
    };
    for (const KeyCase& c : cases) {
        // The trace names the key but not its modifiers, so the four rows for A fail under the
        // same label.
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        const WindowKey key = InterpretKey(c.scancode, c.modifiers);
        // Print Screen and a lone Shift both expect zeros in the other two fields, so only the
        // action tells them apart.
        EXPECT_EQ(key.action, c.action);
        EXPECT_EQ(key.scanCode, c.scanCode);
        EXPECT_EQ(key.ascii, c.ascii);
    }
}

}  // namespace
