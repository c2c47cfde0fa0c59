#pragma once
// The link to the resident module player: its installation check through INT 2Fh, far pointers
// to its state block and command entry, its commands, single state bytes and the tick counter.
// Until DetectPlayer has found the player, every routine does nothing and reads give 0.
#include <cstdint>

#include "machine/FarPointer.h"

extern bool PlayerPresent;
extern FarPointer PlayerState;
extern FarPointer PlayerEntry;

bool DetectPlayer();
void StartMusic();        // command 0
void StopMusic();         // command 1
void PollPlayer();        // command 2
int32_t ReadPlayerTicks();
void WaitPlayerTicks();   // command 3, then 25 ticks
void SetPlayerControl(uint8_t first, uint8_t second);
uint8_t ReadPlayerByte(uint8_t index);
void WritePlayerByte(uint8_t index, uint8_t value);
void SetPlayerByte518(uint8_t value);
void SetPlayerFlag519();

// Program start: the link's globals are zero.
void ResetPlayerLinkGlobals();
