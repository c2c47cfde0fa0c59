#pragma once
// The VGA graphics unit: mode switching through the BIOS, DAC access through the ports, the
// retrace wait, drawing into pages, page copies, the three palette fades, the picture loader,
// and the low-memory stop. Pages are passed by segment; palette buffers (768 bytes: red,
// green, blue per entry, 0..63) by far address.
#include <cstdint>

#include "machine/FarPointer.h"
#include "runtime/ShortString.h"

constexpr uint16_t ScreenPage = 0xA000;
constexpr uint16_t PageBytes = 64000;
constexpr uint16_t PaletteBytes = 768;

// LoadPicture reads the file's header and colour table into buffers of its own at these offsets
// of the program's segment (ProgramDataSegment): 0000h..043Fh are the loader's.
constexpr uint16_t PictureHeaderBufferOffset = 0x0000;       // 54 bytes
constexpr uint16_t PictureColourTableBufferOffset = 0x0040;  // 1024 bytes

struct DacColour {
    uint8_t red = 0, green = 0, blue = 0;
};

extern uint16_t RowOffset[200];   // RowOffset[y] = y * 320, filled by the set-up
extern DacColour LastColour;      // the entry GetDacEntry read last

void SetMode13h();
void SetTextMode();
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void GetDacEntry(uint8_t index);
void SetDacPalette(FarPointer palette);
void WaitRetrace();

void PutPixel(uint16_t x, uint16_t y, uint8_t colour, uint16_t page);
void HorizontalLine(uint16_t y, uint16_t x, uint16_t length, uint8_t colour, uint16_t page);
// HorizontalLine for each row y from firstY through lastY (signed: none when lastY < firstY), in
// one platform call: a band of rows.
void HorizontalLines(int16_t firstY, int16_t lastY, uint16_t x, uint16_t length, uint8_t colour, uint16_t page);
void FillCentredBox(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t colour, uint16_t page);
void CopyPage(uint16_t source, uint16_t destination);

void FadeToBlack();
void FadeToWhite();
void FadeToPalette(FarPointer target);

void LoadPicture(const ShortString& name, uint16_t page, FarPointer palette);
[[noreturn]] void ReportLowMemory();

// Program start: the unit's globals are zero.
void ResetVgaGlobals();
