#pragma once
// The program's entry and frame: player check, set-up, music start, the timeline, shutdown.

// The program as DOS starts it: the runtime's start-up (globals zero, heap free), then the
// main block. Run it through Machine::RunProgram, which returns the exit code.
void ShowProgram();

void ShowMainBlock();
void SetUpShow();
void BuildGlyphBits();

// The set-up's steps that fill tables and colours; tools and tests that start a piece of the
// show without the whole set-up (which takes memory and loads a picture) call them alone.
void BuildRowOffsets();     // RowOffset[y] = y * 320
void ProgramShowColours();  // the show's DAC entries, in their order
void BuildWaveTable();
void SetStartingBoxes();
