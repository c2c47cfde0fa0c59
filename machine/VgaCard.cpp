#include "machine/VgaCard.h"

#include <algorithm>
#include <cstring>

#include "machine/Machine.h"

namespace {
constexpr std::array<uint8_t, 768> DefaultPaletteTable = {
#include "machine/VgaDefaultPalette.inc"
};

constexpr uint16_t DacReadIndexPort = 0x3C7;
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;
constexpr uint16_t InputStatusPort = 0x3DA;
constexpr uint8_t RetraceBit = 0x08;
constexpr uint8_t DisplayDisabledBit = 0x01;  // the display is blank during the retrace too

constexpr ClockTime RetraceStartInFrame = RetraceFirstLine * LineDuration;
constexpr ClockTime RetraceEndInFrame = (RetraceFirstLine + RetraceLines) * LineDuration;

constexpr uint16_t TextSegment = 0xB800;
constexpr uint16_t BiosVideoModeByte = 0x0049;  // 0040:0049
constexpr uint16_t BiosColumnsWord = 0x004A;    // 0040:004A
}  // namespace

const std::array<uint8_t, 768>& VgaCard::DefaultPalette() { return DefaultPaletteTable; }

VgaCard::VgaCard(Machine& machine) : machine_(machine) {
    dac_ = DefaultPaletteTable;
    PortBus& ports = machine.ports();
    // 3C7h: writing sets the read index; reading tells whether the DAC was last set for
    // reading (03h) or writing (00h).
    ports.Claim(DacReadIndexPort, PortHandler{
        [this] { return uint8_t(lastIndexWasRead_ ? 0x03 : 0x00); },
        [this](uint8_t value) { readIndex_ = value; readComponent_ = 0; lastIndexWasRead_ = true; }});
    ports.Claim(DacWriteIndexPort, PortHandler{
        [this] { return writeIndex_; },
        [this](uint8_t value) { writeIndex_ = value; writeComponent_ = 0; lastIndexWasRead_ = false; }});
    ports.Claim(DacDataPort, PortHandler{[this] { return ReadDacData(); },
                                         [this](uint8_t value) { WriteDacData(value); }});
    PortHandler status;
    status.read = [this] {
        return uint8_t(InRetrace(machine_.Now()) ? RetraceBit | DisplayDisabledBit : 0);
    };
    status.readIsPollable = true;
    ports.Claim(InputStatusPort, status);

    machine.memory().Write8(BiosDataSegment, BiosVideoModeByte, uint8_t(mode_));
    machine.memory().Write16(BiosDataSegment, BiosColumnsWord, 80);
    machine.memory().SetScreenGate(this);
    ScheduleFrame(0);
}

VgaCard::~VgaCard() { machine_.memory().SetScreenGate(nullptr); }

void VgaCard::BeforeScreenWrite() {
    const ClockTime now = machine_.Now();
    if (now >= nextRowTime_) ScanUpTo(now);
}

void VgaCard::WriteDacData(uint8_t value) {
    // Six bits a component; the entry changes once its blue has arrived.
    pendingWrite_[writeComponent_++] = uint8_t(value & 0x3F);
    if (writeComponent_ == 3) {
        uint8_t* entry = &dac_[size_t(writeIndex_) * 3];
        if (std::memcmp(entry, pendingWrite_.data(), 3) != 0) {
            ScanUpTo(machine_.Now());  // the rows shown so far keep their colours
            std::memcpy(entry, pendingWrite_.data(), 3);
            dacChanged_ = true;
        }
        writeComponent_ = 0;
        ++writeIndex_;
    }
}

uint8_t VgaCard::ReadDacData() {
    const uint8_t value = dac_[size_t(readIndex_) * 3 + readComponent_++];
    if (readComponent_ == 3) {
        readComponent_ = 0;
        ++readIndex_;
    }
    return value;
}

void VgaCard::SetMode(uint8_t mode) {
    const bool keepMemory = mode & 0x80;  // AL bit 7: do not clear the screen
    mode &= 0x7F;
    Memory& memory = machine_.memory();
    // The frame being scanned is not scanned in the new mode: its rows still to come are taken
    // as they stand before the change.
    if (scanning_) ScanRows(DisplayRows);
    if (mode == uint8_t(VideoMode::Graphics13h)) {
        mode_ = VideoMode::Graphics13h;
        if (!keepMemory) memory.Fill(VideoSegment, 0, 0x10000, 0);
    } else {
        // Every other mode number gives the 80 x 25 colour text mode: grey spaces on black.
        mode_ = VideoMode::Text;
        if (!keepMemory) {
            for (uint16_t cell = 0; cell < 80 * 25; ++cell) memory.Write16(TextSegment, uint16_t(cell * 2), 0x0720);
        }
    }
    dac_ = DefaultPaletteTable;
    writeComponent_ = readComponent_ = 0;
    memory.Write8(BiosDataSegment, BiosVideoModeByte, uint8_t(mode_));
    memory.Write16(BiosDataSegment, BiosColumnsWord, mode_ == VideoMode::Graphics13h ? 40 : 80);
}

