// The link to the resident module player. The player answers the multiplex installation check
// with the address of a far pointer to its state block; the block holds the state bytes, the
// far address of the command entry and the tick counter. Nothing here validates the player's
// answers beyond the check itself.
#include "player/PlayerLink.h"

#include "machine/RealMode.h"
#include "machine/Registers.h"

bool PlayerPresent;
FarPointer PlayerState;
FarPointer PlayerEntry;

namespace {

constexpr uint8_t MultiplexInterrupt = 0x2F;
constexpr uint16_t CheckAx = 0x5654, CheckBx = 0x5472, CheckCx = 0x6163;
constexpr uint16_t AnswerAx = 0x0000, AnswerBx = 0x3F17, AnswerCx = 0x1343;

// Offsets inside the state block.
constexpr uint16_t EntryPointerOffset = 0x121;
constexpr uint16_t TicksLowOffset = 0x125;
constexpr uint16_t TicksHighOffset = 0x127;
constexpr uint16_t ControlFlagOffset = 0x203;
constexpr uint16_t ControlFirstOffset = 0x204;
constexpr uint16_t ControlSecondOffset = 0x205;
constexpr uint16_t Byte518Offset = 0x206;
constexpr uint16_t Flag519Offset = 0x207;

constexpr uint16_t StartCommand = 0, StopCommand = 1, PollCommand = 2, WaitCommand = 3;
constexpr int32_t TicksToWait = 25;

void SendCommand(uint16_t code) {
    if (PlayerPresent) CallFar(PlayerEntry, code);
}

uint8_t StateByte(uint16_t offset) {
    return PeekByte(PlayerState.segment, uint16_t(PlayerState.offset + offset));
}

void SetStateByte(uint16_t offset, uint8_t value) {
    PokeByte(PlayerState.segment, uint16_t(PlayerState.offset + offset), value);
}

void SetStateWord(uint16_t offset, uint16_t value) {
    PokeWord(PlayerState.segment, uint16_t(PlayerState.offset + offset), value);
}

uint16_t StateWord(uint16_t offset) {
    return PeekWord(PlayerState.segment, uint16_t(PlayerState.offset + offset));
}

}  // namespace

void ResetPlayerLinkGlobals() {
    PlayerPresent = false;
    PlayerState = FarPointer{};
    PlayerEntry = FarPointer{};
}

bool DetectPlayer() {
    Registers regs;
    regs.ax = CheckAx;
    regs.bx = CheckBx;
    regs.cx = CheckCx;
    regs.es = 0;
    regs.di = 0;
    CallInterrupt(MultiplexInterrupt, regs);
    bool found = regs.ax == AnswerAx && regs.bx == AnswerBx && regs.cx == AnswerCx;
    if (found) {
        // The far pointer to the state block sits just below the answer address.
        PlayerState = PeekFarPointer(regs.es, uint16_t(regs.di - 4));
        PlayerEntry = PeekFarPointer(PlayerState.segment, uint16_t(PlayerState.offset + EntryPointerOffset));
    }
    PlayerPresent = found;
    return found;
}

void StartMusic() { SendCommand(StartCommand); }

void StopMusic() { SendCommand(StopCommand); }

void PollPlayer() { SendCommand(PollCommand); }

int32_t ReadPlayerTicks() {
    if (!PlayerPresent) return 0;
    // The player's timer may advance the counter between the two halves: keep them together.
    DisableInterrupts();
    const uint16_t low = StateWord(TicksLowOffset);
    const uint16_t high = StateWord(TicksHighOffset);
    EnableInterrupts();
    return int32_t(uint32_t(high) << 16 | low);
}

void WaitPlayerTicks() {
    if (!PlayerPresent) return;
    SendCommand(WaitCommand);
    DisableInterrupts();
    SetStateWord(TicksLowOffset, 0);
    SetStateWord(TicksHighOffset, 0);
    EnableInterrupts();
    int32_t ticks;
    do {
        PollPlayer();
        ticks = ReadPlayerTicks();
    } while (ticks < TicksToWait);
    SetStateWord(TicksLowOffset, 0);
    SetStateWord(TicksHighOffset, 0);
}

void SetPlayerControl(uint8_t first, uint8_t second) {
    if (!PlayerPresent) return;
    SetStateByte(ControlFlagOffset, 1);
    SetStateByte(ControlFirstOffset, first);
    SetStateByte(ControlSecondOffset, second);
}

uint8_t ReadPlayerByte(uint8_t index) {
    if (!PlayerPresent) return 0;
    return StateByte(index);
}

void WritePlayerByte(uint8_t index, uint8_t value) {
    if (PlayerPresent) SetStateByte(index, value);
}

void SetPlayerByte518(uint8_t value) {
    if (PlayerPresent) SetStateByte(Byte518Offset, value);
}

void SetPlayerFlag519() {
    if (PlayerPresent) SetStateByte(Flag519Offset, 1);
}
