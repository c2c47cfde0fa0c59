// The picture loader: a 320 x 200 8-bit BMP read at fixed offsets, no header field consulted.
// The rows come bottom row first, so they are read whole into a scratch block and turned the
// right way up into the page with one block move each.
#include "machine/ProgramSegment.h"
#include "machine/RealMode.h"
#include "runtime/FileIo.h"
#include "runtime/Heap.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t HeaderBytes = 54;
constexpr uint16_t ColourTableBytes = 1024;
constexpr uint16_t RowBytes = 320;
constexpr int Rows = 200;

// The loader's own buffers, in the program's segment (see VgaGraphics.h).
FarPointer HeaderBuffer() { return {PictureHeaderBufferOffset, ProgramDataSegment}; }
FarPointer ColourTableBuffer() { return {PictureColourTableBufferOffset, ProgramDataSegment}; }

void ConvertColourTable(FarPointer palette) {
    const FarPointer table = ColourTableBuffer();
    // Table entries are blue, green, red, reserved in 8 bits; the DAC takes 6.
    for (int i = 0; i <= 255; ++i) {
        const uint16_t entry = uint16_t(table.offset + 4 * i);
        const uint8_t blue = PeekByte(table.segment, entry);
        const uint8_t green = PeekByte(table.segment, uint16_t(entry + 1));
        const uint8_t red = PeekByte(table.segment, uint16_t(entry + 2));
        PokeByte(palette.segment, uint16_t(palette.offset + 3 * i), uint8_t(red >> 2));
        PokeByte(palette.segment, uint16_t(palette.offset + 3 * i + 1), uint8_t(green >> 2));
        PokeByte(palette.segment, uint16_t(palette.offset + 3 * i + 2), uint8_t(blue >> 2));
    }
}

}  // namespace

void LoadPicture(const ShortString& name, uint16_t page, FarPointer palette) {
    if (MemAvail() < PageBytes) ReportLowMemory();
    const FarPointer scratch = GetMem(PageBytes);

    DosFile file;
    OpenFileForReading(file, name);
    IoCheck("LoadPicture open");
    BlockRead(file, HeaderBuffer(), HeaderBytes);
    IoCheck("LoadPicture read header");
    BlockRead(file, ColourTableBuffer(), ColourTableBytes);
    IoCheck("LoadPicture read colour table");
    ConvertColourTable(palette);
    BlockRead(file, scratch, PageBytes);
    IoCheck("LoadPicture read pixels");
    // File row k becomes page row 199 - k.
    for (int i = 1; i <= Rows; ++i) {
        MoveBytes(scratch.segment, RowOffset[Rows - i], page, RowOffset[i - 1], RowBytes);
    }
    CloseFile(file);
    IoCheck("LoadPicture close");
    FreeMem(scratch, PageBytes);
}