void VgaCard::AddDisplayObserver(DisplayObserver observer) { observers_.push_back(std::move(observer)); }

bool VgaCard::InRetrace(ClockTime t) const {
    const ClockTime inFrame = t % FrameDuration;
    return inFrame >= RetraceStartInFrame && inFrame < RetraceEndInFrame;
}

// The display's edges are events, so that a program polling 3DAh is woken exactly on each one:
// line 0 (the scan begins), then the start of the retrace (the frame is handed over) and its end.
void VgaCard::ScheduleFrame(uint64_t number) {
    const ClockTime frameStart = ClockTime(number) * FrameDuration;
    Scheduler& scheduler = machine_.scheduler();
    scheduler.At(frameStart, EventKind::Device, [this, number, frameStart] {
        BeginScan(frameStart);
        machine_.scheduler().At(frameStart + RetraceStartInFrame, EventKind::Device, [this, number, frameStart] {
            HandOver();
            machine_.scheduler().At(frameStart + RetraceEndInFrame, EventKind::Device,
                                    [this, number] { ScheduleFrame(number + 1); });
        });
    });
}

void VgaCard::BeginScan(ClockTime frameStart) {
    if (scanning_ && scanStart_ == frameStart) return;  // begun already by a block move across line 0
    DisplayFrame& frame = frames_[scanned_];
    frame.time = frameStart;
    frame.mode = mode_;
    frame.dac = dac_;
    if (!frame.laterDacs.empty()) {
        frame.laterDacs.clear();
        frame.rowDac.fill(0);
    }
    if (mode_ != VideoMode::Graphics13h) frame.pixels.fill(0);
    scanning_ = true;
    scanStart_ = frameStart;
    rowsScanned_ = 0;
    nextRowTime_ = frameStart;
    rowPalette_ = 0;
    dacChanged_ = false;
}

void VgaCard::ScanUpTo(ClockTime now) {
    if (now < nextRowTime_) return;
    const ClockTime rowDuration = 2 * LineDuration;
    const ClockTime due = (now - scanStart_) / rowDuration + 1;  // rows whose first line has begun
    ScanRows(due < DisplayRows ? int(due) : DisplayRows);
}

void VgaCard::ScanRows(int end) {
    if (end <= rowsScanned_) return;
    DisplayFrame& frame = frames_[scanned_];
    if (dacChanged_) {
        dacChanged_ = false;
        const DacColours& shown = rowPalette_ == 0 ? frame.dac : frame.laterDacs[rowPalette_ - 1u];
        if (shown != dac_) {
            frame.laterDacs.push_back(dac_);
            rowPalette_ = uint8_t(frame.laterDacs.size());
        }
    }
    const size_t first = size_t(rowsScanned_) * DisplayRowBytes;
    const size_t bytes = size_t(end - rowsScanned_) * DisplayRowBytes;
    if (frame.mode == VideoMode::Graphics13h)
        std::memcpy(&frame.pixels[first], machine_.memory().Linear(LinearAddress(VideoSegment, 0)) + first, bytes);
    if (rowPalette_ != 0) std::memset(&frame.rowDac[size_t(rowsScanned_)], rowPalette_, size_t(end - rowsScanned_));
    rowsScanned_ = end;
    nextRowTime_ = end < DisplayRows ? scanStart_ + ClockTime(end) * 2 * LineDuration : Never;
}

void VgaCard::ScanDuringBlockWrite(ClockTime start, uint32_t units, ClockTime unitCost,
                                   const std::function<void(uint32_t from, uint32_t to)>& apply) {
    ScanUpTo(start);
    const ClockTime end = start + ClockTime(units) * unitCost;
    // A move that runs across line 0 of the next frame: that frame's first rows see part of it.
    // (A move that also spans the handing over of the frame before, longer than the 37 lines
    // between the retrace and line 0, is taken by those rows whole.)
    if (!scanning_) {
        const ClockTime nextFrame = (start / FrameDuration + 1) * FrameDuration;
        if (nextFrame <= end) BeginScan(nextFrame);
    }
    uint32_t done = 0;
    while (nextRowTime_ <= end) {
        // Unit k is stored at start + (k + 1) * unitCost; a row that begins at that very time
        // is taken before it, as a frame edge is before an operation that ends on it.
        const ClockTime rowTime = nextRowTime_;
        const uint32_t doneByRow = uint32_t(std::min<ClockTime>(units, (rowTime - start - 1) / unitCost));
        if (doneByRow > done) apply(done, doneByRow);
        done = doneByRow;
        ScanRows(rowsScanned_ + 1);
    }
    if (done < units) apply(done, units);
}

void VgaCard::HandOver() {
    if (!scanning_) return;  // handed over already, as the program ended
    ScanRows(DisplayRows);
    DisplayFrame& frame = frames_[scanned_];
    frame.number = framesTaken_++;
    scanning_ = false;
    nextRowTime_ = Never;
    scanned_ ^= 1;
    for (const DisplayObserver& observer : observers_) observer(frame);
}

void VgaCard::FinishScan() { HandOver(); }
