#include "machine/VgaCard.h"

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
    ScheduleFrame(0);
}

void VgaCard::WriteDacData(uint8_t value) {
    // Six bits a component; the entry changes once its blue has arrived.
    pendingWrite_[writeComponent_++] = uint8_t(value & 0x3F);
    if (writeComponent_ == 3) {
        std::memcpy(&dac_[size_t(writeIndex_) * 3], pendingWrite_.data(), 3);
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
    if (mode == uint8_t(VideoMode::Graphics13h)) {
        mode_ = VideoMode::Graphics13h;
        if (!keepMemory) std::memset(memory.Linear(LinearAddress(VideoSegment, 0)), 0, 0x10000);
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
// line 0 (the frame is taken), then the start and the end of the retrace.
void VgaCard::ScheduleFrame(uint64_t number) {
    const ClockTime frameStart = ClockTime(number) * FrameDuration;
    Scheduler& scheduler = machine_.scheduler();
    scheduler.At(frameStart, EventKind::Device, [this, number, frameStart] {
        TakeFrame(frameStart);
        machine_.scheduler().At(frameStart + RetraceStartInFrame, EventKind::Device, [this, number, frameStart] {
            machine_.scheduler().At(frameStart + RetraceEndInFrame, EventKind::Device,
                                    [this, number] { ScheduleFrame(number + 1); });
        });
    });
}

void VgaCard::TakeFrame(ClockTime when) {
    frame_.number = framesTaken_++;
    frame_.time = when;
    frame_.mode = mode_;
    if (mode_ == VideoMode::Graphics13h) {
        std::memcpy(frame_.pixels.data(), machine_.memory().Linear(LinearAddress(VideoSegment, 0)), frame_.pixels.size());
    } else {
        frame_.pixels.fill(0);
    }
    frame_.dac = dac_;
    for (const DisplayObserver& observer : observers_) observer(frame_);
}
