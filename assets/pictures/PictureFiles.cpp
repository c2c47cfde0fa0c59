/*
 * Turns indexed pictures into files by two routes. One builds a complete 8-bit BMP in memory, as
 * bytes that WriteFileBytes can save; the other expands each pixel through its picture's palette
 * into one RGB buffer and has libpng write that as a PNG. Both widen the palette's 6-bit levels in
 * the same way, so the two outputs agree in colour.
 */
#include "PictureFiles.h"

#include <png.h>

#include <cstdio>

#include "machine/LittleEndian.h"

namespace {

constexpr uint32_t PixelsPerMetre = 2835;  // 72 dots per inch
constexpr int SheetGap = 4;

}  // namespace

std::vector<uint8_t> EncodeBmp(const IndexedPicture& picture) {
    std::vector<uint8_t> out;
    out.reserve(BmpFileBytes);
    // File header.
    out.push_back('B');
    out.push_back('M');
    PutLittle32(out, BmpFileBytes);
    PutLittle16(out, 0);
    PutLittle16(out, 0);
    // Offset of the first pixel: 54 header bytes plus 1024 of colour table, 1078 in all. What is
    // pushed before the pixels must add up to exactly this.
    PutLittle32(out, BmpHeaderBytes + BmpColourTableBytes);
    // BITMAPINFOHEADER; a positive height means the rows are stored bottom row first.
    PutLittle32(out, 40);
    PutLittle32(out, PictureWidth);
    PutLittle32(out, PictureHeight);
    PutLittle16(out, 1);  // planes
    PutLittle16(out, 8);  // bits per pixel
    PutLittle32(out, 0);  // BI_RGB, no compression
    PutLittle32(out, PicturePixels);
    PutLittle32(out, PixelsPerMetre);
    PutLittle32(out, PixelsPerMetre);
    PutLittle32(out, PaletteEntries);  // colours used
    PutLittle32(out, 0);  // all colours important
    // BMP keeps each entry as blue, green, red and a zero byte. Entry order must match the
    // palette, because the pixels are stored as bare indices.
    for (const DacRgb& c : picture.Palette) {
        out.push_back(WidenDacLevel(c.Blue));
        out.push_back(WidenDacLevel(c.Green));
        out.push_back(WidenDacLevel(c.Red));
        out.push_back(0);
    }
    // 320 bytes a row is already a multiple of four: no row padding.
    for (int y = PictureHeight - 1; y >= 0; --y)
        out.insert(out.end(), picture.Pixels.begin() + y * PictureWidth,
                   picture.Pixels.begin() + (y + 1) * PictureWidth);
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the test so that it runs even after a short write; it can fail too,
    // when buffered bytes are flushed.
    return std::fclose(file) == 0 && written;
}

bool WriteContactSheet(const std::string& path, const std::vector<IndexedPicture>& pictures, int columns) {
    // Rounds up, so 12 pictures in 5 columns take 3 rows. columns must be above 0.
    int rows = (int(pictures.size()) + columns - 1) / columns;
    int width = columns * PictureWidth + (columns + 1) * SheetGap;
    int height = rows * PictureHeight + (rows + 1) * SheetGap;
    // Grey 24 everywhere first; the gaps, the outer border and unused cells of the last row keep
    // it.
    std::vector<uint8_t> sheet(size_t(width) * height * 3, 24);
    for (size_t n = 0; n < pictures.size(); ++n) {
        const IndexedPicture& picture = pictures[n];
        // With 4 columns, picture 5 lands in column 1, row 1: left 328, top 208.
        int left = SheetGap + int(n % columns) * (PictureWidth + SheetGap);
        int top = SheetGap + int(n / columns) * (PictureHeight + SheetGap);
        for (int y = 0; y < PictureHeight; ++y) {
            for (int x = 0; x < PictureWidth; ++x) {
                const DacRgb& c = picture.Palette[picture.At(x, y)];
                // What the DAC shows: the 6-bit level scaled back to 0..255, rounded.
                uint8_t* out = &sheet[(size_t(top + y) * width + left + x) * 3];
                out[0] = WidenDacLevel(c.Red);
                out[1] = WidenDacLevel(c.Green);
                out[2] = WidenDacLevel(c.Blue);
            }
        }
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back here, so this branch also cleans up after a
    // failure halfway through, leaving a partial file at the path.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &sheet[size_t(y) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
