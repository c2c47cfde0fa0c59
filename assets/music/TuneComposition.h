#pragma once
// The notes of the tune: a chord progression under every bar, drums, a bassline, a pad and a lead
// whose held chord tones carry arpeggios (effect 0xy), arranged in the sections that the show's
// schedule asks for and packed into the module's patterns and order list.
//
// Channels, left to right as the Amiga pans them (left, right, right, left): drums, bass, lead,
// pad. Every bar is 16 rows, a beat 4 rows; a section is cut into patterns of up to four bars,
// and a shorter last pattern ends with a pattern break so each section begins a pattern.
#include "assets/music/ProTrackerModule.h"
#include "assets/music/ShowSchedule.h"

#include <vector>

// Sample numbers of the instruments in the module.
struct TuneInstruments {
    int BassDrum = 0;
    int Snare = 0;
    int ClosedHiHat = 0;
    int OpenHiHat = 0;
    int Bass = 0;
    int Lead = 0;
    int MajorPad = 0;
    int MinorPad = 0;
};

// Where each position of the order list begins, in rows from the module's first row.
struct TuneLayout {
    struct Position {
        int FirstRow;
        int Rows;
    };
    std::vector<Position> Positions;
    int RestartOrder = 0;

    struct OrderAndRow {
        int Order;
        int Row;
    };
    // Throws std::runtime_error for a row beyond the tune.
    OrderAndRow Locate(int tuneRow) const;
};

// Writes the patterns and the order list of the plan's sections into the module.
TuneLayout ComposeTune(const ShowPlan& plan, const TuneInstruments& instruments, ProTrackerModule& module);
