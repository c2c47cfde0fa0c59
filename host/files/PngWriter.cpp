#include "host/files/PngWriter.h"

#include <png.h>
#include <unistd.h>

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
struct PngState {
    std::vector<uint8_t>* out = nullptr;
    std::string error;
};

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->out->insert(state->out->end(), data, data + length);
}
void OnPngFlush(png_structp) {}

void OnPngError(png_structp png, png_const_charp message) {
    static_cast<PngState*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// An 8-bit PNG of RGB rows, or of palette indices when `palette` is given (256 colours), in
// memory: the file is then written in one piece.
bool EncodePng(int width, int height, const png_color* palette, const uint8_t* rows, size_t rowBytes,
               std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    PngState state;  // outlives the longjmp of a libpng error
    state.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool encoded = false;  // survives the longjmp of a libpng error
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, nullptr, OnPngWrite, OnPngFlush);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (palette) png_set_PLTE(png, info, palette, 256);
        // zlib's fastest level: a whole show's frames in under half the time of libpng's default
        // level for 8 % more bytes (docs/performance.md); the pixels are the same. Palette rows
        // unfiltered: a filter's differences of palette indices mean nothing and compress worse.
        png_set_compression_level(png, 1);
        if (palette) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * rowBytes);
        png_write_end(png, info);
        encoded = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!encoded) error = state.error.empty() ? "libpng failed" : state.error;
    return encoded;
}

bool Fail(std::string* error, const std::string& line) {
    if (error) *error = line;
    return false;
}
}  // namespace

bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // Under a temporary name first: a picture cut short by a full disk or a signal never takes
    // the name.
    PartialFile output;
    std::string why;
    if (!output.Create(path, why)) return Fail(error, why);
    const int fd = output.Open();
    if (fd < 0) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int failed = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return Fail(error, "cannot write " + path + ": " + std::strerror(failed));  // removed with `output`
        }
        done += size_t(n);
    }
    // A network file system may say no only now.
    if (::close(fd) != 0) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    if (!output.Commit(why)) return Fail(error, why);
    return true;
}

namespace {
bool WritePngFile(const std::string& path, int width, int height, const png_color* palette, const uint8_t* rows,
                  size_t rowBytes, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!EncodePng(width, height, palette, rows, rowBytes, bytes, why)) return Fail(error, "cannot write " + path + ": " + why);
    return WriteFileWhole(path, bytes, error);
}
}  // namespace

bool WritePng(const RgbImage& image, const std::string& path, std::string* error) {
    return WritePngFile(path, image.width, image.height, nullptr, image.rgb.data(), size_t(image.width) * 3, error);
}

bool EncodeFramePng(const DisplayFrame& frame, std::vector<uint8_t>& png, std::string& error) {
    // A frame whose DAC changed while it was scanned has more colours than one palette holds.
    if (!frame.OnePalette()) {
        const RgbImage rgb = FrameToRgb(frame);
        return EncodePng(rgb.width, rgb.height, nullptr, rgb.rgb.data(), size_t(rgb.width) * 3, png, error);
    }
    // The frame as it is in the card: its indices and the DAC as the palette. A third of the
    // bytes of RGB to compress, and the same colours for every reader.
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = {DacComponentTo8Bits(frame.dac[size_t(i) * 3]), DacComponentTo8Bits(frame.dac[size_t(i) * 3 + 1]),
                      DacComponentTo8Bits(frame.dac[size_t(i) * 3 + 2])};
    }
    return EncodePng(320, 200, palette, frame.pixels.data(), 320, png, error);
}

bool WriteFramePng(const DisplayFrame& frame, const std::string& path, std::string& error) {
    std::vector<uint8_t> png;
    std::string why;
    if (!EncodeFramePng(frame, png, why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return WriteFileWhole(path, png, &error);
}
