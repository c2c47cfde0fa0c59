#include "host/files/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/PartialFile.h"

RgbImage FrameToRgb(const DisplayFrame& frame) {
    RgbImage image{320, 200, std::vector<uint8_t>(320 * 200 * 3)};
    FrameToRgb(frame, image.rgb.data());
    return image;
}

RgbImage EnlargeByBlocks(const RgbImage& image, int blockWidth, int blockHeight) {
    RgbImage large{image.width * blockWidth, image.height * blockHeight, {}};
    large.rgb.resize(size_t(large.width) * large.height * 3);
    const size_t rowBytes = size_t(large.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = &large.rgb[size_t(y) * blockHeight * rowBytes];
        const uint8_t* source = &image.rgb[size_t(y) * image.width * 3];
        for (int x = 0; x < image.width; ++x)
            for (int i = 0; i < blockWidth; ++i)
                std::memcpy(row + (size_t(x) * blockWidth + i) * 3, source + size_t(x) * 3, 3);
        for (int i = 1; i < blockHeight; ++i) std::memcpy(row + i * rowBytes, row, rowBytes);
    }
    return large;
}

namespace {
struct PngErrorText {
    std::string text;
    FILE* file = nullptr;
};

// Writes through stdio, with the system's reason when the disk refuses (libpng would only say
// "Write Error").
void OnPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngErrorText*>(png_get_error_ptr(png));
    if (std::fwrite(data, 1, length, state->file) != length) png_error(png, std::strerror(errno));
}
void OnPngFlush(png_structp png) { std::fflush(static_cast<PngErrorText*>(png_get_error_ptr(png))->file); }

void OnPngError(png_structp png, png_const_charp message) {
    static_cast<PngErrorText*>(png_get_error_ptr(png))->text = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}
}  // namespace

namespace {
// An 8-bit PNG of RGB rows, or of palette indices when `palette` is given (256 colours).
bool WritePngFile(const std::string& path, int width, int height, const png_color* palette, const uint8_t* rows,
                  size_t rowBytes, std::string* error) {
    // Under a temporary name first: a picture cut short by a full disk or a signal never takes
    // the name.
    PartialFile output;
    std::string why;
    if (!output.Create(path, why)) {
        if (error) *error = why;
        return false;
    }
    PngErrorText pngError;  // outlives the longjmp of a libpng error, with the file in it
    pngError.file = std::fopen(output.temporaryPath().c_str(), "wb");
    if (!pngError.file) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;  // survives the longjmp of a libpng error
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, nullptr, OnPngWrite, OnPngFlush);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (palette) png_set_PLTE(png, info, palette, 256);
        // zlib's fastest level: a whole show's frames in under half the time of libpng's default
        // level for 8 % more bytes (docs/performance.md); the pixels are the same. Palette rows
        // unfiltered, as the PNG specification advises for indexed pictures.
        png_set_compression_level(png, 1);
        if (palette) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * rowBytes);
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // A full disk shows up only when the buffered rest is flushed.
    if (std::fclose(pngError.file) != 0 && written) {
        pngError.text = std::strerror(errno);
        written = false;
    }
    if (!written) {
        if (error) *error = "cannot write " + path + ": " + (pngError.text.empty() ? "libpng failed" : pngError.text);
        return false;  // the temporary file goes with `output`
    }
    if (!output.Commit(why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

}  // namespace

bool WritePng(const RgbImage& image, const std::string& path, std::string* error) {
    return WritePngFile(path, image.width, image.height, nullptr, image.rgb.data(), size_t(image.width) * 3, error);
}

bool WriteFramePng(const DisplayFrame& frame, const std::string& path, std::string& error) {
    // A frame whose DAC changed while it was scanned has more colours than one palette holds.
    if (!frame.OnePalette()) return WritePng(FrameToRgb(frame), path, &error);
    // The frame as it is in the card: its indices and the DAC as the palette. A third of the
    // bytes of RGB to compress, and the same colours for every reader.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = {DacComponentTo8Bits(frame.dac[size_t(i) * 3]), DacComponentTo8Bits(frame.dac[size_t(i) * 3 + 1]),
                      DacComponentTo8Bits(frame.dac[size_t(i) * 3 + 2])};
    }
    return WritePngFile(path, 320, 200, palette, frame.pixels.data(), 320, &error);
}
