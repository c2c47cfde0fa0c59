/*
 * Keeps a grid of characters with a cursor and paints it as RGBA pixels. Write changes cells and
 * cursor, scrolling through NewLine; Render only reads them, so it can be repeated without side
 * effects on the text.
 */
#include "web/TextScreen.h"

#include <algorithm>
#include <cstring>

#include "host/core/FrameColours.h"
#include "machine/RomFont.h"

namespace {
// The text colour 7 of the default palette: 2Ah of 3Fh in each component.
constexpr uint8_t LightGrey = DacComponentTo8Bits(0x2A);
}  // namespace

TextScreen::TextScreen() : font_(RomFont8x8()) { Clear(); }

void TextScreen::Clear() {
    cells_.fill(' ');
    row_ = column_ = 0;
}

void TextScreen::NewLine() {
    column_ = 0;
    if (++row_ < Rows) return;
    row_ = Rows - 1;
    // Rows 1 to 24 move up over row 0; the ranges overlap, hence memmove.
    std::memmove(cells_.data(), cells_.data() + Columns, Columns * (Rows - 1));
    std::fill(cells_.end() - Columns, cells_.end(), ' ');
}

void TextScreen::Write(std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\r': column_ = 0; break;
        case '\n': NewLine(); column_ = 0; break;
        case '\b': if (column_ > 0) --column_; break;
        case '\a': break;
        default:
            cells_[row_ * Columns + column_] = c;
            // Wrapping at once keeps the cursor inside the grid for the next store.
            if (++column_ == Columns) NewLine();
        }
    }
}

void TextScreen::Render(uint8_t* rgba) const {
    for (int y = 0; y < Height; ++y) {
        uint8_t* line = rgba + size_t(y) * Width * 4;
        for (int column = 0; column < Columns; ++column) {
            // The font holds 128 glyphs, so higher codes lose their top bit. Glyph rows are
            // doubled: y = 21 lies in cell row 1, and (21 % 16) / 2 picks glyph row 2.
            const uint8_t code = uint8_t(cells_[(y / 16) * Columns + column]) & 0x7F;
            const uint8_t bits = font_[code * 8 + (y % 16) / 2];
            for (int x = 0; x < 8; ++x) {
                const uint8_t v = (bits & (0x80 >> x)) ? LightGrey : 0;
                uint8_t* pixel = line + (column * 8 + x) * 4;
                pixel[0] = pixel[1] = pixel[2] = v;
                pixel[3] = 255;
            }
        }
    }
}
