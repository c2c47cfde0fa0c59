/*
 * Expands palette indices to RGB in memory, then feeds the rows to libpng, whose errors arrive as
 * a jump, not a return value.
 */
#include "host/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int Width = 320, Height = 200;
}

bool WriteFramePng(const DisplayFrame& frame, const std::string& path, std::string& error) {
    std::vector<uint8_t> rgb(size_t(Width) * Height * 3);
    for (size_t i = 0; i < size_t(Width) * Height; ++i) {
        // Pixel value 5 reads DAC bytes 15 to 17; a component of 32 becomes 130.
        const uint8_t* entry = &frame.dac[size_t(frame.pixels[i]) * 3];
        for (int c = 0; c < 3; ++c) rgb[i * 3 + size_t(c)] = DacComponentTo8Bits(entry[c]);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error below returns here with a nonzero value; the pixel buffer already exists, so
    // the jump skips no destructor.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = path + ": cannot write the PNG";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Height; ++y) png_write_row(png, &rgb[size_t(y) * Width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may first show here.
    if (std::fclose(file) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
