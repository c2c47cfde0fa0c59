#pragma once
// What a key pressed in the window means: one of the window's own keys, or the PC key it
// stands for, as the BIOS would put it into its buffer (scan code of set 1 and ASCII code, US
// layout). Shift, Ctrl, Alt and the lock keys alone put nothing into the buffer on a PC, and
// neither do they here.
#include <SDL.h>

#include <cstdint>

enum class WindowKeyAction { None, ToggleFullscreen, Screenshot, Pause, PcKey };

struct WindowKey {
    WindowKeyAction action = WindowKeyAction::None;
    uint8_t scanCode = 0;
    uint8_t ascii = 0;
};

// Alt+Enter and F11 switch full screen, F12 takes a screenshot, the Pause key holds the whole
// machine until the next key (as the PC's BIOS did); every other key goes to the PC, by the one
// key table of host/core/PcKeyTable.h.
WindowKey InterpretKey(SDL_Scancode scancode, uint16_t modifiers);
