// Drawing into pages and copying them. Rows are found through RowOffset and offsets are 16-bit
// sums, as on the PC; a write that would land outside the page's 64000 bytes is skipped rather
// than spilling into whatever memory follows the page's block.
#include "machine/RealMode.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t LastRow = 199;
constexpr uint16_t DoubleWordsPerPage = PageBytes / 4;

constexpr uint32_t Lesser(uint32_t a, uint32_t b) { return a < b ? a : b; }

// REP STOSB of `count` bytes from `start`, whose offset wraps at 64 KiB inside the segment:
// only the parts that fall inside the page are stored.
void StoreInsidePage(uint16_t page, uint16_t start, uint16_t count, uint8_t colour) {
    const uint32_t first = start;
    const uint32_t end = first + count;  // exclusive; beyond 10000h the run has wrapped to 0
    if (first < PageBytes) {
        const uint32_t stop = Lesser(end, PageBytes);
        if (stop > first) StoreBytes(page, uint16_t(first), uint16_t(stop - first), colour);
    }
    if (end > 0x10000) {
        const uint32_t stop = Lesser(end - 0x10000, PageBytes);
        StoreBytes(page, 0, uint16_t(stop), colour);
    }
}

}  // namespace

void PutPixel(uint16_t x, uint16_t y, uint8_t colour, uint16_t page) {
    if (y > LastRow) return;
    const uint16_t offset = uint16_t(RowOffset[y] + x);
    if (offset < PageBytes) PokeByte(page, offset, colour);
}

void HorizontalLine(uint16_t y, uint16_t x, uint16_t length, uint8_t colour, uint16_t page) {
    if (y > LastRow) return;
    StoreInsidePage(page, uint16_t(RowOffset[y] + x), length, colour);
}

void FillCentredBox(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t colour, uint16_t page) {
    const uint16_t left = uint16_t(x - width / 2);
    const uint16_t top = uint16_t(y - height / 2);
    const uint16_t last = uint16_t(top + height - 1);
    // Compared as signed numbers: a height of 0 puts `last` above `top` and draws nothing.
    if (int16_t(top) > int16_t(last)) return;
    const int firstRow = int16_t(top) > 0 ? int16_t(top) : 0;
    const int lastRow = int16_t(last) < LastRow ? int16_t(last) : LastRow;
    for (int row = firstRow; row <= lastRow; ++row) {
        StoreInsidePage(page, uint16_t(RowOffset[row] + left), width, colour);
    }
}

void CopyPage(uint16_t source, uint16_t destination) {
    MoveDoubleWords(source, 0, destination, 0, DoubleWordsPerPage);
}
