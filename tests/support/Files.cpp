/*
 * Moves whole files in and out as raw bytes, decodes PNGs through libpng's simplified API, and
 * makes folders that go away with their owner. A failed read comes back as an empty value, while a
 * folder that cannot be made throws.
 */
#include "tests/support/Files.h"

#include <png.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the pattern is a real folder name only once it has
    // succeeded.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no temporary folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
    std::filesystem::permissions(path_, std::filesystem::perms::all);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken the owner's read bit from a file; removal does not need it.
    std::filesystem::remove_all(path_, ignored);
}

RgbImage ReadPng(const std::filesystem::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    // Set before the buffer is sized: PNG_IMAGE_SIZE then counts three bytes a pixel, and the
    // finishing read converts to the same layout.
    png.format = PNG_FORMAT_RGB;
    RgbImage image{int(png.width), int(png.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
    return image;
}
