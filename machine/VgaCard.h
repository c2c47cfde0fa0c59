#pragma once
// The VGA card: the DAC (ports 3C7h, 3C8h, 3C9h), input status register 1 (3DAh, bit 3 during
// the vertical retrace), the mode 13h timing, and the display that takes one frame per refresh.
//
// Timing of mode 13h: 25.175 MHz dot clock, 800 dots a line, 449 lines a frame (70.086 Hz).
// Line 0 is the first line of the active display; the vertical retrace covers lines 412 and
// 413. The display takes its frame (the 64000 bytes at A000:0000 and the 256 DAC entries, as
// they stand) when line 0 begins, 37 lines after the retrace started. Frame n begins at
// n * FrameDuration on the machine clock.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/Clock.h"

class Machine;

enum class VideoMode : uint8_t { Text = 0x03, Graphics13h = 0x13 };

constexpr int DotsPerLine = 800;
constexpr int LinesPerFrame = 449;
constexpr int RetraceFirstLine = 412;
constexpr int RetraceLines = 2;
constexpr ClockTime LineDuration = DotsPerLine * ClockUnitsPerDot;
constexpr ClockTime FrameDuration = LinesPerFrame * LineDuration;  // 1/70.086 s

struct DisplayFrame {
    uint64_t number = 0;          // 0 for the first frame the display takes
    ClockTime time = 0;           // machine time at which it was taken
    VideoMode mode = VideoMode::Text;
    std::array<uint8_t, 64000> pixels{};  // mode 13h frame buffer (all 0 in text mode)
    std::array<uint8_t, 768> dac{};       // red, green, blue per entry, 0..63
};

class VgaCard {
public:
    using DisplayObserver = std::function<void(const DisplayFrame&)>;

    explicit VgaCard(Machine& machine);  // claims the ports, schedules the first frame

    // INT 10h AH=00h: AL=13h clears the frame buffer and loads the default palette; 03h is text.
    void SetMode(uint8_t mode);
    VideoMode mode() const { return mode_; }

    void AddDisplayObserver(DisplayObserver observer);

    // Read-only views for tests and front ends.
    uint8_t DacComponent(int entry, int component) const { return dac_[entry * 3 + component]; }
    bool InRetrace(ClockTime t) const;
    uint64_t FramesTaken() const { return framesTaken_; }

    static const std::array<uint8_t, 768>& DefaultPalette();  // the standard mode 13h palette

private:
    void ScheduleFrame(uint64_t number);
    void TakeFrame(ClockTime when);
    void WriteDacData(uint8_t value);
    uint8_t ReadDacData();
    Machine& machine_;
    VideoMode mode_ = VideoMode::Text;
    std::array<uint8_t, 768> dac_{};
    uint8_t writeIndex_ = 0, writeComponent_ = 0, readIndex_ = 0, readComponent_ = 0;
    std::array<uint8_t, 3> pendingWrite_{};
    bool lastIndexWasRead_ = false;
    std::vector<DisplayObserver> observers_;
    uint64_t framesTaken_ = 0;
    DisplayFrame frame_;
};
