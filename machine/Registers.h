#pragma once
// The register file that software interrupts and far calls pass between the program and the
// routines of the PC (BIOS, DOS, resident programs).
#include <cstdint>

constexpr uint16_t CarryFlag = 0x0001;
constexpr uint16_t ZeroFlag = 0x0040;
constexpr uint16_t InterruptEnableFlag = 0x0200;

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0, sp = 0;
    uint16_t ds = 0, es = 0, ss = 0;
    uint16_t flags = 0;

    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax); }
    void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    bool carry() const { return flags & CarryFlag; }
    void setCarry(bool on) { flags = uint16_t(on ? flags | CarryFlag : flags & ~CarryFlag); }
    bool zero() const { return flags & ZeroFlag; }
    void setZero(bool on) { flags = uint16_t(on ? flags | ZeroFlag : flags & ~ZeroFlag); }
};
