#pragma once
// Follows a run of the show by what reaches the screen: every block move into the frame buffer
// at A000:0000 is one ScreenCopy, described by what the screen holds right after it. Frames are
// counted this way, never by counters inside the show.
//
//     Machine machine(config);
//     ScreenLog screen(machine);               // before RunProgram
//     machine.RunProgram(ShowProgram);
//     for (const ScreenCopy& copy : screen.Copies()) ...
//
// Test pictures: WriteTestPictures writes 001.bmp..012.bmp, picture k filled with the single
// colour index PictureColour(k), so that a copy of a picture is recognised by its pixels.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/Clock.h"
#include "machine/Machine.h"
#include "tests/support/Files.h"

struct ScreenCopy {
    ClockTime time = 0;             // when the copy ended
    uint16_t source = 0;            // segment the page came from
    bool afterRetraceStart = false; // between the start of a retrace and the start of the display
    int64_t displayFrame = 0;       // the refresh period it falls in
    int bandHeight = 0;             // rows 1..h and 200-h..199 black (colour 9) left of the boxes; 0 if none
    bool bandsOverBoxes = false;    // ... and black across the whole row: bands drawn over the boxes
    int titleColour = -1;           // the one colour of the title ramp (10..49) shown; -1 none, -2 several
    bool waveText = false;          // colour 60 shown
    int picture = 0;                // k when every pixel is PictureColour(k)
    int16_t box1Width = 0;          // Boxes[1].Width at the time of the copy
};

class ScreenLog {
public:
    explicit ScreenLog(Machine& machine);
    const std::vector<ScreenCopy>& Copies() const { return copies_; }
    // Called with each copy as it is logged, inside the program's block move: a test may react
    // as a player or a person would (set a state byte, press a key).
    void OnCopy(std::function<void(const ScreenCopy&)> reaction) { reaction_ = std::move(reaction); }
    // Index of the first copy at or after `from` that shows picture k, or -1.
    int FindPicture(int k, size_t from = 0) const;

private:
    Machine& machine_;
    std::vector<ScreenCopy> copies_;
    std::function<void(const ScreenCopy&)> reaction_;
};

// A machine for a run of the show on the twelve test pictures: a temporary folder of its own as
// the current directory, the console captured, the screen logged. Make players after it and
// destroy them before it.
struct ShowMachine {
    ShowMachine();
    ~ShowMachine();
    ShowMachine(const ShowMachine&) = delete;
    ShowMachine& operator=(const ShowMachine&) = delete;

    ScratchFolder scratch{"show-run"};
    std::filesystem::path folder = scratch.path();
    std::string console;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<ScreenLog> screen;
};

constexpr uint8_t PictureColour(int k) { return uint8_t(100 + k); }
// Writes the twelve test pictures into `folder`; picture k's palette gives its colour index a
// shade of its own.
void WriteTestPictures(const std::filesystem::path& folder);
// One picture file of `length` bytes (65078 for a full one) filled with `colour`.
std::vector<uint8_t> SolidPictureFile(uint8_t colour, size_t length = 65078);
