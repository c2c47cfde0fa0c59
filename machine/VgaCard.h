#pragma once
// The VGA card: the DAC (ports 3C7h, 3C8h, 3C9h), input status register 1 (3DAh, bit 3 during
// the vertical retrace), the mode 13h timing, and the display that takes one frame per refresh.
//
// Timing of mode 13h: 25.175 MHz dot clock, 800 dots a line, 449 lines a frame (70.086 Hz).
// Line 0 is the first line of the active display; the vertical retrace covers lines 412 and
// 413. Frame n begins at n * FrameDuration on the machine clock, 37 lines after the retrace
// started.
//
// The display scans each frame out line by line, as the card does: the 320 bytes of row r (at
// A000:0000 + 320 r) and the DAC are taken as they stand when line 2r begins. Mode 13h shows
// each row on two lines (2r and 2r + 1); a row is taken whole when its first line starts. The
// card does not copy a row at its line: a write to the frame buffer or the DAC first scans the
// rows whose time has come (so they keep what they showed), and the rows left are taken when
// the frame is handed over, at the start of the retrace. A frame whose memory and DAC do not
// change during its active display is therefore the one a snapshot at line 0 would give.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/Clock.h"
#include "machine/Memory.h"

class Machine;

enum class VideoMode : uint8_t { Text = 0x03, Graphics13h = 0x13 };

constexpr int DotsPerLine = 800;
constexpr int LinesPerFrame = 449;
constexpr int RetraceFirstLine = 412;
constexpr int RetraceLines = 2;
constexpr ClockTime LineDuration = DotsPerLine * ClockUnitsPerDot;
constexpr ClockTime FrameDuration = LinesPerFrame * LineDuration;  // 1/70.086 s

constexpr int DisplayRows = 200;
constexpr int DisplayRowBytes = 320;
constexpr int ActiveDisplayLines = 2 * DisplayRows;

using DacColours = std::array<uint8_t, 768>;  // red, green, blue per entry, 0..63

struct DisplayFrame {
    uint64_t number = 0;          // 0 for the first frame the display takes
    ClockTime time = 0;           // machine time of its line 0
    VideoMode mode = VideoMode::Text;
    std::array<uint8_t, 64000> pixels{};  // mode 13h frame buffer (all 0 in text mode)
    DacColours dac{};                     // the DAC at line 0: every row's colours unless...
    // ...the DAC changed while the frame was scanned: the palettes that rows after line 0 were
    // shown with, and each row's palette (0: dac, n: laterDacs[n - 1]). Empty and all 0 when the
    // frame has one palette, the usual case.
    std::vector<DacColours> laterDacs;
    std::array<uint8_t, DisplayRows> rowDac{};

    bool OnePalette() const { return laterDacs.empty(); }
    const DacColours& RowDac(int row) const { return rowDac[size_t(row)] == 0 ? dac : laterDacs[rowDac[size_t(row)] - 1u]; }
};

class VgaCard final : public ScreenWriteGate {
public:
    using DisplayObserver = std::function<void(const DisplayFrame&)>;

    // Claims the ports, becomes memory's screen gate, schedules the first frame.
    explicit VgaCard(Machine& machine);
    ~VgaCard();
    VgaCard(const VgaCard&) = delete;
    VgaCard& operator=(const VgaCard&) = delete;

    // INT 10h AH=00h: AL=13h clears the frame buffer and loads the default palette; 03h is text.
    void SetMode(uint8_t mode);
    VideoMode mode() const { return mode_; }

    void AddDisplayObserver(DisplayObserver observer);

    // Before anything writes the frame buffer (memory calls it): the rows whose lines have begun
    // by the machine's time keep what they showed.
    void BeforeScreenWrite() override;
    // A block move into the frame buffer (REP MOVSD, MOVSB, STOSB) that starts at `start` and
    // stores `units` units, each done `unitCost` after the one before. The rows whose lines begin
    // during it see the units done by their time: `apply(from, to)` stores units from .. to - 1,
    // and the card calls it in pieces between those rows, then for what is left: a piece per row
    // that begins during the move (a page copy spans some thirteen), not one per unit. The move
    // is faster than the beam, so it overtakes it at most once. Called before the move's time is
    // spent: nothing run meanwhile (the events of that time) may write the frame buffer or the DAC.
    void ScanDuringBlockWrite(ClockTime start, uint32_t units, ClockTime unitCost,
                              const std::function<void(uint32_t from, uint32_t to)>& apply);
    // Whether a row begins by `end` (of the frame being scanned, or the next frame's first): a
    // block move that ends before that needs no scanning during it.
    bool RowBeginsBy(ClockTime end) const { return end >= (scanning_ ? nextRowTime_ : scanStart_ + FrameDuration); }
    // The program has ended: the frame being scanned is handed over with the rows still to come
    // as memory and the DAC stand now.
    void FinishScan();

    // Read-only views for tests and front ends.
    uint8_t DacComponent(int entry, int component) const { return dac_[entry * 3 + component]; }
    bool InRetrace(ClockTime t) const;
    uint64_t FramesTaken() const { return framesTaken_; }

    static const std::array<uint8_t, 768>& DefaultPalette();  // the standard mode 13h palette

private:
    static constexpr ClockTime Never = INT64_MAX;
    void ScheduleFrame(uint64_t number);
    void BeginScan(ClockTime frameStart);
    void ScanUpTo(ClockTime now);
    void ScanRows(int end);  // rows up to end - 1 as they stand now
    void HandOver();
    void WriteDacData(uint8_t value);
    uint8_t ReadDacData();
    Machine& machine_;
    VideoMode mode_ = VideoMode::Text;
    DacColours dac_{};
    uint8_t writeIndex_ = 0, writeComponent_ = 0, readIndex_ = 0, readComponent_ = 0;
    std::array<uint8_t, 3> pendingWrite_{};
    bool lastIndexWasRead_ = false;
    std::vector<DisplayObserver> observers_;
    uint64_t framesTaken_ = 0;
    // Two frames: the one being scanned and the one handed over last, which stays as it is until
    // the next is handed over.
    DisplayFrame frames_[2];
    int scanned_ = 0;            // which of frames_ is being scanned
    bool scanning_ = false;      // from line 0 until the frame is handed over
    ClockTime scanStart_ = 0;    // its line 0
    int rowsScanned_ = 0;
    ClockTime nextRowTime_ = Never;  // when the first row not yet scanned begins
    uint8_t rowPalette_ = 0;     // the palette of the rows scanned last (see DisplayFrame)
    bool dacChanged_ = false;    // since the rows scanned last
};
