#pragma once
// The program's entry and frame: player check, set-up, music start, the timeline, shutdown.

// The program as DOS starts it: the runtime's start-up (globals zero, heap free), then the
// main block. Run it through Machine::RunProgram, which returns the exit code.
void ShowProgram();

void ShowMainBlock();
void SetUpShow();
void BuildGlyphBits();
