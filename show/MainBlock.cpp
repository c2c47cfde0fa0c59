// The program's entry and frame: find the player, set the show up, start the music, run the
// timeline, and shut down in a fixed order. The music keeps playing through the fade to black,
// the return to text mode and the release of memory, and stops only after them.
#include "show/MainBlock.h"

#include "machine/RealMode.h"
#include "player/PlayerLink.h"
#include "runtime/Runtime.h"
#include "show/ShowData.h"
#include "show/Timeline.h"
#include "vga/VgaGraphics.h"

namespace {

// The BIOS keeps its 8 x 8 font for codes 0..127 here; the copy runs on past the end of the
// segment, its offset wrapping to F000:0000.
constexpr uint16_t FontSegment = 0xF000;
constexpr uint16_t FontOffset = 0xFA6E;

struct ShowColour {
    uint8_t index, red, green, blue;
};

// Programmed in this order; the title ramp 10..49 follows.
constexpr ShowColour FixedColours[] = {
    {1, 40, 40, 63}, {2, 0, 0, 63},  {3, 0, 0, 60}, {4, 0, 0, 55}, {5, 0, 0, 50},
    {6, 0, 0, 45},   {7, 0, 0, 40},  {8, 0, 0, 35}, {9, 0, 0, 0},  {60, 20, 20, 0},
};

// Stops the program unless `size` bytes are free; exactly `size` is enough.
void CheckMemory(int32_t size) {
    if (MemAvail() < size) ReportLowMemory();
}

FarPointer TakeBlock(uint16_t size) {
    CheckMemory(size);
    return GetMem(size);
}

void CaptureShowPalette() {
    for (int i = 0; i <= 255; ++i) {
        GetDacEntry(uint8_t(i));
        PokeByte(ShowPalette.segment, uint16_t(ShowPalette.offset + 3 * i), LastColour.red);
        PokeByte(ShowPalette.segment, uint16_t(ShowPalette.offset + 3 * i + 1), LastColour.green);
        PokeByte(ShowPalette.segment, uint16_t(ShowPalette.offset + 3 * i + 2), LastColour.blue);
    }
}

}  // namespace

void BuildGlyphBits() {
    uint16_t k = 0;
    for (int glyph = 1; glyph <= 256; ++glyph) {
        for (int row = 1; row <= 8; ++row) {
            RomFontCopy[glyph][row] = PeekByte(FontSegment, uint16_t(FontOffset + k));
            ++k;
        }
    }
    // Masks 100h shr c: column 0 is always clear and the font's rightmost bit never shows, so
    // every glyph sits one pixel right of its place in the font cell.
    for (int glyph = 1; glyph <= 256; ++glyph) {
        for (int row = 1; row <= 8; ++row) {
            for (int column = 0; column <= 7; ++column) {
                GlyphBits[glyph][row][column] = (RomFontCopy[glyph][row] & (0x100 >> column)) != 0;
            }
        }
    }
}

void BuildRowOffsets() {
    for (int y = 0; y <= 199; ++y) RowOffset[y] = uint16_t(y * 320);
}

void ProgramShowColours() {
    for (const ShowColour& colour : FixedColours) SetDacEntry(colour.index, colour.red, colour.green, colour.blue);
    for (int i = 1; i <= 40; ++i) SetDacEntry(uint8_t(9 + i), uint8_t(i), uint8_t(i), 63);
}

// Extended precision with the constant 3.1416 (not pi), rounded ties-to-even under the default
// rounding mode: entries 60, 120, 240 and 300 lie within a thousandth of a half.
void BuildWaveTable() {
    for (int i = 0; i <= 319; ++i) {
        long double t = static_cast<long double>(i) * 3.1416L;
        t = t / 180.0L;
        t = Cosine(t) * 45.0L;
        WaveTable[i] = int16_t(RoundToEven(t));
    }
}

void SetStartingBoxes() {
    for (int i = 1; i <= BoxCount; ++i) Boxes[i] = StartingBoxes[i];
}

void SetUpShow() {
    BuildGlyphBits();
    BuildRowOffsets();
    WorkPage = TakeBlock(PageBytes).segment;
    BackdropPage = TakeBlock(PageBytes).segment;
    ShowPalette = TakeBlock(PaletteBytes);
    PicturePalette = TakeBlock(PaletteBytes);
    // Never shown: the load stops the program here, still in text mode, when the first picture
    // cannot be read or its scratch block cannot be had.
    LoadPicture("001.bmp", WorkPage, PicturePalette);
    SetMode13h();
    ProgramShowColours();
    CaptureShowPalette();
    BuildWaveTable();
    SetStartingBoxes();
}

void ShowMainBlock() {
    if (!DetectPlayer()) {
        WriteLine("DEMOVT not detected!");
        Halt(1);
    }
    SetUpShow();
    FillCentredBox(160, 100, 320, 200, 1, BackdropPage);
    SetPlayerControl(1, 1);
    StartMusic();
    SetPlayerByte518(255);
    WaitPlayerTicks();
    RunTimeline();
    FadeToBlack();
    SetTextMode();
    FreeMem(FarPointer{0, BackdropPage}, PageBytes);
    FreeMem(FarPointer{0, WorkPage}, PageBytes);
    FreeMem(PicturePalette, PaletteBytes);
    FreeMem(ShowPalette, PaletteBytes);
    StopMusic();
    SetPlayerFlag519();
}

void ShowProgram() {
    ResetVgaGlobals();
    ResetPlayerLinkGlobals();
    ResetShowGlobals();
    InitRuntime();
    ShowMainBlock();
}
