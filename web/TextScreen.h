#pragma once
// Text mode as the page shows it: 80 x 25 cells of light grey on black, the BIOS's teletype
// rules for what the program writes (carriage return, line feed, backspace, wrap at the right
// edge, scroll at the bottom), drawn with the machine's ROM font, each of its eight rows twice
// (the 8 x 16 cells of a 640 x 400 text screen).
#include <array>
#include <cstdint>
#include <string_view>

class TextScreen {
public:
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    static constexpr int Width = Columns * 8;
    static constexpr int Height = Rows * 16;

    TextScreen();
    void Write(std::string_view text);
    void Clear();
    // Width x Height pixels, four bytes each (red, green, blue, alpha).
    void Render(uint8_t* rgba) const;

private:
    void NewLine();
    std::array<char, Columns * Rows> cells_;
    std::array<uint8_t, 128 * 8> font_;
    int row_ = 0;
    int column_ = 0;
};
