/*
 * Turns an SDL key press into either an action of the window itself or a pair of scan code and
 * ASCII code for the PC. InterpretKey first filters out the window's own keys and those that
 * produce nothing, then looks up the rest in CodesFor and adjusts the character for Caps Lock, Alt
 * and Ctrl. The result depends on the two arguments alone: no key state is kept between calls, so
 * the caller must pass the modifiers in force at the press.
 */
#include "host/window/WindowKeys.h"

#include <cctype>

namespace {

struct PcKeyCodes {
    uint8_t scanCode;
    char plain;  // ASCII without Shift (0: an extended key, ASCII 0)
    char shifted;  // ASCII with Shift
};

// The PC's set 1 scan codes with the US keyboard's characters.
PcKeyCodes CodesFor(SDL_Scancode scancode) {
    // SDL numbers A to Z consecutively, so the distance from A indexes the table. The table is in
    // alphabetical order, while its values follow the rows of the keyboard: A is 0x1E and its
    // neighbour S is 0x1F.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        static const uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        int i = scancode - SDL_SCANCODE_A;
        return {letterScan[i], char('a' + i), char('A' + i)};
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        static const char shiftedDigits[] = "!@#$%^&*()";
        // SDL places 0 after 9, as the PC's scan codes do. Key 7 gives i = 6: scan code 0x08, '7'
        // and '&'; key 0 gives i = 9: 0x0B, '0' and ')'.
        int i = scancode - SDL_SCANCODE_1;  // 1..9, then 0
        return {uint8_t(0x02 + i), i == 9 ? '0' : char('1' + i), shiftedDigits[i]};
    }
    // F1 to F10 run from 0x3B to 0x44. F11 and F12 never get this far, as InterpretKey returns for
    // them first.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
        return {uint8_t(0x3B + (scancode - SDL_SCANCODE_F1)), 0, 0};
    switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
        return {0x01, 27, 27};
    case SDL_SCANCODE_MINUS:
        return {0x0C, '-', '_'};
    case SDL_SCANCODE_EQUALS:
        return {0x0D, '=', '+'};
    case SDL_SCANCODE_BACKSPACE:
        return {0x0E, 8, 8};
    case SDL_SCANCODE_TAB:
        // Shift+Tab has no character of its own; a program recognises it by scan code 0x0F with
        // ASCII 0.
        return {0x0F, 9, 0};
    case SDL_SCANCODE_LEFTBRACKET:
        return {0x1A, '[', '{'};
    case SDL_SCANCODE_RIGHTBRACKET:
        return {0x1B, ']', '}'};
    case SDL_SCANCODE_RETURN:
        return {0x1C, 13, 13};
    case SDL_SCANCODE_SEMICOLON:
        return {0x27, ';', ':'};
    case SDL_SCANCODE_APOSTROPHE:
        return {0x28, '\'', '"'};
    case SDL_SCANCODE_GRAVE:
        return {0x29, '`', '~'};
    case SDL_SCANCODE_BACKSLASH:
        return {0x2B, '\\', '|'};
    case SDL_SCANCODE_COMMA:
        return {0x33, ',', '<'};
    case SDL_SCANCODE_PERIOD:
        return {0x34, '.', '>'};
    case SDL_SCANCODE_SLASH:
        return {0x35, '/', '?'};
    case SDL_SCANCODE_SPACE:
        return {0x39, ' ', ' '};
    case SDL_SCANCODE_KP_MULTIPLY:
        return {0x37, '*', '*'};
    case SDL_SCANCODE_KP_MINUS:
        return {0x4A, '-', '-'};
    case SDL_SCANCODE_KP_PLUS:
        return {0x4E, '+', '+'};
    case SDL_SCANCODE_KP_DIVIDE:
        return {0x35, '/', '/'};
    case SDL_SCANCODE_KP_ENTER:
        return {0x1C, 13, 13};
    // The keypad digits share the entries of the cursor keys and yield no character; Num Lock is
    // not consulted.
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_HOME:
        return {0x47, 0, 0};
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_UP:
        return {0x48, 0, 0};
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_PAGEUP:
        return {0x49, 0, 0};
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_LEFT:
        return {0x4B, 0, 0};
    case SDL_SCANCODE_KP_5:
        return {0x4C, 0, 0};
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_RIGHT:
        return {0x4D, 0, 0};
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_END:
        return {0x4F, 0, 0};
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_DOWN:
        return {0x50, 0, 0};
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_PAGEDOWN:
        return {0x51, 0, 0};
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_INSERT:
        return {0x52, 0, 0};
    case SDL_SCANCODE_KP_PERIOD:
    case SDL_SCANCODE_DELETE:
        return {0x53, 0, 0};
    // Keys the PC keyboard of the time did not have still count as a key press.
    default:
        return {0, 0, 0};
    }
}

// Unknown keys count here too, so they end as action None, whereas a known key without a table
// entry becomes a PcKey with both codes 0.
bool IsModifierOrLock(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_UNKNOWN:
        return true;
    default:
        return false;
    }
}

}  // namespace

WindowKey InterpretKey(SDL_Scancode scancode, uint16_t modifiers) {
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    // Must come before the lookup: Enter with Alt would otherwise reach the PC as scan code 0x1C
    // with ASCII 0.
    if (scancode == SDL_SCANCODE_F11 || (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)))
        return {WindowKeyAction::ToggleFullscreen};
    if (scancode == SDL_SCANCODE_F12) return {WindowKeyAction::Screenshot};
    if (IsModifierOrLock(scancode)) return {};

    PcKeyCodes codes = CodesFor(scancode);
    WindowKey key{WindowKeyAction::PcKey, codes.scanCode, 0};
    char ascii = shift ? codes.shifted : codes.plain;
    // Caps Lock reverses Shift for letters only: with both, 'A' becomes 'a', while the 1 key still
    // gives '1' or '!'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z && (modifiers & KMOD_CAPS))
        ascii = char(shift ? std::tolower(ascii) : std::toupper(ascii));
    // Alt is tested before Ctrl, so Ctrl+Alt+C gives 0x2E with ASCII 0.
    if (alt) {
        ascii = 0;  // Alt combinations carry the scan code only
    } else if (ctrl) {
        // Ctrl turns letters into control codes 1 to 26, whatever Shift or Caps Lock say: Ctrl+C
        // gives 3. Ctrl+Return gives a line feed, 10, in place of 13.
        ascii = (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) ? char(scancode - SDL_SCANCODE_A + 1)
                                                                           : (scancode == SDL_SCANCODE_RETURN ? 10 : 0);
    }
    key.ascii = uint8_t(ascii);
    return key;
}
