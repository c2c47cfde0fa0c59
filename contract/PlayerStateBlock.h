#pragma once
// The resident player's contract with the show, in one place for both sides: the show's link
// (player/PlayerLink) reads and writes the state block through a far pointer, the model's player
// (demovt/) lays it out and answers, and DOS's player (dos/demovt/StateBlock.asm) lays it out the
// same; tests/PlayerStateBlockMatchesDemovt checks that its offsets are these.
//
//   000h-0FFh  state bytes: the music's markers, changed by the cue sheet as playback reaches rows
//   121h       far pointer to the command entry (offset word, segment word)
//   125h       PlayerTicks: signed 32-bit, one more for every module tick heard
//   203h       1: the options in 204h and 205h are valid; otherwise the player uses its defaults
//   204h       channel layout: 0 mono, 1 stereo                                  (default stereo)
//   205h       interpolation: 0 nearest sample, 1 linear, 2 cubic spline         (default linear)
//   206h       master volume, 0 silent .. 255 full (starts at 255)
//   207h       1: unload the player when the program has ended (starts at 0)
//   210h       far pointer to the state block; the installation check's answer address
//   214h       is just above it, so that the pointer lies in the four bytes below the answer
//   218h       the command entry
//   21Ch       the INT 2Fh handler
// Bytes 100h-120h, 129h-202h and 208h-20Fh are not used; from 220h on each player has its own.
#include <cstdint>

namespace PlayerBlock {

constexpr uint16_t StateBytes = 0x000;
constexpr int StateByteCount = 256;
constexpr uint16_t CommandEntryPointer = 0x121;
constexpr uint16_t PlayerTicks = 0x125;  // low word, then high word at 127h
constexpr uint16_t OptionsValid = 0x203;
constexpr uint16_t ChannelLayout = 0x204;
constexpr uint16_t InterpolationOption = 0x205;
constexpr uint16_t MasterVolume = 0x206;
constexpr uint16_t UnloadRequest = 0x207;
constexpr uint16_t StatePointer = 0x210;
constexpr uint16_t Answer = 0x214;
constexpr uint16_t CommandEntry = 0x218;
constexpr uint16_t MultiplexHandler = 0x21C;
constexpr uint16_t Bytes = 0x220;
constexpr uint16_t Paragraphs = Bytes / 16;

// The installation check through INT 2Fh, and the player's answer.
constexpr uint16_t CheckAx = 0x5654, CheckBx = 0x5472, CheckCx = 0x6163;
constexpr uint16_t AnswerAx = 0x0000, AnswerBx = 0x3F17, AnswerCx = 0x1343;
constexpr uint8_t MultiplexVector = 0x2F;

// Command codes of the command entry.
enum Command : uint16_t {
    StartCommand = 0,   // play the module from its first order; the markers start again from 0
    StopCommand = 1,    // stop: silence, no more ticks
    PollCommand = 2,    // take the options and the volume (203h-206h) now, not at the next tick
    EnsureCommand = 3,  // make sure the music plays: start it when stopped, otherwise nothing
};

}  // namespace PlayerBlock
