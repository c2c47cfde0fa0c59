#include "host/window/WindowKeys.h"

#include <array>
#include <cctype>

namespace {

struct PcKeyCodes {
    uint8_t scanCode = 0;
    char plain = 0;  // ASCII without Shift (0: an extended key, ASCII 0)
    char shifted = 0;  // ASCII with Shift
    bool modifier = false;
};

// SDL's scan codes are the USB HID usages the table is keyed by.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_KP_PERIOD == 0x63 && SDL_SCANCODE_LCTRL == 0xE0);
constexpr int UsageCount = 0xE8;

constexpr std::array<PcKeyCodes, UsageCount> MakeTable() {
    std::array<PcKeyCodes, UsageCount> table{};
#define PC_KEY(usage, name, scan, plain, shifted) table[usage] = {scan, char(plain), char(shifted), false};
#define PC_MODIFIER(usage, name) table[usage].modifier = true;
#include "host/core/PcKeyTable.h"
    return table;
}
constexpr std::array<PcKeyCodes, UsageCount> Table = MakeTable();

PcKeyCodes CodesFor(SDL_Scancode scancode) {
    return scancode >= 0 && scancode < UsageCount ? Table[scancode] : PcKeyCodes{};
}

bool IsLetter(SDL_Scancode scancode) { return scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z; }

}  // namespace

WindowKey InterpretKey(SDL_Scancode scancode, uint16_t modifiers) {
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    if (scancode == SDL_SCANCODE_F11 || (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)))
        return {WindowKeyAction::ToggleFullscreen};
    if (scancode == SDL_SCANCODE_F12) return {WindowKeyAction::Screenshot};
    if (scancode == SDL_SCANCODE_PAUSE) return {WindowKeyAction::Pause};
    const PcKeyCodes codes = CodesFor(scancode);
    // SDL's own codes past the HID usages (Alt Gr's "mode") and an unknown key: no PC key.
    if (codes.modifier || scancode == SDL_SCANCODE_MODE || scancode == SDL_SCANCODE_UNKNOWN) return {};

    WindowKey key{WindowKeyAction::PcKey, codes.scanCode, 0};
    char ascii = shift ? codes.shifted : codes.plain;
    if (IsLetter(scancode) && (modifiers & KMOD_CAPS)) ascii = char(shift ? std::tolower(ascii) : std::toupper(ascii));
    if (alt) {
        ascii = 0;  // Alt combinations carry the scan code only
    } else if (ctrl) {
        ascii = IsLetter(scancode) ? char(scancode - SDL_SCANCODE_A + 1) : (scancode == SDL_SCANCODE_RETURN ? 10 : 0);
    }
    key.ascii = uint8_t(ascii);
    return key;
}
