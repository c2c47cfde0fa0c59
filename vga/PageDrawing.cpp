// Drawing into pages and copying them. Rows are found through RowOffset and offsets are 16-bit
// sums, as on the PC; a write that would land outside the page's 64000 bytes is skipped rather
// than spilling into whatever memory follows the page's block. A box's rows, and a line, are
// one platform call, which stores each row with the widest moves there are: the per-row work of
// the show's frames is that call's loop and nothing more.
#include "machine/RealMode.h"
#include "vga/VgaGraphics.h"

namespace {

constexpr uint16_t LastRow = 199;
constexpr uint16_t DoubleWordsPerPage = PageBytes / 4;

}  // namespace

void PutPixel(uint16_t x, uint16_t y, uint8_t colour, uint16_t page) {
    if (y > LastRow) return;
    const uint16_t offset = uint16_t(RowOffset[y] + x);
    if (offset < PageBytes) PokeByte(page, offset, colour);
}

void HorizontalLine(uint16_t y, uint16_t x, uint16_t length, uint8_t colour, uint16_t page) {
    if (y > LastRow) return;
    FillRows(page, &RowOffset[y], 1, x, length, colour, PageBytes);
}

void HorizontalLines(int16_t firstY, int16_t lastY, uint16_t x, uint16_t length, uint8_t colour, uint16_t page) {
    // The rows HorizontalLine would not skip: those from 0 to LastRow.
    const int first = firstY > 0 ? firstY : 0;
    const int last = lastY < LastRow ? lastY : LastRow;
    if (first > last) return;
    FillRows(page, &RowOffset[first], uint16_t(last - first + 1), x, length, colour, PageBytes);
}

void FillCentredBox(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t colour, uint16_t page) {
    const uint16_t left = uint16_t(x - width / 2);
    const uint16_t top = uint16_t(y - height / 2);
    const uint16_t last = uint16_t(top + height - 1);
    // As signed rows: a height of 0 puts `last` above `top`, and nothing is drawn.
    HorizontalLines(int16_t(top), int16_t(last), left, width, colour, page);
}

void CopyPage(uint16_t source, uint16_t destination) {
    MoveDoubleWords(source, 0, destination, 0, DoubleWordsPerPage);
}
