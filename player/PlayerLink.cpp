// The link to the resident module player. The player answers the multiplex installation check
// with the address of a far pointer to its state block; the block holds the state bytes, the
// far address of the command entry and the tick counter. Nothing here validates the player's
// answers beyond the check itself.
#include "player/PlayerLink.h"

#include "contract/PlayerStateBlock.h"
#include "machine/RealMode.h"
#include "machine/Registers.h"

bool PlayerPresent;
FarPointer PlayerState;
FarPointer PlayerEntry;

namespace {

using namespace PlayerBlock;

// The answer's address is just above the far pointer to the state block.
constexpr uint16_t StatePointerBelowAnswer = Answer - StatePointer;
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
    CallInterrupt(MultiplexVector, regs);
    bool found = regs.ax == AnswerAx && regs.bx == AnswerBx && regs.cx == AnswerCx;
    if (found) {
        // The far pointer to the state block sits just below the answer address.
        PlayerState = PeekFarPointer(regs.es, uint16_t(regs.di - StatePointerBelowAnswer));
        PlayerEntry = PeekFarPointer(PlayerState.segment, uint16_t(PlayerState.offset + CommandEntryPointer));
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
    const uint16_t low = StateWord(PlayerTicks);
    const uint16_t high = StateWord(uint16_t(PlayerTicks + 2));
    EnableInterrupts();
    return int32_t(uint32_t(high) << 16 | low);
}

void WaitPlayerTicks() {
    if (!PlayerPresent) return;
    SendCommand(EnsureCommand);
    DisableInterrupts();
    SetStateWord(PlayerTicks, 0);
    SetStateWord(uint16_t(PlayerTicks + 2), 0);
    EnableInterrupts();
    int32_t ticks;
    do {
        PollPlayer();
        ticks = ReadPlayerTicks();
    } while (ticks < TicksToWait);
    SetStateWord(PlayerTicks, 0);
    SetStateWord(uint16_t(PlayerTicks + 2), 0);
}

void SetPlayerControl(uint8_t first, uint8_t second) {
    if (!PlayerPresent) return;
    SetStateByte(OptionsValid, 1);
    SetStateByte(ChannelLayout, first);
    SetStateByte(InterpolationOption, second);
}

uint8_t ReadPlayerByte(uint8_t index) {
    if (!PlayerPresent) return 0;
    return StateByte(uint16_t(StateBytes + index));
}

void WritePlayerByte(uint8_t index, uint8_t value) {
    if (PlayerPresent) SetStateByte(uint16_t(StateBytes + index), value);
}

void SetPlayerByte518(uint8_t value) {
    if (PlayerPresent) SetStateByte(MasterVolume, value);
}

void SetPlayerFlag519() {
    if (PlayerPresent) SetStateByte(UnloadRequest, 1);
}
