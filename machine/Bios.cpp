#include "machine/Bios.h"

#include <cstring>

#include "machine/Machine.h"
#include "machine/RomFont.h"
#include "machine/VgaCard.h"

namespace {
constexpr uint16_t EquipmentWord = 0x0010;   // 0040:0010
constexpr uint16_t MemorySizeWord = 0x0013;  // 0040:0013, in KiB
// Floppy present, 80 x 25 colour, one floppy drive: what a VGA PC reports.
constexpr uint16_t EquipmentFlags = 0x0021;
constexpr uint16_t ConventionalMemoryKiB = 640;

void WriteRomImage(Memory& memory) {
    static const auto font = RomFont8x8();  // the same for every machine
    memory.WriteRom(RomFontOffset, font.data(), font.size());
    // The dummy interrupt handler that every vector starts with: IRET.
    const uint8_t iret = 0xCF;
    memory.WriteRom(Machine::DefaultInterruptHandler.offset, &iret, 1);
    // Power-on: JMP FAR F000:E05B, then the BIOS date and the model byte (FCh: an AT class PC).
    const uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    memory.WriteRom(0xFFF0, reset, sizeof reset);
    const char date[] = "06/14/92";
    memory.WriteRom(0xFFF5, reinterpret_cast<const uint8_t*>(date), 8);
    const uint8_t model = 0xFC;
    memory.WriteRom(0xFFFE, &model, 1);
}
}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {
    Memory& memory = machine.memory();
    WriteRomImage(memory);
    memory.Write16(BiosDataSegment, EquipmentWord, EquipmentFlags);
    memory.Write16(BiosDataSegment, MemorySizeWord, ConventionalMemoryKiB);

    const FarPointer video{BiosVideoEntry, RomSegment};
    machine.PlaceInterruptRoutine(video, [this](Registers& regs) { VideoService(regs); });
    machine.SetVector(0x10, video);

    const FarPointer equipment{BiosEquipmentEntry, RomSegment};
    machine.PlaceInterruptRoutine(equipment, [&memory](Registers& regs) {
        regs.ax = memory.Read16(BiosDataSegment, EquipmentWord);
    });
    machine.SetVector(0x11, equipment);

    const FarPointer memorySize{BiosMemorySizeEntry, RomSegment};
    machine.PlaceInterruptRoutine(memorySize, [&memory](Registers& regs) {
        regs.ax = memory.Read16(BiosDataSegment, MemorySizeWord);
    });
    machine.SetVector(0x12, memorySize);
}

void Bios::VideoService(Registers& regs) {
    switch (regs.ah()) {
    case 0x00:
        machine_.vga().SetMode(regs.al());
        break;
    case 0x0F: {
        const VideoMode mode = machine_.vga().mode();
        regs.setAl(uint8_t(mode));
        regs.setAh(mode == VideoMode::Graphics13h ? 40 : 80);  // text columns
        regs.bx = uint16_t(regs.bx & 0x00FF);                   // BH: display page 0
        break;
    }
    default:
        break;  // other video functions are not part of this PC's BIOS
    }
}
